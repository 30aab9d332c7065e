/*
 * Builds the effect's XML as one string: a fixed head, then a parameter element for each row of
 * the control table. Type() and Attributes() choose the form by the control's kind, and
 * Parameter() joins them with the escaped name and help. Parameters are known by their row number,
 * the same index that FilterParams uses, so both must walk the table in the same order.
 */
#include "frei0r/KdenliveDescription.h"

#include <cctype>

#include "frei0r/FilterParams.h"

namespace qm {

namespace {

// Goes through the text once, character by character, so the ampersands it writes are not escaped
// again: "a < b & c" becomes "a &lt; b &amp; c".
std::string Escaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The control's help as a sentence.
std::string Comment(const Control& control) {
  // The full stop also means there is a first character to capitalise, even when the help is
  // empty.
  std::string text = HelpWithRecognizers(control) + ".";
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// The opening tag's attributes after the parameter's number; the list's entries follow it.
std::string Attributes(const Control& control) {
  switch (control.kind) {
    case ControlKind::kRecognizer: {
      std::string list;
      // Separated by semicolons, while the display names in Parameter() are separated by commas;
      // both follow the order of the recognisers, so that entries match by position.
      for (const std::string& name : RecognizerNames()) list += (list.empty() ? "" : ";") + name;
      // The default is given by name, since the parameter's value is a string and not a position.
      return "default=\"" + std::string(kRecognizers[control.default_value].name) + "\" paramlist=\"" + list + "\"";
    }
    case ControlKind::kSwitch:
      return "default=\"" + std::to_string(control.default_value) + "\"";
    // A slider of 0..50 with default 10 is written with factor 50, so the 10 shown stands for 0.2
    // in frei0r's terms.
    case ControlKind::kSlider:
      // Kdenlive shows frei0r's 0..1 times the factor.
      return "default=\"" + std::to_string(control.default_value) + "\" min=\"" + std::to_string(control.min) +
             "\" max=\"" + std::to_string(control.max) + "\" factor=\"" + std::to_string(control.max - control.min) +
             "\"";
  }
  // Reached only by a kind outside the enumeration.
  return {};
}

const char* Type(ControlKind kind) {
  switch (kind) {
    case ControlKind::kRecognizer:
      return "list";
    case ControlKind::kSwitch:
      return "bool";
    case ControlKind::kSlider:
      return "animated";
  }
  return "";
}

std::string Parameter(std::size_t index, const Control& control) {
  std::string xml = "    <parameter type=\"" + std::string(Type(control.kind)) + "\" name=\"" + std::to_string(index) +
                    "\" " + Attributes(control) + ">\n";
  if (control.kind == ControlKind::kRecognizer) {
    std::string shown;
    for (const Recognizer& recognizer : kRecognizers)
      shown += (shown.empty() ? "" : ",") + std::string(recognizer.display);
    xml += "        <paramlistdisplay>" + Escaped(shown) + "</paramlistdisplay>\n";
  }
  xml += "        <name>" + Escaped(control.name) + "</name>\n";
  xml += "        <comment>" + Escaped(Comment(control)) + "</comment>\n";
  return xml + "    </parameter>\n";
}

}  // namespace

std::string KdenliveDescription() {
  std::string xml =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE kpartgui>\n"
      "<effect tag=\"frei0r.quillmatte\" id=\"frei0r.quillmatte\" type=\"video\">\n"
      "    <name>Quillmatte</name>\n"
      "    <description>" +
      Escaped(kFilterExplanation) +
      "</description>\n"
      "    <author>Quillmatte</author>\n";
  for (std::size_t index = 0; index < kControlCount; ++index) xml += Parameter(index, kControlTable[index]);
  return xml + "</effect>\n";
}

}  // namespace qm
