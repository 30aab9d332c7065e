/*
 * Fills fixed-size text fields without splitting a UTF-8 character, and uses that to give the host
 * a message to display.
 */
#include "effect/HostMessages.h"

#include <cstring>

void CopyBoundedUTF8(char* field, std::size_t capacity, std::string_view text) {
  if (capacity == 0) return;
  // With capacity 4 and "abé" (4 bytes), length starts at 3, inside the é, steps back to 2, and
  // "ab" is stored.
  std::size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
  if (length < text.size()) {
    // Step back over continuation bytes so the cut falls on a character boundary.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

void ShowHostMessage(PF_OutData* out_data, std::string_view text) {
  if (out_data == nullptr) return;
  CopyBoundedUTF8(out_data->return_msg, sizeof out_data->return_msg, text);
  out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
}
