// Pixel-format codes of host worlds: After Effects' PF_PixelFormat and Premiere Pro's
// PrPixelFormat. Both are four-character codes, first character in the lowest byte.
#pragma once

#include "ae/types.h"

using PF_PixelFormat = uint32_t;
using PrPixelFormat = uint32_t;

inline constexpr PF_PixelFormat PF_PixelFormat_ARGB32 = FourCC_LowFirst('a', 'r', 'g', 'b');   // 0x62677261
inline constexpr PF_PixelFormat PF_PixelFormat_ARGB64 = FourCC_LowFirst('a', 'e', '1', '6');   // 0x36316561
inline constexpr PF_PixelFormat PF_PixelFormat_ARGB128 = FourCC_LowFirst('a', 'e', '3', '2');  // 0x32336561
inline constexpr PF_PixelFormat PF_PixelFormat_INVALID = FourCC_LowFirst('b', 'a', 'd', 'f');  // 0x66646162

inline constexpr PrPixelFormat PrPixelFormat_BGRA_4444_8u = FourCC_LowFirst('b', 'g', 'r', 'a');   // 0x61726762
inline constexpr PrPixelFormat PrPixelFormat_BGRA_4444_32f = FourCC_LowFirst('B', 'G', 'r', 'a');  // 0x61724742
inline constexpr PrPixelFormat PrPixelFormat_VUYA_4444_8u = FourCC_LowFirst('v', 'u', 'y', 'a');   // 0x61797576
inline constexpr PrPixelFormat PrPixelFormat_VUYA_4444_32f = FourCC_LowFirst('V', 'U', 'y', 'a');  // 0x61795556

static_assert(PF_PixelFormat_ARGB32 == 0x62677261u);
static_assert(PF_PixelFormat_ARGB64 == 0x36316561u);
static_assert(PF_PixelFormat_ARGB128 == 0x32336561u);
static_assert(PF_PixelFormat_INVALID == 0x66646162u);
static_assert(PrPixelFormat_BGRA_4444_8u == 0x61726762u);
static_assert(PrPixelFormat_BGRA_4444_32f == 0x61724742u);
static_assert(PrPixelFormat_VUYA_4444_8u == 0x61797576u);
static_assert(PrPixelFormat_VUYA_4444_32f == 0x61795556u);
