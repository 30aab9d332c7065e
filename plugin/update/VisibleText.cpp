/*
 * Copies text byte by byte and replaces control characters with readable escapes, leaving other
 * bytes untouched.
 */
#include "update/VisibleText.h"

namespace {

// Highest digit first, padded with zeros: Hex(0x1B, 2) gives "1b", Hex(0x9B, 4) gives "009b".
std::string Hex(unsigned value, int digits) {
  constexpr const char* kDigits = "0123456789abcdef";
  std::string text;
  for (int i = digits - 1; i >= 0; --i) text += kDigits[(value >> (4 * i)) & 0xF];
  return text;
}

}  // namespace

std::string VisibleText(const std::string& text) {
  std::string visible;
  visible.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool crlf = byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    // The line feed is added on the next pass; a carriage return standing alone becomes \x0d
    // below.
    if (crlf) continue;
    if (byte == '\n') {
      visible += '\n';
    } else if (byte < 0x20 || byte == 0x7F) {
      visible += "\\x" + Hex(byte, 2);
    } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // In UTF-8, U+009B is the bytes C2 9B, so the second byte is already the code point. ++i
      // consumes it.
      visible += "\\u" + Hex(static_cast<unsigned char>(text[++i]), 4);
    } else {
      visible += static_cast<char>(byte);
    }
  }
  return visible;
}
