// Text encodings: the host application's encoding (the process locale's character set) and
// conversion of platform strings into C strings of a given encoding.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/NSString.h"

struct CFStringEncoding {
  std::string charset;  // iconv name
  bool operator==(const CFStringEncoding&) const = default;
};

inline const CFStringEncoding kCFStringEncodingUTF8{"UTF-8"};

// The host application's text encoding: the character set of the process's locale.
CFStringEncoding GetApplicationTextEncoding();

// Largest number of bytes that `utf16Length` UTF-16 units can need in `encoding`, terminator excluded.
std::size_t CFStringGetMaximumSizeForEncoding(std::size_t utf16Length, const CFStringEncoding& encoding);

// Converts `string` into `buffer` (NUL-terminated, at most `bufferSize` bytes including the
// terminator). False when a character has no representation in `encoding`, the buffer is too
// small or the encoding is unknown; the buffer's contents are then unspecified.
bool CFStringGetCString(const NSString& string, char* buffer, std::size_t bufferSize, const CFStringEncoding& encoding);

// Converts text from `encoding` to UTF-8; false when it is not valid text of that encoding.
bool ConvertToUTF8(const std::string& text, const CFStringEncoding& encoding, std::string& utf8);
// Converts UTF-8 text to `encoding`; false when a character has no representation in it.
bool ConvertFromUTF8(const std::string& utf8, const CFStringEncoding& encoding, std::string& text);
