// How a check that ends without an answer to go by says why.
#pragma once

#include <string>

// Writes "检查更新失败: <reason>" on the log and returns the reason.
std::string SayCheckFailed(std::string reason);
