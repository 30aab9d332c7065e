// Whole-file replacing.
#pragma once

#include <string>

// Replaces the file at `path` with `text`: writes a new file beside it, flushes it to disk and
// renames it over the old one, keeping the old file's permissions. On any failure the old file
// is left as it was and false is returned.
bool WriteFileAtomically(const std::string& path, const std::string& text);
