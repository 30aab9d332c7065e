/*
 * Decides what an output path means and refuses it before any frame is written. CheckOutput is the
 * main path: the extension gives the kind, the folder and name are tested, and each file the
 * frames would produce is compared with the inputs. Inputs are known by device and inode rather
 * than by name, so another spelling or a link to the same file is recognised. CheckPreview builds
 * on the same checks and also keeps the preview apart from the output.
 */
#include "OutputCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "Libav.h"
#include "SequenceNames.h"
#include "VideoIO.h"

namespace qm::video {

VideoError CannotWrite(const std::string& path, const std::string& why) {
  return VideoError("cannot write " + libav::Quoted(path) + ": " + why, Side::kOutput);
}

OutputKind OutputKindOf(const std::string& path) {
  const std::string extension = libav::LowerExtension(path);
  if (extension == ".mov") return OutputKind::kProResMov;
  if (extension == ".mkv") return OutputKind::kFfv1Mkv;
  if (extension == ".png") {
    if (!IsSequencePattern(path)) return OutputKind::kPng;
    CheckDistinctNames(path);
    return OutputKind::kPngSequence;
  }
  throw VideoError("unknown output type \"" + extension + "\" for " + libav::Quoted(path) +
                       ": use .mov (ProRes 4444), .mkv (FFV1), .png or a PNG sequence such as out_%05d.png",
                   Side::kUsage);
}

// An existing regular file at `path` passes. The length limit counts bytes, so an accented letter
// in UTF-8 takes two or more of them.
void CheckWritable(const std::string& path) {
  const std::filesystem::path target(path);
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") throw CannotWrite(path, "it names a folder");
  if (name.size() > NAME_MAX)
    throw CannotWrite(path, "its name is " + std::to_string(name.size()) + " bytes long, more than the " +
                                std::to_string(NAME_MAX) + " a file name may have");
  // A bare name such as "a.mov" has no parent path and belongs to the current folder.
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0)
    throw CannotWrite(path, "folder " + libav::Quoted(folder) + ": " + std::strerror(errno));
  if (!S_ISDIR(status.st_mode)) throw CannotWrite(path, libav::Quoted(folder) + " is not a folder");
  // Making an entry in a folder takes both write and search permission.
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    throw CannotWrite(path, "folder " + libav::Quoted(folder) + ": " + std::strerror(errno));
  if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) throw CannotWrite(path, "a folder has that name");
}

// False when the same file was added before, under whatever name. A path that cannot be examined
// is not recorded and counts as new.
bool InputFiles::Add(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return true;
  return files_.insert({static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)}).second;
}

bool InputFiles::Holds(const std::string& path) const {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 &&
         files_.count({static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)}) != 0;
}

// Both ends of `frames` are included: 3 to 5 gives three names, and a range whose last is below
// its first gives none.
std::vector<std::string> OutputFiles(const std::string& output, FrameRange frames) {
  if (OutputKindOf(output) != OutputKind::kPngSequence) return {output};
  std::vector<std::string> names;
  for (std::int64_t frame = frames.first; frame <= frames.last; ++frame)
    names.push_back(SequenceFileName(output, frame));
  return names;
}

void CheckOutput(const std::string& output, const InputFiles& inputs, FrameRange frames) {
  OutputKindOf(output);
  CheckWritable(output);
  for (const std::string& file : OutputFiles(output, frames)) {
    // A sequence is checked name by name, since the number put in can change the length; a single
    // output was checked above.
    if (file != output) CheckWritable(file);
    if (inputs.Holds(file))
      throw VideoError("will not write " + libav::Quoted(file) + ": it is one of the inputs", Side::kOutput);
  }
}

void CheckPreview(const std::string& preview, const InputFiles& inputs, const std::string& output, FrameRange frames) {
  if (OutputKindOf(preview) != OutputKind::kPng)
    throw VideoError("the preview " + libav::Quoted(preview) + " is one .png file", Side::kUsage);
  CheckOutput(preview, inputs, {0, 0});
  // Neither file need exist yet, so there may be no inode to compare. weakly_canonical resolves
  // the part of a path that exists and normalizes the rest.
  const std::filesystem::path target = std::filesystem::weakly_canonical(preview);
  for (const std::string& file : OutputFiles(output, frames))
    if (std::filesystem::weakly_canonical(file) == target)
      throw VideoError("will not write the preview " + libav::Quoted(preview) + ": the output is written there",
                       Side::kOutput);
}

}  // namespace qm::video
