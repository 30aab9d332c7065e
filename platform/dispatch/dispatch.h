// Dispatch queues: concurrent queues whose blocks run on worker threads, blocks submitted for
// later, and the main queue, whose blocks run only on the thread that drains it (the host's
// main thread). Blocks still pending when the process exits are dropped, never waited for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

using dispatch_block_t = std::function<void()>;

struct dispatch_queue_s;
using dispatch_queue_t = std::shared_ptr<dispatch_queue_s>;

enum class dispatch_queue_attr_t { concurrent };
inline constexpr dispatch_queue_attr_t DISPATCH_QUEUE_CONCURRENT = dispatch_queue_attr_t::concurrent;

// Nanoseconds on the monotonic clock; DISPATCH_TIME_NOW stands for the moment of the call.
using dispatch_time_t = uint64_t;
inline constexpr dispatch_time_t DISPATCH_TIME_NOW = 0;
inline constexpr dispatch_time_t DISPATCH_TIME_FOREVER = ~0ull;
inline constexpr int64_t NSEC_PER_SEC = 1000000000;
inline constexpr int64_t NSEC_PER_MSEC = 1000000;

dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr);
dispatch_queue_t dispatch_get_main_queue();
const char* dispatch_queue_get_label(const dispatch_queue_t& queue);

// `when` moved by `delta` nanoseconds.
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta);

// Runs `block` on the queue and returns at once.
void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block);
// Runs `block` on the queue and waits for it. On the main queue from another thread the caller
// waits until the main thread drains it; called on the main thread, the block runs at once.
void dispatch_sync(const dispatch_queue_t& queue, dispatch_block_t block);
// Submits `block` to the queue once `when` has come. No thread is held while it waits.
void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block);

// True on the process's main thread.
bool dispatch_is_main_thread();

// Host side of the main queue. Runs every block pending on it now; returns how many ran.
std::size_t dispatch_main_queue_drain();
// Runs main-queue blocks as they come until no block is pending or running anywhere (blocks
// waiting for their time under dispatch_after do not count) or until `deadline`; true when
// everything has finished.
bool dispatch_main_queue_drain_until_idle(dispatch_time_t deadline = DISPATCH_TIME_FOREVER);
