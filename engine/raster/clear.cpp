// Surface clear worker: packs the clear colour once and writes it straight into the surface's
// 32-bit words, row by row, with no rasterizer, paint, blend, mask or clip path involved.
// Device y grows upwards; device rows y0..y1-1 are memory rows height-y1..height-y0-1.
#include "engine/raster/clear.h"

#include "engine/base/engine_utils.h"
#include "engine/base/pixel_convert.h"
#include "engine/base/pixel_formats.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "engine/geometry/geometry_helpers.h"
#include "engine/raster/scissor.h"

namespace {

// Writes `count` copies of `value`, eight words per step (a colour whose four bytes are equal,
// such as transparent black or opaque white, goes to the byte fill).
void FillWords(uint32_t* destination, uint64_t count, uint32_t value) {
    uint32_t lowByte = value & 0xFFu;
    if (value == lowByte * 0x01010101u) {
        EngineMemset(destination, static_cast<int>(lowByte), static_cast<size_t>(count) * 4);
        return;
    }
    uint64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        destination[i + 0] = value;
        destination[i + 1] = value;
        destination[i + 2] = value;
        destination[i + 3] = value;
        destination[i + 4] = value;
        destination[i + 5] = value;
        destination[i + 6] = value;
        destination[i + 7] = value;
    }
    for (; i < count; ++i) destination[i] = value;
}

// Fills the device rectangle [x0, x1) x [y0, y1), which lies inside the surface.
void FillDeviceRect(DrawingSurface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value) {
    uint32_t* row = surface->pixels + static_cast<int64_t>(surface->height - y1) * surface->width + x0;
    uint64_t width = static_cast<uint64_t>(x1 - x0);
    if (x0 == 0 && x1 == surface->width) {
        // Full-width rows are contiguous: one run.
        FillWords(row, width * static_cast<uint64_t>(y1 - y0), value);
        return;
    }
    for (int32_t y = y0; y < y1; ++y) {
        FillWords(row, width, value);
        row += surface->width;
    }
}

}  // namespace

bool ClearSurfaceRect(EngineContext* context, DrawingSurface* surface, int32_t x, int32_t y, int32_t width,
                      int32_t height) {
    float rgba[4];
    for (int i = 0; i < 4; ++i) rgba[i] = ClampUnit(context->clearColor[i]);
    uint32_t value = PackColor(rgba, PixelFormatIndex(surface->format));

    const int32_t surfaceWidth = surface->width;
    const int32_t surfaceHeight = surface->height;
    // 64 bits: x + width may exceed the i32 range.
    int64_t right = static_cast<int64_t>(x) + width;
    int64_t top = static_cast<int64_t>(y) + height;
    bool whole = x <= 0 && y <= 0 && right >= surfaceWidth && top >= surfaceHeight;
    DeviceBox clearBox;
    clearBox.x0 = x > 0 ? x : 0;
    clearBox.y0 = y > 0 ? y : 0;
    clearBox.x1 = static_cast<int32_t>(right < surfaceWidth ? right : surfaceWidth);
    clearBox.y1 = static_cast<int32_t>(top < surfaceHeight ? top : surfaceHeight);
    bool empty = clearBox.x0 >= clearBox.x1 || clearBox.y0 >= clearBox.y1;

    if (!context->scissoring) {
        if (whole) {
            FillWords(surface->pixels, static_cast<uint64_t>(surfaceWidth) * static_cast<uint64_t>(surfaceHeight),
                      value);
        } else if (!empty) {
            FillDeviceRect(surface, clearBox.x0, clearBox.y0, clearBox.x1, clearBox.y1, value);
        }
        return true;
    }

    if (!ScissorPrepare(context, surface, true)) return false;
    const ScissorRect* bands = DynArrayData<ScissorRect>(&surface->scissorBands);
    for (uint32_t i = 0; i < surface->scissorBands.count; ++i) {
        DeviceBox band = {bands[i].x0, bands[i].y0, bands[i].x1, bands[i].y1};
        if (whole) {
            FillDeviceRect(surface, band.x0, band.y0, band.x1, band.y1, value);
            continue;
        }
        DeviceBox part;
        if (!empty && BoxIntersect(&part, &band, &clearBox)) FillDeviceRect(surface, part.x0, part.y0, part.x1, part.y1, value);
    }
    return true;
}
