// `quillmatte check-update`: presses the effect's "Check for updates" button and runs the main
// queue until the check has ended, showing the prompt if a newer version is offered.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ae/event.h"
#include "cli/Commands.h"
#include "cli/Declarations.h"
#include "cli/HelpFormatter.h"
#include "cli/PromptPresenter.h"
#include "cli/Session.h"
#include "core/HostError.h"
#include "dispatch/dispatch.h"

namespace qm {

namespace {

// The prompt's answers in the order of its buttons: "to update", "Skip this version update",
// "Next time".
const std::vector<std::string> kAnswers = {"update", "skip", "later"};

// An empty answer means the option was not given, which leaves the choice to the presenter.
// Otherwise the word becomes its place in kAnswers, so "skip" gives 1; parsing has already refused
// words outside the list.
std::optional<int> FixedAnswer(const std::string& answer) {
  if (answer.empty()) return std::nullopt;
  return cli::ChoiceIndex(kAnswers, answer);
}

// The button that checks for updates: the effect's first button.
PF_ParamIndex CheckButton(const EffectInstance& effect) {
  const auto& params = effect.params();
  // Entry 0 is the effect's input layer, so the search starts at 1.
  for (std::size_t index = 1; index < params.size(); ++index) {
    if (params[index].param_type == PF_Param_BUTTON) return static_cast<PF_ParamIndex>(index);
  }
  throw HostError("the effect has no button", ExitStatus::kEffect);
}

// Opens a session, presses the button and waits for the outcome. An effect that answers with an
// error ends the command before the queue is run.
int CheckUpdate(const SessionOptions& options, std::optional<int> answer) {
  Session session(options);
  for (const std::string& warning : session.warnings()) {
    std::fprintf(stderr, "quillmatte check-update: %s\n", warning.c_str());
  }
  // Made before the press and kept until the queue is idle, so that a prompt raised in either step
  // is counted in shown().
  const PromptPresenter presenter(session.out(), answer);
  PF_UserChangedParamExtra pressed{CheckButton(session.effect())};
  const PF_Err err = session.effect().Command(PF_Cmd_USER_CHANGED_PARAM, nullptr, &pressed);
  if (err != PF_Err_NONE) {
    throw HostError("the effect answered the button with error " + std::to_string(err), ExitStatus::kEffect);
  }
  // The check goes on after the command above has returned, so shown() means something only once
  // the queue has drained.
  dispatch_main_queue_drain_until_idle();
  if (presenter.shown() == 0) std::fprintf(session.out(), "no newer version offered\n");
  return 0;
}

}  // namespace

CommandRun DeclareCheckUpdate(CLI::App& command) {
  struct Options {
    SessionOptions session;
    std::string answer;
  };
  // CLI11 keeps references to these fields and writes to them during parsing, long after this
  // function has returned. The returned function shares ownership, which keeps the fields alive at
  // the same address.
  auto options = std::make_shared<Options>();
  cli::Describe(command, {"check-update [--answer update|skip|later] [options]",
                          "Presses the effect's \"Check for updates\" button and runs the editor's main queue until "
                          "the check has ended. If a newer version is offered it shows the prompt: in a terminal it "
                          "asks, otherwise (or with --answer) it answers without asking. QUILLMATTE_UPDATE_BASE in "
                          "the environment sets the site that is asked.",
                          {{"check-update", "asks in a terminal, else answers \"Next time\""},
                           {"check-update --answer skip", "skips the offered version (remembered)"},
                           {"check-update --host premiere --answer later --log check.log",
                            "as Premiere Pro, the effect's log lines kept in check.log"}}});
  // The accepted words come from the same list that FixedAnswer searches, so a word and its index
  // cannot drift apart.
  cli::Choice(command, "--answer", options->answer, kAnswers,
              {cli::kInputOutput, "answers the prompt without asking: to update, skip this version, or next time"});
  DeclareSessionOptions(command, options->session);
  // FixedAnswer has to be called inside the function: while the command is being declared, the
  // answer is still empty.
  return [options] { return CheckUpdate(options->session, FixedAnswer(options->answer)); };
}

}  // namespace qm
