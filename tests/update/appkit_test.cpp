/*
 * Drives alerts and page opening with nobody at the screen. Alerts go to a process-wide presenter
 * and addresses to a process-wide opener, so a test that swaps one by hand puts the previous one
 * back at its end. The desktop tests change PATH instead, so that the xdg-open found there is a
 * script written by the test, or nothing at all. They judge the opener by its boolean result and
 * by what the script recorded.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "appkit/NSAlert.h"
#include "appkit/NSWorkspace.h"
#include "support/ScriptedPresenter.h"
#include "support/TempDir.h"
#include "support/UpdateServer.h"

namespace {

TEST(NSAlertTest, WithoutPresenterTheAnswerIsAbort) {
  const NSAlertPresenter none = NSAlertSetPresenter(nullptr);
  NSAlert alert;
  alert.addButtonWithTitle(NSString("OK"));
  // With nobody to answer, the call returns at once instead of waiting for a click.
  EXPECT_EQ(alert.runModal(), NSModalResponseAbort);
  NSAlertSetPresenter(none);
}

TEST(NSAlertTest, PresenterSeesTheAlertAndAnswersIt) {
  const ScriptedPresenter presenter({NSAlertSecondButtonReturn});
  NSAlert alert;
  alert.setMessageText(NSString("Title"));
  alert.setInformativeText(NSString("Body\nline"));
  alert.setAlertStyle(NSAlertStyleInformational);
  // Only the path travels with the alert, so no picture has to exist there.
  alert.setIcon(NSImage::initByReferencingFile(NSString("/nowhere/icon.png")));
  alert.addButtonWithTitle(NSString("One"));
  alert.addButtonWithTitle(NSString("Two"));
  EXPECT_EQ(alert.runModal(), NSAlertSecondButtonReturn);
  const std::vector<ShownAlert> shown = presenter.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, "Title");
  EXPECT_EQ(shown[0].informative, "Body\nline");
  EXPECT_EQ(shown[0].style, NSAlertStyleInformational);
  EXPECT_EQ(shown[0].icon_path, "/nowhere/icon.png");
  EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"One", "Two"}));
}

TEST(NSWorkspaceTest, InstalledOpenerGetsTheAddress) {
  std::vector<std::string> opened;
  const NSWorkspaceOpener previous = NSWorkspaceSetOpener([&](const std::string& address) {
    opened.push_back(address);
    return true;
  });
  EXPECT_TRUE(NSWorkspace::sharedWorkspace().openURL("http://www.kestrelfx.invalid/apps"));
  // The installed opener accepts whatever it gets, so these two refusals come from openURL itself.
  // A leading dash would look like an option to an opener program.
  EXPECT_FALSE(NSWorkspace::sharedWorkspace().openURL(""));
  EXPECT_FALSE(NSWorkspace::sharedWorkspace().openURL("--help"));
  // The lambda refers to the local vector, so it must not stay installed after the test.
  NSWorkspaceSetOpener(previous);
  EXPECT_EQ(opened, (std::vector<std::string>{"http://www.kestrelfx.invalid/apps"}));
}

// A folder that holds a stand-in "xdg-open" and is the whole PATH while the object lives.
class FakeDesktop {
 public:
  // path_env_ is built from folder_, which therefore has to be declared first.
  explicit FakeDesktop(const std::string& script_body) : path_env_("PATH", folder_.path().string()) {
    // The script sets its own PATH because the inherited one holds only this folder, where dirname
    // and sleep would not be found.
    WriteFile(folder_ / "xdg-open", "#!/bin/sh\nPATH=/usr/bin:/bin\n" + script_body);
    chmod((folder_ / "xdg-open").c_str(), 0755);
  }
  std::filesystem::path file(const std::string& name) const { return folder_ / name; }

 private:
  TempDir folder_;
  ScopedEnv path_env_;
};

TEST(DesktopOpenerTest, AddressIsOneArgumentAndNeverReachesAShell) {
  const FakeDesktop desktop("printf '%s\\n' \"$#\" \"$1\" > \"$(dirname \"$0\")/args\"\n");
  // Had a shell parsed this text, the spaces and quotes would change the argument count or value,
  // and the embedded command would create "pwned". The recorded count of 1 and the unchanged text
  // rule that out.
  const std::string address = "http://x.invalid/a b?q='1'&r=\"2\";touch \"$(dirname $0)/pwned\" `id` $HOME";
  EXPECT_TRUE(NSWorkspaceOpenWithDesktop(address));
  EXPECT_EQ(ReadFile(desktop.file("args")), "1\n" + address + "\n");
  EXPECT_FALSE(std::filesystem::exists(desktop.file("pwned")));
}

// The program does start here, so the false result comes from its non-zero exit status.
TEST(DesktopOpenerTest, FailingOpenerIsReported) {
  const FakeDesktop desktop("exit 3\n");
  EXPECT_FALSE(NSWorkspaceOpenWithDesktop("http://x.invalid/"));
}

TEST(DesktopOpenerTest, MissingOpenerIsReported) {
  const TempDir empty;
  const ScopedEnv path("PATH", empty.path().string());
  EXPECT_FALSE(NSWorkspaceOpenWithDesktop("http://x.invalid/"));
}

TEST(DesktopOpenerTest, OpenerThatDoesNotFinishIsReportedInsteadOfWaitedFor) {
  // Runs until the test lets go of it (its folder goes away at the latest).
  const FakeDesktop desktop("while [ -e \"$(dirname \"$0\")/hold\" ]; do sleep 0.05; done\n");
  // The file must exist before the opener starts, or the loop would end at once and the time limit
  // of 100 ms would not be reached.
  WriteFile(desktop.file("hold"), "");
  EXPECT_FALSE(NSWorkspaceOpenWithDesktop("http://x.invalid/", std::chrono::milliseconds(100)));
  // Lets the script leave its loop at its next look, within about 0.05 seconds.
  std::filesystem::remove(desktop.file("hold"));
}

}  // namespace
