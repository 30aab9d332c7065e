// Core ML stand-in: loading compiled-model folders (and failing clearly), feature handling,
// the cache of prepared networks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "coreml/MLModel.h"
#include "support.h"

namespace fs = std::filesystem;
using models_test::greyFromPixelBuffer;
using models_test::pixelBufferFromBGR;

namespace {

// Loads a small compiled model and checks predictions whose results are easy to work out: pha is
// the red channel divided by 255, fgr is the image itself, and a state output is its input plus
// one. The error tests are tables: each row damages a scratch copy of the model folder or builds a
// bad input, and expects a null result with an error that names the cause. Other tests read
// outputs late or out of order, since a prediction may leave them uncomputed until they are read.
// The last ones cover the sharing of prepared networks between loads and the checks on arrays and
// dictionaries.
const fs::path kRedChannel = QM_TEST_MODELS_DIR "/red_channel.mlmodelc";

// Owns a folder in the system's temporary directory and removes it with its contents on
// destruction. The process id keeps test processes running side by side apart, and the counter
// does so for folders made within one process.
class ScratchFolder {
 public:
  ScratchFolder()
      : path_(fs::temp_directory_path() / ("qm_coreml_" + std::to_string(::getpid()) + "_" + std::to_string(next_++))) {
    fs::create_directories(path_);
  }
  ~ScratchFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  // A copy of the red-channel model folder inside the scratch folder.
  fs::path copyOfTestModel() const {
    // Tests damage this copy, never the model the other tests load. Call it once per scratch
    // folder: the copy options do not allow overwriting, so a second call would throw on the files
    // already there.
    fs::path copy = path_ / "model.mlmodelc";
    fs::copy(kRedChannel, copy, fs::copy_options::recursive);
    return copy;
  }

 private:
  static inline int next_ = 0;
  fs::path path_;
};

// The temporary stream is closed at the end of the statement, so the text is on file before a
// following load reads it.
void writeFile(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::trunc) << text; }

// Loads with a default configuration. On failure the result is null and the reason is in error.
MLModelRef load(const fs::path& folder, NSErrorRef* error) {
  return MLModel::modelWithContentsOfURL(NSURL::fileURLWithPath(folder.string()),
                                         std::make_shared<MLModelConfiguration>(), error);
}

cv::Mat testImage(int width, int height) {
  // OpenCV takes rows before columns, hence the height first.
  cv::Mat image(height, width, CV_8UC3);
  // The upper bound is exclusive, so values run from 0 to 255. The generator moves on with each
  // call, so two images made in one test differ.
  cv::randu(image, 0, 256);
  return image;
}

// The red-channel model's matte of a BGR image.
cv::Mat redChannel(const cv::Mat& image) {
  cv::Mat red;
  // OpenCV's colour order is blue, green, red, which makes red channel 2.
  cv::extractChannel(image, red, 2);
  // Scales bytes to the matte's range of 0 to 1: 51 becomes 0.2.
  red.convertTo(red, CV_32F, 1 / 255.0);
  return red;
}

// Lets a test write its features as a brace list; the map is moved into the provider.
std::shared_ptr<MLDictionaryFeatureProvider> inputs(std::map<std::string, MLFeatureValueRef> values) {
  return std::make_shared<MLDictionaryFeatureProvider>(std::move(values));
}

}  // namespace

// One way to spoil a model folder. The damage is a plain function pointer, so the lambdas in the
// table cannot capture anything and work only on the folder they are given.
struct BrokenFolder {
  const char* what;
  void (*damage)(const fs::path& folder);
  const char* messagePart;  // the file or reason the error must name
};

class LoadingErrors : public ::testing::TestWithParam<BrokenFolder> {};

TEST_P(LoadingErrors, GiveAnErrorNamingTheFileAndNoModel) {
  ScratchFolder scratch;
  fs::path folder = scratch.copyOfTestModel();
  // The damage comes before the first load from this new path, so no network prepared earlier from
  // the same folder can hide it.
  GetParam().damage(folder);
  NSErrorRef error;
  MLModelRef model = load(folder, &error);
  EXPECT_EQ(model, nullptr);
  // Stops here on a missing error, because the lines below dereference it.
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), MLModelErrorDomain);
  EXPECT_NE(error->localizedDescription().find(GetParam().messagePart), std::string::npos)
      << error->localizedDescription();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LoadingErrors,
    ::testing::Values(
        BrokenFolder{"missing folder", [](const fs::path& f) { fs::remove_all(f); }, "no such compiled-model folder"},
        BrokenFolder{"no description", [](const fs::path& f) { fs::remove(f / "description.json"); },
                     "description.json: cannot be read"},
        BrokenFolder{"description not JSON",
                     [](const fs::path& f) { writeFile(f / "description.json", "{\"network\":"); },
                     "description.json: not valid JSON"},
        BrokenFolder{"unknown feature type",
                     [](const fs::path& f) {
                       // Well-formed JSON with a type the loader does not know, so the complaint
                       // is about the feature and not the syntax.
                       writeFile(f / "description.json",
                                 R"({"network":"model.onnx","inputs":[{"name":"src","type":"text"}],"outputs":[]})");
                     },
                     "unknown type \"text\""},
        BrokenFolder{"number beyond a double",
                     [](const fs::path& f) {
                       // The largest double is about 1.8e308. The number is spelled correctly but
                       // cannot be held, and is reported as a parse failure.
                       writeFile(f / "description.json", R"({"network":"model.onnx","inputs":[],"outputs":[1e400]})");
                     },
                     "description.json: not valid JSON"},
        BrokenFolder{"optional member of another type",
                     [](const fs::path& f) {
                       // A number is not taken for a boolean: 1 is refused, not read as true.
                       writeFile(f / "description.json",
                                 R"({"network":"model.onnx","inputs":[{"name":"r1i","type":"multiArray",)"
                                 R"("shape":[1,1,2,2],"optional":1}],"outputs":[]})");
                     },
                     "description.json: feature \"r1i\": \"optional\" has the wrong type"},
        BrokenFolder{"scale beyond a float",
                     [](const fs::path& f) {
                       // 1e39 fits a double but not a float, whose limit is about 3.4e38. Parsing
                       // therefore succeeds and the range check on the feature has to catch it.
                       writeFile(f / "description.json",
                                 R"({"network":"model.onnx","inputs":[],"outputs":[{"name":"pha","type":"image",)"
                                 R"("width":2,"height":2,"pixelFormat":"OneComponent8","scale":1e39}]})");
                     },
                     "description.json: feature \"pha\": \"scale\" is out of range"},
        BrokenFolder{"network outside the folder",
                     [](const fs::path& f) {
                       // The network must be a plain file name; a path that climbs out of the
                       // folder is refused.
                       writeFile(f / "description.json", R"({"network":"../x.onnx","inputs":[],"outputs":[]})");
                     },
                     "a file name inside the folder"},
        BrokenFolder{"no network file", [](const fs::path& f) { fs::remove(f / "model.onnx"); },
                     "model.onnx: no such network file"},
        BrokenFolder{"truncated network", [](const fs::path& f) { fs::resize_file(f / "model.onnx", 40); },
                     "model.onnx: cannot be read as a network"},
        BrokenFolder{"output shape unlike the network's",
                     [](const fs::path& f) {
                       // Edits the real description so that everything but one shape still agrees
                       // with the network. The text is fully parsed before the same file is
                       // written again.
                       std::ifstream in(f / "description.json");
                       nlohmann::json description = nlohmann::json::parse(in);
                       for (auto& output : description["outputs"]) {
                         if (output["name"] == "r1o") output["shape"] = {1, 1, 3, 3};
                       }
                       writeFile(f / "description.json", description.dump());
                     },
                     "model.onnx: output \"r1o\" is 1 x 1 x 2 x 2, the description says 1 x 1 x 3 x 3"}),
    [](const auto& test) {
      // GoogleTest allows only letters, digits and underscores in these names, so "no network
      // file" becomes "no_network_file". The cast matters because isalnum is undefined for
      // negative values.
      std::string name = test.param.what;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(CoreML, DescriptionListsTheFeatures) {
  NSErrorRef error;
  MLModelRef model = load(kRedChannel, &error);
  ASSERT_NE(model, nullptr) << error->localizedDescription();
  const auto& inputsByName = model->modelDescription()->inputDescriptionsByName;
  // Checked before the at() calls, which would throw on a missing name and hide the reason for the
  // failure.
  ASSERT_EQ(inputsByName.count("src"), 1u);
  EXPECT_EQ(inputsByName.at("src")->type, MLFeatureType::Image);
  EXPECT_FALSE(inputsByName.at("src")->isOptional);
  EXPECT_EQ(inputsByName.at("src")->imageConstraint.pixelsWide, 1920);
  EXPECT_EQ(inputsByName.at("src")->imageConstraint.pixelsHigh, 1080);
  ASSERT_EQ(inputsByName.count("r1i"), 1u);
  EXPECT_TRUE(inputsByName.at("r1i")->isOptional);
  EXPECT_EQ(inputsByName.at("r1i")->type, MLFeatureType::MultiArray);
  const auto& outputs = model->modelDescription()->outputDescriptionsByName;
  // The matte is floating point and the foreground is 8-bit colour; the prediction tests below
  // rely on both formats when they read pixels.
  EXPECT_EQ(outputs.at("pha")->imageConstraint.pixelFormatType, kCVPixelFormatType_OneComponent32Float);
  EXPECT_EQ(outputs.at("fgr")->imageConstraint.pixelFormatType, kCVPixelFormatType_32BGRA);
}

// The parameter is the input's pixel format. The expected results are the same for both formats,
// so a mix-up of red and blue on the way in would show.
class ImageInput : public ::testing::TestWithParam<OSType> {};

TEST_P(ImageInput, PhaIsTheRedChannelAndFgrTheImage) {
  NSErrorRef error;
  MLModelRef model = load(kRedChannel, &error);
  ASSERT_NE(model, nullptr);
  cv::Mat image = testImage(1920, 1080);
  auto output = model->predictionFromFeatures(
      *inputs({{"src", MLFeatureValue::featureValueWithPixelBuffer(pixelBufferFromBGR(image, GetParam()))}}), &error);
  ASSERT_NE(output, nullptr) << error->localizedDescription();

  // The infinity norm is the largest difference at a single pixel, so one wrong pixel is enough to
  // fail. A single 8-bit step is 1/255, about 0.004, far above the tolerance.
  EXPECT_LT(cv::norm(greyFromPixelBuffer(output->featureValueForName("pha")->imageBufferValue()), redChannel(image),
                     cv::NORM_INF),
            1e-6);

  const CVPixelBufferRef& fgr = output->featureValueForName("fgr")->imageBufferValue();
  // The matrix below reads four bytes per pixel in this order, so another format must stop the
  // test here.
  ASSERT_EQ(CVPixelBufferGetPixelFormatType(fgr), kCVPixelFormatType_32BGRA);
  CVPixelBufferLockBaseAddress(fgr, kCVPixelBufferLock_ReadOnly);
  // Wraps the buffer's memory without copying, using the buffer's own row length in case rows are
  // padded. It may be read only until the unlock.
  cv::Mat bgra(1080, 1920, CV_8UC4, CVPixelBufferGetBaseAddress(fgr), CVPixelBufferGetBytesPerRow(fgr));
  cv::Mat bgr;
  cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
  // The colours must come back exactly; rounding by even one step fails.
  EXPECT_EQ(cv::norm(bgr, image, cv::NORM_INF), 0);
  CVPixelBufferUnlockBaseAddress(fgr, kCVPixelBufferLock_ReadOnly);
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageInput, ::testing::Values(kCVPixelFormatType_32BGRA, kCVPixelFormatType_32RGBA));

// Gives one state and leaves the other out. The network adds one to each, so the outputs reveal
// what it took as input.
TEST(CoreML, AbsentOptionalInputIsZeroAndAGivenOneIsUsed) {
  NSErrorRef error;
  MLModelRef model = load(kRedChannel, &error);
  ASSERT_NE(model, nullptr);
  MLMultiArrayRef state = MLMultiArray::initWithShape({1, 1, 2, 2}, MLMultiArrayDataType::Float32, &error);
  ASSERT_NE(state, nullptr);
  // Four different values, 0 to 3, so elements that were swapped or overwritten would be noticed
  // in the output 1 to 4.
  for (std::size_t i = 0; i < state->count(); ++i) state->dataPointer()[i] = float(i);
  auto output = model->predictionFromFeatures(
      *inputs({{"src", MLFeatureValue::featureValueWithPixelBuffer(pixelBufferFromBGR(testImage(1920, 1080)))},
               {"r2i", MLFeatureValue::featureValueWithMultiArray(state)}}),
      &error);
  ASSERT_NE(output, nullptr) << error->localizedDescription();
  const MLMultiArrayRef& absent = output->featureValueForName("r1o")->multiArrayValue();
  const MLMultiArrayRef& given = output->featureValueForName("r2o")->multiArrayValue();
  ASSERT_EQ(absent->shape(), (std::vector<long>{1, 1, 2, 2}));
  // Strides count elements, not bytes, with the last dimension densest: a step of 1 along a row, 2
  // to the next row, and 4 for the whole 2 x 2 block.
  EXPECT_EQ(absent->strides(), (std::vector<long>{4, 4, 2, 1}));
  for (std::size_t i = 0; i < 4; ++i) {
    // The absent state counts as zero, and 0 + 1 is 1.
    EXPECT_EQ(absent->dataPointer()[i], 1.0f);
    EXPECT_EQ(given->dataPointer()[i], float(i) + 1.0f);
  }
}

TEST(CoreML, OutputsReadLateAreThoseOfTheirOwnPrediction) {
  NSErrorRef error;
  MLModelRef model = load(kRedChannel, &error);
  ASSERT_NE(model, nullptr);
  const auto predict = [&](const cv::Mat& image, float state) {
    MLMultiArrayRef r2i = MLMultiArray::initWithShape({1, 1, 2, 2}, MLMultiArrayDataType::Float32, &error);
    // All four elements get the same value, so the matching output must be state + 1 throughout.
    std::fill_n(r2i->dataPointer(), r2i->count(), state);
    auto output = model->predictionFromFeatures(
        *inputs({{"src", MLFeatureValue::featureValueWithPixelBuffer(pixelBufferFromBGR(image))},
                 {"r2i", MLFeatureValue::featureValueWithMultiArray(r2i)}}),
        &error);
    EXPECT_NE(output, nullptr);
    return output;
  };
  // The conversion writes into a matrix of its own, so the result stays valid after the unlock.
  const auto fgrAsBGR = [](const MLFeatureProviderRef& output) {
    const CVPixelBufferRef& fgr = output->featureValueForName("fgr")->imageBufferValue();
    CVPixelBufferLockBaseAddress(fgr, kCVPixelBufferLock_ReadOnly);
    cv::Mat bgr;
    cv::cvtColor(cv::Mat(1080, 1920, CV_8UC4, CVPixelBufferGetBaseAddress(fgr), CVPixelBufferGetBytesPerRow(fgr)), bgr,
                 cv::COLOR_BGRA2BGR);
    CVPixelBufferUnlockBaseAddress(fgr, kCVPixelBufferLock_ReadOnly);
    return bgr;
  };
  // Predictions of which only the matte is read: later ones leave the other outputs until they
  // are read, which may be after other predictions on the same network.
  const cv::Mat first = testImage(1920, 1080);
  const cv::Mat second = testImage(1920, 1080);
  // The result is a temporary that goes at the end of this statement, with its foreground and
  // states never asked for.
  predict(first, 0)->featureValueForName("pha")->imageBufferValue();
  std::vector<MLFeatureProviderRef> outputs;
  // Image and state both differ between the two predictions, so an output taken from the wrong one
  // cannot pass: the states come out as 2 and 6.
  for (const auto& [image, state] : {std::pair{first, 1.0f}, std::pair{second, 5.0f}}) {
    outputs.push_back(predict(image, state));
    EXPECT_LT(cv::norm(greyFromPixelBuffer(outputs.back()->featureValueForName("pha")->imageBufferValue()),
                       redChannel(image), cv::NORM_INF),
              1e-6);
  }
  // Both predictions have run by now, so the first one's foreground is read after the second one
  // used the network.
  EXPECT_EQ(cv::norm(fgrAsBGR(outputs[0]), first, cv::NORM_INF), 0);
  EXPECT_EQ(cv::norm(fgrAsBGR(outputs[1]), second, cv::NORM_INF), 0);
  // Reads the states in the reverse order of the predictions, so results that merely followed the
  // latest run would be caught.
  for (const auto& [output, state] : {std::pair{outputs[1], 5.0f}, std::pair{outputs[0], 1.0f}}) {
    const MLMultiArrayRef& r2o = output->featureValueForName("r2o")->multiArrayValue();
    EXPECT_EQ(r2o->shape(), (std::vector<long>{1, 1, 2, 2}));
    for (std::size_t i = 0; i < r2o->count(); ++i) EXPECT_EQ(r2o->dataPointer()[i], state + 1.0f);
  }
}

// A state never read before it goes back in as the next prediction's input is computed then, from
// its own prediction's inputs.
TEST(CoreML, AnOutputNotYetComputedCanBeTheNextInput) {
  NSErrorRef error;
  MLModelRef model = load(kRedChannel, &error);
  ASSERT_NE(model, nullptr);
  const auto predict = [&](MLMultiArrayRef r2i) {
    std::map<std::string, MLFeatureValueRef> values{
        {"src", MLFeatureValue::featureValueWithPixelBuffer(pixelBufferFromBGR(testImage(1920, 1080)))}};
    // A null state is left out of the inputs altogether, which the model treats as zeros.
    if (r2i) values["r2i"] = MLFeatureValue::featureValueWithMultiArray(r2i);
    auto output = model->predictionFromFeatures(*inputs(values), &error);
    EXPECT_NE(output, nullptr);
    // Locking is what counts as reading pixels: a deferred buffer makes its contents at the first
    // lock. The states stay untouched.
    CVPixelBufferLockBaseAddress(output->featureValueForName("pha")->imageBufferValue(), kCVPixelBufferLock_ReadOnly);
    CVPixelBufferUnlockBaseAddress(output->featureValueForName("pha")->imageBufferValue(), kCVPixelBufferLock_ReadOnly);
    return output;
  };
  predict(nullptr);  // only the matte read: the next prediction leaves the states until read
  MLFeatureProviderRef state = predict(nullptr);
  // The state is asked for here for the first time, just as it becomes the next input.
  MLFeatureProviderRef next = predict(state->featureValueForName("r2o")->multiArrayValue());
  const MLMultiArrayRef& r2o = next->featureValueForName("r2o")->multiArrayValue();
  // The first state is 0 + 1 = 1; fed back in, it gives 1 + 1 = 2.
  for (std::size_t i = 0; i < r2o->count(); ++i) EXPECT_EQ(r2o->dataPointer()[i], 2.0f);
}

// One faulty set of inputs. A function makes it, so the buffers are created when the test runs and
// not while the table is set up.
struct BadInput {
  const char* what;
  std::map<std::string, MLFeatureValueRef> (*make)();
  const char* messagePart;
};

class PredictionErrors : public ::testing::TestWithParam<BadInput> {};

TEST_P(PredictionErrors, GiveAnErrorAndNoOutput) {
  NSErrorRef error;
  MLModelRef model = load(kRedChannel, &error);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->predictionFromFeatures(*inputs(GetParam().make()), &error), nullptr);
  ASSERT_NE(error, nullptr);
  // The rows all share this code, so only the message tells which check refused the input.
  EXPECT_EQ(error->code(), MLModelErrorFeatureType);
  EXPECT_NE(error->localizedDescription().find(GetParam().messagePart), std::string::npos)
      << error->localizedDescription();
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, PredictionErrors,
    ::testing::Values(
        BadInput{"missing_required_image", [] { return std::map<std::string, MLFeatureValueRef>{}; },
                 "required input feature \"src\" is missing"},
        BadInput{"image_of_another_size",
                 [] {
                   // An image of another size is refused, not scaled to fit.
                   return std::map<std::string, MLFeatureValueRef>{
                       {"src", MLFeatureValue::featureValueWithPixelBuffer(pixelBufferFromBGR(testImage(640, 480)))}};
                 },
                 "must be 1920 x 1080"},
        BadInput{"image_in_a_float_format",
                 [] {
                   CVPixelBufferRef grey;
                   // The size is right here, so only the pixel format can be the reason.
                   CVPixelBufferCreate(kCFAllocatorDefault, 1920, 1080, kCVPixelFormatType_OneComponent32Float, nullptr,
                                       &grey);
                   return std::map<std::string, MLFeatureValueRef>{
                       {"src", MLFeatureValue::featureValueWithPixelBuffer(grey)}};
                 },
                 "must be 32BGRA or 32RGBA"},
        BadInput{"array_where_an_image_belongs",
                 [] {
                   // The name is right but the kind of value is not.
                   return std::map<std::string, MLFeatureValueRef>{
                       {"src", MLFeatureValue::featureValueWithMultiArray(std::make_shared<MLMultiArray>(
                                   std::vector<long>{1}, MLMultiArrayDataType::Float32))}};
                 },
                 "has the wrong type"},
        BadInput{"array_of_another_shape",
                 [] {
                   // The image is valid, so the fault lies in r1i. Its shape holds four elements
                   // just like the expected 1 x 1 x 2 x 2, so comparing element counts alone would
                   // let it through.
                   return std::map<std::string, MLFeatureValueRef>{
                       {"src", MLFeatureValue::featureValueWithPixelBuffer(pixelBufferFromBGR(testImage(1920, 1080)))},
                       {"r1i", MLFeatureValue::featureValueWithMultiArray(std::make_shared<MLMultiArray>(
                                   std::vector<long>{1, 2, 2, 1}, MLMultiArrayDataType::Float32))}};
                 },
                 "has the wrong shape"}),
    [](const auto& test) { return std::string(test.param.what); });

TEST(CoreML, RepeatedLoadsShareThePreparedNetworkUntilTheFolderChanges) {
  ScratchFolder scratch;
  fs::path folder = scratch.copyOfTestModel();
  NSErrorRef error;
  MLModelRef first = load(folder, &error);
  MLModelRef second = load(folder, &error);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Both sides are pointers: equality means the two models share one description object, not just
  // equal contents.
  EXPECT_EQ(first->modelDescription(), second->modelDescription());

  std::ifstream in(folder / "description.json");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  in.close();
  // A trailing line break leaves the JSON's meaning unchanged, so a new description can only come
  // from noticing that the file changed.
  writeFile(folder / "description.json", text + "\n");
  // Moves the file's time clearly forward, as a write this soon after the copy could fall within
  // the same tick of a coarse file clock.
  fs::last_write_time(folder / "description.json",
                      fs::last_write_time(folder / "description.json") + std::chrono::seconds(5));
  MLModelRef third = load(folder, &error);
  ASSERT_NE(third, nullptr);
  // The first model is still held, so its description's address cannot have been reused for the
  // new one.
  EXPECT_NE(third->modelDescription(), first->modelDescription());
}

TEST(CoreML, MultiArrayShapesMustBePositive) {
  NSErrorRef error;
  // One zero dimension is enough to refuse the shape, and so is having no dimensions at all.
  EXPECT_EQ(MLMultiArray::initWithShape({1, 0, 3}, MLMultiArrayDataType::Float32, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(MLMultiArray::initWithShape({}, MLMultiArrayDataType::Float32, &error), nullptr);
  MLMultiArrayRef array = MLMultiArray::initWithShape({2, 3}, MLMultiArrayDataType::Float32, &error);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->count(), 6u);
  // The last of the 2 x 3 elements; new arrays start at zero.
  EXPECT_EQ(array->dataPointer()[5], 0.0f);
}

TEST(CoreML, DictionaryProviderRejectsNullValues) {
  NSErrorRef error;
  EXPECT_EQ(MLDictionaryFeatureProvider::initWithDictionary({{"src", nullptr}}, &error), nullptr);
  ASSERT_NE(error, nullptr);
  // An empty dictionary is valid, unlike one with a null value. Looking up a name it lacks gives
  // null.
  auto provider = MLDictionaryFeatureProvider::initWithDictionary({}, &error);
  ASSERT_NE(provider, nullptr);
  EXPECT_TRUE(provider->featureNames().empty());
  EXPECT_EQ(provider->featureValueForName("src"), nullptr);
}
