// Turbulence filter: fills an image with four channels of Perlin turbulence or fractal noise,
// optionally stitched so that the image tiles, after the reference generator of SVG 1.1's
// feTurbulence evaluated in single-precision floats.
#ifndef KARVANE_ENGINE_EXT_TURBULENCE_H
#define KARVANE_ENGINE_EXT_TURBULENCE_H

#include <stdint.h>

#include "engine/base/openvg.h"

#define PERLIN_BSIZE 256
#define PERLIN_TABLE_SIZE (PERLIN_BSIZE + PERLIN_BSIZE + 2)

// The lattice selector and one table of unit gradients per channel (red, green, blue, alpha).
struct PerlinTables {
    int32_t lattice[PERLIN_TABLE_SIZE];
    float gradient[4][PERLIN_TABLE_SIZE][2];
};

// Octaves beyond this add less than 2^-32 to a channel, below what the 8-bit result resolves;
// evaluating them would only let a huge octave count hold up the call.
#define TURBULENCE_MAX_OCTAVES 32u

struct TurbulenceParams {
    float baseFrequencyX;  // after the stitching adjustment
    float baseFrequencyY;
    uint32_t numOctaves;   // 1 .. TURBULENCE_MAX_OCTAVES
    float width;
    float height;
    int32_t stitchWidth;
    int32_t stitchHeight;
};

// The seed as the generator takes it: 1 .. 2147483646.
int32_t PerlinSeed(int32_t seed);
// One step of the Park-Miller generator (multiplier 16807, modulus 2^31 - 1).
int32_t PerlinRandom(int32_t seed);
// Builds the tables of a seed.
void PerlinTablesInit(PerlinTables* tables, int32_t seed);

// The base frequency after stitching to a tile of `size` pixels: the nearer (by ratio) of the
// two frequencies that fit a whole number of lattice cells; 0 stays 0.
float TurbulenceStitchFrequency(float frequency, float size);

// Fills `params` from the call's arguments (frequencies sanitised and not negative).
void TurbulenceParamsInit(TurbulenceParams* params, uint32_t numOctaves, bool stitchTiles, float baseFrequencyX,
                          float baseFrequencyY, uint32_t width, uint32_t height);

// The four channel values 0..255 (red, green, blue, alpha) at a point.
typedef void (*TurbulencePixel)(uint32_t out[4], const PerlinTables* tables, const float point[2],
                                const TurbulenceParams* params);

// Indexed by (fractalSum ? 0 : 1) + (stitchTiles ? 0 : 2).
extern const TurbulencePixel TurbulencePixelTable[4];

extern "C" {
// Fills dst with turbulence (or with fractalSum, fractal noise) of numOctaves octaves from seed,
// stitched when stitchTiles, its points placed by the offsets and scales. Errors: a bad handle,
// numOctaves below 1 or a negative base frequency, dst in use.
void vgTurbulenceTVX(VGImage dst, VGint numOctaves, VGint seed, VGboolean stitchTiles, VGboolean fractalSum,
                     VGfloat offsetX, VGfloat offsetY, VGfloat scaleX, VGfloat scaleY, VGfloat baseFrequencyX,
                     VGfloat baseFrequencyY);
typedef void (*PFNVGTURBULENCETVX)(VGImage dst, VGint numOctaves, VGint seed, VGboolean stitchTiles,
                                   VGboolean fractalSum, VGfloat offsetX, VGfloat offsetY, VGfloat scaleX,
                                   VGfloat scaleY, VGfloat baseFrequencyX, VGfloat baseFrequencyY);
}

#endif  // KARVANE_ENGINE_EXT_TURBULENCE_H
