// `quillmatte check-update`: presses the effect's "Check for updates" button and runs the main
// queue until the check has ended, showing the prompt if a newer version is offered.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ae/event.h"
#include "cli/Commands.h"
#include "cli/PromptPresenter.h"
#include "cli/Session.h"
#include "core/HostError.h"
#include "dispatch/dispatch.h"

namespace {

// The prompt's buttons in order: "to update", "Skip this version update", "Next time".
std::optional<int> FixedAnswer(const std::optional<std::string>& answer) {
  if (!answer) return std::nullopt;
  if (*answer == "update") return 0;
  if (*answer == "skip") return 1;
  if (*answer == "later") return 2;
  throw HostError("--answer must be update, skip or later, not '" + *answer + "'");
}

// The button that checks for updates: the effect's first button.
PF_ParamIndex CheckButton(const EffectInstance& effect) {
  const auto& params = effect.params();
  for (std::size_t index = 1; index < params.size(); ++index) {
    if (params[index].param_type == PF_Param_BUTTON) return static_cast<PF_ParamIndex>(index);
  }
  throw HostError("the effect has no button");
}

}  // namespace

int RunCheckUpdate(const std::vector<std::string>& arguments) {
  std::set<std::string> valued = kSessionOptions;
  valued.insert("--answer");
  const Args args(arguments, valued, {});
  if (!args.positional().empty()) throw HostError("unexpected argument '" + args.positional().front() + "'");
  const std::optional<int> answer = FixedAnswer(args.value("--answer"));

  Session session(args);
  for (const std::string& warning : session.warnings()) {
    std::fprintf(stderr, "quillmatte check-update: %s\n", warning.c_str());
  }
  const PromptPresenter presenter(session.out(), answer);
  PF_UserChangedParamExtra pressed{CheckButton(session.effect())};
  const PF_Err err = session.effect().Command(PF_Cmd_USER_CHANGED_PARAM, nullptr, &pressed);
  if (err != PF_Err_NONE) throw HostError("the effect answered the button with error " + std::to_string(err));
  dispatch_main_queue_drain_until_idle();
  if (presenter.shown() == 0) std::fprintf(session.out(), "no newer version offered\n");
  return 0;
}
