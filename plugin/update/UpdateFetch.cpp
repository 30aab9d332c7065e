/*
 * Downloads one page within limits on time and size, and explains any failure in a sentence. The
 * request runs on the calling thread while RequestDeadline watches it from a second thread and
 * stops the client when time is up. The two Get callbacks refuse a wrong status or an oversized
 * body early and leave their findings in local variables. Those are then read in a fixed order to
 * choose the reason.
 */
#include "update/UpdateFetch.h"

#include <httplib.h>

#include <charconv>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "foundation/LogSink.h"
#include "update/CheckFailure.h"
#include "update/UpdateSite.h"

namespace {

using namespace std::chrono_literals;

// Stops the client's request once the deadline has passed. cpp-httplib's time-outs bound each
// connect, read and write, not the request, so a site that trickles bytes is stopped here.
class RequestDeadline {
 public:
  // The thread keeps a reference to the client, so the client must outlive this object; declaring
  // it after the client ensures that.
  RequestDeadline(httplib::Client& client, std::chrono::milliseconds deadline)
      : thread_([this, &client, deadline] { Watch(client, deadline); }) {}
  // Joins the thread even when the request throws; destroying a joinable std::thread would
  // terminate the process.
  ~RequestDeadline() { Finish(); }
  RequestDeadline(const RequestDeadline&) = delete;
  RequestDeadline& operator=(const RequestDeadline&) = delete;

  // Ends the watch; true when the deadline passed before the request ended.
  bool Finish() {
    {
      const std::lock_guard lock(mutex_);
      ended_ = true;
    }
    ended_signal_.notify_all();
    // The join makes expired_ readable without the lock, and the joinable test lets the destructor
    // call Finish again after an explicit call.
    if (thread_.joinable()) thread_.join();
    return expired_;
  }

 private:
  void Watch(httplib::Client& client, std::chrono::milliseconds deadline) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before waiting, so a request that ends before this thread gets
    // going is still noticed, and spurious wake-ups do not count as an end.
    if (ended_signal_.wait_for(lock, deadline, [this] { return ended_; })) return;
    expired_ = true;
    // stop() shuts only a connection that is open; repeat it until the request has given up.
    while (!ended_) {
      // The lock is released around stop() so that Finish can set ended_ meanwhile and is not held
      // up by the client.
      lock.unlock();
      client.stop();
      lock.lock();
      ended_signal_.wait_for(lock, 20ms, [this] { return ended_; });
    }
  }

  std::mutex mutex_;
  std::condition_variable ended_signal_;
  bool ended_ = false;
  bool expired_ = false;
  std::thread thread_;  // last: starts once the members it uses exist
};

std::string DescribeRequestError(httplib::Error error, const std::string& base) {
  // Taken from the same constant that sets the client's time-outs, so the message follows a change
  // of the limit.
  const auto seconds = std::to_string(kUpdateRequestTimeout.count());
  switch (error) {
    case httplib::Error::Connection:
      return "cannot connect to " + base + " (refused or unreachable)";
    case httplib::Error::ConnectionTimeout:
      return "no connection to " + base + " within " + seconds + " s";
    case httplib::Error::Read:
      return "the connection to " + base + " broke off or stayed silent for " + seconds + " s";
    case httplib::Error::Write:
      return "cannot send the request to " + base;
    default:
      return base + ": " + httplib::to_string(error);
  }
}

std::string Duration(std::chrono::milliseconds duration) {
  // Whole seconds are shown as seconds, anything else exactly: 30000 ms gives "30 s", 1500 ms
  // gives "1500 ms".
  return duration.count() % 1000 == 0 ? std::to_string(duration.count() / 1000) + " s"
                                      : std::to_string(duration.count()) + " ms";
}

// Judges only the stated length. A missing, malformed ("12abc") or overflowing header gives false,
// which leaves the decision to the count of bytes actually received.
bool LongerThan(const httplib::Response& response, std::size_t limit) {
  const std::string stated = response.get_header_value("Content-Length");
  unsigned long long length = 0;
  const auto [end, error] = std::from_chars(stated.data(), stated.data() + stated.size(), length);
  return error == std::errc() && end == stated.data() + stated.size() && length > limit;
}

}  // namespace

FetchedPage FetchUpdatePage(const std::string& base, const std::string& path, const UpdateRequestLimits& limits) {
  const std::string address = base + path;
  httplib::Client client(base);
  client.set_connection_timeout(kUpdateRequestTimeout);
  client.set_read_timeout(kUpdateRequestTimeout);
  client.set_write_timeout(kUpdateRequestTimeout);

  FetchedPage page;
  int status = 0;
  bool too_large = false;
  RequestDeadline deadline(client, limits.deadline);
  const httplib::Result result = client.Get(
      path,
      [&](const httplib::Response& response) {
        // Kept outside the callback because returning false aborts the request, and the failed
        // result no longer tells which check refused it.
        status = response.status;
        too_large = LongerThan(response, limits.max_body);
        return status == 200 && !too_large;
      },
      [&](const char* data, std::size_t length) {
        // Tested before appending, so the body never exceeds the limit: with a limit of 10 and 8
        // bytes held, 2 more are accepted but 3 are refused.
        too_large = page.body.size() + length > limits.max_body;
        if (!too_large) page.body.append(data, length);
        return !too_large;
      });
  const bool expired = deadline.Finish();
  // Tested before `expired`, so a page that arrived complete is kept even if the deadline passed
  // at the last moment.
  if (result) return page;

  // A failed page carries no partial body.
  page.body.clear();
  // Specific causes come first, since an abort by a callback would otherwise appear as a general
  // request error. A status of 0 means that no response headers were seen.
  if (status != 0 && status != 200) {
    page.failure = SayCheckFailed(address + " answered with status " + std::to_string(status));
  } else if (too_large) {
    page.failure =
        SayCheckFailed("the answer of " + address + " is larger than " + std::to_string(limits.max_body) + " bytes");
  } else if (expired) {
    page.failure = SayCheckFailed("no complete answer from " + address + " within " + Duration(limits.deadline));
  } else {
    // Logs the library's own error name, while the caller gets the fuller sentence; SayCheckFailed
    // is not used here, so the failure is logged once.
    LogSinkWrite("HTTP error: " + httplib::to_string(result.error()) + "\n");
    page.failure = DescribeRequestError(result.error(), base);
  }
  return page;
}
