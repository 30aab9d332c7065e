/*
 * Borrows function tables from the host and gives them back, reporting failure as an error code.
 * One list drives both the acquiring and the releasing of the four drawing suites, so each
 * successful group acquire is to be matched by one group release, and a failed one by none.
 */
#include "panel/HostSuites.h"

#include <iterator>

PF_Err AcquireHostSuite(PF_InData* in_data, const char* name, int32_t version, const void** suite) {
  *suite = nullptr;
  SPBasicSuite* const basic = in_data != nullptr ? in_data->pica_basicP : nullptr;
  // A null table counts as failure even when the host reports success, so callers can use the
  // table without a check of their own.
  if (basic == nullptr || basic->AcquireSuite(name, version, suite) != kSPNoError || *suite == nullptr) {
    *suite = nullptr;
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  return PF_Err_NONE;
}

void ReleaseHostSuite(PF_InData* in_data, const char* name, int32_t version) {
  in_data->pica_basicP->ReleaseSuite(name, version);
}

namespace {

struct DrawbotSuiteName {
  const char* name;
  int32_t version;
};

// The order matters: entry i lands in tables[i], which is later cast to its suite type by fixed
// index.
constexpr DrawbotSuiteName kDrawbotSuites[] = {
    {kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1},
    {kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1},
    {kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version2},
    {kDRAWBOT_PathSuite, kDRAWBOT_PathSuite_Version1},
};

}  // namespace

PF_Err AEFX_AcquireDrawbotSuites(PF_InData* in_data, PF_OutData* /*out_data*/, DRAWBOT_Suites* suites) {
  const void* tables[std::size(kDrawbotSuites)] = {};
  for (std::size_t i = 0; i < std::size(kDrawbotSuites); ++i) {
    const PF_Err err = AcquireHostSuite(in_data, kDrawbotSuites[i].name, kDrawbotSuites[i].version, &tables[i]);
    // If entry 2 fails, i is 2 and the loop releases entries 1 and 0, not the failed one.
    if (err != PF_Err_NONE) {
      while (i-- > 0) ReleaseHostSuite(in_data, kDrawbotSuites[i].name, kDrawbotSuites[i].version);
      *suites = DRAWBOT_Suites{};
      return err;
    }
  }
  suites->drawbot_suiteP = static_cast<const DRAWBOT_DrawbotSuite1*>(tables[0]);
  suites->supplier_suiteP = static_cast<const DRAWBOT_SupplierSuite1*>(tables[1]);
  suites->surface_suiteP = static_cast<const DRAWBOT_SurfaceSuite2*>(tables[2]);
  suites->path_suiteP = static_cast<const DRAWBOT_PathSuite1*>(tables[3]);
  return PF_Err_NONE;
}

PF_Err AEFX_ReleaseDrawbotSuites(PF_InData* in_data, PF_OutData* /*out_data*/) {
  for (const DrawbotSuiteName& suite : kDrawbotSuites) ReleaseHostSuite(in_data, suite.name, suite.version);
  return PF_Err_NONE;
}
