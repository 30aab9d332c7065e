/*
 * Hands an address to the shared workspace to open and logs the address when that fails.
 */
#include "update/WebPage.h"

#include <iostream>

#include "appkit/NSWorkspace.h"

void OpenWebPage(const std::string& address) {
  if (!NSWorkspace::sharedWorkspace().openURL(address)) std::cout << "打开网页失败: " + address + "\n" << std::flush;
}
