// The frei0r entry points: a filter whose instances key frames through the Quillmatte bundle.
// Nothing thrown crosses into the host application, and every entry takes what hosts pass, a null
// instance included: an instance whose effect cannot be applied, and a frame the effect fails on,
// pass the frames through unchanged.
// The API header declares the entries without C linkage.
extern "C" {
#include <frei0r.h>
}

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "frei0r/ConcurrentCalls.h"
#include "frei0r/FilterParams.h"
#include "frei0r/KeyingFilter.h"
#include "frei0r/ModuleEnvironment.h"

namespace qm {

#define QM_FREI0R_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Applying and removing effects touches the host's process-wide suites and profile.
std::mutex& SetupMutex() {
  static std::mutex mutex;
  return mutex;
}

void Report(const std::string& line) { std::fprintf(stderr, "quillmatte (frei0r): %s\n", line.c_str()); }

// A line said once in the process: hosts may try to create a failing instance on every frame.
void ReportOnce(const std::string& line) {
  static std::mutex mutex;
  static std::set<std::string> said;
  const std::lock_guard lock(mutex);
  if (said.insert(line).second) Report(line);
}

struct Instance {
  FilterSettings settings;
  std::unique_ptr<KeyingFilter> filter;  // none when the effect could not be applied: frames pass through
  std::size_t frame_bytes = 0;
  std::mutex mutex;              // frei0r calls for one instance may come from several threads
  bool failing = false;          // the last frame failed; said when a run of failures starts
  bool settings_changed = true;  // since the controls were last set on the effect
  bool concurrent = false;       // frames have come from several threads at once
};

// The controls the instance's frames are keyed with. Frames rendered in parallel reach each
// instance in an order that changes from run to run, so they are keyed without memory, which keeps
// renders repeatable.
ControlValues FrameControls(const Instance& instance) {
  ControlValues controls = ToControls(instance.settings);
  if (!instance.concurrent || controls[kTemporalMemoryControl] == 0) return controls;
  ReportOnce("frames arrive from several threads at once (parallel processing): keying them without temporal memory");
  controls[kTemporalMemoryControl] = 0;
  return controls;
}

// Keys a frame, first setting on the effect the controls that changed since the last frame.
void KeyFrame(Instance& instance, double time, const std::uint32_t* in, std::uint32_t* out) {
  if (!instance.concurrent && CalledConcurrently()) {
    instance.concurrent = true;
    instance.settings_changed = true;
  }
  if (instance.settings_changed) {
    instance.filter->SetControls(FrameControls(instance));
    instance.settings_changed = false;
  }
  instance.filter->Key(time, in, out);
}

// Routes the effect's log lines before any instance applies the effect.
void RouteEffectLog() {
  if (const std::string failure = RoutePluginLog(); !failure.empty()) {
    ReportOnce(failure + "; the effect's log lines are dropped");
  }
}

}  // namespace

}  // namespace qm

using namespace qm;

QM_FREI0R_EXPORT int f0r_init() {
  RouteEffectLog();
  return 1;
}

QM_FREI0R_EXPORT void f0r_deinit() {}

QM_FREI0R_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info) {
  if (info == nullptr) return;
  info->name = "quillmatte";
  info->author = "Quillmatte";
  info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
  info->color_model = F0R_COLOR_MODEL_RGBA8888;
  info->frei0r_version = FREI0R_MAJOR_VERSION;
  info->major_version = QUILLMATTE_VERSION_MAJOR;
  info->minor_version = QUILLMATTE_VERSION_MINOR;
  info->num_params = static_cast<int>(kControlCount);
  info->explanation = kFilterExplanation;
}

QM_FREI0R_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int index) {
  if (info == nullptr || index < 0 || static_cast<std::size_t>(index) >= kControlCount) return;
  const auto param = static_cast<std::size_t>(index);
  info->name = kControlTable[param].name;
  info->type = FilterParamType(param);
  info->explanation = FilterParamExplanation(param);
}

// An instance whose effect cannot be applied is still made, and passes its frames through: MLT
// goes on to call it even when it gets none.
QM_FREI0R_EXPORT f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
  const ModuleCall call;
  RouteEffectLog();  // for a host that skipped f0r_init
  try {
    auto instance = std::make_unique<Instance>();
    instance->frame_bytes = std::size_t{width} * height * sizeof(std::uint32_t);
    const std::string bundle = FilterBundlePath();
    try {
      const std::lock_guard lock(SetupMutex());
      instance->filter = std::make_unique<KeyingFilter>(bundle, static_cast<int>(width), static_cast<int>(height));
    } catch (const std::exception& error) {
      ReportOnce("cannot load the effect from " + bundle + ": " + error.what() + "; passing frames through");
    } catch (...) {
      ReportOnce("cannot load the effect from " + bundle + "; passing frames through");
    }
    return instance.release();
  } catch (...) {
    return nullptr;  // out of memory
  }
}

QM_FREI0R_EXPORT void f0r_destruct(f0r_instance_t handle) {
  const std::unique_ptr<Instance> instance(static_cast<Instance*>(handle));
  if (instance == nullptr) return;
  const std::lock_guard lock(SetupMutex());
  instance->filter.reset();  // the effect's sequence set-down
}

QM_FREI0R_EXPORT void f0r_set_param_value(f0r_instance_t handle, f0r_param_t value, int index) {
  auto* instance = static_cast<Instance*>(handle);
  if (instance == nullptr) return;
  const std::lock_guard lock(instance->mutex);
  if (SetFilterParam(instance->settings, index, value)) {
    instance->settings_changed = true;
    return;
  }
  const std::size_t recognizer = ControlRow(kRecognizerControl);
  if (index == static_cast<int>(recognizer) && value != nullptr && *static_cast<const char* const*>(value) != nullptr) {
    std::string names;
    for (const std::string& name : RecognizerNames()) names += (names.empty() ? "" : ", ") + name;
    const char* kept = nullptr;
    GetFilterParam(instance->settings, index, &kept);
    ReportOnce("unknown recognizer '" + std::string(*static_cast<const char* const*>(value)) + "' (expected " + names +
               "); keeping " + kept);
  }
}

QM_FREI0R_EXPORT void f0r_get_param_value(f0r_instance_t handle, f0r_param_t value, int index) {
  auto* instance = static_cast<Instance*>(handle);
  if (instance == nullptr) return;
  const std::lock_guard lock(instance->mutex);
  GetFilterParam(instance->settings, index, value);
}

QM_FREI0R_EXPORT void f0r_update(f0r_instance_t handle, double time, const std::uint32_t* in, std::uint32_t* out) {
  auto* instance = static_cast<Instance*>(handle);
  if (instance == nullptr || in == nullptr || out == nullptr) return;
  const ModuleCall call;
  const std::lock_guard lock(instance->mutex);
  if (instance->filter == nullptr) {
    std::memcpy(out, in, instance->frame_bytes);
    return;
  }
  std::string failure;
  try {
    KeyFrame(*instance, time, in, out);
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = "unknown error";
  }
  if (failure.empty()) {
    instance->failing = false;
    return;
  }
  std::memcpy(out, in, instance->frame_bytes);
  if (!instance->failing) {
    Report("the effect failed at time " + std::to_string(time) + ", passing frames through: " + failure);
  }
  instance->failing = true;
}
