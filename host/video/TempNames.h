// Hidden temporary names of files being written: ".NAME.<host>-<pid>-<n>-<r>.part" beside NAME,
// with a tag of the writer's host name and its process id in it, so that writers on several
// machines sharing a folder (a render farm) tell their own files from the others'. When the whole
// would not fit a file name, NAME is cut short and a hash of the full NAME added
// (".NAM~<hash>.<host>-<pid>-<n>-<r>.part"), so the name stays recognisable.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace qm::video {

// A fresh temporary path for `final_path` (in its folder); unique within this process.
std::string FreshTempPath(const std::string& final_path);

// The part of the temporary names of file `name` (no folder) before the writer's id.
std::string TempStem(const std::string& name);

struct TempName {
  std::string stem;
  pid_t writer = 0;
  bool this_host = true;  // written on this machine (names without a host tag count as such)
};

// This machine's tag in temporary names: 8 hex digits of its host name's hash.
std::string HostTag();

// `file_name` read as a temporary name; nothing when it is not one.
std::optional<TempName> ParseTempName(const std::string& file_name);

// Removes the temporary files of `output` (a file, or a sequence pattern such as out_%05d.png)
// written on this machine by a process that is gone. Files of other machines are left alone: their
// process ids mean nothing here.
void RemoveStaleTempFiles(const std::string& output);

}  // namespace qm::video
