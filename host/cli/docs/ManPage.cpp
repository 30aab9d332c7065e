/*
 * Writes the page as one string of troff requests, top to bottom: title, name, synopsis,
 * description, commands, then two fixed tables. Descriptive text passes through Escape, while the
 * requests and font changes around it are written raw. Options and Examples serve both the program
 * and each of its commands, so the two levels look alike. Nothing is read or kept between calls;
 * the result depends on the declarations and the version given.
 */
#include "ManPage.h"

#include <sstream>

#include "cli/HelpFormatter.h"

namespace qm {

namespace {

// Text as troff prints it: backslashes and hyphens escaped, no line taken for a request.
std::string Escape(const std::string& text) {
  // Built character by character into a second string, so the backslashes added here are not
  // escaped again.
  std::string escaped;
  for (const char c : text) {
    if (c == '\\') {
      escaped += "\\e";
    } else if (c == '-') {
      escaped += "\\-";
    } else {
      escaped += c;
    }
  }
  // The \& prints nothing but takes the first place on the line: ".mov" becomes "\&.mov" and is
  // printed instead of run as a request. In the middle of a line it has no visible effect.
  if (!escaped.empty() && (escaped[0] == '.' || escaped[0] == '\'')) escaped.insert(0, "\\&");
  return escaped;
}

// Each group gets a bold heading in the order OptionGroups gives. The .TP request takes the next
// line as the tag and what follows as its indented body, so names and value must share one line.
void Options(std::ostream& out, const CLI::App& app) {
  for (const auto& [group, options] : cli::OptionGroups(app)) {
    out << ".PP\n\\fB" << Escape(group) << "\\fR\n";
    for (const CLI::Option* option : options) {
      const std::string value = cli::ValueName(*option);
      const std::string& fallback = option->get_default_str();
      // The value follows the names in italics, and an option with the default 0 ends its
      // description with "(default 0)". Without a value or a default, that part is left out with
      // its leading space.
      out << ".TP\n\\fB" << Escape(cli::OptionNames(*option)) << "\\fR"
          << (value.empty() ? "" : " \\fI" + Escape(value) + "\\fR") << "\n"
          << Escape(option->get_description()) << (fallback.empty() ? "" : " (default " + Escape(fallback) + ")")
          << "\n";
    }
  }
}

// A command without examples gets no heading. The \f(CR selects the font with the two-letter name
// CR, for the command as typed.
void Examples(std::ostream& out, const cli::CommandDoc& doc) {
  if (doc.examples.empty()) return;
  out << ".PP\n\\fBExamples\\fR\n";
  for (const cli::Example& example : doc.examples) {
    out << ".TP\n\\f(CRquillmatte " << Escape(example.command) << "\\fR\n" << Escape(example.result) << "\n";
  }
}

// Exit statuses as host/core/HostError.h gives them.
constexpr const char* kExitStatuses[][2] = {
    {"0", "done"},
    {"1", "an unexpected failure"},
    {"2",
     "a bad command, option or value (an option of one value given twice, an output of no known kind, "
     "a range beyond the input)"},
    {"3", "an input is missing, unreadable or damaged"},
    {"4", "an output or the log cannot be written, or would overwrite an input"},
    {"5", "the effect or its bundle failed to load, to set up or to make the matte"},
    {"128+N",
     "stopped by signal N (130 SIGINT, 143 SIGTERM, 129 SIGHUP, 141 SIGPIPE, ...); temporary files are "
     "removed"},
};

// Printed in this order. The names go out unescaped, so they must hold no backslash or hyphen.
constexpr const char* kEnvironment[][2] = {
    {"QUILLMATTE_UPDATE_BASE", "the site the update check asks (scheme://host[:port])"},
    {"QUILLMATTE_DARWIN_RELEASE", "the Darwin release the platform layer reports (default 21.6.0)"},
    {"QUILLMATTE_PLATFORM_LOG", "a file that receives the platform log"},
    {"QUILLMATTE_NETWORK_ENGINE",
     "opencv runs the networks on OpenCV's dnn, the reference; otherwise they run on the engine on oneDNN"},
    {"QUILLMATTE_NETWORK_PRECISION",
     "fp32, bf16 or int8 holds the oneDNN engine to that precision where the CPU runs it; auto (the default) takes "
     "int8 where the CPU has AVX512_VNNI or AVX-VNNI and the network has calibrated ranges, else bf16 where it has "
     "AVX512_BF16, else fp32"},
    {"HOME", "where Premiere Pro's preferences and the skipped update version are read and kept"},
};

}  // namespace

// Both loops over the commands read the same CommandDoc, so the synopsis at the top and the
// heading of a command's section cannot differ.
std::string ManPage(const CLI::App& program, const std::string& version) {
  const cli::CommandDoc& doc = cli::DocOf(program);
  std::ostringstream out;
  // The empty third argument of .TH is the date.
  out << ".TH QUILLMATTE 1 \"\" \"quillmatte " << Escape(version) << "\" \"User Commands\"\n"
      << ".ad l\n.nh\n"
      << ".SH NAME\nquillmatte \\- " << Escape(program.get_description()) << "\n"
      << ".SH SYNOPSIS\n";
  for (const CLI::App* command : cli::Commands(program)) {
    // The .br ends the line after each synopsis; without it troff would fill them into one
    // paragraph.
    out << ".B quillmatte\n" << Escape(cli::DocOf(*command).synopsis) << "\n.br\n";
  }
  out << ".SH DESCRIPTION\n" << Escape(doc.about) << "\n";
  Options(out, program);
  Examples(out, doc);
  out << ".SH COMMANDS\n";
  for (const CLI::App* command : cli::Commands(program)) {
    const cli::CommandDoc& command_doc = cli::DocOf(*command);
    // The quotes make the whole synopsis one argument of .SS.
    out << ".SS \"quillmatte " << Escape(command_doc.synopsis) << "\"\n" << Escape(command_doc.about) << "\n";
    Options(out, *command);
    Examples(out, command_doc);
  }
  out << ".SH EXIT STATUS\n";
  for (const auto& [status, meaning] : kExitStatuses) out << ".TP\n.B " << status << "\n" << Escape(meaning) << "\n";
  out << ".SH ENVIRONMENT\n";
  for (const auto& [name, meaning] : kEnvironment) out << ".TP\n.B " << name << "\n" << Escape(meaning) << "\n";
  return out.str();
}

}  // namespace qm
