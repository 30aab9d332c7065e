/*
 * Sets up the editor session in a fixed order: the log path is checked and output redirected, then
 * the host profile is filled in, then the effect is applied with that profile. Disagreements over
 * flags are collected as warnings and do not stop the session.
 */
#include "cli/Session.h"

#include <cstdio>
#include <optional>

#include "cli/Declarations.h"
#include "cli/LogFile.h"
#include "core/HostError.h"
#include "core/HostProfile.h"
#include "foundation/TextEncoding.h"

namespace qm {

namespace {

// The cast prints negative values as their bit pattern: -1 gives 0xFFFFFFFF. That form takes 11
// characters with the terminator, so 16 are enough.
std::string Hex(A_long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

// The log file, when one is given and is none of the command's files.
std::optional<std::string> LogFile(const SessionOptions& options) {
  if (options.log.empty()) return std::nullopt;
  // Runs while output_ is being initialised, so a refused path throws before the log file is
  // opened.
  CheckLogPath(options.log, options.inputs, options.outputs);
  return options.log;
}

}  // namespace

void DeclareSessionOptions(CLI::App& command, SessionOptions& options) {
  cli::Choice(command, "--host", options.host, {"ae", "premiere"},
              {cli::kEditor, "the editor to play: After Effects or Premiere Pro"},
              [](const std::string& value) { return "unknown host '" + value + "' (expected ae or premiere)"; });
  cli::Text(command, "--lang", options.language, "CODE",
            {cli::kEditor,
             "After Effects' interface language, e.g. zh_CN (default en_US); Premiere Pro's is read "
             "from its preference file"});
  cli::Path(command, "--plugin", options.plugin, "PATH",
            {cli::kEditor, "the plug-in bundle to load (default: the one installed with quillmatte)"});
  cli::Path(command, "--log", options.log, "FILE", {cli::kEditor, "writes the plug-in's log lines to FILE"});
}

// output_ is declared before applied_, so it is built first and destroyed last. What the plug-in
// prints while it is loaded or released is therefore still kept off standard output.
Session::Session(const SessionOptions& options) : output_(LogFile(options)) {
  HostProfile& profile = CurrentHostProfile();
  // The reference changes the current profile itself. The kind must be set before the IsPremiere
  // tests below, and the language before ApplyEffect receives the profile.
  profile.kind = ParseEditorKind(options.host);
  if (!options.language.empty() && profile.IsPremiere()) {
    throw HostError(
        "--lang sets After Effects' language; Premiere Pro's is read from "
        "$HOME/Library/Preferences/com.Adobe.Premiere Pro.<version>.plist",
        ExitStatus::kUsage);
  }
  profile.language = options.language.empty() ? "en_US" : options.language;
  applied_ = ApplyEffect(options.plugin.empty() ? DefaultBundlePath() : options.plugin, profile);
  const EffectInstance& effect = *applied_.effect;

  const auto& resource = applied_.bundle->property_resource();
  // Without a resource there is nothing to compare; for Premiere Pro the flags are not compared.
  if (!resource) {
    warnings_.push_back("the bundle has no readable property resource");
  } else if (!profile.IsPremiere() && (resource->out_flags != effect.out_data().out_flags ||
                                       resource->out_flags2 != effect.out_data().out_flags2)) {
    warnings_.push_back("flags of global setup (" + Hex(effect.out_data().out_flags) + ", " +
                        Hex(effect.out_data().out_flags2) + ") disagree with the property resource (" +
                        Hex(resource->out_flags) + ", " + Hex(resource->out_flags2) + ")");
  }
}

std::string HostTextToUTF8(const char* text) {
  if (text == nullptr) return {};
  std::string utf8;
  // If the conversion fails, the original bytes are returned unchanged.
  return ConvertToUTF8(text, GetApplicationTextEncoding(), utf8) ? utf8 : std::string(text);
}

}  // namespace qm
