// `quillmatte info`: what an editor shows of the effect once it is applied.
#include <cstdio>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "ae/flags.h"
#include "cli/Commands.h"
#include "cli/Declarations.h"
#include "cli/HelpFormatter.h"
#include "cli/Session.h"

namespace qm {

namespace {

using nlohmann::json;

// Types without a case come out as "other" instead of failing. PrintText compares the result with
// "checkbox", so that spelling has to stay the same in both places.
const char* TypeName(PF_ParamType type) {
  switch (type) {
    case PF_Param_LAYER:
      return "layer";
    case PF_Param_SLIDER:
      return "slider";
    case PF_Param_CHECKBOX:
      return "checkbox";
    case PF_Param_POPUP:
      return "popup";
    case PF_Param_ARBITRARY_DATA:
      return "arbitrary_data";
    case PF_Param_GROUP_START:
      return "group_start";
    case PF_Param_GROUP_END:
      return "group_end";
    case PF_Param_BUTTON:
      return "button";
    default:
      return "other";
  }
}

// A code without a case is written as eight hex digits. FlagNames relies on this for bits that
// have no name.
std::string FormatName(uint32_t code) {
  switch (code) {
    case PrPixelFormat_VUYA_4444_32f:
      return "PrPixelFormat_VUYA_4444_32f";
    case PrPixelFormat_BGRA_4444_32f:
      return "PrPixelFormat_BGRA_4444_32f";
    case PrPixelFormat_VUYA_4444_8u:
      return "PrPixelFormat_VUYA_4444_8u";
    case PrPixelFormat_BGRA_4444_8u:
      return "PrPixelFormat_BGRA_4444_8u";
    default: {
      // "0x", eight digits and the terminator take 11 of the 16 bytes. The return copies them into
      // a string before the array goes away.
      char text[16];
      std::snprintf(text, sizeof text, "0x%08X", code);
      return text;
    }
  }
}

// Names the set bits in the order of the table. With names for 0x1 and 0x2 only, the value 0x13
// gives those two names and then "0x00000010", so a flag the table lacks still shows.
template <std::size_t N>
json FlagNames(A_long value, const PF_FlagName (&names)[N]) {
  json decoded = json::array();
  A_long known = 0;
  for (const PF_FlagName& flag : names) {
    if ((value & flag.bit) != 0) decoded.push_back(flag.name);
    known |= flag.bit;
  }
  if ((value & ~known) != 0) decoded.push_back(FormatName(static_cast<uint32_t>(value & ~known)));
  return decoded;
}

// Splits "a | b | c" into its entries.
json PopupEntries(const std::string& names) {
  json entries = json::array();
  std::size_t start = 0;
  // The <= allows one more round at the very end, so "a|" gives "a" and "", and an empty string
  // gives one empty entry. Empty entries stay in the list because a popup's default is a position
  // in it, counted from 1.
  while (start <= names.size()) {
    std::size_t end = names.find('|', start);
    if (end == std::string::npos) end = names.size();
    std::string entry = names.substr(start, end - start);
    // With nothing but spaces, this erases the whole entry. The next search then returns npos,
    // npos + 1 is 0, and erasing from 0 in an empty string is allowed.
    entry.erase(0, entry.find_first_not_of(' '));
    entry.erase(entry.find_last_not_of(' ') + 1);
    entries.push_back(entry);
    start = end + 1;
  }
  return entries;
}

// Each case adds its own keys to the five common ones, and PrintText tells the types apart by
// them: "min" for a slider, "entries" for a popup, "label" for a button, "width" for arbitrary
// data. Giving one of these keys to another type would change how its line is printed.
json DescribeParam(std::size_t index, const PF_ParamDef& def) {
  json param = {{"index", index},
                {"type", TypeName(def.param_type)},
                {"name", HostTextToUTF8(def.name)},
                {"flags", def.flags},
                {"ui_flags", def.ui_flags}};
  switch (def.param_type) {
    case PF_Param_SLIDER:
      param["min"] = def.u.sd.valid_min;
      param["max"] = def.u.sd.valid_max;
      param["slider_min"] = def.u.sd.slider_min;
      param["slider_max"] = def.u.sd.slider_max;
      param["default"] = def.u.sd.dephault;
      break;
    case PF_Param_POPUP:
      param["entries"] = PopupEntries(HostTextToUTF8(def.u.pd.namesptr));
      param["default"] = def.u.pd.dephault;
      break;
    case PF_Param_CHECKBOX:
      // Stored as true or false because PrintText reads it with get<bool>, which throws on a
      // number.
      param["default"] = def.u.bd.dephault != 0;
      break;
    case PF_Param_BUTTON:
      param["label"] = HostTextToUTF8(def.u.button_d.namesptr);
      break;
    case PF_Param_ARBITRARY_DATA:
      param["width"] = def.ui_width;
      param["height"] = def.ui_height;
      break;
    default:
      break;
  }
  return param;
}

// Gathers everything before anything is printed, so text and JSON output show the same values.
// PrintText indexes a const json, where a missing key is undefined behaviour, so a key it reads
// must not be dropped here.
json Describe(Session& session) {
  EffectInstance& effect = session.effect();
  std::string about;
  effect.About(about);
  const PF_OutData& out = effect.out_data();
  json info = {{"host", effect.profile().HostName()},
               {"display_name", effect.registration().display_name},
               {"match_name", effect.registration().match_name},
               {"category", effect.registration().category},
               {"about", about},
               {"my_version", out.my_version},
               {"out_flags", out.out_flags},
               {"out_flags_names", FlagNames(out.out_flags, kOutFlagNames)},
               {"out_flags2", out.out_flags2},
               {"out_flags2_names", FlagNames(out.out_flags2, kOutFlag2Names)},
               {"pixel_formats", json::array()},
               {"params", json::array()},
               {"warnings", session.warnings()}};
  // The array was created empty above, so an effect without formats shows [] in the JSON and not
  // null.
  for (const uint32_t format : effect.pixel_formats()) info["pixel_formats"].push_back(FormatName(format));
  const auto& params = effect.params();
  for (std::size_t i = 0; i < params.size(); ++i) info["params"].push_back(DescribeParam(i, params[i]));
  return info;
}

std::string Joined(const json& names, const char* separator) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : separator) + name.get<std::string>();
  // An effect with no flags or formats gets a dash, so the line does not end blank.
  return text.empty() ? "-" : text;
}

void PrintText(FILE* out, const json& info) {
  std::fprintf(out, "Host:          %s\n", info["host"].get<std::string>().c_str());
  std::fprintf(out, "Display name:  %s\n", info["display_name"].get<std::string>().c_str());
  std::fprintf(out, "Match name:    %s\n", info["match_name"].get<std::string>().c_str());
  std::fprintf(out, "Category:      %s\n", info["category"].get<std::string>().c_str());
  std::fprintf(out, "Version:       %u\n", info["my_version"].get<unsigned>());
  std::string about = info["about"].get<std::string>();
  // A bare carriage return would send the terminal back to the start of the line, and the next
  // line would overwrite it.
  for (char& c : about) c = c == '\r' ? '\n' : c;
  std::fprintf(out, "About:\n  %s\n", about.c_str());
  // The JSON holds the flags as signed numbers. Read as unsigned, -2147483648 prints as
  // 0x80000000.
  std::fprintf(out, "Out flags:     0x%08X  %s\n", info["out_flags"].get<unsigned>(),
               Joined(info["out_flags_names"], " | ").c_str());
  std::fprintf(out, "Out flags 2:   0x%08X  %s\n", info["out_flags2"].get<unsigned>(),
               Joined(info["out_flags2_names"], " | ").c_str());
  std::fprintf(out, "Pixel formats: %s\n", Joined(info["pixel_formats"], ", ").c_str());
  std::fprintf(out, "Controls (%zu):\n", info["params"].size());
  for (const json& param : info["params"]) {
    // Stays empty for layers, groups and "other", which have no range or default to show. A
    // checkbox is asked for by type because its one extra key, "default", is also set for sliders
    // and popups.
    std::string detail;
    if (param.contains("min")) {
      detail = std::to_string(param["min"].get<int>()) + ".." + std::to_string(param["max"].get<int>()) + ", default " +
               std::to_string(param["default"].get<int>());
    } else if (param.contains("entries")) {
      detail = Joined(param["entries"], " / ") + ", default " + std::to_string(param["default"].get<int>());
    } else if (param.contains("label")) {
      detail = "label \"" + param["label"].get<std::string>() + "\"";
    } else if (param.contains("width")) {
      detail = std::to_string(param["width"].get<int>()) + " x " + std::to_string(param["height"].get<int>());
    } else if (param["type"] == "checkbox") {
      detail = param["default"].get<bool>() ? "default on" : "default off";
    }
    std::fprintf(out, "  %2d  %-14s %-28s %s  flags 0x%X ui 0x%X\n", param["index"].get<int>(),
                 param["type"].get<std::string>().c_str(), param["name"].get<std::string>().c_str(), detail.c_str(),
                 param["flags"].get<unsigned>(), param["ui_flags"].get<unsigned>());
  }
  for (const json& warning : info["warnings"]) std::fprintf(out, "Warning: %s\n", warning.get<std::string>().c_str());
}

}  // namespace

CommandRun DeclareInfo(CLI::App& command) {
  struct Options {
    SessionOptions session;
    bool json = false;
  };
  // Parsing fills these fields after this function has returned, so they cannot live on its stack.
  // The returned lambda holds the only lasting reference: it must be kept until parsing is over,
  // or the declared options would point at freed memory.
  auto options = std::make_shared<Options>();
  cli::Describe(command, {"info [options]",
                          "Applies the effect as the chosen editor does (registration, global setup, parameter "
                          "setup) and shows what the editor shows of it: its names and category, the About text, "
                          "its controls with their ranges and defaults, its flags and pixel formats, and any "
                          "disagreement between its flags and its property resource.",
                          {{"info --host ae --lang en_US", "the effect as After Effects shows it in English"},
                           {"info --host ae --lang zh_CN", "the same in Simplified Chinese"},
                           {"info --host premiere --json", "as Premiere Pro sees it, as JSON"}}});
  cli::Flag(command, "--json", options->json, {cli::kInputOutput, "prints JSON instead of text"});
  DeclareSessionOptions(command, options->session);
  return [options] {
    // The session is built when the command runs, since its options have their parsed values only
    // then. It outlives the printing, which writes to its out().
    Session session(options->session);
    const json info = Describe(session);
    if (options->json) {
      std::fprintf(session.out(), "%s\n", info.dump(2).c_str());
    } else {
      PrintText(session.out(), info);
    }
    return 0;
  };
}

}  // namespace qm
