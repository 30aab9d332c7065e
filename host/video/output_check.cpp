/*
 * Works out from an output path what kind of file to write, and refuses paths that cannot be
 * written or that would replace an input. Inputs are remembered by device and inode, so another
 * name or a link to the same file is recognised too. The checks only look at the file system and
 * create nothing, so a later write can still fail.
 */
#include "output_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "libav.h"
#include "sequence_names.h"
#include "video_io.h"

namespace qm::video {

VideoError cannot_write(const std::string& path, const std::string& why) {
  return VideoError("cannot write " + libav::quoted(path) + ": " + why, Side::kOutput);
}

OutputKind output_kind(const std::string& path) {
  const std::string extension = libav::lower_extension(path);
  if (extension == ".mov") return OutputKind::kProResMov;
  if (extension == ".mkv") return OutputKind::kFfv1Mkv;
  if (extension == ".png") {
    if (!is_sequence_pattern(path)) return OutputKind::kPng;
    check_distinct_names(path);
    return OutputKind::kPngSequence;
  }
  throw VideoError("unknown output type \"" + extension + "\" for " + libav::quoted(path) +
                       ": use .mov (ProRes 4444), .mkv (FFV1), .png or a PNG sequence such as out_%05d.png",
                   Side::kUsage);
}

void check_writable(const std::string& path) {
  const std::filesystem::path target(path);
  const std::string name = target.filename().string();
  // A path ending in a slash has an empty file name, so "out/" is refused here.
  if (name.empty() || name == "." || name == "..") throw cannot_write(path, "it names a folder");
  // The limit counts bytes, not characters: an accented letter in UTF-8 takes two or more.
  if (name.size() > NAME_MAX)
    throw cannot_write(path, "its name is " + std::to_string(name.size()) + " bytes long, more than the " +
                                 std::to_string(NAME_MAX) + " a file name may have");
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0)
    throw cannot_write(path, "folder " + libav::quoted(folder) + ": " + std::strerror(errno));
  if (!S_ISDIR(status.st_mode)) throw cannot_write(path, libav::quoted(folder) + " is not a folder");
  // Creating or renaming an entry needs write and search permission on the folder, whatever the
  // permissions of a file already there.
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    throw cannot_write(path, "folder " + libav::quoted(folder) + ": " + std::strerror(errno));
  if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) throw cannot_write(path, "a folder has that name");
}


// False means the same file was added before, perhaps under another name. A path that stat cannot
// reach is not recorded and counts as new.
bool InputFiles::add(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return true;
  return files_.insert({static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)}).second;
}

bool InputFiles::holds(const std::string& path) const {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 &&
         files_.count({static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)}) != 0;
}

std::vector<std::string> output_files(const std::string& output, FrameRange frames) {
  if (output_kind(output) != OutputKind::kPngSequence) return {output};
  std::vector<std::string> names;
  // Both ends of the range are included, so frames 3 to 5 give three names.
  for (std::int64_t frame = frames.first; frame <= frames.last; ++frame)
    names.push_back(sequence_file_name(output, frame));
  return names;
}

void check_output(const std::string& output, const InputFiles& inputs, FrameRange frames) {
  // Called for its exceptions: an unknown extension is reported before the file system is looked
  // at.
  output_kind(output);
  check_writable(output);
  for (const std::string& file : output_files(output, frames)) {
    // A numbered name can be longer than its pattern (%05d is four characters, its number at least
    // five), so the name limit is tested again for each file.
    if (file != output) check_writable(file);
    if (inputs.holds(file))
      throw VideoError("will not write " + libav::quoted(file) + ": it is one of the inputs", Side::kOutput);
  }
}

void check_preview(const std::string& preview, const InputFiles& inputs, const std::string& output,
                   FrameRange frames) {
  if (output_kind(preview) != OutputKind::kPng)
    throw VideoError("the preview " + libav::quoted(preview) + " is one .png file", Side::kUsage);
  // A single .png yields one name whatever the range, so {0, 0} only fills the parameter.
  check_output(preview, inputs, {0, 0});
  // The files may not exist yet, which rules out comparing inodes and makes
  // std::filesystem::canonical fail; the weak form accepts a missing tail.
  const std::filesystem::path target = std::filesystem::weakly_canonical(preview);
  for (const std::string& file : output_files(output, frames))
    if (std::filesystem::weakly_canonical(file) == target)
      throw VideoError("will not write the preview " + libav::quoted(preview) + ": the output is written there",
                       Side::kOutput);
}

}  // namespace qm::video
