// Text from outside made safe to print on a terminal or into the log: control characters and
// the starts of terminal escape sequences are written as visible escapes.
#pragma once

#include <string>

// Line feeds stay (a CR LF pair becomes a line feed); every other C0 control character and DEL
// becomes \xNN, each C1 control character (U+0080 to U+009F) \u00NN. Everything else, UTF-8
// or not, is kept as it is.
std::string VisibleText(const std::string& text);
