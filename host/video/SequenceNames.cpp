/*
 * Formats frame numbers into file names with FFmpeg's own function and recognises such names
 * again. The pattern is not parsed here for that: the constructor formats two sample numbers and
 * keeps the text they share as prefix and suffix, against which the matching methods compare a
 * name. NumberOf also formats the number it has read and compares the result, so it agrees with
 * SequenceFileName.
 */
#include "SequenceNames.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "VideoIO.h"

namespace qm::video {
namespace {

bool AllDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool IsSequencePattern(const std::string& path) { return av_filename_number_test(path.c_str()) != 0; }

std::string SequenceFileName(const std::string& pattern, std::int64_t number) {
  std::vector<char> name(pattern.size() + 32);
  // The range is tested before the cast, so a 64-bit number that does not fit an int cannot wrap
  // into another frame's name.
  if (number < 0 || number > INT_MAX ||
      av_get_frame_filename2(name.data(), static_cast<int>(name.size()), pattern.c_str(), static_cast<int>(number), 0) <
          0)
    throw VideoError("\"" + pattern + "\" is not a file name pattern with one frame number (like out_%05d.png)");
  return name.data();
}

// With %020d, frames 0 and 1 both come out as nineteen zeros, so the first comparison refuses the
// pattern.
void CheckDistinctNames(const std::string& pattern) {
  // A field wider than FFmpeg keeps loses a number's last digits first: numbers that differ only
  // there, at either end of the range, would share a name.
  if (SequenceFileName(pattern, 0) == SequenceFileName(pattern, 1) ||
      SequenceFileName(pattern, INT_MAX - 1) == SequenceFileName(pattern, INT_MAX))
    throw VideoError("\"" + pattern +
                         "\" gives every frame the same file name: FFmpeg keeps at most 19 digits of "
                         "a frame number; use a narrower field such as %05d",
                     Side::kUsage);
}

bool IsSequenceInput(const std::string& path) {
  // With an error code, a path that cannot be examined counts as not existing instead of throwing,
  // and is still tried as a pattern.
  std::error_code error;
  if (std::filesystem::exists(path, error) || !IsSequencePattern(path)) return false;
  CheckDistinctNames(path);
  return true;
}

SequenceNames::SequenceNames(const std::string& pattern) : pattern_(pattern) {
  // Two numbers that differ in every digit: the names agree exactly on the text around the number.
  const std::string a = SequenceFileName(pattern, 1111111);
  const std::string b = SequenceFileName(pattern, 2222222);
  const auto [a_end, b_end] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  prefix_.assign(a.begin(), a_end);
  // base() turns the reverse position into the forward one just after the last differing digit:
  // out_%05d.png gives out_1111111.png and out_2222222.png, hence the suffix .png.
  const auto [a_rend, b_rend] = std::mismatch(a.rbegin(), a.rend(), b.rbegin(), b.rend());
  suffix_.assign(a_rend.base(), a.end());
}

bool SequenceNames::Matches(const std::string& name) const {
  // The size test demands at least one character between prefix and suffix, which keeps the two
  // from overlapping and the subtraction below from wrapping.
  if (name.size() <= prefix_.size() + suffix_.size() || !name.starts_with(prefix_) || !name.ends_with(suffix_))
    return false;
  return AllDigits(name.substr(prefix_.size(), name.size() - prefix_.size() - suffix_.size()));
}

std::optional<std::int64_t> SequenceNames::NumberOf(const std::string& name) const {
  if (!Matches(name)) return std::nullopt;
  const std::string digits = name.substr(prefix_.size(), name.size() - prefix_.size() - suffix_.size());
  // Nine digits stay below INT_MAX, so SequenceFileName cannot reject the number as out of range.
  if (digits.size() > 9) return std::nullopt;
  const std::int64_t number = std::stoll(digits);
  // Digits alone do not prove the name: for out_%05d.png, out_5.png passes Matches, but 5 formats
  // as out_00005.png.
  if (SequenceFileName(pattern_, number) != name) return std::nullopt;
  return number;
}

bool SequenceNames::BeginsOne(const std::string& name) const {
  if (name.size() <= prefix_.size()) return prefix_.starts_with(name);
  if (!name.starts_with(prefix_)) return false;
  const std::string rest = name.substr(prefix_.size());
  const std::size_t digits =
      std::find_if(rest.begin(), rest.end(), [](char c) { return c < '0' || c > '9'; }) - rest.begin();
  // For out_%05d.png, "out_00012.p" leaves ".p", which begins ".png"; a name ending in its digits
  // leaves an empty rest, which also fits.
  return digits > 0 && suffix_.starts_with(rest.substr(digits));
}

}  // namespace qm::video
