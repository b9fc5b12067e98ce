/*
 * Generates noise for each pixel independently, by summing octaves of gradient noise over an
 * integer lattice. The entry point checks its arguments, then builds the seed's tables and the
 * stitching parameters once, since every pixel reads both. It picks one of four variants of the
 * pixel function from a table, so the fractal and stitching choices are not tested again per
 * octave. Each pixel's position is offset, scaled and turned into four channel values, which go
 * straight to the store target.
 */
#include "engine/ext/turbulence.h"

#include <math.h>

#include "engine/base/pixel_formats.h"
#include "engine/base/pixel_math.h"
#include "engine/core/engine_globals.h"
#include "engine/ext/filter_frame.h"

namespace {

// Added to coordinates so that truncation acts as floor for those down to -4096: -0.25 becomes
// 4095.75, cell 4095 with fraction 0.75. As a multiple of 256 it leaves the masked lattice index
// unchanged.
constexpr int32_t kPerlinN = 4096;
constexpr int32_t kModulus = 2147483647;  // 2^31 - 1
constexpr int32_t kMultiplier = 16807;
constexpr int32_t kQuotient = 127773;     // kModulus / kMultiplier
constexpr int32_t kRemainder = 2836;      // kModulus % kMultiplier
// Stitch sizes double every octave; past this bound no lattice index (an i32) can reach them,
// so saturating there keeps the arithmetic defined without changing a result.
constexpr int64_t kStitchLimit = (int64_t)1 << 40;

// Tile size in lattice cells and the first shifted index past the tile (size + kPerlinN), both for
// the current octave.
struct StitchState {
    int64_t width;
    int64_t height;
    int64_t wrapX;
    int64_t wrapY;
};

// The two lattice lines around a point on each axis, with the signed distance to each. Indices are
// 64-bit so that adding 1 to a saturated i32 cannot overflow.
struct LatticeRecord {
    int64_t bx0;
    float rx0;
    int64_t bx1;
    float rx1;
    int64_t by0;
    float ry0;
    int64_t by1;
    float ry1;
};

// Integer part (truncated, saturated) and fraction of one coordinate shifted by PerlinN.
inline void LatticeAxis(float v, int64_t* b0, float* r0, int64_t* b1, float* r1) {
    float t = v + (float)kPerlinN;
    *b0 = FloatToInt32Clamped(t);
    *b1 = *b0 + 1;
    *r0 = t - truncf(t);
    *r1 = *r0 - 1.0f;
}

// The slope is zero at 0 and 1, so neighbouring cells join without a crease; 0.25 maps to 0.15625.
inline float SCurve(float t) {
    return t * t * (3.0f - 2.0f * t);
}

// Hashes the four cell corners through the lattice, takes the dot product of each corner's
// gradient with the offset from that corner, and blends along x, then y. The corners are shared by
// all four channels; only the gradients differ.
void PerlinNoise2(float out[4], const PerlinTables* tables, const LatticeRecord* lr) {
    int32_t bx0 = (int32_t)(lr->bx0 & 255);
    int32_t bx1 = (int32_t)(lr->bx1 & 255);
    int32_t by0 = (int32_t)(lr->by0 & 255);
    int32_t by1 = (int32_t)(lr->by1 & 255);
    int32_t i = tables->lattice[bx0];
    int32_t j = tables->lattice[bx1];
    // The sum reaches at most 255 + 255 = 510, which stays inside the table because its first half
    // is repeated after itself.
    int32_t b00 = tables->lattice[i + by0];
    int32_t b10 = tables->lattice[j + by0];
    int32_t b01 = tables->lattice[i + by1];
    int32_t b11 = tables->lattice[j + by1];
    float sx = SCurve(lr->rx0);
    float sy = SCurve(lr->ry0);
    for (int k = 0; k < 4; ++k) {
        const float(*q)[2] = tables->gradient[k];
        float u = lr->rx0 * q[b00][0] + lr->ry0 * q[b00][1];
        float v = lr->rx1 * q[b10][0] + lr->ry0 * q[b10][1];
        float a = u + sx * (v - u);
        u = lr->rx0 * q[b01][0] + lr->ry1 * q[b01][1];
        v = lr->rx1 * q[b11][0] + lr->ry1 * q[b11][1];
        float b = u + sx * (v - u);
        out[k] = a + sy * (b - a);
    }
}

inline int64_t DoubleStitch(int64_t v) {
    return v >= kStitchLimit ? kStitchLimit : 2 * v;
}

// Keeps wrap equal to size + kPerlinN as the size doubles: size 10 has wrap 4106, and 2 * 4106 -
// 4096 = 4116 = 20 + 4096.
inline int64_t DoubleWrap(int64_t v) {
    return v >= kStitchLimit ? kStitchLimit : 2 * v - kPerlinN;
}

template <bool Fractal, bool Stitch>
void TurbulencePixelImpl(uint32_t out[4], const PerlinTables* tables, const float point[2],
                         const TurbulenceParams* params) {
    float vec[2] = {point[0] * params->baseFrequencyX, point[1] * params->baseFrequencyY};
    // A local copy, because the sizes double with each octave while params is shared by all
    // pixels.
    StitchState stitch = {params->stitchWidth, params->stitchHeight, (int64_t)params->stitchWidth + kPerlinN,
                          (int64_t)params->stitchHeight + kPerlinN};
    float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // 1 / (2 * 2^o) for fractal noise, 1 / 2^o for turbulence; halving is exact.
    float weight = Fractal ? 0.5f : 1.0f;
    for (uint32_t octave = 0; octave < params->numOctaves; ++octave) {
        LatticeRecord lr;
        LatticeAxis(vec[0], &lr.bx0, &lr.rx0, &lr.bx1, &lr.rx1);
        LatticeAxis(vec[1], &lr.by0, &lr.ry0, &lr.by1, &lr.ry1);
        if (Stitch) {
            // Sends the tile's far edge to its near edge so both use the same gradients: with
            // width 10, index 4106 becomes 4096. This must come before the masking in
            // PerlinNoise2.
            if (lr.bx0 >= stitch.wrapX) lr.bx0 -= stitch.width;
            if (lr.bx1 >= stitch.wrapX) lr.bx1 -= stitch.width;
            if (lr.by0 >= stitch.wrapY) lr.by0 -= stitch.height;
            if (lr.by1 >= stitch.wrapY) lr.by1 -= stitch.height;
        }
        float noise[4];
        PerlinNoise2(noise, tables, &lr);
        for (int k = 0; k < 4; ++k) sum[k] += (Fractal ? noise[k] : fabsf(noise[k])) * weight;
        vec[0] *= 2.0f;
        vec[1] *= 2.0f;
        weight *= 0.5f;
        // The coordinates have just doubled, so the tile spans twice as many cells in the next
        // octave.
        if (Stitch) {
            stitch.width = DoubleStitch(stitch.width);
            stitch.height = DoubleStitch(stitch.height);
            stitch.wrapX = DoubleWrap(stitch.wrapX);
            stitch.wrapY = DoubleWrap(stitch.wrapY);
        }
    }
    for (int k = 0; k < 4; ++k) {
        float v = Fractal ? sum[k] + 0.5f : sum[k];
        // A sum that is not a number (from a gradient that could not be normalised) reads as
        // 1 for fractal noise and as 0 for turbulence.
        if (!(v == v)) v = Fractal ? 1.0f : 0.0f;
        // Clamped before the cast, since converting a negative or too large float to an unsigned
        // integer is undefined.
        v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
        out[k] = (uint32_t)(v * 255.0f + 0.5f);
    }
}

}  // namespace

int32_t PerlinSeed(int32_t seed) {
    // Zero would lock the generator on the modulus, so it becomes 1, and -5 becomes 6. Taking the
    // remainder before negating keeps the smallest i32 from overflowing.
    if (seed <= 0) seed = -(seed % (kModulus - 1)) + 1;
    if (seed > kModulus - 1) seed = kModulus - 1;
    return seed;
}

int32_t PerlinRandom(int32_t seed) {
    // Computes kMultiplier * seed modulo kModulus without leaving 32 bits. Seed 127773 gives 0 -
    // 2836, and adding the modulus yields 2147480811, which is 16807 * 127773.
    int32_t next = kMultiplier * (seed % kQuotient) - kRemainder * (seed / kQuotient);
    if (next <= 0) next += kModulus;
    return next;
}

// The order of the draws is part of the result: all gradients channel by channel, x before y, then
// the shuffle. Reordering them changes the image a seed produces.
void PerlinTablesInit(PerlinTables* tables, int32_t seed) {
    seed = PerlinSeed(seed);
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < PERLIN_BSIZE; ++i) {
            tables->lattice[i] = i;
            float g[2];
            for (int c = 0; c < 2; ++c) {
                seed = PerlinRandom(seed);
                // Maps a draw to -256..255 and then to -1..0.99609375; the factor is exactly
                // 1/256.
                g[c] = (float)((seed % (2 * PERLIN_BSIZE)) - PERLIN_BSIZE) * 0.00390625f;
            }
            float s;
            if (g[0] != 0.0f) {
                float ratio = g[1] / g[0];
                s = sqrtf(ratio * ratio + 1.0f) * fabsf(g[0]);
            } else {
                s = fabsf(g[1]);
            }
            // If both components were drawn as zero, this is infinite and the gradient becomes
            // NaN, which the pixel function replaces at the end.
            float inverse = 1.0f / s;
            tables->gradient[k][i][0] = g[0] * inverse;
            tables->gradient[k][i][1] = g[1] * inverse;
        }
    }
    // Swapping keeps the lattice a permutation of 0..255, so its values can index the tables
    // without a further mask.
    for (int i = PERLIN_BSIZE - 1; i > 0; --i) {
        seed = PerlinRandom(seed);
        int32_t j = seed % PERLIN_BSIZE;
        int32_t t = tables->lattice[i];
        tables->lattice[i] = tables->lattice[j];
        tables->lattice[j] = t;
    }
    // Must run upwards: the last two passes read entries 256 and 257, which the first two passes
    // wrote.
    for (int i = 0; i < PERLIN_BSIZE + 2; ++i) {
        tables->lattice[PERLIN_BSIZE + i] = tables->lattice[i];
        for (int k = 0; k < 4; ++k) {
            tables->gradient[k][PERLIN_BSIZE + i][0] = tables->gradient[k][i][0];
            tables->gradient[k][PERLIN_BSIZE + i][1] = tables->gradient[k][i][1];
        }
    }
}

float TurbulenceStitchFrequency(float frequency, float size) {
    if (frequency == 0.0f) return frequency;
    float inverse = 1.0f / size;
    // For frequency 0.05 and size 50, 2.5 cells fit, so the candidates are 0.04 and 0.06. The
    // ratios are 1.25 and 1.2, so 0.06 wins. When less than one cell fits, lo is 0 and hi is
    // taken.
    float lo = floorf(frequency * size) * inverse;
    float hi = ceilf(frequency * size) * inverse;
    // Exact quotients: the choice must not depend on a processor's reciprocal estimate.
    if (lo != 0.0f && frequency / lo < hi / frequency) return lo;
    return hi;
}

void TurbulenceParamsInit(TurbulenceParams* params, uint32_t numOctaves, bool stitchTiles, float baseFrequencyX,
                          float baseFrequencyY, uint32_t width, uint32_t height) {
    params->width = (float)width;
    params->height = (float)height;
    params->numOctaves = numOctaves < TURBULENCE_MAX_OCTAVES ? numOctaves : TURBULENCE_MAX_OCTAVES;
    params->baseFrequencyX = baseFrequencyX;
    params->baseFrequencyY = baseFrequencyY;
    params->stitchWidth = 0;
    params->stitchHeight = 0;
    if (stitchTiles) {
        params->baseFrequencyX = TurbulenceStitchFrequency(baseFrequencyX, params->width);
        params->baseFrequencyY = TurbulenceStitchFrequency(baseFrequencyY, params->height);
        // The product is a whole number of cells apart from float error, which rounding removes.
        params->stitchWidth = RoundFloatToInt32(params->baseFrequencyX * params->width);
        params->stitchHeight = RoundFloatToInt32(params->baseFrequencyY * params->height);
    }
}

const TurbulencePixel TurbulencePixelTable[4] = {
    TurbulencePixelImpl<true, true>,
    TurbulencePixelImpl<false, true>,
    TurbulencePixelImpl<true, false>,
    TurbulencePixelImpl<false, false>,
};

void vgTurbulenceTVX(VGImage dstHandle, VGint numOctaves, VGint seed, VGboolean stitchTiles,
                     VGboolean fractalSum, VGfloat offsetX, VGfloat offsetY, VGfloat scaleX, VGfloat scaleY,
                     VGfloat baseFrequencyX, VGfloat baseFrequencyY) {
    EngineContext* context = nullptr;
    ImageObject* dst = nullptr;
    if (!FilterBeginCall(&context, dstHandle, VG_INVALID_HANDLE, &dst, nullptr)) return;
    // Cleaned before the range test, so the test judges the values that are actually used.
    baseFrequencyX = FilterSanitizeFloat(baseFrequencyX);
    baseFrequencyY = FilterSanitizeFloat(baseFrequencyY);
    if (numOctaves < 1 || baseFrequencyX < 0.0f || baseFrequencyY < 0.0f) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    if (FilterImagesInUse(context, dst, nullptr)) return;
    offsetX = FilterSanitizeFloat(offsetX);
    offsetY = FilterSanitizeFloat(offsetY);
    scaleX = FilterSanitizeFloat(scaleX);
    scaleY = FilterSanitizeFloat(scaleY);

    bool stitch = stitchTiles != VG_FALSE;
    bool fractal = fractalSum != VG_FALSE;
    PerlinTables tables;  // rebuilt per call, on the stack
    PerlinTablesInit(&tables, seed);
    TurbulenceParams params;
    TurbulenceParamsInit(&params, (uint32_t)numOctaves, stitch, baseFrequencyX, baseFrequencyY, (uint32_t)dst->width,
                         (uint32_t)dst->height);
    TurbulencePixel pixel = TurbulencePixelTable[(fractal ? 0 : 1) + (stitch ? 0 : 2)];
    // Straight colour in the working colour space; premultiplication is not asked for.
    FilterStoreTarget target;
    FilterStoreTargetInit(&target, dst, context->filterFormatLinear ? COLOR_CLASS_LINEAR : COLOR_CLASS_SRGB,
                          context->filterChannelMask);
    for (int32_t y = 0; y < dst->height; ++y) {
        for (int32_t x = 0; x < dst->width; ++x) {
            // Offsets are added before scaling, so they count in pixels: x = 3 with offset 1 and
            // scale 2 samples at 8.
            float point[2] = {((float)x + offsetX) * scaleX, ((float)y + offsetY) * scaleY};
            uint32_t c[4];
            pixel(c, &tables, point, &params);
            FilterStorePixel(&target, x, y, c[0], c[1], c[2], c[3]);
        }
    }
}
