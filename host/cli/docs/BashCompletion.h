// The bash completion of quillmatte, written from the command-line declarations: commands, each
// command's options, the values of options that take one of a few, file names where a file goes.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace qm {

std::string BashCompletion(const CLI::App& program);

}  // namespace qm
