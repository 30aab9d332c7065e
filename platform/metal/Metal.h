// The compute device stand-in: everything the engine uses.
#pragma once

#include "metal/MTLBuffer.h"
#include "metal/MTLCommandBuffer.h"
#include "metal/MTLCommandEncoder.h"
#include "metal/MTLComputePipelineState.h"
#include "metal/MTLDevice.h"
#include "metal/MTLLibrary.h"
#include "metal/MTLTexture.h"
#include "metal/MTLTypes.h"
#include "metal/MTLValidation.h"
