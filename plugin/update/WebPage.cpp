/*
 * Hands the address to the shared workspace and logs a failed open.
 */
#include "update/WebPage.h"

#include "appkit/NSWorkspace.h"
#include "foundation/LogSink.h"

void OpenWebPage(const std::string& address) {
  if (!NSWorkspace::sharedWorkspace().openURL(address)) LogSinkWrite("打开网页失败: " + address + "\n");
}
