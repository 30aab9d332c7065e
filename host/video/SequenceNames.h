// Names of the files of an image sequence given by a printf pattern (out_%05d.png).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qm::video {

// True when `path` holds one printf frame number, as sequence patterns do.
bool IsSequencePattern(const std::string& path);

// The file name of frame `number` of `pattern`; throws VideoError when the pattern has no single
// frame number.
std::string SequenceFileName(const std::string& pattern, std::int64_t number);

// Throws VideoError (usage) unless `pattern` gives distinct frames distinct file names: FFmpeg keeps
// at most 19 characters of a number, so a wider field (%030d) names every frame alike.
void CheckDistinctNames(const std::string& pattern);

// True when the input `path` is an image sequence's pattern: it holds one frame number and no file
// has that very name (an existing file is read by its name, '%' and all). Checks the pattern as
// check_distinct_names does.
bool IsSequenceInput(const std::string& path);

// Tells the names of a pattern's files (of any number) from other names.
class SequenceNames {
 public:
  explicit SequenceNames(const std::string& pattern);

  // `name` is the name of one of the files.
  bool Matches(const std::string& name) const;
  // The number of the file `name` is, if it is one of the files.
  std::optional<std::int64_t> NumberOf(const std::string& name) const;
  // `name` is the beginning of the name of one of the files.
  bool BeginsOne(const std::string& name) const;

 private:
  std::string pattern_;
  std::string prefix_;  // the text before the number and after it
  std::string suffix_;
};

}  // namespace qm::video
