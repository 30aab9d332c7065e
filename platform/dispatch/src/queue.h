// What a dispatch queue is inside the library.
#pragma once

#include <string>

#include "dispatch/dispatch.h"

struct dispatch_queue_s {
  std::string label;
  bool main = false;
};
