/*
 * Prints kLocalVersion through a fixed buffer, rounded to two decimals.
 */
#include "effect/Version.h"

#include <cstdio>

std::string LocalVersionText() {
  char text[32];
  std::snprintf(text, sizeof text, "%.2lf", kLocalVersion);
  return text;
}
