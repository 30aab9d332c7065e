/*
 * Logs a failure and hands its text back, so a caller can log and return it in one expression.
 */
#include "update/CheckFailure.h"

#include "foundation/LogSink.h"

std::string SayCheckFailed(std::string reason) {
  LogSinkWrite("检查更新失败: " + reason + "\n");
  return reason;
}
