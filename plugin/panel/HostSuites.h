// Acquiring host suites without throwing, for handlers that must release what they acquired
// when a later step fails.
#pragma once

#include "ae/drawbot.h"
#include "ae/effect.h"

// The suite table, or PF_Err_BAD_CALLBACK_PARAM when the host has no such suite.
PF_Err AcquireHostSuite(PF_InData* in_data, const char* name, int32_t version, const void** suite);
void ReleaseHostSuite(PF_InData* in_data, const char* name, int32_t version);

template <typename Suite>
PF_Err AcquireHostSuite(PF_InData* in_data, const char* name, int32_t version, const Suite** suite) {
  const void* table = nullptr;
  const PF_Err err = AcquireHostSuite(in_data, name, version, &table);
  *suite = static_cast<const Suite*>(table);
  return err;
}

// The four drawing suites together; on failure none stays acquired.
PF_Err AEFX_AcquireDrawbotSuites(PF_InData* in_data, PF_OutData* out_data, DRAWBOT_Suites* suites);
PF_Err AEFX_ReleaseDrawbotSuites(PF_InData* in_data, PF_OutData* out_data);
