/*
 * Turns the recognisers and the control table into script array literals and puts them in the
 * template's @NAME@ places. One pass over the table sorts its rows into switches and sliders, then
 * each list replaces its marker. A control's parameter number is its row in the table, so
 * reordering the rows renumbers the parameters in the generated interface.
 */
#include "frei0r/ShotcutInterface.h"

#include <optional>
#include <stdexcept>
#include <vector>

#include "frei0r/FilterParams.h"

namespace qm {

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }
std::string Translated(const std::string& text) { return "qsTr(" + Quoted(text) + ")"; }

std::string List(const std::vector<std::string>& items) {
  std::string list;
  for (const std::string& item : items) list += (list.empty() ? "" : ", ") + item;
  return "[" + list + "]";
}

// A switch's label: its name, with the recognisers it applies to when not all.
std::string SwitchLabel(const Control& control) {
  std::string names;
  for (std::size_t i = 0; i < kRecognizerCount; ++i) {
    // `applies_to` is a bit mask, tested here against the mask of one recogniser at a time; the
    // names are used only when the mask is not the one for all of them.
    if ((control.applies_to & OnlyWith(static_cast<int>(i))) != 0) {
      names += (names.empty() ? "" : ", ") + std::string(kRecognizers[i].name);
    }
  }
  return control.applies_to == kEveryRecognizer ? control.name : std::string(control.name) + " (" + names + ")";
}

// Replaces the first occurrence only, so a marker that stands twice in the template keeps its
// second copy as text.
void Fill(std::string& text, const std::string& place, const std::string& value) {
  const std::string marker = "@" + place + "@";
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) throw std::invalid_argument("the template has no " + marker);
  text.replace(at, marker.size(), value);
}

}  // namespace

std::string ShotcutInterface(std::string ui_template) {
  std::vector<std::string> recognizers;
  std::vector<std::string> menu;
  for (const Recognizer& recognizer : kRecognizers) {
    recognizers.push_back(Quoted(recognizer.name));
    menu.push_back(Translated(recognizer.display));
  }
  std::vector<std::string> sliders;
  std::vector<std::string> switches;
  std::optional<std::size_t> first_slider;
  for (std::size_t index = 0; index < kControlCount; ++index) {
    const Control& control = kControlTable[index];
    if (control.kind == ControlKind::kSwitch) {
      switches.push_back("{'param': '" + std::to_string(index) + "', 'text': " + Translated(SwitchLabel(control)) +
                         ", 'default': " + (control.default_value != 0 ? "true" : "false") + "}");
    } else if (control.kind == ControlKind::kSlider) {
      if (!first_slider) first_slider = index;
      // `sliders` holds those collected so far, so its size gives the next expected row: with the
      // first at row 5 and two collected, the next must be row 7. A switch between two sliders
      // therefore throws.
      if (index != *first_slider + sliders.size()) throw std::invalid_argument("the sliders are not one after another");
      sliders.push_back(Translated(control.name));
    }
  }
  Fill(ui_template, "RECOGNIZERS", List(recognizers));
  Fill(ui_template, "RECOGNIZER_MENU", List(menu));
  Fill(ui_template, "SLIDER_NAMES", List(sliders));
  // Without any slider the number written is 0, next to an empty list of names.
  Fill(ui_template, "FIRST_SLIDER", std::to_string(first_slider.value_or(0)));
  Fill(ui_template, "SWITCHES", List(switches));
  return ui_template;
}

}  // namespace qm
