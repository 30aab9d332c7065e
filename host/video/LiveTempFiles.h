// The temporary files this process is writing, so that a stopped process removes them.
#pragma once

#include <functional>
#include <string>

namespace qm::video {

// Runs `create` (which makes the file at `path`) and records `path` as live, both under the
// registry's lock, so that a stop never falls between the two.
void CreateLiveTempFile(const std::string& path, const std::function<void()>& create);

// Runs `reopen` (which opens the live file at `path` again by its name, creating it if it is
// gone) under the lock, so that a stop that has removed the file is not followed by a new one.
void ReopenLiveTempFile(const std::string& path, const std::function<void()>& reopen);

// Runs `settle` (which renames or removes the file at `path`) and forgets `path`, under the lock.
void SettleLiveTempFile(const std::string& path, const std::function<void()>& settle);

}  // namespace qm::video
