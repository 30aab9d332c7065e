// The update request's own bounds: a deadline on the whole request, whatever the site trickles.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "update/UpdateFetch.h"

namespace {

using namespace std::chrono_literals;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// A site on 127.0.0.1 that answers its first connection with `start` and then one more byte of
// `filler` every 50 ms, never finishing, until the client leaves or the site is destroyed.
class TricklingSite {
 public:
  // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname reads back.
  // The socket already listens when the constructor returns, so a client may connect at once.
  TricklingSite(std::string start, char filler) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, because Serve uses listener_. The lambda owns its copy of `start`, since the
    // thread outlives the constructor's parameter.
    thread_ = std::thread([this, start = std::move(start), filler] { Serve(start, filler); });
  }
  // The order matters: Serve sees stop_ after at most one poll or sleep, and joining before the
  // close keeps it from using a closed descriptor.
  ~TricklingSite() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  TricklingSite(const TricklingSite&) = delete;
  TricklingSite& operator=(const TricklingSite&) = delete;

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  void Serve(const std::string& start, char filler) {
    pollfd waiting{listener_, POLLIN, 0};
    // poll returns 0 every 20 ms while nobody connects, so stop_ is checked again. A plain accept
    // would block, and the destructor's join with it.
    while (!stop_ && poll(&waiting, 1, 20) == 0) {
    }
    if (stop_) return;
    const int client = accept(listener_, nullptr, nullptr);
    // MSG_NOSIGNAL turns a departed client into a failed send; otherwise SIGPIPE would end the
    // test process.
    bool open = send(client, start.data(), start.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(start.size());
    while (open && !stop_) {
      std::this_thread::sleep_for(50ms);
      open = send(client, &filler, 1, MSG_NOSIGNAL) == 1;
    }
    close(client);
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Trickle {
  const char* name;
  const char* start;
  char filler;
};

class UpdateDeadline : public testing::TestWithParam<Trickle> {};

TEST_P(UpdateDeadline, WholeRequestEndsAtTheDeadline) {
  // A byte every 50 ms means about 20 arrive within the 1 s limit, so a time-out on silence alone
  // would never fire.
  const TricklingSite site(GetParam().start, GetParam().filler);
  CaptureStdout();
  const FetchedPage page = FetchUpdatePage(site.base(), "/wp-json/wp/v2/pages?slug=quillmatteaepr",
                                           UpdateRequestLimits{kMaxUpdateAnswerBytes, 1s});
  const std::string reason =
      "no complete answer from " + site.base() + "/wp-json/wp/v2/pages?slug=quillmatteaepr within 1 s";
  EXPECT_EQ(GetCapturedStdout(), "检查更新失败: " + reason + "\n");
  EXPECT_EQ(page.failure, reason);
  // The second site has sent "[" of its body by then, yet the partial text is not handed on.
  EXPECT_EQ(page.body, "");
}

// One site stalls inside a header line, the other inside a body that would need well over an hour
// to reach its stated 100000 bytes.
INSTANTIATE_TEST_SUITE_P(Sites, UpdateDeadline,
                         testing::Values(Trickle{"HeadersByteByByte", "HTTP/1.1 200 OK\r\nX-Slow: ", 'a'},
                                         Trickle{"BodyByteByByte", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n[",
                                                 ' '}),
                         [](const testing::TestParamInfo<Trickle>& test) { return test.param.name; });

}  // namespace
