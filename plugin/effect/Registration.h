// What the effect registers under.
#pragma once

// Plain compile-time constants; being inline, they share one definition across every source file
// that includes them, so no separate source file has to define them.
inline constexpr const char* kDisplayName = "Quillmatte";
inline constexpr const char* kDisplayNameChinese = "青鸢影像AI抠图(Quillmatte)";
inline constexpr const char* kMatchName = "ADBE Quillmatte";
inline constexpr const char* kCategory = "KestrelFX";
inline constexpr const char* kPremiereProHostName = "Premiere Pro";
inline constexpr long kEffectAPIMajorVersion = 13;
inline constexpr long kEffectAPIMinorVersion = 25;
inline constexpr long kReservedInfo = 8;
