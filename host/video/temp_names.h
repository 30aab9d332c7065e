// Hidden temporary names of files being written: ".NAME.<pid>-<n>-<r>.part" beside NAME, with the
// writer's process id in it. When the whole would not fit a file name, NAME is cut short and a
// hash of the full NAME added (".NAM~<hash>.<pid>-<n>-<r>.part"), so the name stays recognisable.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace qm::video {

// A fresh temporary path for `final_path` (in its folder); unique within this process.
std::string fresh_temp_path(const std::string& final_path);

// The part of the temporary names of file `name` (no folder) before the writer's id.
std::string temp_stem(const std::string& name);

struct TempName {
  std::string stem;
  pid_t writer = 0;
};

// `file_name` read as a temporary name; nothing when it is not one.
std::optional<TempName> parse_temp_name(const std::string& file_name);

// Removes the temporary files of `output` (a file, or a sequence pattern such as out_%05d.png)
// whose writing process is gone.
void remove_stale_temp_files(const std::string& output);

}  // namespace qm::video
