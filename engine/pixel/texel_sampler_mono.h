// Samplers of the single-channel formats: luminance (VG_sL_8, VG_lL_8, VG_BW_1) and alpha-only
// (VG_A_8, VG_A_4, VG_A_1). They share the position, tiling and filtering rules of the other
// samplers and differ in how a texel is addressed and how its one value becomes a colour.
#ifndef KARVANE_ENGINE_PIXEL_TEXEL_SAMPLER_MONO_H
#define KARVANE_ENGINE_PIXEL_TEXEL_SAMPLER_MONO_H

#include <stdint.h>

#include "engine/pixel/texel_sampler.h"

// tileFillValue: only its low byte is read, holding the fill texel in the format's stored form
// (replicated across the nibbles or bits of the byte for VG_A_4, VG_A_1 and VG_BW_1).
uint32_t SampleImage8(ImageSampler* sampler);  // VG_sL_8, VG_lL_8, VG_A_8
uint32_t SampleImage4(ImageSampler* sampler);  // VG_A_4
uint32_t SampleImage1(ImageSampler* sampler);  // VG_A_1, VG_BW_1

#endif  // KARVANE_ENGINE_PIXEL_TEXEL_SAMPLER_MONO_H
