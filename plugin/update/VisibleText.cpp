#include "update/VisibleText.h"

#include <cstdio>

namespace {

std::string Escaped(const char* format, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string VisibleText(const std::string& text) {
  std::string visible;
  visible.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool crlf = byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    if (crlf) continue;
    if (byte == '\n') {
      visible += '\n';
    } else if (byte < 0x20 || byte == 0x7F) {
      visible += Escaped("\\x%02x", byte);
    } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      visible += Escaped("\\u%04x", static_cast<unsigned char>(text[++i]));
    } else {
      visible += static_cast<char>(byte);
    }
  }
  return visible;
}
