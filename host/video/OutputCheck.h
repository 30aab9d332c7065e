// What an output may be, checked before anything is written.
#pragma once

#include <string>

#include "VideoIO.h"

namespace qm::video {

// "cannot write "PATH": WHY", about the output side.
VideoError CannotWrite(const std::string& path, const std::string& why);

enum class OutputKind { kProResMov, kFfv1Mkv, kPngSequence, kPng };

// The kind of output `path` names by its extension; throws VideoError (usage) for others and for
// a sequence pattern that names distinct frames alike.
OutputKind OutputKindOf(const std::string& path);

// Throws VideoError (output side) unless a file can be made at `path`: its folder exists, is a
// folder this process may write in, its name fits a file name and is not taken by a folder.
void CheckWritable(const std::string& path);

}  // namespace qm::video
