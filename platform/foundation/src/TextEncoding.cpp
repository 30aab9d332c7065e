/*
 * Charset conversion through iconv, with UTF-8 as the hub: two of the functions turn UTF-8 into a
 * named charset and one goes the other way. They share one helper, which opens a descriptor,
 * converts the whole input into a fixed space and closes the descriptor again, so no state passes
 * between calls. A result counts only when the entire input was converted.
 */
#include "foundation/TextEncoding.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <vector>

namespace {

// Runs iconv over the whole input; false on any unconvertible or invalid sequence or lack of room.
bool Convert(const std::string& from, const std::string& to, const std::string& input, char* out, std::size_t room,
             std::size_t& written) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  char* outPtr = out;
  std::size_t outLeft = room;
  const std::size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  // The second call, with null input, writes the closing shift sequence that stateful charsets
  // such as ISO-2022-JP need; without it the text could end in a shifted state.
  const bool flushed = result != static_cast<std::size_t>(-1) &&
                       iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  written = room - outLeft;
  return flushed && inLeft == 0;
}

}  // namespace

CFStringEncoding GetApplicationTextEncoding() { return CFStringEncoding{nl_langinfo(CODESET)}; }

// The terminator is not counted: 10 units in UTF-8 give 30, so the buffer needs 31 bytes.
std::size_t CFStringGetMaximumSizeForEncoding(std::size_t utf16Length, const CFStringEncoding& encoding) {
  // A UTF-16 unit needs at most 3 bytes of UTF-8; multi-byte legacy encodings (GB18030 among
  // them) may need 4.
  return utf16Length * (encoding == kCFStringEncodingUTF8 ? 3 : 4);
}

bool CFStringGetCString(const NSString& string, char* buffer, std::size_t bufferSize,
                        const CFStringEncoding& encoding) {
  if (buffer == nullptr || bufferSize == 0) return false;
  std::size_t written = 0;
  // One byte is held back for the terminator, so a 1-byte buffer can take just the empty string.
  if (!Convert("UTF-8", encoding.charset, string.utf8(), buffer, bufferSize - 1, written)) return false;
  buffer[written] = '\0';
  return true;
}

bool ConvertToUTF8(const std::string& text, const CFStringEncoding& encoding, std::string& utf8) {
  std::vector<char> out(text.size() * 4 + 4);
  std::size_t written = 0;
  if (!Convert(encoding.charset, "UTF-8", text, out.data(), out.size(), written)) return false;
  utf8.assign(out.data(), written);
  return true;
}

bool ConvertFromUTF8(const std::string& utf8, const CFStringEncoding& encoding, std::string& text) {
  std::vector<char> out(utf8.size() * 4 + 4);
  std::size_t written = 0;
  if (!Convert("UTF-8", encoding.charset, utf8, out.data(), out.size(), written)) return false;
  text.assign(out.data(), written);
  return true;
}
