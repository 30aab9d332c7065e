// Every command on a bad command line, input, output, log or bundle: one line on standard error,
// the exit status of its class (2 usage, 3 the input, 4 the output, 5 the effect), and the
// output's folder as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>

#include "render_support.h"

using namespace render_test;

namespace {

// Runs the program once per row of a table and holds the result to the row. A row's function first
// prepares files in a fresh scratch folder and returns the command line; the test then records the
// folder, runs the command and compares status, message and folder with what was expected. That
// order matters, since a file written after the record would count as a change made by the
// program. The helpers build the bad material: small clips, cut or linked files, and bundles with
// another executable. A last test takes the cut clip again with --keep-going, where the same
// damage is a warning and not an error.
struct ErrorCase {
  // Becomes the test's name through INSTANTIATE_TEST_SUITE_P, so it must be unique in the table
  // and hold only letters, digits and underscores.
  const char* name;
  // The command and its arguments, given the scratch folder (which the case may prepare).
  std::function<std::vector<std::string>(const qm::video::testing::ScratchDir&)> arguments;
  // Searched for as a substring, so a row can leave out the scratch folder's path, which is not
  // known when the table is written.
  const char* says;  // part of the message
  int exit;          // 2 usage, 3 input, 4 output, 5 the effect
};

// Test names show the case by its name.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// The shared clip is read where it lies and is not in the scratch folder, so a case that risks
// writing over its input must make its own with SmallClip.
std::string Clip() { return DataFile("render/street.mp4"); }

// A copy of the built bundle in `dir` whose executable is replaced by `executable`.
std::string BundleRunning(const qm::video::testing::ScratchDir& dir, const std::string& executable) {
  // The bundle lies in the case's own folder, so it is there before the folder is recorded and
  // does not count as output.
  const std::filesystem::path bundle = dir.path() / "Broken.plugin";
  std::filesystem::create_directories(bundle / "Contents/MacOS");
  // The property list is the real one, so what differs from a working bundle is the executable and
  // the absent Resources folder. Cases that use this must fail before any resource is needed.
  std::filesystem::copy_file(std::filesystem::path(QM_BUNDLE) / "Contents/Info.plist", bundle / "Contents/Info.plist");
  // The file takes the name Quillmatte whatever it was called before. copy_file throws if the
  // target exists, so call this once per scratch folder.
  std::filesystem::copy_file(executable, bundle / "Contents/MacOS/Quillmatte");
  return bundle.string();
}

// The string's own length decides how much is written, so zero bytes inside it reach the file. The
// temporary stream closes at the end of the statement, before the program can read the file.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A small lossless clip (or sequence) of `count` frames.
std::string SmallClip(const std::string& path, int count = 6) {
  // Returning the path lets a case write its clip inside the argument list. Braced lists are
  // evaluated left to right, so a later argument may name the same file as already written.
  std::vector<qm::video::Frame> frames;
  for (int i = 0; i < count; ++i) frames.push_back(ColourFrame(64, 48));
  WriteClip(path, frames);
  return path;
}

using Arguments = std::vector<std::string>;

// The files of a folder and what they hold; a folder in it by its name alone.
std::map<std::string, std::string> Contents(const qm::video::testing::ScratchDir& dir) {
  std::map<std::string, std::string> contents;
  for (const std::string& name : dir.files()) {
    // A folder cannot be read as a stream, so it gets a fixed mark. A change inside it, such as in
    // a bundle, does not show in the comparison.
    if (std::filesystem::is_directory(dir / name)) {
      contents[name] = "(folder)";
      continue;
    }
    // A symbolic link is followed here, so a link and its target both appear with the target's
    // bytes.
    std::ifstream file(dir / name, std::ios::binary);
    contents[name] = std::string(std::istreambuf_iterator<char>(file), {});
  }
  return contents;
}

// The functions run inside the test and not when the table is built, so files are made only for
// the case that is running.
const ErrorCase kCases[] = {
    {"missing_input",
     [](const auto& dir) {
       return std::vector<std::string>{"render", dir / "absent.mp4", "-o", dir / "out.mov"};
     },
     "absent.mp4", 3},
    {"input_that_does_not_decode",
     [](const auto& dir) {
       // The file exists and is not empty, so this reaches the decoder, unlike the missing input
       // above.
       WriteText(dir / "junk.mp4", std::string(4096, 'j'));
       return std::vector<std::string>{"render", dir / "junk.mp4", "-o", dir / "out.mov"};
     },
     "junk.mp4", 3},
    {"unknown_output_extension",
     [](const auto& dir) {
       return std::vector<std::string>{"render", Clip(), "-o", dir / "out.xyz"};
     },
     "out.xyz", 2},
    {"output_of_no_kind",
     [](const auto&) {
       // The path has no extension to choose a format by. The case needs no files, so the folder
       // parameter is unnamed.
       return Arguments{"render", Clip(), "-o", "/dev/null"};
     },
     "unknown output type", 2},
    {"control_above_range",
     [](const auto& dir) {
       return std::vector<std::string>{"render", Clip(), "-o", dir / "out.mov", "--mask-blur", "101"};
     },
     "--mask-blur", 2},
    {"control_below_range",
     [](const auto& dir) {
       // The value starts with a dash like an option does, yet the message must still name
       // --flicker-blur.
       return std::vector<std::string>{"render", Clip(), "-o", dir / "out.mov", "--flicker-blur", "-1"};
     },
     "--flicker-blur", 2},
    {"control_not_a_number",
     [](const auto& dir) {
       // 2.5 is a number but not a whole one, and must be refused rather than rounded.
       return std::vector<std::string>{"render", Clip(), "-o", dir / "out.mov", "--mask-shrink", "2.5"};
     },
     "--mask-shrink", 2},
    {"unknown_recognizer",
     [](const auto& dir) {
       return std::vector<std::string>{"render", Clip(), "-o", dir / "out.mov", "--recognizer", "cats"};
     },
     "--recognizer", 2},
    {"unwritable_output",
     [](const auto& dir) {
       // A path below a plain file cannot be created by any user, so the failure does not depend
       // on permissions.
       WriteText(dir / "plain_file", "not a folder");
       return std::vector<std::string>{"render", Clip(), "-o", dir / "plain_file/out.mov", "--recognizer", "saliency"};
     },
     "out.mov", 4},
    {"frames_beyond_the_input",
     [](const auto& dir) {
       // The range starts inside the clip and ends outside it: frames 5 to 7 exist, 8 to 20 do
       // not. It must be refused whole, not shortened to 5-7, and it counts as usage because the
       // input itself is sound.
       return std::vector<std::string>{"render",   Clip(), "-o",           dir / "out_%05d.png",
                                       "--frames", "5-20", "--recognizer", "saliency"};
     },
     "--frames 5-20 lies beyond the input's frames 0-7", 2},
    {"join_without_parts",
     [](const auto& dir) {
       return std::vector<std::string>{"join", "-o", dir / "out.mkv"};
     },
     "PART", 2},
    {"join_into_unknown_extension",
     [](const auto& dir) {
       // The part is a readable .mp4, so the refusal concerns the output's extension alone.
       return std::vector<std::string>{"join", Clip(), "-o", dir / "out.mp4"};
     },
     "out.mp4", 2},
    {"join_into_a_png_sequence",
     [](const auto& dir) {
       // Render accepts such a pattern as its output; join does not.
       return Arguments{"join", SmallClip(dir / "a.mkv"), "-o", dir / "out_%05d.png"};
     },
     "clips are joined into .mov or .mkv", 2},
    {"join_of_a_missing_part",
     [](const auto& dir) {
       return std::vector<std::string>{"join", dir / "absent.mkv", "-o", dir / "out.mkv"};
     },
     "absent.mkv", 3},
    {"output_is_the_input",
     [](const auto& dir) {
       // The folder comparison also covers the bytes of c.mkv, so the case fails if the input is
       // truncated before the clash is noticed.
       return Arguments{"render", SmallClip(dir / "c.mkv"), "-o", dir / "c.mkv", "--frames", "0-0"};
     },
     "is one of the inputs", 4},
    {"output_is_the_input_under_another_name",
     [](const auto& dir) {
       SmallClip(dir / "c.mov");
       // The two paths differ as text, so the clash shows only when the link is resolved to the
       // file it names.
       std::filesystem::create_symlink(dir / "c.mov", dir / "link.mov");
       return Arguments{"render", dir / "c.mov", "-o", dir / "link.mov", "--recognizer", "saliency"};
     },
     "is one of the inputs", 4},
    {"output_pattern_is_the_input_pattern",
     [](const auto& dir) {
       return Arguments{"render", SmallClip(dir / "f_%03d.png"), "-o", dir / "f_%03d.png", "--recognizer", "saliency"};
     },
     "is one of the inputs", 4},
    {"preview_is_the_input",
     [](const auto& dir) {
       return Arguments{"render", SmallClip(dir / "one.png", 1), "-o", dir / "out.mov", "--preview", dir / "one.png"};
     },
     "is one of the inputs", 4},
    {"preview_in_a_missing_folder",
     [](const auto& dir) {
       // The folder "no" is never made. The output path is good, so the comparison also checks
       // that no out.mov is left behind when the preview fails.
       return Arguments{"render", SmallClip(dir / "c.mkv"), "-o", dir / "out.mov", "--preview", dir / "no/p.png"};
     },
     "no/p.png", 4},
    {"preview_not_a_png",
     [](const auto& dir) {
       return Arguments{"render", SmallClip(dir / "c.mkv"), "-o", dir / "out.mov", "--preview", dir / "p.jpg"};
     },
     "p.jpg", 2},
    {"input_cut_short",
     [](const auto& dir) {
       // Six frames cut before packet 2 leave frames 0 and 1, hence 2-5 in the message. Without
       // --keep-going this is an error, and the output must not stay.
       qm::video::testing::cut_before_packet(SmallClip(dir / "cut.mkv"), 2);
       return Arguments{"render", dir / "cut.mkv", "-o", dir / "out.mov", "--recognizer", "saliency"};
     },
     "frames 2-5 of", 3},
    {"picture_too_large",
     [](const auto& dir) {
       // A PNG header stating 40000 x 40000 pixels.
       WriteText(dir / "big.png",
                 std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x9c\x40\0\0\x9c\x40\x08\x06\0\0\0", 29));
       // The file ends right after its header, so the size has to be refused from the header,
       // before any pixel is decoded. The explicit length 29 keeps the zero bytes, at which a
       // plain literal would stop.
       return Arguments{"render", dir / "big.png", "-o", dir / "out.png"};
     },
     "40000x40000 pixels", 3},
    {"gap_in_a_sequence",
     [](const auto& dir) {
       SmallClip(dir / "f_%03d.png");
       // The frame is taken from the middle, so there are files on both sides of the gap and the
       // sequence does not just look shorter.
       std::filesystem::remove(dir / "f_002.png");
       return Arguments{"render", dir / "f_%03d.png", "-o", dir / "out.mov"};
     },
     "f_002.png\" is missing from the sequence", 3},
    {"join_output_is_a_part",
     [](const auto& dir) {
       return Arguments{"join", SmallClip(dir / "a.mkv"), "-o", dir / "a.mkv"};
     },
     "is one of the inputs", 4},
    {"join_part_given_twice",
     [](const auto& dir) {
       // Only the first mention writes the clip; the second is the bare path. The repeat is a
       // fault of the command line, so the status is 2 and not 4.
       return Arguments{"join", SmallClip(dir / "a.mkv"), dir / "a.mkv", "-o", dir / "out.mkv"};
     },
     "is given twice", 2},
    {"verify_a_single_picture",
     [](const auto& dir) {
       return Arguments{"verify", SmallClip(dir / "one.png", 1), "--input", Clip()};
     },
     "not one .png", 2},
    {"verify_frames_beyond_the_input",
     [](const auto& dir) { return Arguments{"verify", dir / "out_%03d.png", "--input", Clip(), "--frames", "8"}; },
     "lies beyond", 2},
    {"verify_of_a_missing_input",
     [](const auto& dir) {
       // The sequence to verify does not exist either, but the one line must be about the input.
       return Arguments{"verify", dir / "out_%03d.png", "--input", dir / "absent.mp4"};
     },
     "absent.mp4", 3},
    {"probe_of_a_missing_input",
     [](const auto& dir) {
       return Arguments{"probe", dir / "absent.mp4"};
     },
     "absent.mp4", 3},
    {"log_is_the_input",
     [](const auto& dir) {
       // Opening the log for writing would empty the input, so the refusal must come first; the
       // folder comparison would show the loss.
       return Arguments{"render", SmallClip(dir / "c.mkv"), "-o", dir / "out.mov", "--log", dir / "c.mkv"};
     },
     "will not write the log", 4},
    {"log_is_the_input_under_another_name",
     [](const auto& dir) {
       SmallClip(dir / "c.mkv");
       std::filesystem::create_symlink(dir / "c.mkv", dir / "c.log");
       return Arguments{"render", dir / "c.mkv", "-o", dir / "out.mov", "--log", dir / "c.log"};
     },
     "it is one of the inputs", 4},
    {"log_is_a_frame_of_the_input_sequence",
     [](const auto& dir) {
       // The log matches one file of the pattern and not the pattern's text, so the check has to
       // consider the frames' own names.
       return Arguments{"render", SmallClip(dir / "f_%03d.png"), "-o", dir / "out.mov", "--log", dir / "f_002.png"};
     },
     "it is one of the inputs", 4},
    {"log_is_the_background",
     [](const auto& dir) {
       // The background counts as an input too, though it is not the clip being rendered.
       return Arguments{"render",       SmallClip(dir / "c.mkv"),    "-o",    dir / "out.mov",
                        "--background", SmallClip(dir / "b.png", 1), "--log", dir / "b.png"};
     },
     "it is one of the inputs", 4},
    {"log_is_the_output",
     [](const auto& dir) {
       // Neither file exists when the command starts, so the clash must be found from the paths
       // and not from a file on disk.
       return Arguments{"render", SmallClip(dir / "c.mkv"), "-o", dir / "out.mov", "--log", dir / "out.mov"};
     },
     "is written there", 4},
    {"log_is_a_frame_of_the_output",
     [](const auto& dir) {
       // The clip has six frames, so out_004.png is a name the render would write itself.
       return Arguments{"render", SmallClip(dir / "c.mkv"), "-o", dir / "out_%03d.png", "--log", dir / "out_004.png"};
     },
     "is written there", 4},
    {"log_is_the_preview",
     [](const auto& dir) {
       return Arguments{
           "render",     SmallClip(dir / "c.mkv"), "-o", dir / "out.mov", "--preview", dir / "p.png", "--log",
           dir / "p.png"};
     },
     "is written there", 4},
    {"log_is_a_folder",
     [](const auto& dir) {
       // Here the log clashes with nothing but cannot be opened, which has a message of its own:
       // "cannot write" and not "will not write".
       std::filesystem::create_directory(dir / "logs");
       return Arguments{"render", SmallClip(dir / "c.mkv"), "-o", dir / "out.mov", "--log", dir / "logs"};
     },
     "cannot write the log", 4},
    {"log_is_the_panel",
     [](const auto& dir) {
       return Arguments{"panel", "-o", dir / "strip.png", "--log", dir / "strip.png"};
     },
     "is written there", 4},
    {"panel_into_a_missing_folder",
     [](const auto& dir) {
       return Arguments{"panel", "-o", dir / "no/strip.png"};
     },
     "no/strip.png", 4},
    {"bundle_missing",
     [](const auto& dir) {
       return Arguments{"info", "--plugin", dir / "none.plugin"};
     },
     "not a plug-in bundle", 5},
    {"bundle_executable_not_a_library",
     [](const auto& dir) {
       WriteText(dir / "junk", "not a library");
       return Arguments{"panel", "-o", dir / "strip.png", "--plugin", BundleRunning(dir, dir / "junk")};
     },
     "cannot load plug-in", 5},
    {"bundle_executable_without_entries",
     [](const auto& dir) {
       // The kernel library takes the executable's place. Unlike the junk text above, the expected
       // complaint is about missing entry points, not about loading.
       const std::string kernels = std::string(QM_BUNDLE) + "/Contents/Resources/default.metallib";
       return Arguments{"check-update", "--answer", "later", "--plugin", BundleRunning(dir, kernels)};
     },
     "lacks PluginDataEntryFunction or EffectMain", 5},
    {"bundle_that_does_not_set_up",
     [](const auto& dir) {
       // This executable must load and have both entry points, because the expected failure comes
       // later, in global setup.
       return Arguments{"render",   SmallClip(dir / "c.mkv"),          "-o", dir / "out.mov",
                        "--plugin", BundleRunning(dir, UNREADY_EFFECT)};
     },
     "global setup failed with error", 5},
    {"output_pattern_naming_every_frame_alike",
     [](const auto& dir) {
       return Arguments{"render", SmallClip(dir / "c.mkv"), "-o", dir / "f_%030d.png"};
     },
     "gives every frame the same file name", 2},
    {"input_pattern_naming_every_frame_alike",
     [](const auto& dir) {
       // The one frame is on disk under a name with fewer zeros than the 25 the pattern asks for.
       SmallClip(dir / "f_0000000000000000000.png", 1);
       return Arguments{"render", dir / "f_%025d.png", "-o", dir / "out.mov"};
     },
     "gives every frame the same file name", 2},
    {"join_part_naming_every_frame_alike",
     [](const auto& dir) {
       // No part exists, yet the status is 2 and not 3: the pattern is refused before its files
       // are looked for.
       return Arguments{"join", dir / "p_%030d.png", "-o", dir / "out.mkv"};
     },
     "gives every frame the same file name", 2},
    {"background_past_the_pixel_bound",
     [](const auto& dir) {
       // A PNG header stating 16000 x 16000 pixels.
       WriteText(dir / "large.png",
                 std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x3e\x80\0\0\x3e\x80\x08\x06\0\0\0", 29));
       // 16000 x 16000 is 256000000 pixels, nearly four times the bound in the message. A fault in
       // the background has the status of a bad input.
       return Arguments{"render", SmallClip(dir / "c.mkv"), "-o", dir / "out.mov", "--background", dir / "large.png"};
     },
     "more than the 67108864 a background may have", 3},
    {"background_cmyk_tiff",
     [](const auto& dir) {
       // A TIFF whose first directory states CMYK ("separated", 5).
       WriteText(dir / "print.tif", std::string("II*\0\x08\0\0\0\x01\0\x06\x01\x03\0\x01\0\0\0\x05\0\0\0\0\0\0\0", 26));
       // The file holds a single directory entry and no picture, so the refusal must come from the
       // directory alone.
       return Arguments{"render", SmallClip(dir / "c.mkv"), "-o", dir / "out.mov", "--background", dir / "print.tif"};
     },
     "is a CMYK TIFF", 3},
};

class CommandErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(CommandErrors, OneLineExitStatusOfItsClassNoOutput) {
  const qm::video::testing::ScratchDir dir;
  const std::vector<std::string> arguments = GetParam().arguments(dir);
  // Must follow the call above, which writes the case's files, and come before the run.
  const std::map<std::string, std::string> before = Contents(dir);

  const ProgramRun run = Quillmatte(arguments);
  EXPECT_EQ(run.exit_code, GetParam().exit) << run.err;
  EXPECT_EQ(run.out, "");
  // Stops here on an empty message, because back() below is undefined for an empty string.
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.back(), '\n');
  // rfind with position 0 tests for a prefix, such as "quillmatte render: ". It relies on the
  // command being the first argument of the row.
  EXPECT_EQ(run.err.rfind("quillmatte " + arguments.front() + ": ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
  // Compared inside EXPECT_TRUE so that a failure does not print the bytes of whole clips.
  EXPECT_TRUE(Contents(dir) == before) << "the folder changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandErrors, testing::ValuesIn(kCases),
                         [](const auto& instance) { return std::string(instance.param.name); });

// Asked to, a render goes on past frames that do not decode: it writes the others, warns with the
// same list of frames, and succeeds.
TEST(KeepGoing, RendersTheFramesThatDecodeAndWarnsOfTheOthers) {
  const qm::video::testing::ScratchDir dir;
  // The same damage as in input_cut_short: frames 0 and 1 remain of six.
  qm::video::testing::cut_before_packet(SmallClip(dir / "cut.mkv"), 2);
  const ProgramRun run =
      Quillmatte({"render", dir / "cut.mkv", "-o", dir / "out_%02d.png", "--recognizer", "saliency", "--keep-going"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Only the start is compared, since the text after "in " is left open. Progress is removed first
  // so that the warning comes at the very beginning.
  EXPECT_EQ(WithoutProgress(run.err).rfind("quillmatte render: warning: frames 2-5 of \"" + dir / "cut.mkv" +
                                               "\" are missing or do not decode\nrendered 2 frames in ",
                                           0),
            0u)
      << run.err;
  // The list is exact, so no file may stand in for the lost frames 2 to 5.
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"cut.mkv", "out_00.png", "out_01.png"}));
}

}  // namespace
