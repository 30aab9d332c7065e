// The image stand-in: images, the compositing filter and the rendering context.
#pragma once

#include "coreimage/CGColorSpace.h"
#include "coreimage/CGGeometry.h"
#include "coreimage/CIContext.h"
#include "coreimage/CIFilter.h"
#include "coreimage/CIImage.h"
