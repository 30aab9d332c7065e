// The query half of UpdateManager: one GET of the product's page on the maker's site.
#include <httplib.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "update/UpdateAnswer.h"
#include "update/UpdateManager.h"
#include "update/UpdateSite.h"

std::string UpdateSiteBase() {
  const char* base = std::getenv("QUILLMATTE_UPDATE_BASE");
  return base != nullptr && *base != '\0' ? base : QUILLMATTE_UPDATE_BASE;
}

bool UpdateManager::query_latest_version() {
  has_update = false;
  const std::string path = std::string(kUpdatePagePath) + page_slug;

  httplib::Client client(UpdateSiteBase());
  client.set_connection_timeout(kUpdateRequestTimeout);
  client.set_read_timeout(kUpdateRequestTimeout);
  client.set_write_timeout(kUpdateRequestTimeout);
  const httplib::Result response = client.Get(path);
  if (!response) {
    std::cout << "HTTP error: " + httplib::to_string(response.error()) + "\n" << std::flush;
    return has_update;
  }
  if (response->status != 200) return has_update;

  const auto offer = ReadUpdateAnswer(response->body);
  if (!offer) return has_update;
  if (offer->version != skip_version && offer->version > local_version) {
    Alert(offer->content, offer->version);
  } else {
    std::ostringstream line;
    line << "没有新版本或者跳过" << offer->version << '\n';
    std::cout << line.str() << std::flush;
  }
  return has_update;
}
