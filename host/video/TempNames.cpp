/*
 * Composes hidden temporary names and reads them back to clear away leftovers. FreshTempPath joins
 * a stem and a unique suffix, and ParseTempName takes them apart, so a change to the format must
 * be made in both and in the size constants. RemoveStaleTempFiles goes through the output's folder
 * and removes an entry only when its stem belongs to the output, its host is this one and its
 * writer no longer runs.
 */
#include "TempNames.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <random>

#include "SequenceNames.h"

namespace qm::video {
namespace {

constexpr std::string_view kEnd = ".part";
// Room for ".", "." + "<host>-<pid>-<counter>-<random>" and ".part" around the stem.
constexpr std::size_t kHostText = 8;  // 32 bits of the host name's hash, in hex
// The 7, 10 and 6 are digits of the process id, a 32-bit counter and a random number below
// 1000000; the whole sum is 41 bytes.
constexpr std::size_t kAround = 1 + 1 + kHostText + 1 + 7 + 1 + 10 + 1 + 6 + kEnd.size();
constexpr std::size_t kHashText = 1 + 16;  // "~" and 64 bits in hex

// The result becomes part of file names that other runs compare, so it must be the same in every
// process, which std::hash does not promise.
std::uint64_t Fnv1a(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

// The shared atomic counter separates names made by different threads of a process, and the
// process id separates processes. Each thread has its own generator, so no lock is needed.
std::string UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  static thread_local std::mt19937 random{std::random_device{}()};
  return HostTag() + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(random() % 1000000);
}

bool IsNumber(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool IsHostTag(std::string_view text) {
  return text.size() == kHostText && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Signal 0 only asks whether the process exists. EPERM means it runs under another user, so only
// ESRCH counts as gone. Ids of 0 or less would address process groups.
bool WriterIsGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::string HostTag() {
  static const std::string tag = [] {
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte of the zeroed buffer is never offered to gethostname, so a name that fills the
    // rest is still terminated.
    if (::gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
    char text[kHostText + 1];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(Fnv1a(name) & 0xffffffffu));
    return std::string(text);
  }();
  return tag;
}

std::string TempStem(const std::string& name) {
  if (name.size() + kAround <= NAME_MAX) return name;
  // With a NAME_MAX of 255, names up to 214 bytes stay whole; longer ones keep at most 197 and
  // gain 17 of hash, 214 again. name[keep] is the first byte dropped, so the cut moves back while
  // that byte continues a character.
  std::size_t keep = NAME_MAX - kAround - kHashText;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xc0) == 0x80) --keep;  // whole UTF-8 characters
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(name)));
  return name.substr(0, keep) + "~" + hash;
}

std::string FreshTempPath(const std::string& final_path) {
  const std::filesystem::path target(final_path);
  return (target.parent_path() /
          ("." + TempStem(target.filename().string()) + "." + UniqueSuffix() + std::string(kEnd)))
      .string();
}

std::optional<TempName> ParseTempName(const std::string& file_name) {
  if (!file_name.starts_with('.') || !file_name.ends_with(kEnd)) return std::nullopt;
  const std::string_view body = std::string_view(file_name).substr(1, file_name.size() - 1 - kEnd.size());
  // The stem may hold dots but the unique part has none, so the last dot divides them:
  // ".out.mov.0a1b2c3d-12-0-7.part" gives the stem "out.mov".
  const std::size_t dot = body.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view unique = body.substr(dot + 1);
  // Names written before the host was part of them carry none: they were written here.
  bool this_host = true;
  // Three dashes are required because an eight-digit process id also looks like a host tag:
  // "12345678-0-7" has two dashes and is read as a name without a host.
  if (const std::size_t host_dash = unique.find('-'); host_dash != std::string_view::npos &&
                                                      IsHostTag(unique.substr(0, host_dash)) &&
                                                      std::count(unique.begin(), unique.end(), '-') == 3) {
    this_host = unique.substr(0, host_dash) == HostTag();
    unique = unique.substr(host_dash + 1);
  }
  const std::size_t first_dash = unique.find('-');
  const std::size_t last_dash = unique.rfind('-');
  if (first_dash == std::string_view::npos || first_dash == last_dash || !IsNumber(unique.substr(0, first_dash)) ||
      !IsNumber(unique.substr(first_dash + 1, last_dash - first_dash - 1)) || !IsNumber(unique.substr(last_dash + 1)))
    return std::nullopt;
  TempName parsed{std::string(body.substr(0, dot)), 0, this_host};
  // An id too large for pid_t is reported as an error here, so the name is rejected rather than
  // tied to some other process.
  const auto [end, error] = std::from_chars(unique.data(), unique.data() + first_dash, parsed.writer);
  if (error != std::errc()) return std::nullopt;
  return parsed;
}

void RemoveStaleTempFiles(const std::string& output) {
  const std::filesystem::path target(output);
  const std::string name = target.filename().string();
  const std::string own_stem = TempStem(name);
  const std::optional<SequenceNames> frames =
      IsSequencePattern(output) ? std::optional<SequenceNames>(SequenceNames(name)) : std::nullopt;
  const auto owned = [&](const std::string& stem) {
    if (stem == own_stem) return true;
    if (!frames) return false;
    // A full frame name counts only if it is short enough to have been used uncut; a longer one
    // would have been written in its shortened form.
    if (frames->Matches(stem)) return TempStem(stem) == stem;
    // A shortened stem: the beginning of a frame's name and a hash of the whole name.
    const std::size_t tilde = stem.rfind('~');
    return tilde != std::string::npos && stem.size() - tilde == kHashText && frames->BeginsOne(stem.substr(0, tilde));
  };
  std::error_code error;
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  // A folder that cannot be opened gives an empty range, so nothing is removed and nothing is
  // thrown for it.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::optional<TempName> temp = ParseTempName(entry.path().filename().string());
    if (temp && temp->this_host && owned(temp->stem) && WriterIsGone(temp->writer)) {
      std::remove(entry.path().c_str());
    }
  }
}

}  // namespace qm::video
