// A kernel library file checked before the loader maps it.
#pragma once

#include <string>

// True when `path` holds a whole ELF shared object: its header, its program headers and every
// loadable segment lie inside the file. A library cut short would otherwise be mapped beyond
// its end and fault when its code or data is touched. Describes the problem if not.
bool MTLLibraryFileIsComplete(const std::string& path, std::string& problem);
