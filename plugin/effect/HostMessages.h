// Texts for the host's message field (return_msg), always bounded by the field's size.
#pragma once

#include <string_view>

#include "ae/effect.h"

// Copies `text` into out_data->return_msg (cut to the field) and asks the host to show it.
void ShowHostMessage(PF_OutData* out_data, std::string_view text);

// Copies at most `capacity - 1` bytes of `text` into `field` and terminates it, never cutting
// a UTF-8 character in two.
void CopyBoundedUTF8(char* field, std::size_t capacity, std::string_view text);
