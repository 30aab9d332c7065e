// Sites that never answer: the check gives up after its time-outs instead of holding its worker.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "dispatch/dispatch.h"
#include "support/ScriptedPresenter.h"
#include "support/UpdateServer.h"
#include "update/UpdateCheck.h"
#include "update/UpdateManager.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// A socket listening on 127.0.0.1 that never accepts. The kernel completes up to `backlog` + 1
// connections on its own; `fill` of them are made here and held, so that with a full queue
// further connection attempts go unanswered.
class SilentListener {
 public:
  SilentListener(int backlog, int fill) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, backlog);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    for (int i = 0; i < fill; ++i) {
      const int client = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
      held_.push_back(client);
    }
  }
  ~SilentListener() {
    for (const int client : held_) close(client);
    close(fd_);
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> held_;
};

struct Silence {
  const char* name;
  int backlog;
  int fill;
  const char* said;
  const char* why;  // the failure the alert shows: `why`, the site's address, `after`
  const char* after;
};

class UpdateTimeout : public testing::TestWithParam<Silence> {};

TEST_P(UpdateTimeout, CheckEndsWithTheLibrarysErrorAndSaysWhy) {
  const ScriptedPresenter presenter({NSAlertSecondButtonReturn});
  const SilentListener site(GetParam().backlog, GetParam().fill);
  const ScopedEnv base("QUILLMATTE_UPDATE_BASE", site.base());
  auto manager = std::make_unique<UpdateManager>(1.1);
  manager->ini_path.clear();
  MyUpdateManager_obj = manager.get();
  CaptureStdout();
  StartUpdateCheck();
  const bool ended = dispatch_main_queue_drain_until_idle(dispatch_time(DISPATCH_TIME_NOW, 100 * NSEC_PER_SEC));
  const std::string said = GetCapturedStdout();
  MyUpdateManager_obj = nullptr;
  ASSERT_TRUE(ended);
  EXPECT_EQ(said, GetParam().said);
  ASSERT_EQ(presenter.shown().size(), 1u);
  EXPECT_EQ(presenter.shown()[0].informative, std::string(GetParam().why) + site.base() + GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Sites, UpdateTimeout,
                         testing::Values(Silence{"NeverAnswers", 8, 0, "HTTP error: Read\n", "the connection to ",
                                                 " broke off or stayed silent for 5 s"},
                                         Silence{"NeverAccepts", 0, 4, "HTTP error: ConnectionTimeout\n",
                                                 "no connection to ", " within 5 s"}),
                         [](const testing::TestParamInfo<Silence>& test) { return test.param.name; });

}  // namespace
