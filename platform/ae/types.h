// Basic types, error codes and four-character codes of the effect API.
#pragma once

#include <cstdint>

using A_long = int32_t;
using A_u_long = uint32_t;
using A_short = int16_t;
using A_u_short = uint16_t;
using A_char = char;
using A_Boolean = uint8_t;
using A_FpLong = double;
using A_FpShort = float;
using PF_Boolean = uint8_t;
using PF_Fixed = int32_t;  // 16.16 fixed point
using PF_Err = int32_t;

// Opaque host-owned memory block; the plug-in reaches its bytes by locking it.
struct PF_HandleBlock;
using PF_Handle = PF_HandleBlock*;

// Opaque host references.
struct PF_ProgPtrOpaque;
using PF_ProgPtr = PF_ProgPtrOpaque*;
struct PF_ContextOpaque;
using PF_ContextH = PF_ContextOpaque*;

enum : PF_Err {
  PF_Err_NONE = 0,
  PF_Err_OUT_OF_MEMORY = 4,
  PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
  PF_Err_INVALID_INDEX = 513,
  PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
  PF_Err_INVALID_CALLBACK = 515,
  PF_Err_BAD_CALLBACK_PARAM = 516,
  PF_Interrupt_CANCEL = 517,
  PF_Err_CANNOT_PARSE_KEYFRAME_TEXT = 518,
};

// The error a scoped suite acquisition throws when the host lacks the suite.
inline constexpr PF_Err kMissingSuiteError = 13;

// A four-character code with its first character in the lowest byte, as the
// host stores pixel-format codes.
constexpr uint32_t FourCC_LowFirst(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(c)) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(d)) << 24;
}

// A four-character code with its first character in the highest byte, as the
// host stores application ids and plug-in kinds ('PrMr', 'eFKT').
constexpr uint32_t FourCC_HighFirst(char a, char b, char c, char d) { return FourCC_LowFirst(d, c, b, a); }

struct PF_Point {
  A_long h;
  A_long v;
};

struct PF_LRect {
  A_long left;
  A_long top;
  A_long right;
  A_long bottom;
};
using PF_Rect = PF_LRect;

struct PF_RationalScale {
  A_long num;
  A_u_long den;
};
