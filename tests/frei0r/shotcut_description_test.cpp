// Shotcut's description of the filter, as the build writes it from host/frei0r/shotcut, against
// the module a host loads: the service it names, the recognisers it offers, and each control by
// parameter number with the module's name and default.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "frei0r/FilterParams.h"
#include "module_loader.h"

using namespace qm;

using namespace frei0r_test;

namespace {

std::string Read(const std::string& name) {
  std::ifstream in(std::string(QM_SHOTCUT_DESCRIPTION) + "/" + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every first group of `pattern` in `text`, in order.
std::vector<std::string> Matches(const std::string& text, const std::string& pattern) {
  const std::regex expression(pattern);
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), expression); it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1]);
  }
  return found;
}

TEST(ShotcutDescription, NamesTheModulesServiceRecognizersAndParameters) {
  const Module& module = LoadModule();
  f0r_plugin_info_t info{};
  module.get_plugin_info(&info);
  EXPECT_NE(Read("meta.qml").find("mlt_service: 'frei0r." + std::string(info.name) + "'"), std::string::npos);

  const std::string ui = Read("ui.qml");
  const std::vector<std::string> recognizers = RecognizerNames();
  EXPECT_EQ(Matches(Matches(ui, R"(property var recognizers: \[([^\]]*)\])").at(0), R"('([^']*)')"), recognizers);

  setenv("QUILLMATTE_FREI0R_BUNDLE", QM_BUNDLE, 1);
  const f0r_instance_t instance = module.construct(16, 16);
  ASSERT_NE(instance, nullptr);
  auto name = [&](int index) {
    f0r_param_info_t param{};
    module.get_param_info(&param, index);
    return std::string(param.name);
  };
  auto default_value = [&](int index) {
    double value = -1;
    module.get_param_value(instance, &value, index);
    return value;
  };

  const std::vector<std::string> sliders =
      Matches(Matches(ui, R"(property var sliderNames: \[([^\]]*)\])").at(0), R"(qsTr\('([^']*)'\))");
  const int first = std::stoi(Matches(ui, R"(property int firstSlider: (\d+))").at(0));
  ASSERT_EQ(sliders.size(), 6u);
  for (std::size_t i = 0; i < sliders.size(); ++i) {
    const int index = first + static_cast<int>(i);
    EXPECT_EQ(sliders[i], name(index)) << "parameter " << index;
    EXPECT_EQ(default_value(index), 0) << "parameter " << index;
  }

  const std::regex switch_entry(R"(\{'param': '(\d+)', 'text': qsTr\('([^']*)'\), 'default': (true|false)\})");
  int switches = 0;
  for (auto it = std::sregex_iterator(ui.begin(), ui.end(), switch_entry); it != std::sregex_iterator(); ++it) {
    const int index = std::stoi((*it)[1]);
    EXPECT_EQ((*it)[2].str().rfind(name(index), 0), 0u) << "parameter " << index << ": " << (*it)[2];
    EXPECT_EQ(default_value(index), (*it)[3] == "true" ? 1 : 0) << "parameter " << index;
    ++switches;
  }
  EXPECT_EQ(1 + static_cast<int>(sliders.size()) + switches, info.num_params);  // with the recogniser
  module.destruct(instance);
}

}  // namespace
