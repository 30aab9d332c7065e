/*
 * Runs update checks on worker threads and brings their outcome to the main thread. The button and
 * the delayed start share RunCheck and differ only in whether a failure is shown. A mutex held
 * from the query to the end of the dialog keeps checks in sequence.
 */
#include "update/UpdateCheck.h"

#include <exception>
#include <mutex>
#include <string>

#include "dispatch/dispatch.h"
#include "update/CheckFailure.h"
#include "update/UpdateManager.h"
#include "update/UpdatePrompt.h"

namespace {

std::mutex& OneCheckAtATime() {
  static auto* const mutex = new std::mutex();  // never destroyed: a check may outlive exit
  return *mutex;
}

dispatch_queue_t NewUpdateQueue() { return dispatch_queue_create(kUpdateQueueLabel, DISPATCH_QUEUE_CONCURRENT); }

// One check; a check the user asked for also shows why it failed.
void RunCheck(bool asked_for) {
  UpdateManager* const manager = MyUpdateManager_obj;
  if (manager == nullptr) return;
  // Held across the prompt too, since dispatch_sync returns only when the prompt has ended. It
  // also covers the reading of check_failure below.
  const std::lock_guard lock(OneCheckAtATime());
  std::string failure;
  try {
    if (manager->query_latest_version()) {
      // Calling this from the main thread would deadlock, because the main queue would wait for
      // itself.
      dispatch_sync(dispatch_get_main_queue(), [manager] { ShowUpdatePrompt(*manager); });
      return;
    }
    failure = manager->check_failure;
  } catch (const std::exception& error) {
    failure = SayCheckFailed(error.what());
  }
  // An empty reason means the check ended with nothing to offer and no failure, so nothing is
  // shown.
  if (asked_for && !failure.empty()) {
    dispatch_sync(dispatch_get_main_queue(), [&failure] { ShowCheckFailure(failure); });
  }
}

}  // namespace

void UpdateManager_to_init() { RunCheck(false); }

void StartUpdateCheck() {
  dispatch_async(NewUpdateQueue(), [] { RunCheck(true); });
}

void ScheduleUpdateCheck(std::chrono::seconds delay) {
  // dispatch_time counts in nanoseconds: a delay of 6 s becomes 6000000000.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::chrono::nanoseconds(delay).count()), NewUpdateQueue(),
                 [] { UpdateManager_to_init(); });
}

std::chrono::seconds UpdateCheckDelay(bool premiere) {
  return premiere ? std::chrono::seconds(60) : std::chrono::seconds(6);
}
