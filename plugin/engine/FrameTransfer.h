// Host worlds into textures and back, converting the host layout named by the pixel-format
// code; a code without a layout, or a texture of another format than the layout's, copies
// nothing. The host call context is not used.
#pragma once

#include <cstdint>

#include "metal/Metal.h"

struct PF_InData;
struct PF_EffectWorld;

void EffectWorld_to_inTexture(PF_InData* context, const MTLTextureRef& texture, const PF_EffectWorld* world,
                              int32_t pixelFormat);
void Texture_to_EffectWorld(PF_InData* context, const MTLTextureRef& texture, PF_EffectWorld* world,
                            int32_t pixelFormat);
