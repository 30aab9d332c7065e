/*
 * Builds the three pictures from one rendered frame, deriving whichever of matte and keyed frame
 * the effect did not output. Take stores the sheet and Write saves it, so Take must have run
 * first.
 */
#include "cli/RenderPreview.h"

#include "core/HostError.h"
#include "finish/Compositing.h"

namespace qm {

namespace {

// The preview's finisher works on the keyed frame even when the effect outputs only the matte.
FinishOptions KeyedFinishing(FinishOptions finishing) {
  finishing.grey_matte = false;
  return finishing;
}

}  // namespace

RenderPreview::RenderPreview(const FinishOptions& finishing)
    : finishing_(finishing), keyed_finisher_(KeyedFinishing(finishing)) {}

void RenderPreview::Take(const video::Frame& input, const video::Frame& rendered, const video::VideoInfo& info) {
  // The effect made either the keyed frame, whose alpha is the matte, or the matte alone.
  Sheet sheet{input, finishing_.grey_matte ? rendered : GreyMatteOf(rendered),
              finishing_.grey_matte ? KeyedBy(input, rendered) : rendered};
  keyed_finisher_.Prepare(input, info.sample_aspect);
  keyed_finisher_.Finish(input, sheet.keyed);
  // Finish was given the keyed frame alone, so the matte panel is inverted separately.
  if (finishing_.invert) InvertMatte(sheet.matte, true);
  // The sheet is complete before it is moved in, so Write sees all of it or none.
  const std::lock_guard lock(mutex_);
  sheet_ = std::move(sheet);
}

void RenderPreview::Write(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  if (!sheet_) throw HostError("no frame to preview", ExitStatus::kInput);
  video::WritePreview(path, sheet_->frame, sheet_->matte, sheet_->keyed);
}

}  // namespace qm
