// The store half of UpdateManager: the skipped version in a small JSON file.
#include <atomic>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "update/AtomicFile.h"
#include "update/UpdateManager.h"

namespace {

// Ordered, so that a rewrite keeps the other members where they were.
using json = nlohmann::ordered_json;

// "ini": {"skip_version": number}, or nothing when the document has another shape.
std::optional<double> StoredSkipVersion(const json& document) {
  if (!document.is_object()) return std::nullopt;
  const auto ini = document.find("ini");
  if (ini == document.end() || !ini->is_object()) return std::nullopt;
  const auto version = ini->find("skip_version");
  if (version == ini->end() || !version->is_number()) return std::nullopt;
  return version->get<double>();
}

void SayOnceThatThereIsNoStore() {
  static std::atomic<bool> said{false};
  if (!said.exchange(true)) std::cout << "HOME未设置，跳过的版本不会被保存\n" << std::flush;
}

void MakeFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.empty() || std::filesystem::exists(folder, error)) return;
  // Parents too: "Library/Application Support" need not exist on this system.
  std::filesystem::create_directories(folder, error);
  std::cout << (error ? "创建新的文件夹失败\n" : "创建新的文件夹成功\n") << std::flush;
}

// The store's document, or an empty one when the file is absent or not a JSON object.
json LoadDocument(const std::string& text) {
  try {
    json document = json::parse(text);
    if (document.is_object()) return document;
  } catch (const json::parse_error& error) {
    std::ostringstream line;
    line << "不能解析 可能不存在或者被修改 " << error.byte << '\n';
    std::cerr << line.str() << std::flush;
  }
  return json::object();
}

}  // namespace

void UpdateManager::read_skip_version() {
  if (ini_path.empty()) {
    SayOnceThatThereIsNoStore();
    return;
  }
  const std::string text = ReadWholeFile(ini_path);
  if (text.empty()) {
    std::cout << "文件不存在！或者内容为空\n" << std::flush;
    return;
  }
  if (const auto stored = StoredSkipVersion(json::parse(text, nullptr, false))) skip_version = *stored;
}

void UpdateManager::save_skip_version() {
  skip_version = latest_version;
  if (ini_path.empty()) {
    SayOnceThatThereIsNoStore();
    return;
  }
  MakeFolder(std::filesystem::path(ini_path).parent_path());
  json document = LoadDocument(ReadWholeFile(ini_path));
  document["ini"] = json{{"skip_version", skip_version}};
  if (!WriteFileAtomically(ini_path, document.dump())) std::cout << "写入失败" << std::flush;
}
