// Kdenlive's description of the filter, as the build writes it, against the module a host loads
// and the control table: the service and its explanation, then every parameter by number with
// the module's name, Kdenlive's type for the module's, the module's default, and the table's range
// and recognisers.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "frei0r/FilterParams.h"
#include "module_loader.h"

using namespace qm;

using namespace frei0r_test;

namespace {

struct Parameter {
  std::map<std::string, std::string> attributes;
  std::map<std::string, std::string> elements;  // name, comment, paramlistdisplay
};

std::string Description() {
  std::ifstream in(QM_KDENLIVE_DESCRIPTION);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<Parameter> Parameters(const std::string& xml) {
  const std::regex parameter(R"(<parameter ([^>]*)>([\s\S]*?)</parameter>)");
  const std::regex attribute(R"re((\w+)="([^"]*)")re");
  const std::regex element(R"(<(\w+)>([^<]*)</\1>)");
  std::vector<Parameter> found;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), parameter); it != std::sregex_iterator(); ++it) {
    Parameter p;
    const std::string attributes = (*it)[1];
    const std::string body = (*it)[2];
    for (auto a = std::sregex_iterator(attributes.begin(), attributes.end(), attribute); a != std::sregex_iterator();
         ++a) {
      p.attributes[(*a)[1]] = (*a)[2];
    }
    for (auto e = std::sregex_iterator(body.begin(), body.end(), element); e != std::sregex_iterator(); ++e) {
      p.elements[(*e)[1]] = (*e)[2];
    }
    found.push_back(p);
  }
  return found;
}

TEST(KdenliveDescription, DescribesTheModulesParametersWithTheTablesRanges) {
  const std::string xml = Description();
  ASSERT_FALSE(xml.empty()) << QM_KDENLIVE_DESCRIPTION;
  const Module& module = LoadModule();
  f0r_plugin_info_t info{};
  module.get_plugin_info(&info);
  EXPECT_NE(xml.find("<effect tag=\"frei0r." + std::string(info.name) + "\""), std::string::npos);
  EXPECT_NE(xml.find("<description>" + std::string(info.explanation) + "</description>"), std::string::npos);

  setenv("QUILLMATTE_FREI0R_BUNDLE", QM_BUNDLE, 1);
  const f0r_instance_t instance = module.construct(16, 16);
  ASSERT_NE(instance, nullptr);
  const std::vector<Parameter> parameters = Parameters(xml);
  ASSERT_EQ(static_cast<int>(parameters.size()), info.num_params);
  ASSERT_EQ(parameters.size(), kControlCount);
  const std::map<int, std::string> kdenlive_type = {
      {F0R_PARAM_STRING, "list"}, {F0R_PARAM_BOOL, "bool"}, {F0R_PARAM_DOUBLE, "animated"}};
  for (int i = 0; i < info.num_params; ++i) {
    const Parameter& p = parameters[static_cast<std::size_t>(i)];
    const Control& control = kControlTable[i];
    SCOPED_TRACE(control.name);
    f0r_param_info_t param{};
    module.get_param_info(&param, i);
    EXPECT_STREQ(param.name, control.name);
    EXPECT_EQ(p.attributes.at("name"), std::to_string(i));
    EXPECT_EQ(p.elements.at("name"), param.name);
    EXPECT_EQ(p.attributes.at("type"), kdenlive_type.at(param.type));
    EXPECT_FALSE(p.elements.at("comment").empty());
    if (param.type == F0R_PARAM_STRING) {
      const char* text = nullptr;
      module.get_param_value(instance, &text, i);
      EXPECT_EQ(p.attributes.at("default"), text);
      EXPECT_EQ(p.attributes.at("paramlist"), "people;people_v2;saliency");
      EXPECT_EQ(p.elements.at("paramlistdisplay"), "People (matting network),People v2 (person segmentation),Saliency");
      continue;
    }
    double value = -1;
    module.get_param_value(instance, &value, i);
    if (param.type == F0R_PARAM_BOOL) {
      EXPECT_EQ(p.attributes.at("default"), value != 0 ? "1" : "0");
      continue;
    }
    // Kdenlive shows frei0r's 0..1 times the factor, from min to max.
    const double factor = std::stod(p.attributes.at("factor"));
    EXPECT_EQ(std::stod(p.attributes.at("default")), value * factor);
    EXPECT_EQ(std::stoi(p.attributes.at("min")), control.min);
    EXPECT_EQ(std::stoi(p.attributes.at("max")), control.max);
    EXPECT_EQ(factor, control.max - control.min);
  }
  EXPECT_EQ(parameters[8].elements.at("comment"),
            "The matting network carries its memory from each frame to the next (recognizer people).");
  module.destruct(instance);
}

}  // namespace
