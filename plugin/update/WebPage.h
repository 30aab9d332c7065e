// Opening one of the maker's pages in the user's browser.
#pragma once

#include <string>

// Waits for the page opener (a few seconds at most); a failure is logged.
void OpenWebPage(const std::string& address);
