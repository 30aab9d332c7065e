// `quillmatte render` through a copy of the built bundle broken in one way: the effect cannot
// make the first frame's matte, so the render stops there with exit status 5 and one line that
// names what is broken, leaves nothing in the output's folder, and the effect's own lines are
// still in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "render_support.h"

using namespace render_test;
using qm::video::testing::ScratchDir;

namespace fs = std::filesystem;

namespace {

constexpr const char* kModel = "my_model_1920x1080_V1.mlmodelc";
constexpr int kEffectStatus = 5;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The model folder's network: its one file besides the description and the int8 ranges.
fs::path Network(const fs::path& resources) {
  for (const auto& entry : fs::directory_iterator(resources / kModel)) {
    if (entry.path().extension() != ".json") return entry.path();
  }
  return {};
}

struct BrokenBundleCase {
  const char* name;
  void (*breaks)(const fs::path& resources);
  std::vector<std::string> options;  // editor, depth and recogniser
  const char* output;                // in a folder of its own
  const char* says;                  // after "frame 0: "; %s stands for the resources folder
  const char* logs;                  // a line of the effect's in the log
};

// Test names show the case by its name.
void PrintTo(const BrokenBundleCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kNoKernels = "Quillmatte could not make the matte: its bundle has no usable default.metallib";
constexpr const char* kNoModel =
    "Quillmatte could not make the matte: cannot load the matting model at "
    "%smy_model_1920x1080_V1.mlmodelc";

const BrokenBundleCase kCases[] = {
    {"no_kernel_library",
     [](const fs::path& r) { fs::remove(r / "default.metallib"); },
     {"--host", "ae", "--depth", "8", "--recognizer", "saliency"},
     "keyed.mov",
     kNoKernels,
     "错误！找不到library:"},
    {"kernel_library_not_a_library",
     [](const fs::path& r) { WriteFile(r / "default.metallib", "not a library\n"); },
     {"--host", "premiere", "--recognizer", "people_v2"},
     "keyed.mkv",
     kNoKernels,
     "错误！找不到library:"},
    {"kernel_library_cut_short",
     [](const fs::path& r) { fs::resize_file(r / "default.metallib", 16384); },
     {"--host", "ae", "--depth", "16", "--recognizer", "people_v2"},
     "keyed_%05d.png",
     kNoKernels,
     "错误！找不到library:"},
    {"no_model_folder",
     [](const fs::path& r) { fs::remove_all(r / kModel); },
     {"--host", "ae", "--depth", "32", "--recognizer", "people"},
     "keyed.mov",
     kNoModel,
     "定义模型错误:"},
    {"malformed_model_description",
     [](const fs::path& r) { WriteFile(r / kModel / "description.json", "{\"inputs\": ["); },
     {"--host", "premiere", "--recognizer", "people"},
     "keyed.mkv",
     kNoModel,
     "定义模型错误:"},
    {"no_network",
     [](const fs::path& r) { fs::remove(Network(r)); },
     {"--host", "ae", "--depth", "8", "--recognizer", "people"},
     "keyed_%05d.png",
     kNoModel,
     "定义模型错误:"},
    {"network_cut_short",
     [](const fs::path& r) { fs::resize_file(Network(r), fs::file_size(Network(r)) / 2); },
     {"--host", "premiere", "--recognizer", "people"},
     "keyed.mov",
     kNoModel,
     "错误 _outT 为空:"},
};

class BrokenBundle : public testing::TestWithParam<BrokenBundleCase> {};

TEST_P(BrokenBundle, TheRenderStopsAtTheFirstFrameWithExitFiveAndNoOutput) {
  const BrokenBundleCase& c = GetParam();
  const ScratchDir scratch;
  const fs::path bundle = scratch.path() / "Quillmatte.plugin";
  fs::copy(QM_BUNDLE, bundle, fs::copy_options::recursive);  // symbolic links are copied as what they name
  const fs::path resources = bundle / "Contents/Resources";
  c.breaks(resources);
  const ScratchDir output_folder;
  const std::string log = scratch / "effect.log";

  std::vector<std::string> arguments = {
      "render", DataFile("render/street.mp4"), "-o", output_folder / c.output, "--plugin", bundle.string(), "--log",
      log};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  const ProgramRun run = Quillmatte(arguments);

  std::string says = std::string("quillmatte render: frame 0: ") + c.says + "\n";
  if (const std::size_t at = says.find("%s"); at != std::string::npos) says.replace(at, 2, resources.string() + "/");
  EXPECT_EQ(run.exit_code, kEffectStatus);
  EXPECT_EQ(run.err, says);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(output_folder.files(), std::vector<std::string>{});
  EXPECT_NE(ReadFile(log).find(c.logs), std::string::npos) << ReadFile(log);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenBundle, testing::ValuesIn(kCases),
                         [](const auto& instance) { return std::string(instance.param.name); });

// A picture within the host's limits but wider than the compute device's textures: no matte, so
// no transparent frame passes as a success. (The validation layer, on in tests, also reports the
// textures the device declined.)
TEST(TooWideForTheDevice, TheRenderStopsWithExitFiveAndNoOutput) {
  const ScratchDir scratch;
  WriteClip(scratch / "wide.png", {ColourFrame(20000, 8)});
  const ScratchDir output_folder;
  const ProgramRun run =
      Quillmatte({"render", scratch / "wide.png", "-o", output_folder / "keyed.png", "--recognizer", "saliency"});
  EXPECT_EQ(run.exit_code, kEffectStatus);
  const std::string says =
      "quillmatte render: frame 0: Quillmatte could not make the matte: the compute device "
      "cannot make textures of the frame's size (too large for it, or no memory)\n";
  EXPECT_TRUE(run.err.size() >= says.size() && run.err.compare(run.err.size() - says.size(), says.size(), says) == 0)
      << run.err;
  EXPECT_EQ(output_folder.files(), std::vector<std::string>{});
}

}  // namespace
