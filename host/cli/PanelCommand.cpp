// `quillmatte panel`: draws the effect's custom control as the editor's Effect Controls panel
// shows it, and sends it mouse events to show what the effect writes to the Info panel.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ae/event.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "core/HostError.h"
#include "panel/InfoPanel.h"
#include "panel/PanelContext.h"

namespace {

// The Effect Controls panel's ground.
constexpr RGBA8 kPanelBackground{38, 38, 38, 255};

struct NamedEvent {
  const char* name;
  PF_EventType type;
};
constexpr NamedEvent kEvents[] = {
    {"click", PF_Event_DO_CLICK}, {"drag", PF_Event_DRAG}, {"cursor", PF_Event_ADJUST_CURSOR}};

std::vector<NamedEvent> ParseEvents(const std::string& list) {
  std::vector<NamedEvent> events;
  for (std::size_t start = 0; start < list.size();) {
    const std::size_t end = std::min(list.find(',', start), list.size());
    const std::string name = list.substr(start, end - start);
    const NamedEvent* found = nullptr;
    for (const NamedEvent& event : kEvents) found = name == event.name ? &event : found;
    if (found == nullptr) throw HostError("unknown event '" + name + "' (click, drag or cursor)");
    events.push_back(*found);
    start = end + 1;
  }
  return events;
}

// The first control the effect draws itself.
PF_ParamIndex CustomControl(const EffectInstance& effect) {
  const auto& params = effect.params();
  for (std::size_t index = 1; index < params.size(); ++index) {
    if ((params[index].ui_flags & PF_PUI_CONTROL) != 0 && params[index].ui_width > 0 &&
        params[index].ui_height > 0) {
      return static_cast<PF_ParamIndex>(index);
    }
  }
  throw HostError("the effect declares no control that it draws itself");
}

void Send(EffectInstance& effect, PanelContext& context, PF_EventType type, PF_ParamIndex index) {
  const PF_ParamDef& control = effect.params()[static_cast<std::size_t>(index)];
  PF_EventExtra event{};
  event.contextH = context.handle();
  event.e_type = type;
  event.effect_win.param_index = index;
  event.effect_win.area = PF_EA_CONTROL;
  event.effect_win.current_frame = PF_Rect{0, 0, control.ui_width, control.ui_height};
  if (type == PF_Event_DRAW) {
    event.u.draw.update_rect = event.effect_win.current_frame;
    event.u.draw.depth = 32;
  } else {
    const PF_Point middle{control.ui_width / 2, control.ui_height / 2};
    event.u.do_click.screen_point = middle;
    event.u.do_click.num_clicks = 1;
  }
  const PF_Err err = effect.Command(PF_Cmd_EVENT, nullptr, &event);
  if (err != PF_Err_NONE) throw HostError("the effect answered the event with error " + std::to_string(err));
}

}  // namespace

int RunPanel(const std::vector<std::string>& arguments) {
  std::set<std::string> valued = kSessionOptions;
  valued.insert({"-o", "--events"});
  const Args args(arguments, valued, {});
  if (!args.positional().empty()) throw HostError("unexpected argument '" + args.positional().front() + "'");
  const std::optional<std::string> output = args.value("-o");
  const std::vector<NamedEvent> events = ParseEvents(args.value("--events").value_or(""));
  if (!output && events.empty()) throw HostError("nothing to do: give -o FILE.png and/or --events LIST");

  Session session(args);
  for (const std::string& warning : session.warnings()) std::fprintf(stderr, "quillmatte panel: %s\n", warning.c_str());
  EffectInstance& effect = session.effect();
  const PF_ParamIndex index = CustomControl(effect);
  const PF_ParamDef& control = effect.params()[static_cast<std::size_t>(index)];
  PanelContext context(control.ui_width, control.ui_height, kPanelBackground);

  Send(effect, context, PF_Event_DRAW, index);
  if (context.liveObjects() != 0) {
    std::fprintf(stderr, "quillmatte panel: the effect left %d drawing objects unreleased\n", context.liveObjects());
  }
  if (output && !context.surface().WritePng(*output)) throw HostError("cannot write " + *output);

  for (const NamedEvent& event : events) {
    const int before = InfoPanel::instance().writes();
    Send(effect, context, event.type, index);
    if (InfoPanel::instance().writes() == before) {
      std::fprintf(session.out(), "%s: Info panel unchanged\n", event.name);
      continue;
    }
    std::fprintf(session.out(), "%s: Info panel:", event.name);
    for (const std::string& line : InfoPanel::instance().lines()) {
      if (!line.empty()) std::fprintf(session.out(), " \"%s\"", HostTextToUTF8(line.c_str()).c_str());
    }
    std::fprintf(session.out(), "\n");
  }
  return 0;
}
