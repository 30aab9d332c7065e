// Suite tables the host offers through its suite broker, with their names and versions.
#pragma once

#include <cstddef>

#include "ae/pixel_formats.h"
#include "ae/types.h"
#include "ae/world.h"

inline constexpr const char* kPFANSISuite = "PF ANSI Suite";
inline constexpr int32_t kPFANSISuiteVersion1 = 1;
struct PF_ANSICallbacksSuite1 {
  A_long (*sprintf)(A_char* buffer, const A_char* format, ...);
};

inline constexpr const char* kPFHandleSuite = "PF Handle Suite";
inline constexpr int32_t kPFHandleSuiteVersion2 = 2;
struct PF_HandleSuite2 {
  PF_Handle (*host_new_handle)(std::size_t size);
  void* (*host_lock_handle)(PF_Handle handle);
  void (*host_unlock_handle)(PF_Handle handle);
  void (*host_dispose_handle)(PF_Handle handle);
  std::size_t (*host_get_handle_size)(PF_Handle handle);
};

inline constexpr const char* kPFAppSuite = "PF AE App Suite";
inline constexpr int32_t kPFAppSuiteVersion7 = 7;
struct PF_AppSuite7 {
  // Writes the host's interface language tag ("zh_CN", "en_US", ...) NUL-terminated into a
  // buffer of at least kPF_AppLanguageLength bytes.
  PF_Err (*PF_AppGetLanguage)(A_char* lang_tag);
};
inline constexpr std::size_t kPF_AppLanguageLength = 8;

inline constexpr const char* kPFPixelFormatSuite = "PF Pixel Format Suite";
inline constexpr int32_t kPFPixelFormatSuiteVersion1 = 1;
struct PF_PixelFormatSuite1 {
  PF_Err (*AddSupportedPixelFormat)(PF_ProgPtr effect_ref, PrPixelFormat format);
  PF_Err (*ClearSupportedPixelFormats)(PF_ProgPtr effect_ref);
  PF_Err (*GetPixelFormat)(PF_EffectWorld* world, PrPixelFormat* format);
};

inline constexpr const char* kPFWorldSuite = "PF World Suite";
inline constexpr int32_t kPFWorldSuiteVersion2 = 2;
struct PF_WorldSuite2 {
  PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* world, PF_PixelFormat* format);
};

inline constexpr const char* kPFIterate8Suite = "PF Iterate8 Suite";
inline constexpr int32_t kPFIterate8SuiteVersion1 = 1;
struct PF_Iterate8Suite1 {
  // Calls pix_fn for every pixel of src within area (null: the whole world), writing dst.
  PF_Err (*iterate)(void* in_data, A_long progress_base, A_long progress_final, PF_EffectWorld* src,
                    const PF_Rect* area, void* refcon,
                    PF_Err (*pix_fn)(void* refcon, A_long x, A_long y, void* in, void* out), PF_EffectWorld* dst);
};
