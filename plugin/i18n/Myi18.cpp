/*
 * Looks program texts up in nested JSON tables, by language and then by key, and hands them out in
 * three forms. The platform string and the C string are both built from the plain lookup's result,
 * so one fallback order serves all three. The language member is read afresh on each lookup, so a
 * change to it takes effect at the next call.
 */
#include "i18n/Myi18.h"

#include <cstdlib>

#include "foundation/TextEncoding.h"

Myi18* myi18 = new Myi18();

namespace {

constexpr const char* kChinese = "zh_CN";
constexpr const char* kEnglish = "en_US";

// The text of `key` in `table` when the table exists and holds a non-null member for it.
const nlohmann::json* Lookup(const nlohmann::json& tables, const std::string& table, const std::string& key) {
  // find never inserts, so a language without a table ends in null and leaves the tables
  // unchanged.
  const auto found = tables.find(table);
  if (found == tables.end() || !found->is_object()) return nullptr;
  const auto text = found->find(key);
  if (text == found->end() || text->is_null()) return nullptr;
  return &*text;
}

}  // namespace

Myi18::Myi18() : language(kEnglish) {
  tables[kEnglish] = {
      {"AEFxPlug::Name", "Quillmatte"},
      {"检测到新版本", "New version detected"},
      {"本地版本", "local version"},
      {"最新版本", "The latest version of"},
      {"更新内容", "Update content"},
      {"去更新", "to update"},
      {"跳过本版本更新", "Skip this version update"},
      {"下次再说", "Next time"},
      {"检查更新失败", "Update check failed"},
      {"好", "OK"},
      {"关于", "About"},
      {"AI识别", "AI Recognition"},
      {"目标识别类型", "Recognition Type"},
      {"仅显示蒙版", "Show mask only"},
      {"蒙版模糊", "Mask blur"},
      {"蒙版膨胀", "Mask inflation"},
      {"蒙版收缩", "Mask shrink"},
      {"人", "people"},
      {"人V2", "people_V2"},
      {"主体热感应", "Main_thermal_sensing"},
      {"减少闪烁模糊", "Reduce flickering blur"},
      {"减少细节", "reduce details"},
      {"增加细节", "add details"},
      {"检查更新", "Check for updates"},
      {"更多优秀插件", "More Plugins"},
      {"更多", "More"},
      {"时序记忆", "Temporal memory"},
      {"清理边缘颜色", "Clean edge colours"},
  };
  tables[kChinese] = {
      {"AEFxPlug::Name", "青鸢影像AI抠图"},
  };
}

std::string Myi18::tr(std::string key) const {
  const nlohmann::json* text = Lookup(tables, language, key);
  // Under "zh_CN" the key "好" comes back as itself, while "fr_FR", which has no table, gets "OK"
  // from the English one.
  if (text == nullptr && language != kChinese) text = Lookup(tables, kEnglish, key);
  // A member that is not a string also gives the key, since get would throw on it.
  return text != nullptr && text->is_string() ? text->get<std::string>() : key;
}

NSString Myi18::tr_ns(std::string key) const { return NSString(tr(std::move(key))); }

char* Myi18::tr_ui(std::string key) const {
  const NSString text(tr(std::move(key)));
  const CFStringEncoding encoding = GetApplicationTextEncoding();
  // The maximum size does not count the terminating NUL, hence the extra byte.
  const std::size_t size = CFStringGetMaximumSizeForEncoding(text.length(), encoding) + 1;
  auto* buffer = static_cast<char*>(std::malloc(size));
  if (buffer == nullptr) return nullptr;
  if (!CFStringGetCString(text, buffer, size, encoding)) {
    std::free(buffer);
    return nullptr;
  }
  return buffer;
}
