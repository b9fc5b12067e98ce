// The 60-row table of OpenVG image formats and the constant colour tables beside it. Everything
// in the engine that reads or writes pixels takes its channel layout and flags from here.
#ifndef KARVANE_ENGINE_BASE_PIXEL_FORMATS_H
#define KARVANE_ENGINE_BASE_PIXEL_FORMATS_H

#include <stdint.h>

#include "engine/base/openvg.h"

#define PIXEL_FORMAT_COUNT 60

// Flags of a format row.
#define PIXEL_FORMAT_FLAG_LINEAR 1u
#define PIXEL_FORMAT_FLAG_PREMULTIPLIED 2u
#define PIXEL_FORMAT_FLAG_HAS_ALPHA 4u

// Channel-order group of a row; note this is not the order of the group bits in format codes.
enum PixelOrderKind : uint32_t {
    PIXEL_ORDER_RGBA = 0,
    PIXEL_ORDER_ABGR = 1,
    PIXEL_ORDER_ARGB = 2,
    PIXEL_ORDER_BGRA = 3,
};

// Colour state of a format's pixels: (linear flag) * 2 + (premultiplied flag).
enum ColorClass : uint32_t {
    COLOR_CLASS_SRGB = 0,
    COLOR_CLASS_SRGB_PRE = 1,
    COLOR_CLASS_LINEAR = 2,
    COLOR_CLASS_LINEAR_PRE = 3,
};

// One format. Channel K of a 16- or 32-bit pixel word is (word >> shiftK) & ((1 << bitsK) - 1).
// bitsPerPixel 0 marks a row that is not a format.
struct PixelFormatDesc {
    uint32_t shiftR;
    uint32_t shiftG;
    uint32_t shiftB;
    uint32_t shiftA;
    uint32_t bitsPerPixel;
    uint32_t bitsR;
    uint32_t bitsG;
    uint32_t bitsB;
    uint32_t bitsA;
    uint32_t orderKind;  // PixelOrderKind
    uint32_t flags;      // PIXEL_FORMAT_FLAG_* bits
};

extern const PixelFormatDesc PixelFormatTable[PIXEL_FORMAT_COUNT];

// Row of a format code: base layout (bits 0..3) plus 15 per channel-order group (bits 6..7).
inline uint32_t PixelFormatIndex(uint32_t format) {
    return (format & 15u) + ((format >> 6) & 3u) * 15u;
}

// True only for the 40 codes that name a format (other codes may share a row index with one).
bool IsPixelFormat(uint32_t format);

// A flag (PIXEL_FORMAT_FLAG_*) of a format code's row.
inline bool FormatHasFlag(uint32_t format, uint32_t flag) {
    return (PixelFormatTable[PixelFormatIndex(format)].flags & flag) != 0;
}

inline uint32_t FormatColorClass(uint32_t formatIndex) {
    uint32_t flags = PixelFormatTable[formatIndex].flags;
    return ((flags & PIXEL_FORMAT_FLAG_LINEAR) ? 2u : 0u) + ((flags & PIXEL_FORMAT_FLAG_PREMULTIPLIED) ? 1u : 0u);
}

// Bit i is set for row i when that row lacks the flag (zero rows lack every flag).
#define FormatMaskNoAlpha 0x0F993F327E6494C9ull
#define FormatMaskNonLinear 0x0F8FFF1FFE3FE87Full
#define FormatMaskNotPremultiplied 0x0FBF7F7EFEFDFDFBull

inline bool FormatInMask(uint64_t mask, uint32_t formatIndex) {
    return formatIndex < 64 && ((mask >> formatIndex) & 1u) != 0;
}

// Transfer tables between 8-bit sRGB-encoded and linear values (entries round(255 f(i / 255))).
extern const uint32_t LinearToSrgbTable[256];
extern const uint32_t SrgbToLinearTable[256];
// Entry a = floor((255 << 23) / a), entry 0 = 0: the reciprocal used to unpremultiply.
extern const uint32_t UnpremultiplyTable[256];
// [destination width - 1][source width - 1]: a channel value v becomes (v * entry) >> 8.
extern const uint32_t ChannelDepthTable[8][8];
// Entry a = (a + 8) / 17, the nearest 4-bit alpha.
extern const uint8_t AlphaToNibbleTable[256];

#endif  // KARVANE_ENGINE_BASE_PIXEL_FORMATS_H
