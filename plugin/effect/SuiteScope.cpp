/*
 * Pairs acquiring with releasing: the constructor throws on failure, so the destructor, which uses
 * basic_ unchecked, runs only after a successful acquire.
 */
#include "effect/SuiteScope.h"

#include "effect/HostMessages.h"

SuiteScopeBase::SuiteScopeBase(PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version)
    : basic_(in_data != nullptr ? in_data->pica_basicP : nullptr), name_(name), version_(version) {
  if (basic_ == nullptr || basic_->AcquireSuite(name, version, &table_) != kSPNoError || table_ == nullptr) {
    table_ = nullptr;
    ShowHostMessage(out_data, "Not able to acquire AEFX Suite.");
    throw kMissingSuiteError;
  }
}

SuiteScopeBase::~SuiteScopeBase() { basic_->ReleaseSuite(name_, version_); }
