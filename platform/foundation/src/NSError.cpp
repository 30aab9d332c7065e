#include "foundation/NSError.h"

// Gives, for example: Error Domain=NSCocoaErrorDomain Code=260 "no such file".
std::string NSError::description() const {
  return "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" + description_ + "\"";
}
