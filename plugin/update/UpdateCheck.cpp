#include "update/UpdateCheck.h"

#include <exception>
#include <iostream>
#include <mutex>

#include "dispatch/dispatch.h"
#include "update/UpdateManager.h"
#include "update/UpdatePrompt.h"

namespace {

std::mutex& OneCheckAtATime() {
  static auto* const mutex = new std::mutex();  // never destroyed: a check may outlive exit
  return *mutex;
}

dispatch_queue_t NewUpdateQueue() { return dispatch_queue_create(kUpdateQueueLabel, DISPATCH_QUEUE_CONCURRENT); }

}  // namespace

void UpdateManager_to_init() {
  UpdateManager* const manager = MyUpdateManager_obj;
  if (manager == nullptr) return;
  const std::lock_guard lock(OneCheckAtATime());
  try {
    if (!manager->query_latest_version()) return;
    dispatch_sync(dispatch_get_main_queue(), [manager] { ShowUpdatePrompt(*manager); });
  } catch (const std::exception& error) {
    std::cout << std::string("检查更新失败: ") + error.what() + "\n" << std::flush;
  }
}

void StartUpdateCheck() { dispatch_async(NewUpdateQueue(), [] { UpdateManager_to_init(); }); }

void ScheduleUpdateCheck(std::chrono::seconds delay) {
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::chrono::nanoseconds(delay).count()), NewUpdateQueue(),
                 [] { UpdateManager_to_init(); });
}

std::chrono::seconds UpdateCheckDelay(bool premiere) {
  return premiere ? std::chrono::seconds(60) : std::chrono::seconds(6);
}
