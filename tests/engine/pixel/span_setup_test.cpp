// Span set-up and per-pixel paint evaluation: gradient parameters and ramp look-up, colour
// packing, pattern tile-fill values and colour transforms, fixed-point conversions, and the
// saturation of float-to-integer conversions in degenerate cases.
#include <gtest/gtest.h>

#include <math.h>
#include <stddef.h>
#include <string.h>

#include "engine/base/pixel_convert.h"
#include "engine/base/pixel_formats.h"
#include "engine/core/image.h"
#include "engine/core/objects.h"
#include "engine/pixel/span_select.h"
#include "engine/pixel/span_setup.h"
#include "span_fixture.h"

namespace {

// The low bits carry the index, so a texel read back from a ramp names the entry it came from.
uint32_t Entry(uint32_t i) {
    return 0xFF000000u | i;
}
// Sets bit 20, which an index below 1024 cannot reach. A look-up that picks the wrong kind of ramp
// therefore fails even when its index is right.
uint32_t ReflectedEntry(uint32_t i) {
    return 0xFF100000u | i;
}

// The first pixel of a span starting at x, as a filler evaluates it.
uint32_t FirstLinearTexel(SpanRig& rig, int32_t x, int32_t y) {
    // The advance comes before the texel is read, so the start is placed one pixel to the left.
    // For x = 0 this starts at pixel -1.
    SpanStartLinear(&rig.span, x - 1, y);
    SpanAdvanceLinear(&rig.span);
    return SpanLinearTexel(&rig.span);
}
uint32_t FirstRadialTexel(SpanRig& rig, int32_t x, int32_t y) {
    // Same order as the linear helper: start at x - 1, advance once, then read, so that the texel
    // belongs to pixel x.
    SpanStartRadial(&rig.span, x - 1, y);
    SpanAdvanceRadial(&rig.span);
    return SpanRadialTexel(&rig.span);
}

void UseRamps(SpanRig& rig) {
    // Plain slots (0, 2) hold Entry, reflected slots (1, 3) ReflectedEntry.
    rig.SetRamps(Entry, Entry, 0xAAu, 0xBBu, 0xCCu, 0xDDu);
    // Must follow SetRamps, which is given Entry for both ramps; the loop then overwrites the two
    // reflected slots only. The end colours 0xAA to 0xDD have no alpha, so they cannot be mistaken
    // for an entry.
    for (uint32_t i = 0; i < 1024; ++i) {
        rig.rampTexels[1][i] = ReflectedEntry(i);
        rig.rampTexels[3][i] = ReflectedEntry(i);
    }
}

// With both end points at (3, 4) there is no direction to measure along, so each x tried has to
// give the same texel for a given spread.
TEST(SpanSetup, DegenerateLinearGradientReadsTheColourAtOne) {
    const uint32_t spreads[3] = {VG_COLOR_RAMP_SPREAD_PAD, VG_COLOR_RAMP_SPREAD_REPEAT, VG_COLOR_RAMP_SPREAD_REFLECT};
    // The values are those of a parameter just below 1. In 16.16 that is 0xFFFF, and 0xFFFF >> 6 =
    // 1023 for PAD and REPEAT. Exactly 1.0 would give the separate end colour under PAD and wrap
    // to entry 0 under REPEAT. A reflected ramp spreads 0 to 2 over its 1024 entries, so the same
    // parameter lands on 0xFFFF >> 7 = 511.
    const uint32_t expected[3] = {Entry(1023), Entry(1023), ReflectedEntry(511)};
    for (int i = 0; i < 3; ++i) {
        SpanRig rig(16, 16);
        UseRamps(rig);
        rig.draw.paintType = VG_PAINT_TYPE_LINEAR_GRADIENT;
        rig.paint.spreadMode = spreads[i];
        rig.paint.linear[0] = rig.paint.linear[2] = 3;
        rig.paint.linear[1] = rig.paint.linear[3] = 4;
        rig.paint.linearDegenerate = 1;
        rig.Prepare();
        for (int x : {0, 5, 15}) EXPECT_EQ(FirstLinearTexel(rig, x, 7), expected[i]) << i << " " << x;
    }
}

// The radial counterpart of the degenerate linear case: centre and focus coincide and the radius
// is almost 0, so no pixel can be placed between focus and circle.
TEST(SpanSetup, PointRadialGradientReadsTheColourAtOne) {
    const uint32_t spreads[3] = {VG_COLOR_RAMP_SPREAD_PAD, VG_COLOR_RAMP_SPREAD_REPEAT, VG_COLOR_RAMP_SPREAD_REFLECT};
    const uint32_t expected[3] = {Entry(1023), Entry(1023), ReflectedEntry(511)};
    for (int i = 0; i < 3; ++i) {
        SpanRig rig(16, 16);
        UseRamps(rig);
        rig.draw.paintType = VG_PAINT_TYPE_RADIAL_GRADIENT;
        rig.paint.spreadMode = spreads[i];
        float radial[5] = {5, 5, 5, 5, 1e-8f};
        memcpy(rig.paint.radial, radial, sizeof(radial));
        // The focus is held twice, here and in radial[2] and radial[3]. A test that moves it has
        // to change both.
        rig.paint.focus[0] = rig.paint.focus[1] = 5;
        rig.Prepare();
        for (int x : {0, 5, 15}) EXPECT_EQ(FirstRadialTexel(rig, x, 3), expected[i]) << i << " " << x;
    }
}

TEST(SpanSetup, RadialGradientIsZeroAtTheFocalPoint) {
    SpanRig rig(32, 4);
    UseRamps(rig);
    rig.draw.paintType = VG_PAINT_TYPE_RADIAL_GRADIENT;
    // Centre (12, 1.5), focus (10.5, 1.5), radius 5. The circle meets the row at x = 17 on the
    // right, which is 17 - 10.5 = 6.5 from the focus.
    float radial[5] = {12.0f, 1.5f, 10.5f, 1.5f, 5.0f};
    memcpy(rig.paint.radial, radial, sizeof(radial));
    rig.paint.focus[0] = 10.5f;  // the centre of pixel (10, 1)
    rig.paint.focus[1] = 1.5f;
    rig.Prepare();
    EXPECT_EQ(FirstRadialTexel(rig, 10, 1), Entry(0));
    // Towards the far side of the circle the parameter grows: 4 pixels right of the focus is
    // (4 / 6.5) of the way to the circle, which lies 6.5 away along +x.
    uint32_t entry = FirstRadialTexel(rig, 14, 1) & 0x3FF;
    // 4 / 6.5 * 1024 is about 630.2. The tolerance of one entry leaves room for float rounding and
    // for the truncation to an index.
    EXPECT_NEAR((double)entry, 4.0 / 6.5 * 1024.0, 1.0);
}

TEST(SpanSetup, LinearParameterAndPadEnds) {
    // Below 0, PAD returns the first end colour without touching the ramp, which is why a null
    // ramp is allowed here.
    EXPECT_EQ(RampLookupLinear(nullptr, 1, 2, VG_COLOR_RAMP_SPREAD_PAD, -1), 1u);
    uint32_t ramp[1024];
    for (uint32_t i = 0; i < 1024; ++i) ramp[i] = Entry(i);
    EXPECT_EQ(RampLookupLinear(ramp, 1, 2, VG_COLOR_RAMP_SPREAD_PAD, 0x10000), 2u);
    // Linear parameters are 16.16, so 1024 entries are 64 units apart: 0xFFFF >> 6 = 1023. One
    // unit more is 1.0, which takes the end colour instead.
    EXPECT_EQ(RampLookupLinear(ramp, 1, 2, VG_COLOR_RAMP_SPREAD_PAD, 0xFFFF), Entry(1023));
    // REPEAT wraps negative parameters too: -64 >> 6 = -1, and its low ten bits are 1023.
    EXPECT_EQ(RampLookupLinear(ramp, 1, 2, VG_COLOR_RAMP_SPREAD_REPEAT, -64), Entry(1023));
    // 65600 >> 6 = 1025, which wraps to 1.
    EXPECT_EQ(RampLookupLinear(ramp, 1, 2, VG_COLOR_RAMP_SPREAD_REPEAT, 0x10000 + 64), Entry(1));
    // REFLECT has a period of 2.0 and so 128 units per entry: 0x1FFFF >> 7 = 1023.
    EXPECT_EQ(RampLookupLinear(ramp, 1, 2, VG_COLOR_RAMP_SPREAD_REFLECT, 0x1FFFF), Entry(1023));
    // Radial parameters have 20 fraction bits, not 16: 1.0 is 0x100000 and an entry covers 1024
    // units. A value scaled for one look-up must not be passed to the other.
    EXPECT_EQ(RampLookupRadial(ramp, 1, 2, VG_COLOR_RAMP_SPREAD_PAD, 0x100000), 2u);
    EXPECT_EQ(RampLookupRadial(ramp, 1, 2, VG_COLOR_RAMP_SPREAD_PAD, 0xFFFFF), Entry(1023));
    EXPECT_EQ(RampLookupRadial(ramp, 1, 2, VG_COLOR_RAMP_SPREAD_PAD, -5), 1u);
    EXPECT_EQ(RampLookupRadial(ramp, 1, 2, VG_COLOR_RAMP_SPREAD_REPEAT, -1024), Entry(1023));
}

TEST(SpanSetup, LinearGradientUnderATransform) {
    SpanRig rig(64, 4);
    UseRamps(rig);
    rig.draw.paintType = VG_PAINT_TYPE_LINEAR_GRADIENT;
    rig.paint.linear[2] = 512;  // 0 .. 512 in user space
    // User space is device space scaled by 0.5: the gradient spans 0 .. 256 device pixels.
    float inverse[9] = {2, 0, 0, 0, 2, 0, 0, 0, 1};
    memcpy(rig.userInverse, inverse, sizeof(inverse));
    rig.Prepare();
    // One device pixel is 2 user units of 512, a step of 256 in 16.16 or four ramp entries.
    EXPECT_EQ(rig.span.step0, 65536 * 2 / 512);
    // The centre 0.5 maps to 1 in user space, and 65536 / 512 = 128 gives 128 >> 6 = 2.
    EXPECT_EQ(FirstLinearTexel(rig, 0, 0), Entry(2));    // centre 0.5 -> t = 1 / 512
    // The centre 64.5 maps to 129, so 129 * 128 = 16512 and 16512 >> 6 = 258. Pixel 64 lies just
    // right of the 64 pixel surface; the evaluation itself does not depend on the surface width.
    EXPECT_EQ(FirstLinearTexel(rig, 64, 0), Entry(258));  // centre 64.5 -> t = 129 / 512
}

TEST(SpanSetup, ColourPaintIsPackedTwice) {
    SpanRig rig(4, 4, VG_lARGB_8888);
    float color[4] = {1.0f, 0.5f, 0.0f, 0.5f};
    memcpy(rig.draw.color, color, sizeof(color));
    rig.Prepare();
    // Compared with PackColor itself, so this checks which format is chosen, not the packing
    // arithmetic.
    EXPECT_EQ(rig.span.color, PackColor(color, PixelFormatIndex(VG_lARGB_8888)));
    // Stays sRGB although the surface is linear. Red is 1.0 * 0.5, rounded to 0x80, and green 0.5
    // * 0.5 * 255 = 63.75, rounded to 0x40.
    EXPECT_EQ(rig.span.colorPre, 0x80804000u);  // premultiplied sRGB ARGB
    EXPECT_EQ(rig.span.drawState, &rig.draw);
    EXPECT_EQ(rig.span.coverage, rig.cells.data());
}

// A colour fill clears only the fields that colour fillers and filler selection read: on a record
// full of stale bytes it leaves in them what a set-up of an all-zero record (the whole clear) does,
// and no sampler or transform pointer survives.
TEST(SpanSetup, ColourSetUpClearsWhatAWholeClearWould) {
    const uint32_t formats[] = {VG_sARGB_8888, VG_lARGB_8888_PRE, VG_sRGBA_8888, VG_sABGR_8888_PRE};
    const uint32_t paintTypes[] = {VG_PAINT_TYPE_COLOR, 0u};  // 0: an unknown type draws as a colour
    for (uint32_t format : formats) {
        for (uint32_t paintType : paintTypes) {
            SpanRig rig(4, 4, format);
            float color[4] = {0.2f, 0.6f, 1.0f, 0.7f};
            memcpy(rig.draw.color, color, sizeof(color));
            rig.draw.paintType = paintType;
            // Zeroed before the first set-up, so the reference copy holds nothing left over from
            // the rig.
            memset(&rig.span, 0, sizeof(rig.span));
            rig.Prepare();
            SpanContext whole = rig.span;
            // A non-zero fill makes each pointer left uncleared non-null, so a forgotten clear
            // shows up in the checks below.
            memset(&rig.span, 0xA5, sizeof(rig.span));
            rig.Prepare();
            const char* got = reinterpret_cast<const char*>(&rig.span);
            const char* want = reinterpret_cast<const char*>(&whole);
            // Bytes from patternSample up to spreadMode are left out of the comparison because a
            // colour set-up may leave stale data there. The pointers that must not survive are
            // checked by name instead. A new field that colour fillers or the selection read has
            // to lie outside this range or get its own check.
            size_t head = offsetof(SpanContext, patternSample), tail = offsetof(SpanContext, spreadMode);
            EXPECT_EQ(memcmp(got, want, head), 0) << format;
            EXPECT_EQ(memcmp(got + tail, want + tail, sizeof(SpanContext) - tail), 0) << format;
            EXPECT_EQ(rig.span.patternSample, nullptr);
            EXPECT_EQ(rig.span.imageSample, nullptr);
            EXPECT_EQ(rig.span.patternSampler.image, nullptr);
            EXPECT_EQ(rig.span.imageSampler.image, nullptr);
            EXPECT_EQ(rig.span.patternSampler.colorTransformPtr, nullptr);
            EXPECT_EQ(rig.span.imageSampler.colorTransformPtr, nullptr);
            EXPECT_EQ(rig.span.multiplyTransformPtr, nullptr);
            // Selection must not be swayed by the stale bytes: both records have to lead to the
            // same filler.
            EXPECT_EQ(SelectPaintSpanFiller(rig.context.get(), &rig.surface, &rig.span),
                      SelectPaintSpanFiller(rig.context.get(), &rig.surface, &whole));
        }
    }
}

// A pattern paint with a registered image, so that the set-up can find it by handle.
struct PatternRig : SpanRig {
    // Held by value, while the object table and image.root keep its address, so the rig must stay
    // where it was built for as long as the handle is in use.
    ImageObject image;
    VGImage handle = 0;
    explicit PatternRig(uint32_t imageFormat) : SpanRig(8, 8) {
        // Only the header, format, size and root are filled in. No pixel storage is attached, so
        // these rigs can be prepared but not sampled.
        memset(&image, 0, sizeof(image));
        image.header.type = OBJECT_TYPE_IMAGE;
        image.header.allocatedType = OBJECT_TYPE_IMAGE;
        image.header.refCount = 1;
        image.format = imageFormat;
        image.width = image.height = 4;
        image.root = &image;
        // The table has to exist before HandleAlloc can register the image in it.
        context->objects = ObjectTableCreate(1024);
        handle = HandleAlloc(context.get(), &image);
        paint.paintType = VG_PAINT_TYPE_PATTERN;
        paint.pattern = handle;
        paint.tilingMode = VG_TILE_FILL;
        draw.paintType = VG_PAINT_TYPE_PATTERN;
        draw.patternQuality = VG_IMAGE_QUALITY_BETTER;
    }
    ~PatternRig() {
        // The handle goes first, while its table still exists. The image member outlives both
        // calls, since members are destroyed after the destructor body.
        HandleRelease(context.get(), handle);
        ObjectTableDestroy(context->objects);
    }
    // Runs the whole set-up again on each call, so a caller can change paint fields first, as the
    // PAD case does.
    uint32_t TileFill(float r, float g, float b, float a) {
        float fill[4] = {r, g, b, a};
        memcpy(draw.tileFillColor, fill, sizeof(fill));
        Prepare();
        return span.patternSampler.tileFillValue;
    }
};

TEST(SpanSetup, PatternTileFillValueInTheImagesForm) {
    // 0.5 * 15 rounds to 8, and the four-bit value is widened to eight bits by repeating it: 0x88.
    EXPECT_EQ(PatternRig(VG_A_4).TileFill(0, 0, 0, 0.5f), 0x88u);
    EXPECT_EQ(PatternRig(VG_A_8).TileFill(0, 0, 0, 0.5f), 128u);
    EXPECT_EQ(PatternRig(VG_A_1).TileFill(0, 0, 0, 0.6f), 0xFFu);
    // Exactly one half still counts as off; together with the line above this brackets the
    // threshold.
    EXPECT_EQ(PatternRig(VG_A_1).TileFill(0, 0, 0, 0.5f), 0u);
    EXPECT_EQ(PatternRig(VG_sL_8).TileFill(1, 1, 1, 1), 255u);
    // Luminance of a linear format is taken after conversion: sRGB 0.5 is about 0.214 in linear
    // light, and 0.214 * 255 rounds to 55.
    EXPECT_EQ(PatternRig(VG_lL_8).TileFill(0.5f, 0.5f, 0.5f, 1), 55u);
    EXPECT_EQ(PatternRig(VG_BW_1).TileFill(0.5f, 0.5f, 0.5f, 1), 0u);  // linear 55 is not above 127
    EXPECT_EQ(PatternRig(VG_BW_1).TileFill(0.8f, 0.8f, 0.8f, 1), 0xFFu);
    EXPECT_EQ(PatternRig(VG_sRGBA_8888_PRE).TileFill(1, 0.5f, 0, 0.5f), 0x80400080u);
    // Formats with fewer bits keep their channel order but use eight bits per channel. The alpha
    // of 0x80 is kept even though 565 has none.
    EXPECT_EQ(PatternRig(VG_sRGB_565).TileFill(1, 0.5f, 0, 0.5f), 0xFF800080u);  // packed as sRGBA_8888
    EXPECT_EQ(PatternRig(VG_sARGB_4444).TileFill(1, 0.5f, 0, 0.5f), 0x80FF8000u);  // packed as sARGB_8888
    PatternRig pad(VG_A_8);
    pad.paint.tilingMode = VG_TILE_PAD;
    // The fill colour matters only for VG_TILE_FILL. Under PAD the value stays 0 even for opaque
    // white.
    EXPECT_EQ(pad.TileFill(1, 1, 1, 1), 0u);
}

TEST(SpanSetup, PatternSamplerFieldsAndSteps) {
    PatternRig rig(VG_sRGBA_8888);
    float inverse[9] = {0.5f, 0, 3, 0, 0.25f, -2, 0, 0, 1};
    memcpy(rig.userInverse, inverse, sizeof(inverse));
    rig.Prepare();
    EXPECT_EQ(rig.span.patternSampler.image, &rig.image);
    EXPECT_EQ(rig.span.patternSampler.srcFormatIndex, PixelFormatIndex(VG_sRGBA_8888));
    EXPECT_EQ(rig.span.patternSampler.dstFormatIndex, PixelFormatIndex(VG_sARGB_8888));
    EXPECT_EQ(rig.span.patternSampler.bilinear, 1);
    EXPECT_EQ(rig.span.patternSampler.tilingMode, (uint32_t)VG_TILE_FILL);
    EXPECT_EQ(rig.span.step0, 32768);
    // The matrix has no shear, so moving along a row leaves the second pattern coordinate
    // unchanged.
    EXPECT_EQ(rig.span.step1, 0);
    SpanStartPattern(&rig.span, 1, 2);  // centre (1.5, 2.5) -> (3.75, -1.375)
    // The start lands on the named pixel's centre with no advance: 0.5 * 1.5 + 3 = 3.75 and 0.25 *
    // 2.5 - 2 = -1.375.
    EXPECT_EQ(rig.span.position0, (int32_t)(3.75 * 65536));
    EXPECT_EQ(rig.span.position1, (int32_t)(-1.375 * 65536));
    PatternRig nearest(VG_sRGBA_8888);
    nearest.draw.patternQuality = VG_IMAGE_QUALITY_NONANTIALIASED;
    nearest.Prepare();
    EXPECT_EQ(nearest.span.patternSampler.bilinear, 0);
}

TEST(SpanSetup, IdentityKeyMeansNoColourTransform) {
    PatternRig rig(VG_sARGB_8888);
    rig.draw.colorTransformOn = 1;
    float ct[8] = {0.5f, 1, 1, 1, 0.25f, 0, 0, 0};
    memcpy(rig.context->effectiveColorTransform, ct, sizeof(ct));
    rig.Prepare(ENGINE_NO_COLOR_TRANSFORM_HASH);
    // The key passed to Prepare decides: the identity key suppresses the transform although it is
    // switched on and the stored values are not the identity.
    EXPECT_EQ(rig.span.patternSampler.colorTransformPtr, nullptr);
    rig.Prepare(0x12345678u);
    // The pointer refers to the array inside the same sampler, so a copied record would still
    // point into the one it was copied from.
    ASSERT_EQ(rig.span.patternSampler.colorTransformPtr, rig.span.patternSampler.colorTransform);
    // Scales have 14 fraction bits: 0.5 * 16384 = 8192.
    EXPECT_EQ(rig.span.patternSampler.colorTransform[0], 8192);
    // Biases are also multiplied by 256 to match channel values: 0.25 * 256 * 16384 = 1048576.
    EXPECT_EQ(rig.span.patternSampler.colorTransform[4], 1048576);
    rig.draw.colorTransformOn = 0;
    rig.Prepare(0x12345678u);
    // With the transform switched off, a key other than the identity does not bring it back.
    EXPECT_EQ(rig.span.patternSampler.colorTransformPtr, nullptr);
}

TEST(SpanSetup, ColorTransformToFixedSaturates) {
    float in[8] = {300, -300, 1, NAN, -300, 300, 1, NAN};
    int32_t out[8];
    ColorTransformToFixed(out, in);
    // Scales and biases are limited to plus or minus 255, and NaN takes the upper limit. The
    // limits leave room for the sum: a channel of 255 gives 255 * 4177920 + 1069547520 =
    // 2134917120, which still fits in 32 signed bits.
    EXPECT_EQ(out[0], 4177920);
    EXPECT_EQ(out[1], -4177920);
    EXPECT_EQ(out[2], 16384);
    EXPECT_EQ(out[3], 4177920);
    EXPECT_EQ(out[4], -1069547520);
    EXPECT_EQ(out[5], 1069547520);
    EXPECT_EQ(out[6], 4194304);
    EXPECT_EQ(out[7], 1069547520);
}

TEST(SpanSetup, PixelConvertBetweenColourSpaces) {
    uint32_t sPre = PixelFormatIndex(VG_sARGB_8888_PRE), lPre = PixelFormatIndex(VG_lARGB_8888_PRE);
    // A destination with another channel order shows that PixelConvert looks at the colour space
    // and leaves the bytes where they are.
    uint32_t sRgbaPre = PixelFormatIndex(VG_sRGBA_8888_PRE);
    // Same space, no transform: unchanged, even when the colour exceeds the alpha.
    EXPECT_EQ(PixelConvert(0x10FF8040u, sPre, nullptr, sRgbaPre), 0x10FF8040u);
    // Red 0xFF over alpha 0x10 is not a valid premultiplied pixel. Going through straight alpha
    // would clamp it, so equality shows that the conversion is skipped.
    EXPECT_EQ(PixelConvert(0x10FF8040u, lPre, nullptr, lPre), 0x10FF8040u);
    // Opaque sRGB 128 grey to linear: 55.
    EXPECT_EQ(PixelConvert(0xFF808080u, sPre, nullptr, lPre), 0xFF373737u);
    EXPECT_EQ(PixelConvert(0xFF373737u, lPre, nullptr, sPre), 0xFF808080u);
    // Scale 0.5 and bias 1/16 on every channel: 100 -> 50 + 16 = 66 (alpha 255 -> 143).
    int32_t t[8] = {8192, 8192, 8192, 8192, 262144, 262144, 262144, 262144};
    uint32_t out = PixelConvert(0xFF646464u, sPre, t, sPre);
    EXPECT_EQ(out >> 24, 143u);
    // The transform acts on straight colour and the result is premultiplied again by the new
    // alpha: 66 * 143 / 255 rounds to 37.
    EXPECT_EQ((out >> 16) & 255, (uint32_t)floor(66 * 143 / 255.0 + 0.5));
    // A bias of 1.0 adds 256: clamped to 255.
    int32_t biasOne[8] = {16384, 16384, 16384, 16384, 4194304, 0, 0, 0};
    EXPECT_EQ((PixelConvert(0xFF000000u, sPre, biasOne, sPre) >> 16) & 255, 255u);
    // Alpha 0 unpremultiplies to zero colour.
    EXPECT_EQ(PixelConvert(0x00FFFFFFu, sPre, nullptr, lPre), 0u);
}

TEST(SpanSetup, DegenerateFloatsSaturateInsteadOfOverflowing) {
    SpanContext span;
    // No set-up runs here. The fields are written by hand, and the zeroed steps keep the values
    // unchanged when a step function adds them.
    memset(&span, 0, sizeof(span));
    // Rounding can make the square-root argument slightly negative: read as 0.
    span.radiusSquared = 1.0f;
    span.radialQ = 1e-3f;
    span.radialP = 0.25f;
    span.radialScale = 1048576.0f;
    // With the root read as 0 only 0.25 * 1048576 = 262144 remains. A NaN from the root would have
    // turned the result into 0.
    EXPECT_EQ(SpanRadialParameter(&span), 262144);
    // A parameter beyond the i32 range saturates (PAD then gives the last colour).
    span.radialScale = 1e30f;
    // Converting an out-of-range float to an integer is undefined in C++, so the limits have to be
    // applied before the cast.
    EXPECT_EQ(SpanRadialParameter(&span), 2147483647);
    span.radialP = -0.25f;
    EXPECT_EQ(SpanRadialParameter(&span), (int32_t)0x80000000u);
    span.radialP = NAN;
    EXPECT_EQ(SpanRadialParameter(&span), 0);
    // Projective image positions with w at or behind the eye.
    span.imageU = 65536.0f * 3;
    span.imageV = -65536.0f;
    span.imageW = -1.0f;
    // For w of 0 or less the sign comes from the numerator, not the quotient: 3 / -1 would be
    // negative, yet u goes to the upper limit.
    SpanStepImageProjective(&span);
    EXPECT_EQ(span.imageSampler.u, 2147483647);
    EXPECT_EQ(span.imageSampler.v, (int32_t)0x80000000u);
    span.imageW = NAN;
    span.imageU = 0;
    SpanStepImageProjective(&span);
    EXPECT_EQ(span.imageSampler.u, 0);
    span.imageW = 2.0f;
    span.imageU = 65536.0f * 3;
    span.imageV = 65536.0f;
    span.imageDw = 0;
    SpanStepImageProjective(&span);
    // The ordinary case for comparison: 3 * 65536 / 2 = 98304.
    EXPECT_EQ(span.imageSampler.u, 98304);
    EXPECT_EQ(span.imageSampler.v, 32768);
}

TEST(SpanSetup, HugeLinearGradientScaleSaturatesItsSteps) {
    SpanRig rig(8, 8);
    UseRamps(rig);
    rig.draw.paintType = VG_PAINT_TYPE_LINEAR_GRADIENT;
    rig.paint.linear[2] = 1e-18f;  // a tiny gradient vector: enormous parameters
    rig.Prepare();
    // One pixel is about 1e18 gradient lengths, far beyond what 16.16 can hold in 32 bits.
    EXPECT_EQ(rig.span.step0, 2147483647);
    SpanStartLinear(&rig.span, 3, 3);
    EXPECT_EQ(rig.span.position0, 2147483647);
    // Reversing the vector makes the parameter fall along the row, which exercises the lower
    // limit.
    rig.paint.linear[2] = -1e-18f;
    rig.Prepare();
    EXPECT_EQ(rig.span.step0, (int32_t)0x80000000u);
    SpanStartLinear(&rig.span, 3, 3);
    EXPECT_EQ(rig.span.position0, (int32_t)0x80000000u);
}

TEST(SpanSetup, ImageSetUpSteps) {
    SpanRig rig(8, 8);
    ImageObject image;
    memset(&image, 0, sizeof(image));
    image.format = VG_sRGBA_8888;
    image.width = image.height = 4;
    image.root = &image;
    // The draw refers to the image directly, so unlike the pattern rig this needs no object table
    // or handle.
    rig.draw.image = &image;
    rig.draw.imageQuality = VG_IMAGE_QUALITY_NONANTIALIASED;
    float inverse[9] = {0.5f, 0, 1, 0, 0.5f, 2, 0, 0, 1};
    memcpy(rig.userInverse, inverse, sizeof(inverse));
    PrepareSpanImage(&rig.span, rig.context.get(), &rig.surface, &rig.rasterizer, &rig.draw);
    EXPECT_EQ(rig.span.imageDx, 32768);
    EXPECT_EQ(rig.span.imageDy, 0);
    // The draw sets no tiling mode: images are set up with PAD.
    EXPECT_EQ(rig.span.imageSampler.tilingMode, (uint32_t)VG_TILE_PAD);
    EXPECT_EQ(rig.span.imageSampler.bilinear, 0);
    EXPECT_EQ(rig.span.imageSampler.dstFormatIndex, PixelFormatIndex(VG_sARGB_8888));
    SpanStartImage(&rig.span, 3, 1);  // centre (3.5, 1.5) -> (2.75, 2.75)
    // 0.5 * 3.5 + 1 = 2.75 across and 0.5 * 1.5 + 2 = 2.75 down, both in 16.16.
    EXPECT_EQ(rig.span.imageX, (int32_t)(2.75 * 65536));
    EXPECT_EQ(rig.span.imageY, (int32_t)(2.75 * 65536));
    // MULTIPLY works in the premultiplied format of the surface's order.
    rig.draw.imageMode = VG_DRAW_IMAGE_MULTIPLY;
    PrepareSpanImage(&rig.span, rig.context.get(), &rig.surface, &rig.rasterizer, &rig.draw);
    EXPECT_EQ(rig.span.imageSampler.dstFormatIndex, PixelFormatIndex(VG_sARGB_8888_PRE));
    // The second argument selects the linear variant of the format.
    EXPECT_EQ(PremultipliedFormatOfOrder(PIXEL_ORDER_BGRA, true), (uint32_t)VG_lBGRA_8888_PRE);
}

}  // namespace
