// The manual page quillmatte(1) in troff, written from the command-line declarations.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace qm {

std::string ManPage(const CLI::App& program, const std::string& version);

}  // namespace qm
