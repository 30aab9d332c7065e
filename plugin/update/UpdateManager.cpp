/*
 * Keeps the checker's state and records a found update: Alert fills the members that the prompt
 * later reads, then writes the offer to the log.
 */
#include "update/UpdateManager.h"

#include <cstdio>
#include <sstream>

#include "foundation/LogSink.h"
#include "update/StorePaths.h"

UpdateManager* MyUpdateManager_obj = nullptr;

UpdateManager::UpdateManager(double local_version_)
    : page_slug("quillmatteaepr"),
      product_url(QUILLMATTE_PRODUCT_PAGE),
      local_version(local_version_),
      ini_path(MAC_INIT_PATH) {
  read_skip_version();
}

bool UpdateManager::Alert(const std::string& content, double latest) {
  has_update = true;
  latest_version = latest;
  new_content = content;
  std::ostringstream lines;
  // The stream prints up to six significant digits without trailing zeros: 1.10 is logged as 1.1,
  // where doubleToString gives 1.10.
  lines << "有新版本:" << latest << "本地版本为：" << local_version << "\n" << '\n';
  lines << "更新内容:" << content << '\n';
  LogSinkWrite(lines.str());
  return has_update;
}

std::string UpdateManager::doubleToString(const double& value) const {
  char text[20];
  std::snprintf(text, sizeof text, "%.2lf", value);
  return text;
}
