// Settings and preference files that are present but unusable (a folder, a FIFO, a device, a
// file far too large) count as absent; each is mentioned once on the log.
#pragma once

#include <string>

// Writes "忽略设置文件: <path>: <why>" the first time it is called for `path` in this process.
void SayOnceThatFileIsIgnored(const std::string& path, const std::string& why);
