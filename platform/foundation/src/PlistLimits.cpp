/*
 * Decides whether a property list is small enough to parse by walking its structure without
 * building its objects. The byte size is checked first; binary lists then go to a walk over their
 * object table, everything else to a scan of tags. BinaryList decodes the trailer, containers and
 * references, and its Open must succeed before the other methods are used. Both walks use counters
 * or an explicit stack instead of recursion, and stop at the first limit exceeded.
 */
#include "PlistLimits.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// ---- XML: elements by their tags ----

bool XmlWithinLimits(std::string_view text) {
  int depth = 0;
  std::uint64_t values = 0;
  std::size_t at = text.find('<');
  while (at != std::string_view::npos) {
    const std::string_view rest = text.substr(at);
    std::size_t end;
    if (rest.starts_with("<!--")) {
      end = text.find("-->", at + 4);
      if (end != std::string_view::npos) end += 2;
    } else if (rest.starts_with("<![CDATA[")) {
      end = text.find("]]>", at + 9);
      if (end != std::string_view::npos) end += 2;
    } else {
      end = text.find('>', at + 1);
      if (end == std::string_view::npos) return false;
      if (rest.starts_with("</")) {
        // A stray closing tag leaves the depth at 0 rather than below it, so it cannot buy extra
        // nesting for later elements.
        depth = std::max(depth - 1, 0);
      } else if (!rest.starts_with("<?") && !rest.starts_with("<!")) {
        if (++values > kPlistMaxValues) return false;
        // A self-closing tag counts as a value but opens no level.
        if (text[end - 1] != '/' && ++depth > kPlistMaxDepth) return false;
      }
    }
    if (end == std::string_view::npos) return false;
    at = text.find('<', end + 1);
  }
  return true;
}

// ---- Binary: the object table from the trailer ----

struct Container {
  std::size_t refs = 0;     // where its references start
  std::uint64_t count = 0;  // how many references
};

class BinaryList {
 public:
  explicit BinaryList(std::string_view bytes) : bytes_(bytes) {}

  // Reads the trailer; false when it does not describe a table inside the list.
  bool Open() {
    if (bytes_.size() < 8 + 32) return false;
    const std::size_t trailer = bytes_.size() - 32;
    offset_size_ = Byte(trailer + 6);
    ref_size_ = Byte(trailer + 7);
    if (offset_size_ < 1 || offset_size_ > 8 || ref_size_ < 1 || ref_size_ > 8) return false;
    objects_ = Number(trailer + 8, 8);
    top_ = Number(trailer + 16, 8);
    table_ = Number(trailer + 24, 8);
    // Dividing the room avoids a product that could overflow: 20 bytes of table with 2-byte
    // entries allow at most 10 objects. ContainerAt relies on this to read the table entry of an
    // index below objects_ without a check of its own.
    return objects_ > 0 && top_ < objects_ && table_ >= 8 && table_ < trailer &&
           objects_ <= (trailer - table_) / offset_size_;
  }

  std::uint64_t objects() const { return objects_; }
  std::uint64_t top() const { return top_; }

  // The references that object `index` holds (none for a scalar); nothing when it lies outside.
  std::optional<Container> ContainerAt(std::uint64_t index) const {
    const std::uint64_t offset = Number(table_ + index * offset_size_, offset_size_);
    if (offset < 8 || offset >= table_) return std::nullopt;
    std::size_t at = offset;
    const unsigned marker = Byte(at++);
    const unsigned type = marker >> 4;
    const bool dictionary = type == 0xD;
    if (!dictionary && type != 0xA && type != 0xB && type != 0xC) return Container{};
    std::uint64_t count = marker & 0xF;
    // A low nibble of 0xF means the count follows as an integer: bytes DF 11 01 00 give a 2-byte
    // count of 256, hence 512 references.
    if (count == 0xF) {
      if (at >= table_) return std::nullopt;
      const unsigned size_marker = Byte(at++);
      if (size_marker >> 4 != 0x1 || (size_marker & 0xF) > 3) return std::nullopt;
      const std::size_t size = std::size_t{1} << (size_marker & 0xF);
      if (size > table_ - at) return std::nullopt;
      count = Number(at, size);
      at += size;
    }
    const std::uint64_t per_entry = dictionary ? 2 : 1;  // a dictionary's keys, then its values
    // Proves that the references end by table_, which Reference relies on for an i below the
    // count.
    if (count > (table_ - at) / ref_size_ / per_entry) return std::nullopt;
    return Container{at, count * per_entry};
  }

  std::uint64_t Reference(const Container& container, std::uint64_t i) const {
    return Number(container.refs + i * ref_size_, ref_size_);
  }

 private:
  unsigned Byte(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }

  std::uint64_t Number(std::size_t at, std::size_t size) const {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = value << 8 | Byte(at + i);
    return value;
  }

  std::string_view bytes_;
  std::size_t offset_size_ = 0;
  std::size_t ref_size_ = 0;
  std::uint64_t objects_ = 0;
  std::uint64_t top_ = 0;
  std::uint64_t table_ = 0;
};

// Depth-first from the top object, each object's depth and expanded size worked out once; an
// object met again on its own path is a cycle.
bool BinaryWithinLimits(std::string_view bytes) {
  BinaryList list(bytes);
  if (!list.Open()) return false;
  enum class State : unsigned char { kUnseen, kOnPath, kDone };
  struct Summary {
    State state = State::kUnseen;
    int depth = 0;
    std::uint64_t values = 0;
  };
  // An object on the current path; deepest and values gather its finished children, and values
  // starts at 1 for the object itself.
  struct Step {
    std::uint64_t index;
    Container container;
    std::uint64_t next = 0;
    int deepest = 0;
    std::uint64_t values = 1;
  };
  std::vector<Summary> summaries(list.objects());
  std::vector<Step> path;

  // Scalars are entered too, with no references to follow, so each takes up a level.
  const auto enter = [&](std::uint64_t index) {
    const auto container = list.ContainerAt(index);
    if (!container || static_cast<int>(path.size()) >= kPlistMaxDepth) return false;
    summaries[index].state = State::kOnPath;
    path.push_back(Step{index, *container});
    return true;
  };
  if (!enter(list.top())) return false;
  while (!path.empty()) {
    Step& step = path.back();
    if (step.next == step.container.count) {
      Summary& done = summaries[step.index];
      done = Summary{State::kDone, step.deepest + 1, step.values};
      path.pop_back();
      if (!path.empty()) {
        path.back().deepest = std::max(path.back().deepest, done.depth);
        path.back().values += done.values;
        if (path.back().values > kPlistMaxValues) return false;
      }
      continue;
    }
    // next advances before enter is called, because its push can move the path's storage and leave
    // step dangling.
    const std::uint64_t child = list.Reference(step.container, step.next++);
    if (child >= list.objects() || summaries[child].state == State::kOnPath) return false;
    if (summaries[child].state == State::kDone) {
      step.deepest = std::max(step.deepest, summaries[child].depth);
      // Sharing is charged per reference: an array holding the same three-scalar array twice
      // totals 1 + 4 + 4 = 9 values.
      step.values += summaries[child].values;
      // A finished object is not walked again, so its depth is added to the path here: at path
      // length 126, a shared object of depth 3 would reach 129 and is refused.
      if (step.values > kPlistMaxValues || static_cast<int>(path.size()) + summaries[child].depth > kPlistMaxDepth) {
        return false;
      }
    } else if (!enter(child)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool PlistWithinLimits(std::string_view bytes) {
  // Comes first because the size also bounds how many summaries a binary list can demand.
  if (bytes.size() > kPlistMaxBytes) return false;
  return bytes.starts_with("bplist00") ? BinaryWithinLimits(bytes) : XmlWithinLimits(bytes);
}
