// The query half of UpdateManager: one GET of the product's page on the maker's site.
#include <cstdlib>
#include <sstream>
#include <variant>

#include "foundation/LogSink.h"
#include "update/UpdateAnswer.h"
#include "update/UpdateFetch.h"
#include "update/UpdateManager.h"
#include "update/UpdateSite.h"

std::string UpdateSiteBase() {
  const char* base = std::getenv("QUILLMATTE_UPDATE_BASE");
  return base != nullptr && *base != '\0' ? base : QUILLMATTE_UPDATE_BASE;
}

bool UpdateManager::query_latest_version() {
  // Reset before asking, so that the early returns below report false even if an earlier query
  // found something.
  has_update = false;
  check_failure.clear();
  const std::string base = UpdateSiteBase();
  const std::string path = std::string(kUpdatePagePath) + page_slug;

  FetchedPage page = FetchUpdatePage(base, path);
  if (!page.failure.empty()) {
    check_failure = std::move(page.failure);
    return has_update;
  }
  auto answer = ReadUpdateAnswer(page.body, base + path);
  // A string in the variant is the reason the answer could not be used; otherwise it holds an
  // UpdateOffer.
  if (auto* failure = std::get_if<std::string>(&answer)) {
    check_failure = std::move(*failure);
    return has_update;
  }
  const UpdateOffer& offer = std::get<UpdateOffer>(answer);
  // A skip covers one exact version: with 1.2 installed and 1.3 skipped, an answer of 1.3 is
  // passed over and 1.4 is offered.
  if (offer.version != skip_version && offer.version > local_version) {
    Alert(offer.content, offer.version);
  } else {
    std::ostringstream line;
    line << "没有新版本或者跳过" << offer.version << '\n';
    LogSinkWrite(line.str());
  }
  return has_update;
}
