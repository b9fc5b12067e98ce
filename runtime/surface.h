// The runtime's surface: an engine drawing surface (32-bit words 0xAARRGGBB, straight alpha,
// rows top-down) behind a handle, with the viewport documents are fitted into, and the pixel
// copy-out with red/blue swap and edge dilation.
#ifndef KARVANE_RUNTIME_SURFACE_H
#define KARVANE_RUNTIME_SURFACE_H

#include <stdint.h>

#include "engine/base/engine_types.h"
#include "engine/base/openvg.h"
#include "svg/color.h"
#include "svg/length.h"

class Surface {
public:
    ViewportRect viewport;            // (0, 0, width, height) after creation and every resize
    DrawingSurface* drawingSurface;   // never NULL behind a handle
    VGImage image;                    // the image of a layer surface, 0 for plain surfaces
    uint32_t ownsImage;               // 1: destroying the surface destroys the image
    uint32_t handle;
    uint32_t clipDepth;  // clip paths pushed by the document layer and not yet popped

    Surface();
    ~Surface();

    void Init(DrawingSurface* surface, uint32_t surfaceHandle, VGImage surfaceImage, uint32_t ownsSurfaceImage);
    // Back to (0, 0, width, height), as after creation and every resize.
    void ResetViewport();

    uint32_t Width() const;
    uint32_t Height() const;
    int32_t Format() const;  // 0x7FFFFFFF without an engine surface
    void* Pixels() const;
    uint32_t Handle() const { return handle; }
    VGImage Image() const { return image; }
    const ViewportRect* Viewport() const { return &viewport; }
    void SetViewport(const ViewportRect& rect) { viewport = rect; }
    uint32_t* ClipDepth() { return &clipDepth; }

    // Fills the whole surface with the colour (scissoring is switched off); the engine's error
    // mapped to a result code. The surface must be bound.
    uint32_t Clear(RgbaColor color);
    // Writes width x height words, stride width * 4, into destination (which may be the
    // surface's own pixels). 0, or 4 when scratch memory for an overlapping copy ran out.
    uint32_t CopyPixels(void* destination, bool redBlueSwap, bool dilate) const;
};

// Copies width x height pixels; a fully transparent pixel that is not on the border takes alpha
// 0 and the mean red, green and blue (rounded down) of its non-transparent neighbours, read from
// the source. The destination is either the source itself (same stride) or does not overlap it.
// 0, or 4 when the row scratch of an in-place copy cannot be allocated.
uint32_t CopyPixelsDilated(uint32_t* destination, uint32_t destinationStride, const uint32_t* source,
                           uint32_t sourceStride, uint32_t width, uint32_t height, bool redBlueSwap);

// The interface's viewport arrays {x, y, width, height}, shared by the surface and document
// entries. Reading sanitises the caller's floats; false for an empty viewport.
bool ViewportFromArray(const float values[4], ViewportRect* rect);
void ViewportToArray(const ViewportRect& rect, float values[4]);

// count words with bytes 0 and 2 exchanged; destination may equal source.
void SwapRedBlue(uint32_t* destination, const uint32_t* source, uint64_t count);

#endif  // KARVANE_RUNTIME_SURFACE_H
