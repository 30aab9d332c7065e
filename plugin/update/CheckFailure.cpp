/*
 * Logs the failure as one joined line, then returns the reason.
 */
#include "update/CheckFailure.h"

#include <iostream>

std::string SayCheckFailed(std::string reason) {
  std::cout << "检查更新失败: " + reason + "\n" << std::flush;
  return reason;
}
