// The update checker: the local and skipped versions, the result of the last query and the
// store file that remembers a skipped version across restarts of the host.
#pragma once

#include <string>

class UpdateManager {
 public:
  // Sets the members and loads the skipped version from the store.
  explicit UpdateManager(double local_version);

  // Store. Reading keeps skip_version when the file is absent or of another shape; saving makes
  // latest_version the skipped one, in memory first, then in the file (rewritten atomically,
  // other top-level members kept).
  void read_skip_version();
  void save_skip_version();

  // Asks the maker's site for the latest version; true when it is one to offer, which is then
  // in latest_version and new_content. When the site gave no usable answer, check_failure says
  // why (it is empty after a real answer).
  bool query_latest_version();
  // Records a found update and returns has_update (true).
  bool Alert(const std::string& content, double latest);
  // "%.2lf" of the value, at most 19 characters (larger values are cut, never overrun).
  std::string doubleToString(const double& value) const;

  std::string page_slug;
  std::string product_url;
  double local_version;
  double skip_version = 0;
  bool has_update = false;
  double latest_version = 0;
  std::string new_content;
  std::string ini_path;
  std::string check_failure;
};

// Created by the first global setup and never destroyed.
extern UpdateManager* MyUpdateManager_obj;
