// Files and property lists from outside: only regular files of a sane size are read, and a
// property list is parsed only when it nests and repeats within bounds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/BoundedFile.h"
#include "foundation/NSDictionary.h"

namespace {

namespace fs = std::filesystem;

// The process id keeps test processes running side by side apart. Within one process every Scratch
// uses the same folder, and a new one empties it, so two must not be alive at once.
class Scratch {
 public:
  Scratch() : path_(fs::temp_directory_path() / ("qm_bounded_" + std::to_string(getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Scratch() { fs::remove_all(path_); }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// test reads it.
void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

const std::string kPlist =
    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Language</key><string>zh_CN</string></dict></plist>";

// What stands at the settings path.
struct Entry {
  const char* name;
  // Creates the entry at the path it is given; for the missing file it does nothing.
  std::function<void(const fs::path&)> make;
  FileReadStatus status;
  long error_code;  // of NSDictionary, for a file holding a property list
};

const Entry kEntries[] = {
    {"RegularFile", [](const fs::path& p) { Write(p, kPlist); }, FileReadStatus::kRead, 0},
    {"LinkToRegularFile",
     [](const fs::path& p) {
       Write(p.string() + ".target", kPlist);
       fs::create_symlink(p.string() + ".target", p);
     },
     FileReadStatus::kRead, 0},
    {"Missing", [](const fs::path&) {}, FileReadStatus::kMissing, NSFileReadNoSuchFileError},
    {"Folder", [](const fs::path& p) { fs::create_directory(p); }, FileReadStatus::kNotRegular, NSFileReadUnknownError},
    {"Fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, FileReadStatus::kNotRegular,
     NSFileReadUnknownError},
    {"LinkToEndlessDevice", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, FileReadStatus::kNotRegular,
     NSFileReadUnknownError},
    {"LargerThanTheLimit",
     [](const fs::path& p) { Write(p, kPlist + std::string(kMaxSettingsFileBytes - kPlist.size() + 1, ' ')); },
     FileReadStatus::kTooLarge, NSFileReadTooLargeError},
};

class SettingsEntry : public testing::TestWithParam<Entry> {};

// Checks the same path twice, first through the bounded reader and then through NSDictionary, so
// that both agree on what is refused.
TEST_P(SettingsEntry, OnlyRegularFilesOfASaneSizeAreRead) {
  const Scratch scratch;
  const fs::path path = scratch / "settings.plist";
  GetParam().make(path);
  const FileRead read = ReadBoundedFile(path.string());
  EXPECT_EQ(read.status, GetParam().status);
  // A refused file yields no bytes at all, not a part of them.
  EXPECT_EQ(read.bytes, GetParam().status == FileReadStatus::kRead ? kPlist : "");

  NSErrorRef error;
  const NSDictionaryRef dictionary = NSDictionary::dictionaryWithContentsOfFile(path.string(), &error);
  if (GetParam().error_code == 0) {
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary->stringForKey("Language"), "zh_CN");
  } else {
    EXPECT_FALSE(dictionary);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), GetParam().error_code);
    // The dictionary's error must carry the reader's own wording for the status, so the two cannot
    // drift apart.
    EXPECT_EQ(error->localizedDescription(), DescribeFileRead(GetParam().status));
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, SettingsEntry, testing::ValuesIn(kEntries),
                         [](const testing::TestParamInfo<Entry>& test) { return test.param.name; });

// The limit is inclusive: 5 bytes pass a limit of 5 and fail a limit of 4. An empty file counts as
// read, so callers must tell it from a missing one by the status, as the bytes are empty in both
// cases.
TEST(BoundedFile, ExactlyTheLimitIsReadOneMoreByteIsNot) {
  const Scratch scratch;
  Write(scratch / "f", "12345");
  EXPECT_EQ(ReadBoundedFile((scratch / "f").string(), 5).bytes, "12345");
  EXPECT_EQ(ReadBoundedFile((scratch / "f").string(), 4).status, FileReadStatus::kTooLarge);
  Write(scratch / "empty", "");
  const FileRead empty = ReadBoundedFile((scratch / "empty").string(), 4);
  EXPECT_EQ(empty.status, FileReadStatus::kRead);
  EXPECT_EQ(empty.bytes, "");
}

// XML property lists: a dictionary holding "Language" and, under "Deep", `depth` - 1 arrays
// one within another (the dictionary is the first level).
std::string XmlPlist(int depth) {
  std::string text =
      "<?xml version=\"1.0\"?><!-- </array> --><plist version=\"1.0\"><dict>"
      "<key>Language</key><string>zh_CN</string><key>Deep</key>";
  for (int i = 1; i < depth; ++i) text += "<array>";
  for (int i = 1; i < depth; ++i) text += "</array>";
  return text + "</dict></plist>";
}

// Binary property lists built from objects, each an encoded marker and its references.
class BinaryPlistWriter {
 public:
  // Returns the new object's number.
  std::size_t Add(std::string object) {
    // An object's number is its place in the order of adding, so what a container refers to is
    // normally added before it.
    objects_.push_back(std::move(object));
    return objects_.size() - 1;
  }
  // A dictionary's references are its keys, then its values.
  static std::string Container(unsigned char type, const std::vector<std::size_t>& references) {
    // A dictionary has two references per entry: four references make 2 entries and the marker
    // 0xD2, while an array with one reference starts with 0xA1.
    const std::size_t count = type == 0xD ? references.size() / 2 : references.size();
    std::string object;
    // The marker's low half holds counts up to 14; the value 15 says that an integer with the real
    // count follows. In 0x12 the low half is a power of two, 2^2 = 4 bytes.
    if (count < 15) {
      object += static_cast<char>((type << 4) | count);
    } else {
      object += static_cast<char>((type << 4) | 0x0F);
      object += static_cast<char>(0x12);  // a 4-byte count follows
      AppendBigEndian(object, count, 4);
    }
    for (const std::size_t reference : references) AppendBigEndian(object, reference, 4);
    return object;
  }
  // The length goes straight into the marker's low half, so the text must be shorter than 15
  // characters. "Language" gives 0x58.
  static std::string Ascii(const std::string& text) { return static_cast<char>(0x50 | text.size()) + text; }

  // Lays out the 8-byte header, the objects, the table of their offsets and a trailer of 6 + 1 + 1
  // + 3 * 8 = 32 bytes, which a parser finds from the end of the file. `top` is the number of the
  // root object.
  std::string Bytes(std::size_t top) const {
    std::string bytes = "bplist00";
    std::vector<std::size_t> offsets;
    for (const std::string& object : objects_) {
      offsets.push_back(bytes.size());
      bytes += object;
    }
    const std::size_t table = bytes.size();
    for (const std::size_t offset : offsets) AppendBigEndian(bytes, offset, 4);
    bytes += std::string(6, '\0');
    bytes += static_cast<char>(4);  // offset width
    bytes += static_cast<char>(4);  // reference width
    AppendBigEndian(bytes, objects_.size(), 8);
    AppendBigEndian(bytes, top, 8);
    AppendBigEndian(bytes, table, 8);
    return bytes;
  }

 private:
  static void AppendBigEndian(std::string& out, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  std::vector<std::string> objects_;
};

constexpr unsigned char kArray = 0xA;
constexpr unsigned char kDict = 0xD;

// The same shape as XmlPlist: {"Language": "zh_CN", "Deep": [[...]]}.
std::string BinaryPlist(int depth) {
  BinaryPlistWriter writer;
  const std::size_t language = writer.Add(BinaryPlistWriter::Ascii("Language"));
  const std::size_t zh = writer.Add(BinaryPlistWriter::Ascii("zh_CN"));
  const std::size_t deep = writer.Add(BinaryPlistWriter::Ascii("Deep"));
  // Built from the inside out, because an array needs the number of the one it holds. The empty
  // array and the dictionary are two of the levels, so the loop adds depth - 2: for 64 that is 62
  // + 1 + 1. Depth must be at least 2.
  std::size_t inner = writer.Add(BinaryPlistWriter::Container(kArray, {}));
  for (int i = 2; i < depth; ++i) inner = writer.Add(BinaryPlistWriter::Container(kArray, {inner}));
  const std::size_t top = writer.Add(BinaryPlistWriter::Container(kDict, {language, deep, zh, inner}));
  return writer.Bytes(top);
}

// Every level an array holding the level below twice: small on disk, 2^levels objects parsed.
std::string SharedObjectsPlist(int levels) {
  BinaryPlistWriter writer;
  const std::size_t language = writer.Add(BinaryPlistWriter::Ascii("Language"));
  const std::size_t zh = writer.Add(BinaryPlistWriter::Ascii("zh_CN"));
  const std::size_t shared = writer.Add(BinaryPlistWriter::Ascii("Shared"));
  std::size_t level = writer.Add(BinaryPlistWriter::Container(kArray, {}));
  // With 40 levels the file has just 45 objects and nests 42 deep, less than the 64 levels
  // expected to read, so depth cannot be why it is refused. Expanded, it would hold 2^40 copies of
  // the innermost array; 8 levels make 256.
  for (int i = 0; i < levels; ++i) level = writer.Add(BinaryPlistWriter::Container(kArray, {level, level}));
  return writer.Bytes(writer.Add(BinaryPlistWriter::Container(kDict, {language, shared, zh, level})));
}

// An array that holds itself.
std::string CyclicPlist() {
  BinaryPlistWriter writer;
  // The first object added gets number 0, so this reference points back at the array itself.
  writer.Add(BinaryPlistWriter::Container(kArray, {0}));
  return writer.Bytes(0);
}

struct Shape {
  const char* name;
  // A function rather than a string, so the large lists are built when their test runs and not
  // when the cases are registered.
  std::function<std::string()> bytes;
  bool read;
};

class PlistShape : public testing::TestWithParam<Shape> {};

TEST_P(PlistShape, ParsedOnlyWithinDepthAndSize) {
  const Scratch scratch;
  const fs::path path = scratch / "prefs.plist";
  Write(path, GetParam().bytes());
  NSErrorRef error;
  const NSDictionaryRef dictionary = NSDictionary::dictionaryWithContentsOfFile(path.string(), &error);
  if (GetParam().read) {
    ASSERT_TRUE(dictionary) << (error ? error->localizedDescription() : "");
    EXPECT_EQ(dictionary->stringForKey("Language"), "zh_CN");
  } else {
    EXPECT_FALSE(dictionary);
    ASSERT_TRUE(error);
    // Whatever the reason, depth, expansion, a cycle or cut-off data, the caller sees one error
    // code.
    EXPECT_EQ(error->code(), NSPropertyListReadCorruptError);
  }
}

// Cases at 64 and 65 levels pin the limit from both sides in each format. XmlUnbalanced drops the
// last 15 characters, exactly "</dict></plist>", so the arrays close but the dictionary does not.
// BinaryCutShort keeps 20 bytes, too few for even the 32-byte trailer.
INSTANTIATE_TEST_SUITE_P(
    Shapes, PlistShape,
    testing::Values(Shape{"Xml64Levels", [] { return XmlPlist(64); }, true},
                    Shape{"Xml65Levels", [] { return XmlPlist(65); }, false},
                    Shape{"Xml65000Levels", [] { return XmlPlist(65000); }, false},
                    Shape{"XmlUnbalanced", [] { return XmlPlist(3).substr(0, XmlPlist(3).size() - 15); }, false},
                    Shape{"XmlClosingTagInAComment",
                          [] {
                            std::string text = "<plist><dict><key>Language</key><string>zh_CN</string><key>D</key>";
                            // Each opening tag is followed by a commented closing one. A check
                            // that counted both would never see the depth grow, though the real
                            // nesting is 101 levels with the dictionary.
                            for (int i = 0; i < 100; ++i) text += "<array><!-- </array> -->";
                            for (int i = 0; i < 100; ++i) text += "</array>";
                            return text + "</dict></plist>";
                          },
                          false},
                    Shape{"Binary64Levels", [] { return BinaryPlist(64); }, true},
                    Shape{"Binary65Levels", [] { return BinaryPlist(65); }, false},
                    Shape{"Binary100000Levels", [] { return BinaryPlist(100000); }, false},
                    Shape{"BinarySharedObjects", [] { return SharedObjectsPlist(40); }, false},
                    Shape{"BinaryFewSharedObjects", [] { return SharedObjectsPlist(8); }, true},
                    Shape{"BinaryCycle", CyclicPlist, false},
                    Shape{"BinaryCutShort", [] { return BinaryPlist(3).substr(0, 20); }, false}),
    [](const testing::TestParamInfo<Shape>& test) { return test.param.name; });

}  // namespace
