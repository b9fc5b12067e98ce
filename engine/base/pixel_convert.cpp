// PixelCopyConvert is specialised by (source kind, destination kind): every format parameter is
// read once into a ConvertJob before the row loops, and each row goes through one routine chosen
// for the pair. PackColor is the float-colour entry used by clears, paints and filters.
#include "engine/base/pixel_convert.h"

#include "engine/base/engine_utils.h"
#include "engine/base/pixel_formats.h"
#include "engine/base/pixel_math.h"

namespace {

// How the pixels of a format are stored and what they carry.
enum PixelKind : uint32_t {
    KIND_COLOR32,    // 32-bit words with four 8-bit fields
    KIND_COLOR16,    // 16-bit words, straight sRGB
    KIND_LUMINANCE,  // VG_sL_8, VG_lL_8: one grey byte
    KIND_ALPHA8,     // VG_A_8
    KIND_ALPHA4,     // VG_A_4: two pixels per byte, even x in the low nibble
    KIND_ALPHA1,     // VG_A_1: eight pixels per byte, least significant bit first
    KIND_BW1,        // VG_BW_1: linear black and white, bits as VG_A_1
};

// The named formats are matched by value and the rest fall through to the table's bit depth.
// Whatever is not 32 bits wide there is handled as 16-bit words, so a new format of another depth
// needs its own case.
PixelKind KindOfFormat(uint32_t format, const PixelFormatDesc* desc) {
    switch (format) {
        case VG_sL_8:
        case VG_lL_8: return KIND_LUMINANCE;
        case VG_A_8: return KIND_ALPHA8;
        case VG_A_4: return KIND_ALPHA4;
        case VG_A_1: return KIND_ALPHA1;
        case VG_BW_1: return KIND_BW1;
        default: return desc->bitsPerPixel == 32 ? KIND_COLOR32 : KIND_COLOR16;
    }
}

// One side of a conversion with its fields unpacked.
struct FormatSide {
    // Points into the shared PixelFormatTable; nothing here owns or frees it.
    const PixelFormatDesc* desc;
    uint32_t format;
    PixelKind kind;
    bool hasAlpha;
    bool linear;
    bool premultiplied;
    // Applied after the shift, so a 5-bit field has mask 31 wherever it sits in the word.
    uint32_t maskR, maskG, maskB, maskA;          // channel masks before shifting
    // Fixed-point multipliers with 8 fractional bits: the field value times the factor, shifted
    // right by 8, gives the 8-bit channel. The factor is 0 for a channel of zero width.
    uint32_t expandR, expandG, expandB, expandA;  // ChannelDepthTable factors to 8 bits (16-bit)
};

// Filled once per PixelCopyConvert call and passed by const reference, so row routines keep no
// state between rows.
struct ConvertJob {
    FormatSide src;
    FormatSide dst;
    const uint32_t* luminanceTable;  // luminance into 32-bit colour: transfer table (identity when the spaces agree)
};

// The struct wrapper lets a constexpr function return the array by value. Entries are 32 bits wide
// so that the identity table can stand behind the same pointer type as the transfer tables.
struct ByteTable {
    uint32_t entries[256];
};

constexpr ByteTable BuildIdentityTable() {
    ByteTable table = {};
    for (uint32_t i = 0; i < 256; ++i) table.entries[i] = i;
    return table;
}

constexpr ByteTable IdentityTable = BuildIdentityTable();

// Shifting a 32-bit value by 32 is undefined in C++, hence the separate branch. A width of 0 gives
// mask 0, and 5 gives 31.
uint32_t WidthMask(uint32_t bits) {
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

// Row 7 of the table is the one for 8-bit results, since both indices are bit counts minus one.
// Width 0 returns early because bits - 1 would wrap to a huge index.
uint32_t ExpandFactor(uint32_t bits) {
    return bits == 0 ? 0 : ChannelDepthTable[7][bits - 1];
}

// The format must already have passed IsPixelFormat, because its index goes straight into the
// table. The kind is derived from desc, so desc has to be set first.
void SideInit(FormatSide* side, uint32_t format) {
    side->desc = &PixelFormatTable[PixelFormatIndex(format)];
    side->format = format;
    side->kind = KindOfFormat(format, side->desc);
    side->hasAlpha = (side->desc->flags & PIXEL_FORMAT_FLAG_HAS_ALPHA) != 0;
    side->linear = (side->desc->flags & PIXEL_FORMAT_FLAG_LINEAR) != 0;
    side->premultiplied = (side->desc->flags & PIXEL_FORMAT_FLAG_PREMULTIPLIED) != 0;
    side->maskR = WidthMask(side->desc->bitsR);
    side->maskG = WidthMask(side->desc->bitsG);
    side->maskB = WidthMask(side->desc->bitsB);
    side->maskA = WidthMask(side->desc->bitsA);
    side->expandR = ExpandFactor(side->desc->bitsR);
    side->expandG = ExpandFactor(side->desc->bitsG);
    side->expandB = ExpandFactor(side->desc->bitsB);
    side->expandA = ExpandFactor(side->desc->bitsA);
}

// ---- Addressing ---------------------------------------------------------------------------------

inline uint32_t Load32(const uint8_t* row, int64_t x) {
    // x counts whole pixels, not bytes, and the row start must be aligned to 4 bytes.
    // EffectiveStride keeps later rows aligned when the first one is.
    return reinterpret_cast<const uint32_t*>(row)[x];
}
inline uint32_t Load16(const uint8_t* row, int64_t x) {
    return reinterpret_cast<const uint16_t*>(row)[x];
}
inline uint32_t LoadNibble(const uint8_t* row, int64_t x) {
    // For x = 5 this reads byte 2 and shifts by 4, giving the high nibble.
    return (row[x >> 1] >> ((x & 1) * 4)) & 15u;
}
inline uint32_t LoadBit(const uint8_t* row, int64_t x) {
    // For x = 10 this reads byte 1 and takes bit 2.
    return (row[x >> 3] >> (x & 7)) & 1u;
}
inline void Store32(uint8_t* row, int64_t x, uint32_t value) {
    reinterpret_cast<uint32_t*>(row)[x] = value;
}
inline void Store16(uint8_t* row, int64_t x, uint32_t value) {
    reinterpret_cast<uint16_t*>(row)[x] = (uint16_t)value;
}
// Read-modify-write: the other pixel in the byte keeps its value, which matters when a rectangle
// starts or ends in the middle of a byte. Two threads must therefore not write neighbouring pixels
// that share a byte.
inline void StoreNibble(uint8_t* row, int64_t x, uint32_t value) {
    uint32_t shift = (uint32_t)(x & 1) * 4;
    uint8_t* byte = &row[x >> 1];
    *byte = (uint8_t)((*byte & ~(15u << shift)) | ((value & 15u) << shift));
}
// Keeps the other seven pixels of the byte, under the same sharing rule as StoreNibble.
inline void StoreBit(uint8_t* row, int64_t x, uint32_t bit) {
    uint32_t shift = (uint32_t)(x & 7);
    uint8_t* byte = &row[x >> 3];
    *byte = (uint8_t)((*byte & ~(1u << shift)) | ((bit & 1u) << shift));
}

// ---- Source reading -----------------------------------------------------------------------------

// Straight 8-bit channels of one source pixel.
struct Channels {
    uint32_t r, g, b, a;
};

// A 16-bit source pixel widened to 8 bits; a is 255 without source alpha.
inline Channels Expand16(const FormatSide& s, uint32_t word) {
    // Each field is shifted down, masked and then scaled. The mask has to come before the
    // multiplication, or bits of higher fields would be scaled as well.
    const PixelFormatDesc* d = s.desc;
    Channels c;
    c.r = (((word >> d->shiftR) & s.maskR) * s.expandR) >> 8;
    c.g = (((word >> d->shiftG) & s.maskG) * s.expandG) >> 8;
    c.b = (((word >> d->shiftB) & s.maskB) * s.expandB) >> 8;
    c.a = s.hasAlpha ? (((word >> d->shiftA) & s.maskA) * s.expandA) >> 8 : 255u;
    return c;
}

// Alpha of any source pixel as 8 bits: 255 for formats without alpha.
template <PixelKind K>
inline uint32_t SourceAlpha(const ConvertJob& job, const uint8_t* row, int64_t x) {
    // The kind is settled at compile time, so each instantiation holds just one of these branches.
    // For the colour kinds, hasAlpha remains a run-time test, because formats with and without
    // alpha share a kind.
    if constexpr (K == KIND_COLOR32) {
        return job.src.hasAlpha ? (Load32(row, x) >> job.src.desc->shiftA) & 255u : 255u;
    } else if constexpr (K == KIND_COLOR16) {
        return job.src.hasAlpha ? (((Load16(row, x) >> job.src.desc->shiftA) & job.src.maskA) * job.src.expandA) >> 8
                                : 255u;
    } else if constexpr (K == KIND_ALPHA8) {
        return row[x];
    } else if constexpr (K == KIND_ALPHA4) {
        // Multiplying by 17 repeats the nibble in both halves of the byte: 0 stays 0, 8 becomes
        // 136 and 15 becomes 255.
        return LoadNibble(row, x) * 17u;
    } else if constexpr (K == KIND_ALPHA1) {
        return LoadBit(row, x) * 255u;
    } else {
        (void)job;
        (void)row;
        (void)x;
        // Luminance and black-and-white sources land here and count as opaque.
        return 255u;
    }
}

// Unpremultiplied linear luminance of any source pixel (alpha-only formats are white).
template <PixelKind K>
inline uint32_t SourceLinearLuminance(const ConvertJob& job, const uint8_t* row, int64_t x) {
    if constexpr (K == KIND_COLOR32) {
        const FormatSide& s = job.src;
        uint32_t word = Load32(row, x);
        uint32_t r = (word >> s.desc->shiftR) & 255u;
        uint32_t g = (word >> s.desc->shiftG) & 255u;
        uint32_t b = (word >> s.desc->shiftB) & 255u;
        if (s.premultiplied) {
            uint32_t a = (word >> s.desc->shiftA) & 255u;
            // With zero alpha the original colour cannot be recovered, so the pixel counts as
            // black and the unpremultiply step is never given a zero alpha.
            if (a == 0) return 0;
            r = UnpremultiplyChannel(r, a);
            g = UnpremultiplyChannel(g, a);
            b = UnpremultiplyChannel(b, a);
        }
        // Decoding comes after unpremultiplying because the transfer curve is not linear: applied
        // to a colour already scaled by alpha, it would give a different result.
        if (!s.linear) {
            r = SrgbToLinearTable[r];
            g = SrgbToLinearTable[g];
            b = SrgbToLinearTable[b];
        }
        return Luminance(r, g, b);
    } else if constexpr (K == KIND_COLOR16) {
        Channels c = Expand16(job.src, Load16(row, x));
        // Alpha is ignored here: 16-bit colour is stored straight, so a transparent pixel still
        // contributes its full colour.
        return Luminance(SrgbToLinearTable[c.r], SrgbToLinearTable[c.g], SrgbToLinearTable[c.b]);
    } else if constexpr (K == KIND_LUMINANCE) {
        return job.src.linear ? row[x] : SrgbToLinearTable[row[x]];
    } else if constexpr (K == KIND_BW1) {
        return LoadBit(row, x) * 255u;
    } else {
        (void)job;
        (void)row;
        (void)x;
        // As a result an alpha-only source sets every pixel written by RowToBw1, whatever its
        // alpha values are.
        return 255u;
    }
}

// ---- Rows into 32-bit formats ------------------------------------------------------------------

inline uint32_t Pack32(const PixelFormatDesc* d, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    // Nothing is masked, so each argument must be at most 255 or it would spill into a
    // neighbouring field. The alpha argument is written at shiftA even when the destination has no
    // alpha.
    return (r << d->shiftR) | (g << d->shiftG) | (b << d->shiftB) | (a << d->shiftA);
}

// Handles all pairs of 32-bit formats that IsBlockCopy32 turns down. The full path is
// unpremultiply, change colour space, premultiply; steps that do not apply to the pair are
// skipped.
void RowColor32ToColor32(const ConvertJob& job, uint8_t* dstRow, int64_t dx, const uint8_t* srcRow, int64_t sx,
                         uint32_t width) {
    const FormatSide& s = job.src;
    const FormatSide& d = job.dst;
    bool bothAlpha = s.hasAlpha && d.hasAlpha;
    bool linearDiffers = s.linear != d.linear;
    // When both sides agree in colour space and premultiplication, the colour bytes are only moved
    // to their new positions, so no rounding error is introduced.
    bool classDiffers = linearDiffers || s.premultiplied != d.premultiplied;
    // This choice has meaning only when linearDiffers is true; otherwise the table is never read.
    const uint32_t* transfer = s.linear ? LinearToSrgbTable : SrgbToLinearTable;
    for (uint32_t i = 0; i < width; ++i) {
        uint32_t word = Load32(srcRow, sx + i);
        uint32_t a = bothAlpha ? (word >> s.desc->shiftA) & 255u : 255u;
        uint32_t r = (word >> s.desc->shiftR) & 255u;
        uint32_t g = (word >> s.desc->shiftG) & 255u;
        uint32_t b = (word >> s.desc->shiftB) & 255u;
        if (classDiffers) {
            if (s.premultiplied) {
                // A fully transparent premultiplied pixel becomes an all-zero word, which also
                // avoids unpremultiplying with zero alpha.
                if (a == 0) {
                    Store32(dstRow, dx + i, 0);
                    continue;
                }
                r = UnpremultiplyChannel(r, a);
                g = UnpremultiplyChannel(g, a);
                b = UnpremultiplyChannel(b, a);
            }
            // The transfer must see straight colour, so it sits between the two alpha steps even
            // when both sides are premultiplied. Channel 128 at alpha 128 is really 255: it stays
            // 255 through the curve and is premultiplied back to 128. Passing 128 itself through
            // the sRGB decoding curve would give about 55.
            if (linearDiffers) {
                r = transfer[r];
                g = transfer[g];
                b = transfer[b];
            }
            if (d.premultiplied) {
                r = PremultiplyChannel(r, a);
                g = PremultiplyChannel(g, a);
                b = PremultiplyChannel(b, a);
            }
        }
        Store32(dstRow, dx + i, Pack32(d.desc, r, g, b, a));
    }
}

// 16-bit sources are straight, so there is nothing to unpremultiply. Colour space is changed
// before premultiplying, and alpha itself never goes through the transfer table.
void RowColor16ToColor32(const ConvertJob& job, uint8_t* dstRow, int64_t dx, const uint8_t* srcRow, int64_t sx,
                         uint32_t width) {
    const FormatSide& d = job.dst;
    for (uint32_t i = 0; i < width; ++i) {
        Channels c = Expand16(job.src, Load16(srcRow, sx + i));
        if (d.linear) {
            c.r = SrgbToLinearTable[c.r];
            c.g = SrgbToLinearTable[c.g];
            c.b = SrgbToLinearTable[c.b];
        }
        if (d.premultiplied) {
            c.r = PremultiplyChannel(c.r, c.a);
            c.g = PremultiplyChannel(c.g, c.a);
            c.b = PremultiplyChannel(c.b, c.a);
        }
        Store32(dstRow, dx + i, Pack32(d.desc, c.r, c.g, c.b, c.a));
    }
}

// Grey has no alpha, so the result is opaque and needs no premultiplying. The table lookup covers
// both the converting and the identity case.
void RowLuminanceToColor32(const ConvertJob& job, uint8_t* dstRow, int64_t dx, const uint8_t* srcRow, int64_t sx,
                           uint32_t width) {
    const PixelFormatDesc* d = job.dst.desc;
    for (uint32_t i = 0; i < width; ++i) {
        uint32_t v = job.luminanceTable[srcRow[sx + i]];
        Store32(dstRow, dx + i, Pack32(d, v, v, v, 255u));
    }
}

// Treats the source as white with varying coverage. No transfer table is needed, because white is
// 255 in linear and in sRGB alike.
template <PixelKind K>
void RowAlphaToColor32(const ConvertJob& job, uint8_t* dstRow, int64_t dx, const uint8_t* srcRow, int64_t sx,
                       uint32_t width) {
    const PixelFormatDesc* d = job.dst.desc;
    bool premultiplied = job.dst.premultiplied;
    for (uint32_t i = 0; i < width; ++i) {
        uint32_t a = SourceAlpha<K>(job, srcRow, sx + i);
        // White premultiplied by alpha is alpha itself. A 4-bit source value of 8 gives alpha 136,
        // stored as 136 in all four fields, or as 255, 255, 255, 136 in a straight format.
        uint32_t c = premultiplied ? a : 255u;
        Store32(dstRow, dx + i, Pack32(d, c, c, c, a));
    }
}

void RowBw1ToColor32(const ConvertJob& job, uint8_t* dstRow, int64_t dx, const uint8_t* srcRow, int64_t sx,
                     uint32_t width) {
    // Opaque black has just its alpha field set, and white is all ones. Both colours are the same
    // in linear and sRGB and in straight and premultiplied form, so the destination's colour class
    // does not matter.
    uint32_t black = 255u << job.dst.desc->shiftA;
    for (uint32_t i = 0; i < width; ++i) {
        Store32(dstRow, dx + i, LoadBit(srcRow, sx + i) ? 0xFFFFFFFFu : black);
    }
}

// ---- Rows into 16-bit formats ------------------------------------------------------------------

// Truncates straight 8-bit channels to the destination widths; no alpha bits for 565.
inline uint32_t Pack16(const FormatSide& d, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    // Keeps the top bits of each channel: 200 in a 5-bit field becomes 200 >> 3 = 25. Inputs must
    // not exceed 255, since the shifted values are not masked.
    const PixelFormatDesc* f = d.desc;
    uint32_t word = ((r >> (8 - f->bitsR)) << f->shiftR) | ((g >> (8 - f->bitsG)) << f->shiftG) |
                    ((b >> (8 - f->bitsB)) << f->shiftB);
    // A one-bit alpha field is set from 128 upwards, as 128 >> 7 is 1 and 127 >> 7 is 0.
    if (d.hasAlpha) word |= (a >> (8 - f->bitsA)) << f->shiftA;
    return word;
}

// Brings the pixel to straight sRGB, the form of the 16-bit formats, before truncating it.
// Premultiplication is undone first so that the sRGB encoding works on the real colour.
void RowColor32ToColor16(const ConvertJob& job, uint8_t* dstRow, int64_t dx, const uint8_t* srcRow, int64_t sx,
                         uint32_t width) {
    const FormatSide& s = job.src;
    for (uint32_t i = 0; i < width; ++i) {
        uint32_t word = Load32(srcRow, sx + i);
        uint32_t a = s.hasAlpha ? (word >> s.desc->shiftA) & 255u : 255u;
        uint32_t r = (word >> s.desc->shiftR) & 255u;
        uint32_t g = (word >> s.desc->shiftG) & 255u;
        uint32_t b = (word >> s.desc->shiftB) & 255u;
        if (s.premultiplied) {
            // Transparent premultiplied pixels hold no usable colour and are stored as zero.
            if (a == 0) {
                Store16(dstRow, dx + i, 0);
                continue;
            }
            r = UnpremultiplyChannel(r, a);
            g = UnpremultiplyChannel(g, a);
            b = UnpremultiplyChannel(b, a);
        }
        if (s.linear) {
            r = LinearToSrgbTable[r];
            g = LinearToSrgbTable[g];
            b = LinearToSrgbTable[b];
        }
        Store16(dstRow, dx + i, Pack16(job.dst, r, g, b, a));
    }
}

// Rescales each field directly from source width to destination width instead of going through 8
// bits. Both sides are straight sRGB, so no colour math is involved.
void RowColor16ToColor16(const ConvertJob& job, uint8_t* dstRow, int64_t dx, const uint8_t* srcRow, int64_t sx,
                         uint32_t width) {
    const FormatSide& s = job.src;
    const FormatSide& d = job.dst;
    const PixelFormatDesc* sf = s.desc;
    const PixelFormatDesc* df = d.desc;
    // The first index is the destination width and the second the source width, both minus one.
    uint32_t depthR = ChannelDepthTable[df->bitsR - 1][sf->bitsR - 1];
    uint32_t depthG = ChannelDepthTable[df->bitsG - 1][sf->bitsG - 1];
    uint32_t depthB = ChannelDepthTable[df->bitsB - 1][sf->bitsB - 1];
    // The alpha lookup is made only when both sides have alpha, as a zero width would put the
    // index out of range. In the other cases the loop does not use depthA.
    uint32_t depthA = (s.hasAlpha && d.hasAlpha) ? ChannelDepthTable[df->bitsA - 1][sf->bitsA - 1] : 0;
    for (uint32_t i = 0; i < width; ++i) {
        uint32_t word = Load16(srcRow, sx + i);
        uint32_t out = (((((word >> sf->shiftR) & s.maskR) * depthR) >> 8) << df->shiftR) |
                       (((((word >> sf->shiftG) & s.maskG) * depthG) >> 8) << df->shiftG) |
                       (((((word >> sf->shiftB) & s.maskB) * depthB) >> 8) << df->shiftB);
        if (d.hasAlpha) {
            // A source without alpha is opaque, so the whole field is filled: maskA is 15 for a
            // 4-bit alpha.
            uint32_t a = s.hasAlpha ? (((word >> sf->shiftA) & s.maskA) * depthA) >> 8 : d.maskA;
            out |= a << df->shiftA;
        }
        Store16(dstRow, dx + i, out);
    }
}

void RowLuminanceToColor16(const ConvertJob& job, uint8_t* dstRow, int64_t dx, const uint8_t* srcRow, int64_t sx,
                           uint32_t width) {
    // Every 16-bit format is sRGB: a linear luminance is encoded first.
    const uint32_t* encode = job.src.linear ? LinearToSrgbTable : nullptr;
    for (uint32_t i = 0; i < width; ++i) {
        uint32_t v = srcRow[sx + i];
        if (encode) v = encode[v];
        Store16(dstRow, dx + i, Pack16(job.dst, v, v, v, 255u));
    }
}

// Writes white with the source's alpha. If the destination has no alpha bits, Pack16 drops the
// alpha and the row becomes solid white.
template <PixelKind K>
void RowAlphaToColor16(const ConvertJob& job, uint8_t* dstRow, int64_t dx, const uint8_t* srcRow, int64_t sx,
                       uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) {
        Store16(dstRow, dx + i, Pack16(job.dst, 255u, 255u, 255u, SourceAlpha<K>(job, srcRow, sx + i)));
    }
}

void RowBw1ToColor16(const ConvertJob& job, uint8_t* dstRow, int64_t dx, const uint8_t* srcRow, int64_t sx,
                     uint32_t width) {
    // Black must still be opaque, so the alpha field is filled where there is one; otherwise the
    // word is zero.
    uint32_t black = job.dst.hasAlpha ? job.dst.maskA << job.dst.desc->shiftA : 0u;
    for (uint32_t i = 0; i < width; ++i) {
        Store16(dstRow, dx + i, LoadBit(srcRow, sx + i) ? 0xFFFFu : black);
    }
}

// ---- Rows into luminance, alpha-only and black-and-white formats --------------------------------

template <PixelKind K>
void RowToLuminance(const ConvertJob& job, uint8_t* dstRow, int64_t dx, const uint8_t* srcRow, int64_t sx,
                    uint32_t width) {
    // Luminance is weighted in linear light and encoded once at the end. This routine also
    // converts between the two grey formats; equal ones are block-copied and do not reach it.
    bool encode = !job.dst.linear;
    for (uint32_t i = 0; i < width; ++i) {
        uint32_t l = SourceLinearLuminance<K>(job, srcRow, sx + i);
        dstRow[dx + i] = (uint8_t)(encode ? LinearToSrgbTable[l] : l);
    }
}

// The threshold of 128 applies to linear luminance, not to the stored sRGB value. An sRGB grey of
// 128 decodes to about 55 and so turns black.
template <PixelKind K>
void RowToBw1(const ConvertJob& job, uint8_t* dstRow, int64_t dx, const uint8_t* srcRow, int64_t sx,
              uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) {
        StoreBit(dstRow, dx + i, SourceLinearLuminance<K>(job, srcRow, sx + i) >= 128u ? 1u : 0u);
    }
}

template <PixelKind K>
void RowToAlpha8(const ConvertJob& job, uint8_t* dstRow, int64_t dx, const uint8_t* srcRow, int64_t sx,
                 uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) dstRow[dx + i] = (uint8_t)SourceAlpha<K>(job, srcRow, sx + i);
}

template <PixelKind K>
void RowToAlpha4(const ConvertJob& job, uint8_t* dstRow, int64_t dx, const uint8_t* srcRow, int64_t sx,
                 uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) {
        // The two ways of narrowing can differ: an 8-bit alpha of 30 truncates to 1 but rounds to
        // 2.
        uint32_t a = SourceAlpha<K>(job, srcRow, sx + i);
        // 16-bit sources truncate; every other source rounds to the nearest nibble.
        uint32_t n = (K == KIND_COLOR16) ? a >> 4 : AlphaToNibbleTable[a];
        StoreNibble(dstRow, dx + i, n);
    }
}

// Alpha of 128 or more sets the bit. From a 4-bit source, 8 expands to 136 and is set, while 7
// expands to 119 and is cleared.
template <PixelKind K>
void RowToAlpha1(const ConvertJob& job, uint8_t* dstRow, int64_t dx, const uint8_t* srcRow, int64_t sx,
                 uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) {
        StoreBit(dstRow, dx + i, SourceAlpha<K>(job, srcRow, sx + i) >= 128u ? 1u : 0u);
    }
}

// Same-format copies of the sub-byte formats, pixel by pixel.
void RowCopyNibbles(const ConvertJob&, uint8_t* dstRow, int64_t dx, const uint8_t* srcRow, int64_t sx,
                    uint32_t width) {
    // dx and sx may differ in parity, so source and destination nibbles need not line up and whole
    // bytes cannot simply be copied.
    for (uint32_t i = 0; i < width; ++i) StoreNibble(dstRow, dx + i, LoadNibble(srcRow, sx + i));
}

// Serves both VG_A_1 and VG_BW_1, whose bits are laid out alike. The two start positions may fall
// on different bits of their bytes.
void RowCopyBits(const ConvertJob&, uint8_t* dstRow, int64_t dx, const uint8_t* srcRow, int64_t sx,
                 uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) StoreBit(dstRow, dx + i, LoadBit(srcRow, sx + i));
}

// Rows are passed from their first pixel with a separate x offset, because a pixel smaller than a
// byte has no address of its own.
typedef void (*RowConverter)(const ConvertJob& job, uint8_t* dstRow, int64_t dx, const uint8_t* srcRow, int64_t sx,
                             uint32_t width);

// Turns the run-time source kind into a template argument. A new PixelKind needs its own case
// here, or it would be read as black and white.
template <template <PixelKind> class Pick>
RowConverter BySourceKind(PixelKind kind) {
    switch (kind) {
        case KIND_COLOR32: return Pick<KIND_COLOR32>::row;
        case KIND_COLOR16: return Pick<KIND_COLOR16>::row;
        case KIND_LUMINANCE: return Pick<KIND_LUMINANCE>::row;
        case KIND_ALPHA8: return Pick<KIND_ALPHA8>::row;
        case KIND_ALPHA4: return Pick<KIND_ALPHA4>::row;
        case KIND_ALPHA1: return Pick<KIND_ALPHA1>::row;
        default: return Pick<KIND_BW1>::row;
    }
}

// A function template cannot be passed as a template template argument, so each row routine is
// wrapped in a small class template for BySourceKind.
template <PixelKind K>
struct PickLuminance {
    static constexpr RowConverter row = RowToLuminance<K>;
};
template <PixelKind K>
struct PickBw1 {
    static constexpr RowConverter row = RowToBw1<K>;
};
template <PixelKind K>
struct PickAlpha8 {
    static constexpr RowConverter row = RowToAlpha8<K>;
};
template <PixelKind K>
struct PickAlpha4 {
    static constexpr RowConverter row = RowToAlpha4<K>;
};
template <PixelKind K>
struct PickAlpha1 {
    static constexpr RowConverter row = RowToAlpha1<K>;
};

// The routine for a pair of different formats (identical byte-sized formats are copied by the
// caller without one).
RowConverter SelectRowConverter(const ConvertJob& job) {
    PixelKind s = job.src.kind;
    // Compares formats, not kinds, and matters only for the sub-byte destinations, where equal
    // formats can skip expansion and thresholding.
    bool same = job.src.format == job.dst.format;
    switch (job.dst.kind) {
        case KIND_COLOR32:
            switch (s) {
                case KIND_COLOR32: return RowColor32ToColor32;
                case KIND_COLOR16: return RowColor16ToColor32;
                case KIND_LUMINANCE: return RowLuminanceToColor32;
                case KIND_ALPHA8: return RowAlphaToColor32<KIND_ALPHA8>;
                case KIND_ALPHA4: return RowAlphaToColor32<KIND_ALPHA4>;
                case KIND_ALPHA1: return RowAlphaToColor32<KIND_ALPHA1>;
                default: return RowBw1ToColor32;
            }
        case KIND_COLOR16:
            switch (s) {
                case KIND_COLOR32: return RowColor32ToColor16;
                case KIND_COLOR16: return RowColor16ToColor16;
                case KIND_LUMINANCE: return RowLuminanceToColor16;
                case KIND_ALPHA8: return RowAlphaToColor16<KIND_ALPHA8>;
                case KIND_ALPHA4: return RowAlphaToColor16<KIND_ALPHA4>;
                case KIND_ALPHA1: return RowAlphaToColor16<KIND_ALPHA1>;
                default: return RowBw1ToColor16;
            }
        case KIND_LUMINANCE: return BySourceKind<PickLuminance>(s);
        case KIND_ALPHA8: return BySourceKind<PickAlpha8>(s);
        case KIND_ALPHA4: return same ? RowCopyNibbles : BySourceKind<PickAlpha4>(s);
        case KIND_ALPHA1: return same ? RowCopyBits : BySourceKind<PickAlpha1>(s);
        default: return same ? RowCopyBits : BySourceKind<PickBw1>(s);
    }
}

// Row pitch actually used: 16- and 32-bit rows are addressed in whole pixels.
int64_t EffectiveStride(int32_t stride, uint32_t bitsPerPixel) {
    // Division truncates towards zero, so 1026 becomes 1024 and -1026 becomes -1024. Negative
    // strides, for images stored bottom-up, therefore keep their direction.
    if (bitsPerPixel == 32) return (int64_t)(stride / 4) * 4;
    if (bitsPerPixel == 16) return (int64_t)(stride / 2) * 2;
    return stride;
}

// Rows of 32-bit formats that differ at most in the unused byte are copied as blocks: same
// channel order, same colour class, and alpha in the destination only when the source has it.
bool IsBlockCopy32(const ConvertJob& job) {
    const FormatSide& s = job.src;
    const FormatSide& d = job.dst;
    // A source without alpha may hold anything in its unused byte, so it cannot be copied into a
    // format that would read that byte as alpha. Such pairs go through the row routine, which
    // writes 255.
    return s.desc->orderKind == d.desc->orderKind && s.linear == d.linear && s.premultiplied == d.premultiplied &&
           (!d.hasAlpha || s.hasAlpha);
}

}  // namespace

// Strides are in bytes, while offsets and sizes are in pixels. Nothing is clipped here, so the
// caller must pass a rectangle that lies inside both images.
void PixelCopyConvert(void* dst, VGImageFormat dstFormat, int32_t dstStride, int32_t dx, int32_t dy,
                      const void* src, VGImageFormat srcFormat, int32_t srcStride, int32_t sx, int32_t sy,
                      uint32_t width, uint32_t height) {
    // Must come before SideInit, which indexes the format table without a check of its own.
    // Unknown formats, empty rectangles and null pointers leave the destination untouched.
    if (!IsPixelFormat((uint32_t)dstFormat) || !IsPixelFormat((uint32_t)srcFormat)) return;
    if (width == 0 || height == 0 || !dst || !src) return;

    ConvertJob job;
    SideInit(&job.src, (uint32_t)srcFormat);
    SideInit(&job.dst, (uint32_t)dstFormat);
    // Luminance into a 32-bit format changes colour space through a table; the identity table
    // keeps that row loop free of a branch when the spaces agree.
    job.luminanceTable = job.src.linear == job.dst.linear ? IdentityTable.entries
                         : job.src.linear                ? LinearToSrgbTable
                                                         : SrgbToLinearTable;

    uint8_t* dstBase = static_cast<uint8_t*>(dst);
    const uint8_t* srcBase = static_cast<const uint8_t*>(src);
    int64_t dstPitch = EffectiveStride(dstStride, job.dst.desc->bitsPerPixel);
    int64_t srcPitch = EffectiveStride(srcStride, job.src.desc->bitsPerPixel);

    // Whole-row block copies: identical 8- and 16-bit formats, and 32-bit formats whose words
    // carry the same meaning.
    uint32_t blockBytesPerPixel = 0;
    // 32-bit pairs are judged by layout and not by format equality, so two different formats can
    // also be block-copied.
    if (job.src.kind == KIND_COLOR32 && job.dst.kind == KIND_COLOR32) {
        if (IsBlockCopy32(job)) blockBytesPerPixel = 4;
    } else if (srcFormat == dstFormat && (job.src.kind == KIND_COLOR16 || job.src.desc->bitsPerPixel == 8)) {
        blockBytesPerPixel = job.src.desc->bitsPerPixel / 8;
    }
    if (blockBytesPerPixel != 0) {
        size_t rowBytes = (size_t)width * blockBytesPerPixel;
        // Copying row by row leaves the pixels and padding outside the rectangle as they were.
        for (uint32_t j = 0; j < height; ++j) {
            // The row number is widened to 64 bits before the multiplication: row 70000 at a pitch
            // of 32768 is 2293760000, beyond a signed 32-bit value.
            uint8_t* dstRow = dstBase + ((int64_t)dy + j) * dstPitch + (int64_t)dx * blockBytesPerPixel;
            const uint8_t* srcRow = srcBase + ((int64_t)sy + j) * srcPitch + (int64_t)sx * blockBytesPerPixel;
            EngineMemcpy(dstRow, srcRow, rowBytes);
        }
        return;
    }

    RowConverter convert = SelectRowConverter(job);
    for (uint32_t j = 0; j < height; ++j) {
        // Unlike the block copy, dx is not added to the address here; the row routine applies it
        // in pixels.
        uint8_t* dstRow = dstBase + ((int64_t)dy + j) * dstPitch;
        const uint8_t* srcRow = srcBase + ((int64_t)sy + j) * srcPitch;
        convert(job, dstRow, dx, srcRow, sx, width);
    }
}

// The colour's channels rounded to 8 bits, components outside [0, 1] (and NaN) clamped first.
static inline void RoundColorChannels(const float rgba[4], uint32_t c[4]) {
    for (int i = 0; i < 4; ++i) {
        float v = rgba[i];
        if (!(v > 0.0f)) v = 0.0f;  // NaN and negatives
        if (v > 1.0f) v = 1.0f;
        // Clamping first keeps the result within 0 to 255, as the table lookup in PackRoundedColor
        // requires. For example, 0.25 gives 63.75 and rounds to 64.
        c[i] = (uint32_t)RoundFloatToInt32(v * 255.0f);
    }
}

// Expects straight sRGB channels. The word is built without narrowing the fields, so the format
// should have 8-bit channels.
static inline uint32_t PackRoundedColor(const uint32_t rounded[4], uint32_t formatIndex) {
    // An index outside the table falls back to entry 0 instead of failing.
    const PixelFormatDesc* d = &PixelFormatTable[formatIndex < PIXEL_FORMAT_COUNT ? formatIndex : 0];
    // Works on a copy, so PackColorPair can use the same rounded channels for its second format.
    uint32_t c[4] = {rounded[0], rounded[1], rounded[2], rounded[3]};
    if (d->flags & PIXEL_FORMAT_FLAG_LINEAR) {
        for (int i = 0; i < 3; ++i) c[i] = SrgbToLinearTable[c[i]];
    }
    // Premultiplies after the colour-space change, in the same order as the row routines. The
    // loops cover three channels because alpha is neither decoded nor scaled.
    if (d->flags & PIXEL_FORMAT_FLAG_PREMULTIPLIED) {
        for (int i = 0; i < 3; ++i) c[i] = PremultiplyChannel(c[i], c[3]);
    }
    return (c[0] << d->shiftR) | (c[1] << d->shiftG) | (c[2] << d->shiftB) | (c[3] << d->shiftA);
}

// Takes an index into PixelFormatTable, not a VGImageFormat value as PixelCopyConvert does.
uint32_t PackColor(const float rgba[4], uint32_t formatIndex) {
    uint32_t c[4];
    RoundColorChannels(rgba, c);
    return PackRoundedColor(c, formatIndex);
}

// Clamps and rounds once for both formats. Both output pointers are written unconditionally and
// must be valid.
void PackColorPair(const float rgba[4], uint32_t formatIndexA, uint32_t formatIndexB, uint32_t* a, uint32_t* b) {
    uint32_t c[4];
    RoundColorChannels(rgba, c);
    *a = PackRoundedColor(c, formatIndexA);
    *b = PackRoundedColor(c, formatIndexB);
}
