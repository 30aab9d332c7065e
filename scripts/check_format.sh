#!/usr/bin/env bash
# Checks that every C++ source of the project is formatted as .clang-format says, printing what
# clang-format would change. `clang-format -i FILE` formats a file.
#   scripts/check_format.sh      (CLANG_FORMAT names another clang-format)
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -d '' sources < <(find host plugin platform kernels tests bench fuzz tools cmake \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.cc' -o -name '*.hpp' \) -not -path 'tests/data/*' -print0 | sort -z)
"${CLANG_FORMAT:-clang-format}" --dry-run --Werror "${sources[@]}"
echo "check_format: every source as .clang-format says"
