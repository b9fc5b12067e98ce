// Mask operation. The plane is stored like the surface pixels (top row first), source images
// bottom row first, so destination rows are addressed from the end of the plane.
#include "engine/ext/mask.h"

#include "engine/base/engine_utils.h"
#include "engine/base/pixel_formats.h"
#include "engine/base/pixel_math.h"
#include "engine/core/engine_globals.h"
#include "engine/core/objects.h"

namespace {

// Rows are counted from the bottom: on a surface 480 high, y = 0 gives stored row 479, the last
// one. The caller must keep y within 0..height - 1, as the regions from MaskClipRegion do.
// Widening both factors first keeps the product out of 32-bit arithmetic.
inline uint8_t* PlaneRow(DrawingSurface* surface, int32_t y) {
    return surface->maskPlane + (size_t)(surface->height - 1 - y) * (size_t)surface->width;
}

// First byte of source row `row` in the root storage.
inline const uint8_t* SourceRow(const ImageObject* image, int32_t row) {
    return image->pixels + (size_t)(image->offsetY + row) * image->stride;
}

// Chooses the path in vgMaskTVX: the formats listed here go to MaskOperation and are decoded by
// SingleChannelValue. A format added here also needs a case there, unless it stores one byte per
// pixel.
bool IsSingleChannelFormat(uint32_t format) {
    switch (format) {
        case VG_sL_8:
        case VG_lL_8:
        case VG_A_8:
        case VG_A_4:
        case VG_A_1:
        case VG_BW_1: return true;
        default: return false;
    }
}

// Source value 0..255 of the single-channel pixel at root column `column`.
inline uint32_t SingleChannelValue(uint32_t format, const uint8_t* row, int64_t column) {
    switch (format) {
        // Two pixels share a byte, the even column in the low four bits. Multiplying by 17 spreads
        // 0..15 exactly over 0..255: a byte 0xA3 gives 3 * 17 = 51 for column 0 and 10 * 17 = 170
        // for column 1.
        case VG_A_4: return ((row[column >> 1] >> ((column & 1) * 4)) & 15u) * 17u;
        case VG_A_1:
        // Eight pixels share a byte, lowest bit first, so column 10 is bit 2 of byte 1. A set bit
        // becomes 255, a clear one 0.
        case VG_BW_1: return ((row[column >> 3] >> (column & 7)) & 1u) * 255u;
        default: return row[column];
    }
}

// Here m is the present mask value and s the source value, both 0..255. Clear and fill must be
// handled before this point, since any operation not named falls into the subtract case.
inline uint8_t Combine(uint32_t operation, uint32_t m, uint32_t s) {
    switch (operation) {
        case VG_SET_MASK: return (uint8_t)s;
        // Union is the complement of the product of the complements: a 255 on either side gives
        // 255, and two zeros stay 0.
        case VG_UNION_MASK: return (uint8_t)(255u - Mul255(255u - m, 255u - s));
        case VG_INTERSECT_MASK: return (uint8_t)Mul255(m, s);
        default: return (uint8_t)Mul255(m, 255u - s);  // VG_SUBTRACT_MASK
    }
}

// Luminance x alpha of a 16- or 32-bit pixel word, the value the multi-channel set writes.
uint32_t MultiChannelValue(const PixelFormatDesc& desc, uint32_t word) {
    bool hasAlpha = (desc.flags & PIXEL_FORMAT_FLAG_HAS_ALPHA) != 0;
    uint32_t c[4];
    if (desc.bitsPerPixel == 32) {
        c[0] = (word >> desc.shiftR) & 255u;
        c[1] = (word >> desc.shiftG) & 255u;
        c[2] = (word >> desc.shiftB) & 255u;
        c[3] = hasAlpha ? (word >> desc.shiftA) & 255u : 255u;
        if (desc.flags & PIXEL_FORMAT_FLAG_PREMULTIPLIED) {
            // Alpha is multiplied in once at the end, so premultiplied colour is divided out
            // first; otherwise alpha would count twice. A pixel of zero alpha has no colour to
            // recover and takes 0.
            for (int i = 0; i < 3; ++i) c[i] = c[3] == 0 ? 0u : UnpremultiplyChannel(c[i], c[3]);
        }
    } else {
        const uint32_t shifts[4] = {desc.shiftR, desc.shiftG, desc.shiftB, desc.shiftA};
        const uint32_t bits[4] = {desc.bitsR, desc.bitsG, desc.bitsB, desc.bitsA};
        for (int i = 0; i < 4; ++i) {
            // A channel without bits reads as 255. The others are masked to their own width and
            // scaled by the table entry for that width: a 5-bit channel is masked with 31 and uses
            // column 4 of row 7.
            c[i] = bits[i] == 0 ? 255u
                                : (((word >> shifts[i]) & ((1u << bits[i]) - 1u)) * ChannelDepthTable[7][bits[i] - 1]) >> 8;
        }
        if (!hasAlpha) c[3] = 255u;
    }
    return Mul255(Luminance(c[0], c[1], c[2]), c[3]);
}

// Overwrites the plane without reading its old values, so it serves the set operation alone. The
// source must have 16 or 32 bits per pixel, because any depth other than 32 is read as 16-bit
// words.
void MaskSetMultiChannel(DrawingSurface* surface, const ImageObject* source, int32_t x, int32_t y, int32_t width,
                         int32_t height) {
    if (surface->maskPlane == nullptr) return;
    MaskRegion region;
    if (!MaskClipRegion(&region, surface, source, x, y, width, height)) return;
    const PixelFormatDesc& desc = PixelFormatTable[PixelFormatIndex(source->format)];
    for (int32_t j = 0; j < region.h; ++j) {
        uint8_t* plane = PlaneRow(surface, region.dy + j) + region.dx;
        const uint8_t* row = SourceRow(source, region.sy + j);
        int64_t column = (int64_t)source->offsetX + region.sx;
        for (int32_t i = 0; i < region.w; ++i) {
            uint32_t word = desc.bitsPerPixel == 32 ? reinterpret_cast<const uint32_t*>(row)[column + i]
                                                    : reinterpret_cast<const uint16_t*>(row)[column + i];
            plane[i] = (uint8_t)MultiChannelValue(desc, word);
        }
    }
}

}  // namespace

// A negative origin is turned into an offset into the source, then the size is cut to the surface
// and after that to the source. With x = -3, width 10, a surface 5 wide and a source 6 wide: sx =
// 3 and w = 7, then w = 5, then w = 6 - 3 = 3. On false the region is left unwritten.
bool MaskClipRegion(MaskRegion* region, const DrawingSurface* surface, const ImageObject* source, int32_t x, int32_t y,
                    int32_t width, int32_t height) {
    // 64-bit throughout: -x and width + x must not overflow for any i32 inputs.
    int64_t dx = x, dy = y, sx = 0, sy = 0, w = width, h = height;
    if (x < 0) {
        sx = -(int64_t)x;
        w = (int64_t)width + x;
        dx = 0;
    }
    if (y < 0) {
        sy = -(int64_t)y;
        h = (int64_t)height + y;
        dy = 0;
    }
    if (w <= 0 || h <= 0) return false;
    // An origin at or beyond the right or top edge makes the difference zero or negative, which
    // the next test catches.
    if (w > surface->width - dx) w = surface->width - dx;
    if (h > surface->height - dy) h = surface->height - dy;
    if (w <= 0 || h <= 0) return false;
    if (source != nullptr) {
        if (w > source->width - sx) w = source->width - sx;
        if (h > source->height - sy) h = source->height - sy;
        if (w <= 0 || h <= 0) return false;
    }
    // The narrowing loses nothing: dx and dy lie inside the surface, and a positive w or h means
    // that sx or sy is smaller than the 32-bit width or height passed in.
    region->dx = (int32_t)dx;
    region->dy = (int32_t)dy;
    region->sx = (int32_t)sx;
    region->sy = (int32_t)sy;
    region->w = (int32_t)w;
    region->h = (int32_t)h;
    return true;
}

void MaskOperation(DrawingSurface* surface, const ImageObject* source, uint32_t operation, int32_t x, int32_t y,
                   int32_t width, int32_t height) {
    if (surface->maskPlane == nullptr) return;
    if (operation < VG_CLEAR_MASK || operation > VG_SUBTRACT_MASK) return;
    bool clearOrFill = operation == VG_CLEAR_MASK || operation == VG_FILL_MASK;
    if (!clearOrFill && source == nullptr) return;
    MaskRegion region;
    // Clear and fill pass no source even when one was given, so that its size can't shrink the
    // rectangle.
    if (!MaskClipRegion(&region, surface, clearOrFill ? nullptr : source, x, y, width, height)) return;

    if (clearOrFill) {
        int value = operation == VG_CLEAR_MASK ? 0 : 255;
        // Plane rows follow each other without padding, so a region covering the whole surface can
        // be filled in one call.
        if (region.dx == 0 && region.dy == 0 && region.w == surface->width && region.h == surface->height) {
            EngineMemset(surface->maskPlane, value, (size_t)surface->width * (size_t)surface->height);
            return;
        }
        for (int32_t j = 0; j < region.h; ++j) {
            EngineMemset(PlaneRow(surface, region.dy + j) + region.dx, value, (size_t)region.w);
        }
        return;
    }

    uint32_t format = source->format;
    for (int32_t j = 0; j < region.h; ++j) {
        uint8_t* plane = PlaneRow(surface, region.dy + j) + region.dx;
        const uint8_t* row = SourceRow(source, region.sy + j);
        int64_t column = (int64_t)source->offsetX + region.sx;
        for (int32_t i = 0; i < region.w; ++i) {
            plane[i] = Combine(operation, plane[i], SingleChannelValue(format, row, column + i));
        }
    }
}

// The order of the checks decides which error is reported: a bad handle comes before a bad
// operation or size, and those come before an image in use. An operation outside the enumeration
// counts as one that needs a source, so its handle is checked first.
void vgMaskTVX(VGHandle mask, VGMaskOperation operation, VGint x, VGint y, VGint width, VGint height) {
    EngineContext* context = nullptr;
    DrawingSurface* surface = nullptr;
    if (!BoundPair(&context, &surface)) return;
    uint32_t op = (uint32_t)operation;
    bool clearOrFill = op == VG_CLEAR_MASK || op == VG_FILL_MASK;
    const ImageObject* source = nullptr;
    if (!clearOrFill) {
        uint32_t type = HandleType(context, mask);
        if (type != OBJECT_TYPE_IMAGE && type != OBJECT_TYPE_MASK_LAYER) {
            ContextRecordError(context, VG_BAD_HANDLE_ERROR);
            return;
        }
        // A mask layer is an image record of format VG_A_8.
        source = static_cast<const ImageObject*>(HandleObject(context, mask));
    }
    // The size is checked for clear and fill too, although they take no source.
    if (op < VG_CLEAR_MASK || op > VG_SUBTRACT_MASK || width < 1 || height < 1) {
        ContextRecordError(context, VG_ILLEGAL_ARGUMENT_ERROR);
        return;
    }
    if (clearOrFill) {
        MaskOperation(surface, nullptr, op, x, y, width, height);
        return;
    }
    if (source->inUse) {
        ContextRecordError(context, VG_IMAGE_IN_USE_ERROR);
        return;
    }
    if (IsSingleChannelFormat(source->format)) {
        MaskOperation(surface, source, op, x, y, width, height);
    } else if (IsPixelFormat(source->format)) {
        uint32_t bits = PixelFormatTable[PixelFormatIndex(source->format)].bitsPerPixel;
        // Union, intersect and subtract with a colour source are left without effect.
        if ((bits == 16 || bits == 32) && op == VG_SET_MASK) MaskSetMultiChannel(surface, source, x, y, width, height);
    }
}
