/*
 * Keeps the recurrent state of effect instances in one registry keyed by serial number, while the
 * host's handle carries just a marker and that serial. Setup adds an entry, resetup keeps a known
 * handle or swaps it for a fresh one, flatten swaps it for a record with serial 0, and setdown
 * drops the entry. Rendering reaches the state through InstanceMemory. One mutex guards both the
 * map and the serial counter.
 */
#include "effect/SequenceData.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

#include "ae/suites.h"
#include "effect/SuiteScope.h"

namespace {

// What the handle holds; serial 0 is flat data, without memory.
struct SequenceRecord {
  // The record is copied byte for byte to and from host memory, so it has to stay plain data.
  char marker[8];
  std::uint64_t serial;
};
// Six characters and two zero bytes fill the array, and all eight bytes are compared.
constexpr char kMarker[8] = "QMseq1";

struct Memory {
  PF_Handle handle;  // the handle the memory was made for
  std::shared_ptr<RecurrentState> state;
};

class Registry {
 public:
  // A new handle holding a new serial, with new memory; null when the host has no memory to give.
  PF_Handle add(const PF_HandleSuite2& handles) {
    const std::lock_guard lock(mutex_);
    const PF_Handle handle = newRecord(handles, next_serial_);
    // The serial moves on only when a handle was made. Counting starts at 1, which keeps 0 free
    // for flat data, and the lock spans both steps so the serial in the record and the key in the
    // map agree.
    if (handle != nullptr) memories_[next_serial_++] = {handle, std::make_shared<RecurrentState>()};
    return handle;
  }

  // The memory made for `handle`; null for any other handle.
  std::shared_ptr<RecurrentState> find(const PF_HandleSuite2& handles, PF_Handle handle) {
    // Reads only the handle, so the host calls are made before the lock is taken.
    const std::uint64_t serial = serialOf(handles, handle);
    const std::lock_guard lock(mutex_);
    const auto found = memories_.find(serial);
    // The serial alone is not enough: a copy of the handle with serial 5 also says 5, but it is a
    // different handle and gets null. Serial 0 is never a key, so flat data finds nothing.
    return found != memories_.end() && found->second.handle == handle ? found->second.state : nullptr;
  }

  // Forgets the memory made for `handle`; false when there is none.
  bool remove(const PF_HandleSuite2& handles, PF_Handle handle) {
    const std::uint64_t serial = serialOf(handles, handle);
    const std::lock_guard lock(mutex_);
    const auto found = memories_.find(serial);
    if (found == memories_.end() || found->second.handle != handle) return false;
    // Drops the registry's reference only; a frame still holding the pointer from find() keeps the
    // state alive until it ends.
    memories_.erase(found);
    return true;
  }

  // A handle holding `serial`; null when the host has no memory to give.
  static PF_Handle newRecord(const PF_HandleSuite2& handles, std::uint64_t serial) {
    const PF_Handle handle = handles.host_new_handle(sizeof(SequenceRecord));
    void* bytes = handle != nullptr ? handles.host_lock_handle(handle) : nullptr;
    if (bytes == nullptr) {
      if (handle != nullptr) handles.host_dispose_handle(handle);
      return nullptr;
    }
    SequenceRecord record{};
    std::memcpy(record.marker, kMarker, sizeof kMarker);
    record.serial = serial;
    std::memcpy(bytes, &record, sizeof record);
    handles.host_unlock_handle(handle);
    return handle;
  }

 private:
  // The serial the handle holds; 0 for flat data and for anything that is not a record of ours.
  static std::uint64_t serialOf(const PF_HandleSuite2& handles, PF_Handle handle) {
    // The size is checked before the read, so a shorter handle is not read past its end.
    if (handle == nullptr || handles.host_get_handle_size(handle) < sizeof(SequenceRecord)) return 0;
    const void* bytes = handles.host_lock_handle(handle);
    if (bytes == nullptr) return 0;
    SequenceRecord record;
    std::memcpy(&record, bytes, sizeof record);
    handles.host_unlock_handle(handle);
    return std::memcmp(record.marker, kMarker, sizeof kMarker) == 0 ? record.serial : 0;
  }

  std::mutex mutex_;
  std::map<std::uint64_t, Memory> memories_;
  std::uint64_t next_serial_ = 1;
};

Registry registry;

using HandleSuite = SuiteScope<PF_HandleSuite2>;

HandleSuite Handles(PF_InData* in_data, PF_OutData* out_data) {
  return {in_data, out_data, kPFHandleSuite, kPFHandleSuiteVersion2};
}

}  // namespace

PF_Err SequenceSetup(PF_InData* in_data, PF_OutData* out_data) {
  const HandleSuite handles = Handles(in_data, out_data);
  const PF_Handle handle = registry.add(handles.get());
  if (handle == nullptr) return PF_Err_OUT_OF_MEMORY;
  out_data->sequence_data = handle;
  return PF_Err_NONE;
}

PF_Err SequenceResetup(PF_InData* in_data, PF_OutData* out_data) {
  const HandleSuite handles = Handles(in_data, out_data);
  const PF_Handle current = in_data->sequence_data;
  if (registry.find(handles.get(), current) != nullptr) {
    out_data->sequence_data = current;
    return PF_Err_NONE;
  }
  // The replacement is made before the old handle is disposed of, so running out of memory leaves
  // the host's handle intact.
  const PF_Handle handle = registry.add(handles.get());
  if (handle == nullptr) return PF_Err_OUT_OF_MEMORY;
  if (current != nullptr) handles->host_dispose_handle(current);
  out_data->sequence_data = handle;
  return PF_Err_NONE;
}

PF_Err SequenceFlatten(PF_InData* in_data, PF_OutData* out_data) {
  const HandleSuite handles = Handles(in_data, out_data);
  const PF_Handle current = in_data->sequence_data;
  // Set first, so both early returns below leave the host with the handle it had.
  out_data->sequence_data = current;
  if (registry.find(handles.get(), current) == nullptr) return PF_Err_NONE;  // flat already
  const PF_Handle flat = Registry::newRecord(handles.get(), 0);
  if (flat == nullptr) return PF_Err_OUT_OF_MEMORY;
  // Must come before the disposal, because remove() reads the serial out of the handle.
  registry.remove(handles.get(), current);
  handles->host_dispose_handle(current);
  out_data->sequence_data = flat;
  return PF_Err_NONE;
}

PF_Err SequenceSetdown(PF_InData* in_data, PF_OutData* out_data) {
  const HandleSuite handles = Handles(in_data, out_data);
  const PF_Handle current = in_data->sequence_data;
  // Also has to precede the disposal. The result is ignored: null or flat data simply has no
  // entry.
  registry.remove(handles.get(), current);
  if (current != nullptr) handles->host_dispose_handle(current);
  out_data->sequence_data = nullptr;
  return PF_Err_NONE;
}

std::shared_ptr<RecurrentState> InstanceMemory(PF_InData* in_data, PF_OutData* out_data) {
  // Tested before the suite is acquired, so an instance without sequence data cannot fail on a
  // missing suite.
  if (in_data->sequence_data == nullptr) return nullptr;
  const HandleSuite handles = Handles(in_data, out_data);
  return registry.find(handles.get(), in_data->sequence_data);
}
