// Scoped acquisition of a host suite: acquired on construction, released on destruction.
// A suite the host cannot provide makes the host show a message and throws kMissingSuiteError.
#pragma once

#include "ae/effect.h"

class SuiteScopeBase {
 protected:
  SuiteScopeBase(PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version);
  ~SuiteScopeBase();
  SuiteScopeBase(const SuiteScopeBase&) = delete;
  SuiteScopeBase& operator=(const SuiteScopeBase&) = delete;

  const void* table_ = nullptr;

 private:
  SPBasicSuite* basic_;
  const char* name_;
  int32_t version_;
};

template <typename Suite>
class SuiteScope : private SuiteScopeBase {
 public:
  SuiteScope(PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version)
      : SuiteScopeBase(in_data, out_data, name, version) {}
  const Suite* operator->() const { return static_cast<const Suite*>(table_); }
  const Suite& get() const { return *static_cast<const Suite*>(table_); }
};
