// Update checks: started by global setup after a delay and by the "Check for updates" button.
// Checks run one at a time on worker threads; a found update is offered on the main thread.
#pragma once

#include <chrono>

inline constexpr const char* kUpdateQueueLabel = "net.korvan.testQueue";

// Runs one check and, when it finds a version to offer, the prompt on the main queue, waiting
// for the answer. For worker threads only. Does nothing before the checker exists; a check
// that overlaps another waits for it to end, so prompts never stack.
void UpdateManager_to_init();

// Submits a check to a new concurrent queue, at once (the "Check for updates" button) or after
// `delay` (global setup). Neither waits, and a check still waiting for its time when the
// process exits is dropped. The button's check, which the user asked for, also says on the
// main thread why it failed when the site gave no usable answer; the delayed one only logs it.
void StartUpdateCheck();
void ScheduleUpdateCheck(std::chrono::seconds delay);

// Global setup's delay: 60 seconds in Premiere Pro, 6 in After Effects.
std::chrono::seconds UpdateCheckDelay(bool premiere);
