#include "PlistShape.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr std::size_t kTrailerSize = 32;

std::optional<std::uint64_t> BigEndian(std::string_view bytes, std::uint64_t at, std::size_t width) {
  if (width == 0 || width > 8 || at > bytes.size() || bytes.size() - at < width) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// A binary list's trailer and the references its containers hold.
class BinaryList {
 public:
  // Nothing when the trailer does not describe a table inside the list.
  static std::optional<BinaryList> Open(std::string_view bytes) {
    if (bytes.size() < kBinaryMagic.size() + kTrailerSize) return std::nullopt;
    BinaryList list;
    list.bytes_ = bytes;
    const std::size_t trailer = bytes.size() - kTrailerSize;
    list.offset_width_ = static_cast<unsigned char>(bytes[trailer + 6]);
    list.ref_width_ = static_cast<unsigned char>(bytes[trailer + 7]);
    const auto count = BigEndian(bytes, trailer + 8, 8);
    const auto top = BigEndian(bytes, trailer + 16, 8);
    const auto table = BigEndian(bytes, trailer + 24, 8);
    if (list.offset_width_ < 1 || list.offset_width_ > 8 || list.ref_width_ < 1 || list.ref_width_ > 8) {
      return std::nullopt;
    }
    if (*count == 0 || *top >= *count || *table > trailer || *count > (trailer - *table) / list.offset_width_) {
      return std::nullopt;
    }
    list.count_ = *count;
    list.top_ = *top;
    list.table_ = *table;
    list.end_ = trailer;
    return list;
  }

  std::uint64_t count() const { return count_; }
  std::uint64_t top() const { return top_; }

  // An object's marker, where its contents start and, for strings and containers, the count its
  // marker states (the low nibble, or the integer after it when that is 0xF).
  struct Sized {
    unsigned char marker = 0;
    std::uint64_t at = 0;
    std::uint64_t count = 0;
  };
  std::optional<Sized> SizedObject(std::uint64_t object) const {
    const auto offset = BigEndian(bytes_, table_ + object * offset_width_, offset_width_);
    if (!offset || *offset < kBinaryMagic.size() || *offset >= end_) return std::nullopt;
    Sized sized{static_cast<unsigned char>(bytes_[*offset]), *offset + 1, 0};
    sized.count = sized.marker & 0x0F;
    const unsigned type = sized.marker >> 4;
    const bool counted = type == 0x5 || type == 0x6 || (type >= 0xA && type <= 0xD);
    if (counted && sized.count == 0x0F) {
      const auto size_marker = BigEndian(bytes_, sized.at, 1);
      if (!size_marker || (*size_marker >> 4) != 0x1) return std::nullopt;
      const std::size_t width = std::size_t{1} << (*size_marker & 0x0F);
      const auto stated = BigEndian(bytes_, sized.at + 1, width);
      if (!stated) return std::nullopt;
      sized.count = *stated;
      sized.at += 1 + width;
    }
    if (sized.at > end_) return std::nullopt;
    return sized;
  }

  // Where an object's references start and how many there are (none for a scalar).
  struct References {
    bool container = false;
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    std::uint64_t keys = 0;  // a dictionary's first `keys` references are its keys
  };
  std::optional<References> ReferencesOf(std::uint64_t object) const {
    const auto sized = SizedObject(object);
    if (!sized) return std::nullopt;
    const unsigned type = sized->marker >> 4;
    // Arrays (0xA), sets (0xB, 0xC) and dictionaries (0xD, keys and values).
    if (type < 0xA || type > 0xD) return References{};
    const std::uint64_t room = (end_ - sized->at) / ref_width_;
    const std::uint64_t count = sized->count;
    if (count > room || (type == 0xD && count > room / 2)) return std::nullopt;
    return References{true, sized->at, type == 0xD ? 2 * count : count, type == 0xD ? count : 0};
  }

  // Whether the object can be a dictionary's key: an ASCII or UTF-16 string inside the list with no
  // NUL in it (the parser asserts that a key's text has none).
  bool IsKey(std::uint64_t object) const {
    const auto sized = SizedObject(object);
    const unsigned type = sized ? sized->marker >> 4 : 0;
    if (type != 0x5 && type != 0x6) return false;
    const std::uint64_t unit = type == 0x6 ? 2 : 1;
    if (sized->count > (end_ - sized->at) / unit) return false;
    for (std::uint64_t i = 0; i < sized->count; ++i) {
      const auto value = BigEndian(bytes_, sized->at + i * unit, unit);
      if (!value || *value == 0) return false;
    }
    return true;
  }

  std::optional<std::uint64_t> Reference(const References& references, std::uint64_t index) const {
    const auto object = BigEndian(bytes_, references.first + index * ref_width_, ref_width_);
    if (!object || *object >= count_) return std::nullopt;
    return object;
  }

 private:
  std::string_view bytes_;
  unsigned offset_width_ = 0;
  unsigned ref_width_ = 0;
  std::uint64_t count_ = 0;
  std::uint64_t top_ = 0;
  std::uint64_t table_ = 0;
  std::uint64_t end_ = 0;
};

// Follows the references from the top object depth first, without recursion, remembering the
// height and tree size of every object already followed, so shared objects are followed once.
bool BinaryWithinLimits(std::string_view bytes, std::size_t max_depth, std::size_t max_objects) {
  const auto list = BinaryList::Open(bytes);
  if (!list) return false;
  struct Done {
    bool known = false;
    bool on_path = false;
    std::uint32_t height = 0;  // containers on the deepest path down from the object
    std::uint32_t objects = 0;
  };
  std::vector<Done> done(list->count());
  struct Frame {
    std::uint64_t object;
    BinaryList::References references;
    std::uint64_t next = 0;
    std::size_t height = 1;
    std::size_t objects = 1;
  };
  std::vector<Frame> path;

  const auto top = list->ReferencesOf(list->top());
  if (!top) return false;
  if (!top->container) return true;
  path.push_back({list->top(), *top});
  done[list->top()].on_path = true;
  while (!path.empty()) {
    Frame& frame = path.back();
    std::size_t height = 0;
    std::size_t objects = 0;
    if (frame.next == frame.references.count) {
      Done& finished = done[frame.object];
      finished = {true, false, static_cast<std::uint32_t>(frame.height), static_cast<std::uint32_t>(frame.objects)};
      path.pop_back();
      if (path.empty()) return true;
      height = finished.height;
      objects = finished.objects;
    } else {
      const bool key = frame.next < frame.references.keys;
      const auto child = list->Reference(frame.references, frame.next++);
      if (!child || done[*child].on_path) return false;  // out of range, or a cycle
      if (key && !list->IsKey(*child)) return false;
      if (done[*child].known) {
        height = done[*child].height;
        objects = done[*child].objects;
      } else {
        const auto references = list->ReferencesOf(*child);
        if (!references) return false;
        if (references->container) {
          if (path.size() + 1 > max_depth) return false;
          done[*child].on_path = true;
          path.push_back({*child, *references});
          continue;
        }
        done[*child] = {true, false, 0, 1};
        objects = 1;
      }
    }
    Frame& parent = path.back();
    parent.height = std::max(parent.height, height + 1);
    parent.objects += objects;
    if (path.size() - 1 + parent.height > max_depth || parent.objects > max_objects) return false;
  }
  return true;
}

bool IsContainer(std::string_view name) { return name == "array" || name == "dict"; }

// Balanced elements, containers at most `max_depth` within one another and other elements at
// most two more (the list itself and a value); comments, CDATA sections, processing
// instructions and declarations are skipped whole.
bool XmlWithinLimits(std::string_view text, std::size_t max_depth, std::size_t max_objects) {
  std::vector<std::string_view> open;
  std::size_t containers = 0;
  std::size_t elements = 0;
  const auto skip_to = [&](std::size_t& at, std::string_view end) {
    const std::size_t found = text.find(end, at);
    if (found == std::string_view::npos) return false;
    at = found + end.size();
    return true;
  };
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
    const std::string_view rest = text.substr(at);
    bool skipped = true;
    if (rest.starts_with("<!--")) {
      skipped = skip_to(at, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      skipped = skip_to(at, "]]>");
    } else if (rest.starts_with("<?")) {
      skipped = skip_to(at, "?>");
    } else if (rest.starts_with("<!")) {
      skipped = skip_to(at, ">");
    } else {
      const bool closing = rest.starts_with("</");
      const std::size_t name_start = at + (closing ? 2 : 1);
      const std::size_t name_end = std::min(text.find_first_of(" \t\r\n/>", name_start), text.size());
      const std::string_view name = text.substr(name_start, name_end - name_start);
      // The tag's end, outside quoted attribute values.
      std::size_t end = name_end;
      char quote = 0;
      for (; end < text.size() && (quote != 0 || text[end] != '>'); ++end) {
        if (quote == 0 && (text[end] == '"' || text[end] == '\'')) {
          quote = text[end];
        } else if (text[end] == quote) {
          quote = 0;
        }
      }
      if (name.empty() || end == text.size()) return false;
      if (closing) {
        if (open.empty() || open.back() != name) return false;
        open.pop_back();
        if (IsContainer(name)) --containers;
      } else if (text[end - 1] != '/') {
        open.push_back(name);
        if (IsContainer(name)) ++containers;
        if (containers > max_depth || open.size() > max_depth + 2) return false;
      }
      if (!closing && ++elements > max_objects) return false;
      at = end + 1;
    }
    if (!skipped) return false;
  }
  return open.empty();
}

}  // namespace

bool PlistShapeWithinLimits(std::string_view bytes, std::size_t max_depth, std::size_t max_objects) {
  return bytes.starts_with(kBinaryMagic) ? BinaryWithinLimits(bytes, max_depth, max_objects)
                                         : XmlWithinLimits(bytes, max_depth, max_objects);
}
