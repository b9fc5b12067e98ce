// The shared frame of the image filters. The stores are template members chosen through two
// constant tables, so a filter pays one indirect call per pixel and no format dispatch.
#include "engine/ext/filter_frame.h"

#include "engine/base/pixel_convert.h"
#include "engine/base/pixel_math.h"
#include "engine/core/engine_globals.h"
#include "engine/core/objects.h"
#include "engine/pixel/span_setup.h"

float FilterSanitizeFloat(float value) {
    return SanitizeFloat(value);
}

// The type test must come first: the static_cast is valid only for a handle whose object is known
// to be an image.
ImageObject* FilterImageFromHandle(EngineContext* context, VGImage handle) {
    if (HandleType(context, handle) != OBJECT_TYPE_IMAGE) return nullptr;
    return static_cast<ImageObject*>(HandleObject(context, handle));
}

ImageObject* FilterLookupImage(EngineContext* context, VGImage handle) {
    ImageObject* image = FilterImageFromHandle(context, handle);
    if (image == nullptr) ContextRecordError(context, VG_BAD_HANDLE_ERROR);
    return image;
}

bool FilterBeginCall(EngineContext** context, VGImage dst, VGImage src, ImageObject** dstImage,
                     ImageObject** srcImage) {
    DrawingSurface* surface = nullptr;
    if (!BoundPair(context, &surface)) return false;
    *dstImage = FilterLookupImage(*context, dst);
    if (*dstImage == nullptr) return false;
    // The source handle is looked up only after the destination succeeded, so one call records at
    // most one bad handle. On failure *dstImage may already be set, so callers must go by the
    // return value.
    return srcImage == nullptr || (*srcImage = FilterLookupImage(*context, src)) != nullptr;
}

bool FilterIsTilingMode(uint32_t tilingMode) {
    return tilingMode >= VG_TILE_FILL && tilingMode <= VG_TILE_REFLECT;
}

bool FilterImagesInUse(EngineContext* context, const ImageObject* dst, const ImageObject* src,
                       const ImageObject* other) {
    if (dst->inUse || (src != nullptr && src->inUse) || (other != nullptr && other->inUse)) {
        ContextRecordError(context, VG_IMAGE_IN_USE_ERROR);
        return true;
    }
    return false;
}

// Bit 1 of a class means linear and bit 0 premultiplied, so linear premultiplied is 3.
// ConvertClass tests these bits, and the store tables use the class as an index.
uint32_t FilterWorkingClass(const EngineContext* context) {
    return (context->filterFormatLinear ? 2u : 0u) + (context->filterFormatPremultiplied ? 1u : 0u);
}

VGImageFormat FilterWorkingFormat(uint32_t orderKind, uint32_t colorClass) {
    // Base layouts of the four 8888 classes, then the channel-order group bits of the code.
    static const uint32_t kBase[4] = {VG_sRGBA_8888, VG_sRGBA_8888_PRE, VG_lRGBA_8888, VG_lRGBA_8888_PRE};
    uint32_t group = 0;
    switch (orderKind) {
        case PIXEL_ORDER_ARGB: group = 1u << 6; break;
        case PIXEL_ORDER_BGRA: group = 1u << 7; break;
        case PIXEL_ORDER_ABGR: group = 3u << 6; break;
        default: group = 0; break;
    }
    // Masking with 3 keeps the lookup inside the four entries. ARGB order with class 1 gives
    // VG_sRGBA_8888_PRE | 64, which is VG_sARGB_8888_PRE.
    return (VGImageFormat)(kBase[colorClass & 3u] | group);
}

uint32_t FilterFormatClass(uint32_t formatIndex) {
    // An index beyond the table counts as straight sRGB instead of reading past the last row.
    if (formatIndex >= PIXEL_FORMAT_COUNT) return COLOR_CLASS_SRGB;
    uint32_t flags = PixelFormatTable[formatIndex].flags;
    uint32_t linear = (flags & PIXEL_FORMAT_FLAG_LINEAR) ? 2u : 0u;
    if ((flags & PIXEL_FORMAT_FLAG_HAS_ALPHA) == 0) return linear;
    return linear + ((flags & PIXEL_FORMAT_FLAG_PREMULTIPLIED) ? 1u : 0u);
}

TexelSampler FilterPrepareSampler(ImageSampler* sampler, ImageObject* src, uint32_t tilingMode,
                                  VGImageFormat workingFormat, const EngineContext* context) {
    EngineMemset(sampler, 0, sizeof(*sampler));
    TexelSampler sample = SelectImageSampler(sampler, src, tilingMode, false);
    // The destination fields are written after SelectImageSampler, so the working format given
    // here is the one that holds. srcFormatIndex, which FilterPixelReaderInit reads later, is not
    // set in this function and depends on that call.
    sampler->dstFormatIndex = PixelFormatIndex(workingFormat);
    sampler->dstFormatFlags = PixelFormatTable[sampler->dstFormatIndex].flags;
    sampler->tileFillValue = IsPixelFormat(src->format) ? PatternTileFillValue(context->tileFillColor, src->format) : 0;
    sampler->colorTransformPtr = nullptr;
    return sample;
}

namespace {

// Converts three colour channels of alpha a from one class to another: unpremultiply when the
// colour was premultiplied and the target is straight or in the other colour space, the transfer
// table when the spaces differ, premultiply when the target is premultiplied and the colour is
// straight at that point.
inline void ConvertClass(uint32_t c[3], uint32_t a, uint32_t from, uint32_t to) {
    // Equal classes must leave untouched, since an unpremultiply and premultiply round trip
    // through 8 bits can change values. Past this line a premultiplied source always needs its
    // colour made straight, because its target is either straight or in the other space.
    if (from == to) return;
    bool fromPre = (from & 1u) != 0;
    bool toPre = (to & 1u) != 0;
    bool spaceDiffers = ((from ^ to) & 2u) != 0;
    bool straight = !fromPre;
    if (fromPre && (!toPre || spaceDiffers)) {
        // With alpha 0 no colour can be recovered, so the channels become 0 and
        // UnpremultiplyChannel is not called.
        for (int i = 0; i < 3; ++i) c[i] = a == 0 ? 0u : UnpremultiplyChannel(c[i], a);
        straight = true;
    }
    // The transfer curve is not linear, so it may be applied only to straight colour. From class 1
    // to 3, a channel 64 with alpha 128 first becomes about 128, then goes through the table, and
    // is multiplied by alpha again.
    if (spaceDiffers) {
        const uint32_t* table = (from & 2u) ? LinearToSrgbTable : SrgbToLinearTable;
        for (int i = 0; i < 3; ++i) c[i] = table[c[i]];
    }
    if (toPre && straight) {
        for (int i = 0; i < 3; ++i) c[i] = PremultiplyChannel(c[i], a);
    }
}

}  // namespace

uint32_t FilterConvertArgb(uint32_t p, uint32_t fromClass, uint32_t toClass) {
    if (fromClass == toClass) return p;
    uint32_t a = p >> 24;
    // A transparent premultiplied pixel carries no colour to convert; it is kept bit for bit.
    if ((fromClass & 1u) && a == 0) return p;
    uint32_t c[3] = {(p >> 16) & 255u, (p >> 8) & 255u, p & 255u};
    ConvertClass(c, a, fromClass, toClass);
    return (a << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
}

// There is no bounds check and no tiling: (x, y) must lie inside the image, which FilterPixelRead
// ensures before it calls.
uint32_t FilterFetchPixel(int32_t x, int32_t y, const ImageSampler* source) {
    const ImageObject* image = source->image;
    uint32_t p = ImageTexelRow32(image, y)[x];
    // The premultiplied flag is taken without looking at the alpha flag, unlike in
    // FilterFormatClass. FilterPixelReaderInit allows this path only for formats with alpha, where
    // both agree.
    uint32_t fromClass = ((source->srcFormatFlags & PIXEL_FORMAT_FLAG_LINEAR) ? 2u : 0u) +
                         ((source->srcFormatFlags & PIXEL_FORMAT_FLAG_PREMULTIPLIED) ? 1u : 0u);
    uint32_t toClass = ((source->dstFormatFlags & PIXEL_FORMAT_FLAG_LINEAR) ? 2u : 0u) +
                       ((source->dstFormatFlags & PIXEL_FORMAT_FLAG_PREMULTIPLIED) ? 1u : 0u);
    return FilterConvertArgb(p, fromClass, toClass);
}

// ---- Whole-pixel reads ---------------------------------------------------------------------------

int32_t FilterTileIndex(int64_t c, int32_t size, uint32_t mode) {
    // An index inside is returned as it is under every mode. Beyond this line size must be
    // positive, as the remainders below divide by it.
    if (c >= 0 && c < size) return (int32_t)c;
    switch (mode) {
        case VG_TILE_PAD: return c < 0 ? 0 : size - 1;
        case VG_TILE_REPEAT: {
            // The C++ remainder takes the sign of the dividend, so negative results are lifted by
            // one size: with size 4, -1 gives -1 and then 3.
            int64_t m = c % size;
            return (int32_t)(m < 0 ? m + size : m);
        }
        case VG_TILE_REFLECT: {
            // One period is the image followed by its mirror, so the edge texel appears twice.
            // With size 4, index 4 gives 8 - 1 - 4 = 3, index 5 gives 2, and -1 becomes 7 and then
            // 0. The period is 64-bit because twice the size may not fit in 32.
            int64_t period = 2 * (int64_t)size;
            int64_t m = c % period;
            if (m < 0) m += period;
            return (int32_t)(m < size ? m : period - 1 - m);
        }
        default: return -1;
    }
}

namespace {

inline uint32_t SampleTexel(FilterPixelReader* reader, int32_t column, int32_t row) {
    // Sampler positions are 16.16, and 0x8000 aims at the texel centre. Shifting as unsigned keeps
    // negative columns well defined: -1 becomes -65536 + 32768 = -32768, half a texel before the
    // image.
    reader->sampler.u = (int32_t)((uint32_t)column << 16) + 0x8000;
    reader->sampler.v = (int32_t)((uint32_t)row << 16) + 0x8000;
    return reader->sample(&reader->sampler);
}

}  // namespace

void FilterPixelReaderInit(FilterPixelReader* reader, ImageObject* image, VGImageFormat workingFormat,
                           uint32_t tilingMode, const uint32_t* fill, bool directArgb, const EngineContext* context) {
    // The sampler is asked only for texels inside: tiling is applied here, in 64 bits.
    reader->sample = FilterPrepareSampler(&reader->sampler, image, tilingMode, workingFormat, context);
    reader->width = image->width;
    reader->height = image->height;
    reader->tilingMode = tilingMode;
    const PixelFormatDesc& desc = PixelFormatTable[reader->sampler.srcFormatIndex];
    // FilterFetchPixel takes alpha from the top byte and the colours in ARGB order, so only
    // formats with exactly that layout may skip the sampler.
    reader->direct = directArgb && desc.bitsPerPixel == 32 && desc.orderKind == PIXEL_ORDER_ARGB &&
                     (desc.flags & PIXEL_FORMAT_FLAG_HAS_ALPHA) != 0;
    reader->fill = 0;
    if (fill != nullptr) {
        // This asks whether the mode uses a fill colour at all: index -1 in a size of 1 maps to 0
        // under PAD, REPEAT and REFLECT, and to -1 otherwise. The fill is then sampled once, which
        // needs the sampler prepared above.
        reader->fill = *fill;
    } else if (FilterTileIndex(-1, 1, tilingMode) < 0) {
        // Outside under VG_TILE_FILL the sampler answers the converted fill texel.
        reader->fill = SampleTexel(reader, -1, -1);
    }
}

uint32_t FilterPixelReadOutside(FilterPixelReader* reader, int64_t x, int64_t y) {
    int32_t column = FilterTileIndex(x, reader->width, reader->tilingMode);
    int32_t row = FilterTileIndex(y, reader->height, reader->tilingMode);
    // One axis outside is enough for the fill colour. Otherwise both indices are now in range, so
    // the FilterPixelRead below cannot come back here.
    if (column < 0 || row < 0) return reader->fill;
    return FilterPixelRead(reader, column, row);
}

// ---- Stores -----------------------------------------------------------------------------------

void PixelStoreNoOp(PixelStoreArgs* args) {
    (void)args;
}

namespace {

// The row pointer counts bytes but x counts pixels, so the cast comes before the addition.
inline uint32_t* Word32(PixelStoreArgs* args) {
    return reinterpret_cast<uint32_t*>(args->row) + args->x;
}
inline uint16_t* Word16(PixelStoreArgs* args) {
    return reinterpret_cast<uint16_t*>(args->row) + args->x;
}

// Unmasked: a whole ARGB word, alpha the source alpha.
template <uint32_t DstClass, uint32_t SrcClass>
void StoreArgb(PixelStoreArgs* args) {
    uint32_t c[3] = {args->r, args->g, args->b};
    // Both classes are template constants, so the branches in ConvertClass can be resolved at
    // compile time for each of the sixteen variants.
    ConvertClass(c, args->a, SrcClass, DstClass);
    *Word32(args) = (args->a << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
}

// The kinds differ in their fourth byte: KIND_X always stores 255 there, the others an alpha, and
// KIND_PRE also limits the colours to that alpha.
enum Kind8888 : uint32_t { KIND_X = 0, KIND_STRAIGHT = 1, KIND_PRE = 2 };

// 32-bit formats of any channel order; the destination's colour space comes from its flags.
template <uint32_t SrcClass, uint32_t Kind>
void StoreMasked8888(PixelStoreArgs* args) {
    // The sRGB and linear layouts share one instance of this template, so the colour space has to
    // be read at run time.
    uint32_t linear = (args->formatFlags & PIXEL_FORMAT_FLAG_LINEAR) ? 2u : 0u;
    uint32_t dstClass = linear + (Kind == KIND_PRE ? 1u : 0u);
    uint32_t c[3] = {args->r, args->g, args->b};
    ConvertClass(c, args->a, SrcClass, dstClass);
    uint32_t mask = args->channelMask;
    uint32_t* word = Word32(args);
    uint32_t d = *word;
    // The channels are unpacked into R, G, B, A order whatever the word's layout, so that
    // unselected ones can be written back from the old word.
    uint32_t out[4] = {(d >> args->shiftR) & 255u, (d >> args->shiftG) & 255u, (d >> args->shiftB) & 255u,
                       (d >> args->shiftA) & 255u};
    if (mask & VG_RED) out[0] = c[0];
    if (mask & VG_GREEN) out[1] = c[1];
    if (mask & VG_BLUE) out[2] = c[2];
    if (Kind == KIND_X) {
        out[3] = 255u;
    } else if (mask & VG_ALPHA) {
        out[3] = args->a;
    }
    // The limit works the other way too: with only VG_ALPHA selected, a kept red of 200 under a
    // new alpha of 80 is lowered to 80.
    if (Kind == KIND_PRE) {
        // A kept alpha may be below the new colour: keep the word valid premultiplied data.
        for (int i = 0; i < 3; ++i) out[i] = out[i] < out[3] ? out[i] : out[3];
    }
    *word = (out[0] << args->shiftR) | (out[1] << args->shiftG) | (out[2] << args->shiftB) | (out[3] << args->shiftA);
}

// 16-bit formats (all sRGB, straight): channel widths per kind, 0 for a missing alpha.
template <uint32_t SrcClass, uint32_t BitsR, uint32_t BitsG, uint32_t BitsB, uint32_t BitsA>
void StoreMasked16(PixelStoreArgs* args) {
    uint32_t c[3] = {args->r, args->g, args->b};
    ConvertClass(c, args->a, SrcClass, COLOR_CLASS_SRGB);
    uint32_t mask = args->channelMask;
    uint16_t* word = Word16(args);
    uint32_t d = *word;
    struct Field {
        uint32_t bit, value, shift, bits;
    };
    const Field fields[4] = {{VG_RED, c[0], args->shiftR, BitsR},
                             {VG_GREEN, c[1], args->shiftG, BitsG},
                             {VG_BLUE, c[2], args->shiftB, BitsB},
                             {VG_ALPHA, args->a, args->shiftA, BitsA}};
    for (const Field& f : fields) {
        // The 565 layout has no alpha field, so its entry is skipped whatever the mask says.
        if (f.bits == 0 || (mask & f.bit) == 0) continue;
        // Only this field's bits are replaced. For 5 bits at shift 11 the mask is 0xF800, and a
        // value of 200 is stored as 200 >> 3 = 25. Low bits are dropped without rounding, so a
        // 1-bit alpha is set from 128 upward.
        uint32_t fieldMask = ((1u << f.bits) - 1u) << f.shift;
        d = (d & ~fieldMask) | ((f.value >> (8u - f.bits)) << f.shift);
    }
    *word = (uint16_t)d;
}

enum KindGrey : uint32_t { KIND_SL8 = 0, KIND_LL8 = 1, KIND_BW1 = 2 };

// Luminance formats are written whatever the mask: they have no channels to select.
template <uint32_t SrcClass, uint32_t Kind>
void StoreLuminance(PixelStoreArgs* args) {
    uint32_t c[3] = {args->r, args->g, args->b};
    // The weighted sum below is meant for light intensities, so the colour must be linear and
    // straight first, even when the result is stored as sRGB.
    ConvertClass(c, args->a, SrcClass, COLOR_CLASS_LINEAR);
    if ((SrcClass & 1u) && args->a == 0) c[0] = c[1] = c[2] = 0;
    // The weights add up to 65536, so the sum is the luminance in 16.16: white gives 255 * 65536,
    // which fits in 32 bits, and grey stays at its own level.
    uint32_t sum = 13933u * c[0] + 46871u * c[1] + 4732u * c[2];
    if (Kind == KIND_BW1) {
        uint8_t* byte = args->row + (args->x >> 3);
        // Pixels fill a byte from the lowest bit: x = 10 is bit 2 of byte 1. The bit is set from
        // 0x800000, a linear luminance of 128, so grey 127 clears it.
        uint32_t bit = 1u << (args->x & 7u);
        *byte = (uint8_t)(sum >= 0x800000u ? (*byte | bit) : (*byte & ~bit));
        return;
    }
    uint32_t l = sum >> 16;
    args->row[args->x] = (uint8_t)(Kind == KIND_SL8 ? LinearToSrgbTable[l] : l);
}

// Alpha is the same in every colour class, so the alpha stores need neither a source class nor a
// conversion.
void StoreAlpha8(PixelStoreArgs* args) {
    if (args->channelMask & VG_ALPHA) args->row[args->x] = (uint8_t)args->a;
}

void StoreAlpha1(PixelStoreArgs* args) {
    if ((args->channelMask & VG_ALPHA) == 0) return;
    // The other seven pixels of the byte are kept, which makes this a read and a write of shared
    // storage.
    uint8_t* byte = args->row + (args->x >> 3);
    uint32_t bit = 1u << (args->x & 7u);
    *byte = (uint8_t)(args->a >= 128u ? (*byte | bit) : (*byte & ~bit));
}

void StoreAlpha4(PixelStoreArgs* args) {
    if ((args->channelMask & VG_ALPHA) == 0) return;
    uint8_t* byte = args->row + (args->x >> 1);
    // Two pixels share a byte, the even one in the low nibble: x = 5 is the high nibble of byte 2.
    // The neighbour's nibble is preserved.
    uint32_t shift = (args->x & 1u) * 4u;
    *byte = (uint8_t)((*byte & ~(15u << shift)) | ((uint32_t)AlphaToNibbleTable[args->a] << shift));
}

// A function cannot return a plain array, so the struct lets the table be built by a constexpr
// function.
struct StoreTable16 {
    PixelStore entries[16];
};

template <uint32_t D>
constexpr PixelStore ArgbStoreFor(uint32_t s) {
    // A function parameter cannot serve as a template argument, so the switch maps each source
    // class to its instance.
    switch (s) {
        case 0: return StoreArgb<D, 0>;
        case 1: return StoreArgb<D, 1>;
        case 2: return StoreArgb<D, 2>;
        default: return StoreArgb<D, 3>;
    }
}

constexpr StoreTable16 BuildStoreTable() {
    StoreTable16 table = {};
    for (uint32_t s = 0; s < 4; ++s) {
        // The destination class picks the group of four and the source class the entry in it, the
        // same index that FilterStoreTargetInit computes.
        table.entries[0 * 4 + s] = ArgbStoreFor<0>(s);
        table.entries[1 * 4 + s] = ArgbStoreFor<1>(s);
        table.entries[2 * 4 + s] = ArgbStoreFor<2>(s);
        table.entries[3 * 4 + s] = ArgbStoreFor<3>(s);
    }
    return table;
}

constexpr StoreTable16 kStoreTable = BuildStoreTable();

struct MaskedStoreTableRecord {
    PixelStore entries[PIXEL_FORMAT_COUNT * 4];
};

// The member for a base layout (format code & 15) and a source class.
template <uint32_t S>
constexpr PixelStore MaskedStoreForBase(uint32_t base) {
    // Linear and sRGB layouts of the same shape share a store, which tells them apart by
    // formatFlags. The alpha stores are the same for every source class.
    switch (base) {
        case VG_sRGBX_8888:
        case VG_lRGBX_8888: return StoreMasked8888<S, KIND_X>;
        case VG_sRGBA_8888:
        case VG_lRGBA_8888: return StoreMasked8888<S, KIND_STRAIGHT>;
        case VG_sRGBA_8888_PRE:
        case VG_lRGBA_8888_PRE: return StoreMasked8888<S, KIND_PRE>;
        case VG_sRGB_565: return StoreMasked16<S, 5, 6, 5, 0>;
        case VG_sRGBA_5551: return StoreMasked16<S, 5, 5, 5, 1>;
        case VG_sRGBA_4444: return StoreMasked16<S, 4, 4, 4, 4>;
        case VG_sL_8: return StoreLuminance<S, KIND_SL8>;
        case VG_lL_8: return StoreLuminance<S, KIND_LL8>;
        case VG_BW_1: return StoreLuminance<S, KIND_BW1>;
        case VG_A_8: return StoreAlpha8;
        case VG_A_1: return StoreAlpha1;
        case VG_A_4: return StoreAlpha4;
        default: return PixelStoreNoOp;
    }
}

// Whether a row of the format table names a format: every base layout in RGBA order; in the
// other orders only the 8888, 5551 and 4444 layouts, and 565 in BGRA order (VG_sBGR_565).
constexpr bool RowIsFormat(uint32_t index) {
    // The table holds 15 base layouts per channel order. Index 33 is base 3 in group 2, the
    // existing BGRA form of 565, while index 18 is its ARGB form, which is no format.
    uint32_t base = index % 15u;
    uint32_t group = index / 15u;  // 0 RGBA, 1 ARGB, 2 BGRA, 3 ABGR (format code bits 6..7)
    if (group == 0) return true;
    if (base == VG_sRGB_565) return group == 2;
    // These ranges rely on the numeric order of the base codes: 0 to 5 and 7 to 9, leaving out the
    // luminance and alpha layouts.
    return base <= VG_sRGBA_4444 || (base >= VG_lRGBX_8888 && base <= VG_lRGBA_8888_PRE);
}

constexpr MaskedStoreTableRecord BuildMaskedStoreTable() {
    MaskedStoreTableRecord table = {};
    for (uint32_t index = 0; index < PIXEL_FORMAT_COUNT; ++index) {
        uint32_t base = index % 15u;
        bool exists = RowIsFormat(index);
        // Entries that name no format get PixelStoreNoOp and not null, so a store can be called
        // without a test.
        table.entries[index * 4 + 0] = exists ? MaskedStoreForBase<0>(base) : PixelStoreNoOp;
        table.entries[index * 4 + 1] = exists ? MaskedStoreForBase<1>(base) : PixelStoreNoOp;
        table.entries[index * 4 + 2] = exists ? MaskedStoreForBase<2>(base) : PixelStoreNoOp;
        table.entries[index * 4 + 3] = exists ? MaskedStoreForBase<3>(base) : PixelStoreNoOp;
    }
    return table;
}

constexpr MaskedStoreTableRecord kMaskedStoreTable = BuildMaskedStoreTable();

// These fields stay fixed for a whole filter call. FilterStorePixel fills in only the row, x and
// the four channel values for each pixel.
void StoreArgsForFormat(PixelStoreArgs* args, uint32_t formatIndex, uint32_t channelMask) {
    const PixelFormatDesc& desc = PixelFormatTable[formatIndex];
    args->shiftR = desc.shiftR;
    args->shiftG = desc.shiftG;
    args->shiftB = desc.shiftB;
    args->shiftA = desc.shiftA;
    args->formatFlags = desc.flags;
    args->channelMask = channelMask;
}

}  // namespace

// The tables themselves are local to this file, and these references give other files access
// without a copy.
const PixelStore (&StorePixelTable)[16] = kStoreTable.entries;
const PixelStore (&MaskedStorePixelTable)[PIXEL_FORMAT_COUNT * 4] = kMaskedStoreTable.entries;

void FilterStoreTargetInit(FilterStoreTarget* target, ImageObject* dst, uint32_t sourceClass, uint32_t channelMask) {
    EngineMemset(target, 0, sizeof(*target));
    target->pixels = dst->pixels;
    target->stride = dst->stride;
    target->offsetX = dst->offsetX;
    target->offsetY = dst->offsetY;
    // A class above 3 would index into the next format's entries, so only the two class bits are
    // kept.
    sourceClass &= 3u;
    // An image of an unknown format gets a store that does nothing, and its format is never used
    // as a table index.
    if (!IsPixelFormat(dst->format)) {
        target->store = PixelStoreNoOp;
        return;
    }
    uint32_t index = PixelFormatIndex(dst->format);
    const PixelFormatDesc& desc = PixelFormatTable[index];
    StoreArgsForFormat(&target->args, index, channelMask);
    // The fast store overwrites the whole word, so it fits only when all four channels are
    // selected. Destination class 1 with source class 2 selects entry 6.
    if (desc.bitsPerPixel == 32 && desc.orderKind == PIXEL_ORDER_ARGB && (desc.flags & PIXEL_FORMAT_FLAG_HAS_ALPHA) &&
        channelMask == (VG_RED | VG_GREEN | VG_BLUE | VG_ALPHA)) {
        target->store = StorePixelTable[FilterFormatClass(index) * 4 + sourceClass];
    } else {
        target->store = MaskedStorePixelTable[index * 4 + sourceClass];
    }
}

// ---- Tiled texels -------------------------------------------------------------------------------

void TiledTexelSourceSetSize(TiledTexelSource* source, const int32_t* texels, uint32_t width, uint32_t height) {
    source->texels = texels;
    source->width = width;
    source->height = height;
    // Zero also passes the bit test, hence the explicit checks: 64 & 63 is 0, but 48 & 47 is 32.
    // tilingMode and fillTexel are not touched here and must be set by the caller.
    source->pow2 = (width & (width - 1)) == 0 && (height & (height - 1)) == 0 && width != 0 && height != 0;
    source->log2Width = source->pow2 ? LowestSetBit(width) : 0;
    source->log2Height = source->pow2 ? LowestSetBit(height) : 0;
}

const int32_t* TiledTexelRow(const TiledTexelSource* source, int32_t row) {
    // TileTexelIndex replaces row by its tiled value in place. This changes only the local
    // parameter.
    if (!TileTexelIndex(&row, (int32_t)source->height, source->pow2 != 0, source->log2Height, source->tilingMode)) {
        return source->fillTexel;
    }
    // The cast makes the product size_t before it can overflow 32 bits. Each texel takes four
    // values.
    return source->texels + (size_t)row * source->width * 4u;
}

void FetchTiledTexel(int32_t out[4], const TiledTexelSource* source, int32_t x, int32_t row) {
    const int32_t* rowTexels = TiledTexelRow(source, row);
    // fillTexel holds a single texel, so x must not be added to it. Comparing the pointers tells
    // that case from a real row.
    const int32_t* texel = rowTexels == source->fillTexel ? rowTexels : rowTexels + (size_t)x * 4u;
    out[0] = texel[0];
    out[1] = texel[1];
    out[2] = texel[2];
    out[3] = texel[3];
}

// ---- Masked copy ----------------------------------------------------------------------------------

void CopyImageMasked(const ImageObject* src, ImageObject* dst, uint32_t channelMask) {
    if (!IsPixelFormat(src->format) || !IsPixelFormat(dst->format)) return;
    uint32_t width = (uint32_t)(src->width < dst->width ? src->width : dst->width);
    uint32_t height = (uint32_t)(src->height < dst->height ? src->height : dst->height);
    // This must precede any use of width and height, since a negative size converted to unsigned
    // would become a huge loop count.
    if (src->width <= 0 || src->height <= 0 || dst->width <= 0 || dst->height <= 0) return;
    // With every channel selected nothing of dst has to be kept, so the bulk converter can do the
    // whole copy.
    if (channelMask == (VG_RED | VG_GREEN | VG_BLUE | VG_ALPHA)) {
        PixelCopyConvert(dst->pixels, (VGImageFormat)dst->format, (int32_t)dst->stride, dst->offsetX, dst->offsetY,
                         src->pixels, (VGImageFormat)src->format, (int32_t)src->stride, 0, 0, width, height);
        return;
    }
    uint32_t srcIndex = PixelFormatIndex(src->format);
    const PixelFormatDesc& s = PixelFormatTable[srcIndex];
    bool srcAlpha = (s.flags & PIXEL_FORMAT_FLAG_HAS_ALPHA) != 0;
    // A mask other than 15 always selects the masked store.
    FilterStoreTarget target;
    // Passing the class of src lets the store convert each pixel to the class of dst.
    FilterStoreTargetInit(&target, dst, FilterFormatClass(srcIndex), channelMask);
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are taken to be src->width words apart from the first byte on, with no stride or
        // offset, so a padded or sub-image source would be read at wrong places.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(src->pixels) + (size_t)y * (size_t)src->width;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t p = row[x];
            // A source without alpha counts as opaque, so its unused bits never reach dst.
            FilterStorePixel(&target, (int32_t)x, (int32_t)y, (p >> s.shiftR) & 255u, (p >> s.shiftG) & 255u,
                             (p >> s.shiftB) & 255u, srcAlpha ? (p >> s.shiftA) & 255u : 255u);
        }
    }
}
