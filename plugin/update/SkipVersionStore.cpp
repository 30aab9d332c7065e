// The store half of UpdateManager: the skipped version in a small JSON file.
#include <atomic>
#include <filesystem>
#include <optional>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "foundation/BoundedFile.h"
#include "foundation/LogSink.h"
#include "probes/IgnoredFile.h"
#include "update/AtomicFile.h"
#include "update/JsonDepth.h"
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
  if (!said.exchange(true)) LogSinkWrite("HOME未设置，跳过的版本不会被保存\n");
}

void MakeFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.empty() || std::filesystem::exists(folder, error)) return;
  // Parents too: "Library/Application Support" need not exist on this system.
  std::filesystem::create_directories(folder, error);
  LogSinkWrite(error ? "创建新的文件夹失败\n" : "创建新的文件夹成功\n");
}

// The store's text; empty when the file is absent or unreadable, and when something other
// than a regular file of a sane size stands at its path (mentioned once on the log).
std::string ReadStoreText(const std::string& path) {
  const FileRead file = ReadBoundedFile(path);
  if (file.status == FileReadStatus::kNotRegular || file.status == FileReadStatus::kTooLarge) {
    SayOnceThatFileIsIgnored(path, DescribeFileRead(file.status));
  }
  return file.bytes;
}

void SayStoreIsDamaged(std::size_t byte) {
  std::ostringstream line;
  line << "不能解析 可能不存在或者被修改 " << byte << '\n';
  LogSinkWrite(line.str(), LogChannel::standard_error);
}

// The store's document, or an empty one when the file is absent, nests too deep or is not a
// JSON object.
json LoadDocument(const std::string& text) {
  if (const auto byte = JsonNestingPastLimit(text)) {
    SayStoreIsDamaged(*byte);
    return json::object();
  }
  try {
    json document = json::parse(text);
    if (document.is_object()) return document;
  } catch (const json::parse_error& error) {
    SayStoreIsDamaged(error.byte);
  } catch (const json::out_of_range&) {  // a number beyond the range of a double
    SayStoreIsDamaged(0);
  }
  return json::object();
}

}  // namespace

void UpdateManager::read_skip_version() {
  if (ini_path.empty()) {
    SayOnceThatThereIsNoStore();
    return;
  }
  const std::string text = ReadStoreText(ini_path);
  if (text.empty()) {
    LogSinkWrite("文件不存在！或者内容为空\n");
    return;
  }
  if (JsonNestingPastLimit(text)) return;
  if (const auto stored = StoredSkipVersion(json::parse(text, nullptr, false))) skip_version = *stored;
}

void UpdateManager::save_skip_version() {
  skip_version = latest_version;
  if (ini_path.empty()) {
    SayOnceThatThereIsNoStore();
    return;
  }
  MakeFolder(std::filesystem::path(ini_path).parent_path());
  json document = LoadDocument(ReadStoreText(ini_path));
  document["ini"] = json{{"skip_version", skip_version}};
  if (!WriteFileAtomically(ini_path, document.dump())) LogSinkWrite("写入失败");
}
