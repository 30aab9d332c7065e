// `quillmatte panel`: draws the effect's custom control as the editor's Effect Controls panel
// shows it, and sends it mouse events to show what the effect writes to the Info panel.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ae/event.h"
#include "cli/Commands.h"
#include "cli/Declarations.h"
#include "cli/HelpFormatter.h"
#include "cli/Session.h"
#include "core/HostError.h"
#include "panel/InfoPanel.h"
#include "panel/PanelContext.h"

namespace qm {

namespace {

// The Effect Controls panel's ground.
constexpr RGBA8 kPanelBackground{38, 38, 38, 255};

// The name is what --events accepts and what the output line starts with. Copies share the
// pointer, which is fine as the names are string literals.
struct NamedEvent {
  const char* name;
  PF_EventType type;
};
// The one table behind the accepted names, the refusal message and the lookup in Events; an entry
// added here reaches all three.
constexpr NamedEvent kEvents[] = {
    {"click", PF_Event_DO_CLICK}, {"drag", PF_Event_DRAG}, {"cursor", PF_Event_ADJUST_CURSOR}};

std::vector<std::string> EventNames() {
  std::vector<std::string> names;
  for (const NamedEvent& event : kEvents) names.emplace_back(event.name);
  return names;
}

// The events of the names, all of them known.
std::vector<NamedEvent> Events(const std::vector<std::string>& names) {
  // Keeps the order of the names, and a name given twice gives two events. An unknown name would
  // be dropped without a word, so ChoiceList has to refuse it earlier.
  std::vector<NamedEvent> events;
  for (const std::string& name : names) {
    for (const NamedEvent& event : kEvents) {
      if (name == event.name) events.push_back(event);
    }
  }
  return events;
}

// The first control the effect draws itself.
PF_ParamIndex CustomControl(const EffectInstance& effect) {
  const auto& params = effect.params();
  // Starts at 1 because parameter 0 is the effect's input layer. A control without a width or
  // height is passed over, since the drawing surface takes its size from them.
  for (std::size_t index = 1; index < params.size(); ++index) {
    if ((params[index].ui_flags & PF_PUI_CONTROL) != 0 && params[index].ui_width > 0 && params[index].ui_height > 0) {
      return static_cast<PF_ParamIndex>(index);
    }
  }
  throw HostError("the effect declares no control that it draws itself", ExitStatus::kEffect);
}

// Builds one event for the control at `index`, which must come from CustomControl, and sends it to
// the effect. An error answer becomes a HostError, so a failing event ends the command and later
// ones are not sent.
void Send(EffectInstance& effect, PanelContext& context, PF_EventType type, PF_ParamIndex index) {
  const PF_ParamDef& control = effect.params()[static_cast<std::size_t>(index)];
  PF_EventExtra event{};
  event.contextH = context.handle();
  event.e_type = type;
  event.effect_win.param_index = index;
  event.effect_win.area = PF_EA_CONTROL;
  // The frame starts at 0, 0 and has the size of the surface Panel made, so the effect draws from
  // the surface's top left corner.
  event.effect_win.current_frame = PF_Rect{0, 0, control.ui_width, control.ui_height};
  // The event data is a union, so only the part that belongs to the type is filled.
  if (type == PF_Event_DRAW) {
    event.u.draw.update_rect = event.effect_win.current_frame;
    event.u.draw.depth = 32;
  } else {
    // Whole-number halves: a 600 x 32 control gives the point 300, 16.
    const PF_Point middle{control.ui_width / 2, control.ui_height / 2};
    event.u.do_click.screen_point = middle;
    event.u.do_click.num_clicks = 1;
  }
  const PF_Err err = effect.Command(PF_Cmd_EVENT, nullptr, &event);
  if (err != PF_Err_NONE) {
    throw HostError("the effect answered the event with error " + std::to_string(err), ExitStatus::kEffect);
  }
}

// Draws first, then writes the PNG, then sends the mouse events, so the file shows the control
// before any event. If the file cannot be written, no event is sent. `options` is a copy, which
// lets the output be added without changing the caller's.
int Panel(SessionOptions options, const std::string& output, const std::vector<NamedEvent>& events) {
  if (output.empty() && events.empty()) {
    throw HostError("nothing to do: give -o FILE.png and/or --events LIST", ExitStatus::kUsage);
  }
  // Has to be set before the session is built from these options.
  if (!output.empty()) options.outputs = {output};

  Session session(options);
  for (const std::string& warning : session.warnings()) std::fprintf(stderr, "quillmatte panel: %s\n", warning.c_str());
  EffectInstance& effect = session.effect();
  const PF_ParamIndex index = CustomControl(effect);
  const PF_ParamDef& control = effect.params()[static_cast<std::size_t>(index)];
  PanelContext context(control.ui_width, control.ui_height, kPanelBackground);

  // Sent even without -o, so the check for unreleased objects runs each time.
  Send(effect, context, PF_Event_DRAW, index);
  // Only a warning on stderr; the exit status stays 0.
  if (context.live_objects() != 0) {
    std::fprintf(stderr, "quillmatte panel: the effect left %d drawing objects unreleased\n", context.live_objects());
  }
  if (!output.empty() && !context.surface().WritePng(output)) {
    throw HostError("cannot write " + output, ExitStatus::kOutput);
  }

  for (const NamedEvent& event : events) {
    // The count of writes is compared, not the text: if click and drag write the same words, the
    // lines look alike but the count still moves.
    const int before = InfoPanel::Instance().Writes();
    Send(effect, context, event.type, index);
    if (InfoPanel::Instance().Writes() == before) {
      std::fprintf(session.out(), "%s: Info panel unchanged\n", event.name);
      continue;
    }
    std::fprintf(session.out(), "%s: Info panel:", event.name);
    for (const std::string& line : InfoPanel::Instance().Lines()) {
      // Empty lines are skipped, so a write of nothing but empty lines prints just "click: Info
      // panel:".
      if (!line.empty()) std::fprintf(session.out(), " \"%s\"", HostTextToUTF8(line.c_str()).c_str());
    }
    std::fprintf(session.out(), "\n");
  }
  return 0;
}

}  // namespace

CommandRun DeclarePanel(CLI::App& command) {
  struct Options {
    SessionOptions session;
    std::string output;
    std::vector<std::string> events;
  };
  // Shared with the returned lambda, because parsing fills the fields after this function has
  // ended.
  auto options = std::make_shared<Options>();
  cli::Describe(command, {"panel [-o STRIP.png] [--events LIST] [options]",
                          "Draws the effect's custom control (the logo strip at the top of its controls) as the "
                          "editor's Effect Controls panel shows it, and sends it mouse events to show what the "
                          "effect writes to the editor's Info panel.",
                          {{"panel -o strip.png --lang zh_CN", "the 600 x 32 strip with the Chinese logo"},
                           {"panel --events click,drag,cursor", "what each mouse event writes to the Info panel"},
                           {"panel --host premiere --events click -o strip.png", "both, as Premiere Pro"}}});
  cli::Path(command, "-o", options->output, "STRIP.png", {cli::kInputOutput, "writes the drawn strip as a PNG"});
  cli::ChoiceList(
      command, "--events", options->events, EventNames(), {cli::kInputOutput, "mouse events to send, in order"},
      [](const std::string& name) { return "unknown event '" + name + "' (" + cli::Alternatives(EventNames()) + ")"; });
  DeclareSessionOptions(command, options->session);
  // The names are turned into events here, at run time; while the command is being declared the
  // list is still empty.
  return [options] { return Panel(options->session, options->output, Events(options->events)); };
}

}  // namespace qm
