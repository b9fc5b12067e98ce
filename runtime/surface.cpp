/*
 * Creates, binds, copies and destroys drawing surfaces, and converts their pixels on the way out.
 * A public entry checks its arguments and runs a lambda on the calling thread's context, which
 * turns the handle into a Surface and works on the engine surface that it wraps. The context's
 * boundSurface mirrors what the engine has current, so binding goes through BindSurface and
 * UnbindSurface to keep the two in step. Copying picks a block move, a red-blue swap or an edge
 * dilation, using a scratch copy when buffers partly overlap. Teardown gives back the handle,
 * unbinds, then destroys.
 */
#include "runtime/surface.h"

#include <new>

#include "engine/base/engine_utils.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "runtime/global_context.h"
#include "runtime/thread_context.h"
#include "runtime/thread_entry.h"
#include "svg/attributes.h"
#include "svg/svg_alloc.h"

namespace {

// Largest side handed to the engine, which clamps it further to its maximum dimension; keeps
// huge u32 sizes from turning negative.
int32_t EngineSide(uint32_t side) {
    return side > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(side);
}

// ---- Pixel words ----------------------------------------------------------------------------------

inline uint32_t SwapWord(uint32_t p) {
    // Bits 24-31 and 8-15 stay, while the other two bytes trade places: 0x11223344 becomes
    // 0x11443322. Applying it twice restores the word.
    return (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
}

inline uint32_t MaybeSwap(uint32_t p, bool swap) {
    return swap ? SwapWord(p) : p;
}

// A vector of four pixel words; the compiler applies shifts and masks to each word separately.
typedef uint32_t Words4 __attribute__((vector_size(16)));

// Must give the same result per word as SwapWord, since SwapRedBlue uses that one for the pixels
// left after the last block.
inline Words4 SwapWords4(Words4 p) {
    return (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
}

void CopyRow(uint32_t* destination, const uint32_t* source, uint32_t width, bool swap) {
    if (swap) {
        SwapRedBlue(destination, source, width);
    } else if (destination != source) {
        // A move rather than a copy, so a destination row that overlaps its source still comes out
        // right.
        SysMemmove(destination, source, static_cast<size_t>(width) * 4u);
    }
}

// One inner row of the dilation: above, row and below are source rows (never the output).
void DilateRow(uint32_t* out, const uint32_t* above, const uint32_t* row, const uint32_t* below, uint32_t width,
               bool swap) {
    // The first and last pixels lack neighbours on one side, so they are copied unchanged apart
    // from the swap.
    out[0] = MaybeSwap(row[0], swap);
    out[width - 1] = MaybeSwap(row[width - 1], swap);
    for (uint32_t x = 1; x + 1 < width; ++x) {
        uint32_t p = row[x];
        // A pixel with any alpha keeps its colour; the averaging below is for fully transparent
        // ones.
        if ((p >> 24) != 0) {
            out[x] = MaybeSwap(p, swap);
            continue;
        }
        const uint32_t neighbours[8] = {above[x - 1], above[x], above[x + 1], row[x - 1],
                                        row[x + 1],   below[x - 1], below[x], below[x + 1]};
        uint32_t count = 0;
        uint32_t red = 0;
        uint32_t green = 0;
        uint32_t blue = 0;
        for (uint32_t n : neighbours) {
            // Transparent neighbours are left out of both the sums and the count, so their colour
            // does not dilute the average.
            if ((n >> 24) == 0) continue;
            ++count;
            red += (n >> 16) & 0xFFu;
            green += (n >> 8) & 0xFFu;
            blue += n & 0xFFu;
        }
        // The alpha byte stays 0, so the pixel gains a colour but remains transparent. Division
        // rounds down: two visible neighbours with red 255 and 0 give 127. With no visible
        // neighbour the pixel keeps its old value.
        if (count != 0) p = ((red / count) << 16) | ((green / count) << 8) | (blue / count);
        out[x] = MaybeSwap(p, swap);
    }
}

// Treats both blocks as half-open ranges, so blocks that merely touch do not overlap: with starts
// 100 and 116 and 16 bytes, 116 < 116 fails. Integers are compared because ordering pointers into
// unrelated buffers is not defined.
bool RangesOverlap(const void* a, const void* b, uint64_t bytes) {
    uintptr_t x = reinterpret_cast<uintptr_t>(a);
    uintptr_t y = reinterpret_cast<uintptr_t>(b);
    return x < y + bytes && y < x + bytes;
}

}  // namespace

void SwapRedBlue(uint32_t* destination, const uint32_t* source, uint64_t count) {
    uint64_t i = 0;
    // Eight pixels per step; each block is read whole before it is written, so the
    // destination may be the source itself.
    for (; i + 8 <= count; i += 8) {
        Words4 low;
        Words4 high;
        // Loading through memcpy puts no 16-byte alignment demand on the caller's pointers.
        __builtin_memcpy(&low, source + i, sizeof(low));
        __builtin_memcpy(&high, source + i + 4, sizeof(high));
        low = SwapWords4(low);
        high = SwapWords4(high);
        __builtin_memcpy(destination + i, &low, sizeof(low));
        __builtin_memcpy(destination + i + 4, &high, sizeof(high));
    }
    // Handles the last zero to seven pixels: for a count of 19 the blocks cover 0 to 15 and this
    // loop 16 to 18.
    for (; i < count; ++i) destination[i] = SwapWord(source[i]);
}

uint32_t CopyPixelsDilated(uint32_t* destination, uint32_t destinationStride, const uint32_t* source,
                           uint32_t sourceStride, uint32_t width, uint32_t height, bool redBlueSwap) {
    // Strides arrive in bytes and are used in whole pixels.
    const uint32_t destinationWords = destinationStride / 4u;
    const uint32_t sourceWords = sourceStride / 4u;
    if (width == 0 || height == 0) return QUOR_ERR_NONE;
    // Equal strides are part of the test because the saved rows help only when output row y lies
    // exactly on source row y.
    const bool inPlace = destination == source && destinationWords == sourceWords;
    // In place, row y - 1 of the source is already overwritten when row y is computed, and row
    // y itself as it is written: both are kept in two saved rows.
    uint32_t* saved = nullptr;
    if (inPlace) {
        saved = static_cast<uint32_t*>(SysMalloc(static_cast<size_t>(width) * 2u * 4u));
        if (saved == nullptr) return QUOR_ERR_OUT_OF_MEMORY;
    }
    uint32_t* savedAbove = saved;
    uint32_t* savedRow = saved != nullptr ? saved + width : nullptr;

    for (uint32_t y = 0; y < height; ++y) {
        uint32_t* out = destination + static_cast<uint64_t>(y) * destinationWords;
        const uint32_t* row = source + static_cast<uint64_t>(y) * sourceWords;
        // The top and bottom rows have no row above or below, so they are copied without dilation.
        // The top row is still saved, because row 1 needs its original pixels.
        if (y == 0 || y + 1 == height) {
            if (inPlace) SysMemcpy(savedRow, row, static_cast<size_t>(width) * 4u);
            CopyRow(out, row, width, redBlueSwap);
        } else {
            const uint32_t* above = source + static_cast<uint64_t>(y - 1) * sourceWords;
            const uint32_t* below = source + static_cast<uint64_t>(y + 1) * sourceWords;
            if (inPlace) {
                SysMemcpy(savedRow, row, static_cast<size_t>(width) * 4u);
                // Row y + 1 is read straight from the source, as rows are written from top to
                // bottom and it is still untouched.
                above = savedAbove;
                row = savedRow;
            }
            DilateRow(out, above, row, below, width, redBlueSwap);
        }
        if (inPlace) {
            // The row just saved becomes the row above for the next pass, and the older buffer is
            // reused. Swapping pointers avoids copying a row.
            uint32_t* swapRows = savedAbove;
            savedAbove = savedRow;
            savedRow = swapRows;
        }
    }
    // Frees through the original pointer, since savedAbove and savedRow may have changed places.
    SysFree(saved);
    return QUOR_ERR_NONE;
}

bool ViewportFromArray(const float values[4], ViewportRect* rect) {
    // The rectangle is written even when the result is false, so callers must check the result
    // before using it.
    rect->Set(SanitizeFloat(values[0]), SanitizeFloat(values[1]), SanitizeFloat(values[2]), SanitizeFloat(values[3]));
    return !rect->IsEmpty();
}

void ViewportToArray(const ViewportRect& rect, float values[4]) {
    values[0] = rect.X();
    values[1] = rect.Y();
    values[2] = rect.Width();
    values[3] = rect.Height();
}

// ---- Surface record -------------------------------------------------------------------------------

Surface::Surface() : drawingSurface(nullptr), image(0), ownsImage(0), handle(0), clipDepth(0) {}

Surface::~Surface() {
    // A borrowed image is left alone for its owner to destroy.
    if (image != 0 && ownsImage) vgDestroyImage(image);
    if (drawingSurface != nullptr) EngineSurfaceDestroy(drawingSurface);
    drawingSurface = nullptr;
    image = 0;
}

void Surface::Init(DrawingSurface* surface, uint32_t surfaceHandle, VGImage surfaceImage, uint32_t ownsSurfaceImage) {
    drawingSurface = surface;
    handle = surfaceHandle;
    image = surfaceImage;
    ownsImage = ownsSurfaceImage;
    // Has to come after drawingSurface is set, because the default viewport is read from its size.
    ResetViewport();
}

void Surface::ResetViewport() {
    viewport.Set(0.0f, 0.0f, static_cast<float>(Width()), static_cast<float>(Height()));
}

uint32_t Surface::Width() const {
    return drawingSurface != nullptr ? static_cast<uint32_t>(EngineSurfaceWidth(drawingSurface)) : 0u;
}

uint32_t Surface::Height() const {
    return drawingSurface != nullptr ? static_cast<uint32_t>(EngineSurfaceHeight(drawingSurface)) : 0u;
}

int32_t Surface::Format() const {
    return drawingSurface != nullptr ? static_cast<int32_t>(EngineSurfaceFormat(drawingSurface)) : 0x7FFFFFFF;
}

void* Surface::Pixels() const {
    return drawingSurface != nullptr ? EngineSurfacePixels(drawingSurface) : nullptr;
}

// Works on whatever surface the engine has current, so ThreadContext::ClearSurface binds this one
// first. Scissoring is turned off so that the clear reaches the whole surface, and it stays off
// afterwards.
uint32_t Surface::Clear(RgbaColor color) {
    vgSeti(VG_SCISSORING, VG_FALSE);
    const VGfloat components[4] = {color.RedF(), color.GreenF(), color.BlueF(), color.AlphaF()};
    vgSetfv(VG_CLEAR_COLOR, 4, components);
    vgClear(0, 0, static_cast<VGint>(Width()), static_cast<VGint>(Height()));
    return VgErrorToResult(vgGetError());
}

// Writes width x height words with no gap between rows, so the destination needs width x height x
// 4 bytes. A surface without pixels counts as success and leaves the buffer untouched.
uint32_t Surface::CopyPixels(void* destination, bool redBlueSwap, bool dilate) const {
    const uint32_t* source = static_cast<const uint32_t*>(Pixels());
    const uint32_t width = Width();
    const uint32_t height = Height();
    if (source == nullptr || width == 0 || height == 0) return QUOR_ERR_NONE;
    uint32_t* out = static_cast<uint32_t*>(destination);
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits.
    const uint64_t count = static_cast<uint64_t>(width) * height;
    const uint64_t bytes = count * 4u;
    // Below 3 pixels on either side there is no inner pixel to fill, so dilation is skipped and
    // the swap still applies.
    const bool dilating = dilate && width >= 3 && height >= 3;

    if (!dilating && !redBlueSwap) {
        // One block copy (a move, in case the caller's buffer overlaps the pixels).
        if (out != source) SysMemmove(out, source, static_cast<size_t>(bytes));
        return QUOR_ERR_NONE;
    }
    // The swap and the dilation work in place on the very same buffer; any other overlap goes
    // through a copy of the source.
    uint32_t* scratch = nullptr;
    if (out != source && RangesOverlap(out, source, bytes)) {
        scratch = static_cast<uint32_t*>(SysMalloc(static_cast<size_t>(bytes)));
        if (scratch == nullptr) return QUOR_ERR_OUT_OF_MEMORY;
        SysMemcpy(scratch, source, static_cast<size_t>(bytes));
        source = scratch;
    }
    uint32_t code = QUOR_ERR_NONE;
    if (dilating) {
        code = CopyPixelsDilated(out, width * 4u, source, width * 4u, width, height, redBlueSwap);
    } else {
        SwapRedBlue(out, source, count);
    }
    SysFree(scratch);
    return code;
}

// ---- Thread-context surface operations ------------------------------------------------------------

Surface* ThreadContext::AdoptDrawingSurface(DrawingSurface* drawing, VGImage image, uint32_t ownsImage) {
    // Lets callers pass the engine's creation result straight in, without testing it themselves.
    if (drawing == nullptr) return nullptr;
    // Raw memory with placement new; ReleaseSurface undoes it with an explicit destructor call and
    // SysFree.
    void* memory = SysMalloc(sizeof(Surface));
    // The handle is taken last, so that no failure has to give one back.
    Surface* surface = memory != nullptr ? new (memory) Surface() : nullptr;
    uint32_t handle = surface != nullptr ? AllocateHandle(surface, HANDLE_KIND_SURFACE) : 0u;
    if (handle == 0) {
        // The Surface has not received the drawing surface yet, so its destructor will not destroy
        // it and that must happen here. The image is not touched on this path and stays with the
        // caller.
        EngineSurfaceDestroy(drawing);
        if (surface != nullptr) surface->~Surface();
        SysFree(memory);
        return nullptr;
    }
    surface->Init(drawing, handle, image, ownsImage);
    return surface;
}

Surface* ThreadContext::CreateSurface(uint32_t width, uint32_t height, uint32_t* code) {
    // Image 0 marks a surface that is not built on an image. Each failure, of the engine or of an
    // allocation, is reported as out of memory.
    Surface* surface = AdoptDrawingSurface(
        EngineSurfaceCreate(EngineSide(width), EngineSide(height), VG_FALSE, VG_FALSE, VG_TRUE), 0, 0);
    *code = surface != nullptr ? QUOR_ERR_NONE : QUOR_ERR_OUT_OF_MEMORY;
    return surface;
}

void ThreadContext::UnbindSurface(Surface* surface) {
    if (surface == nullptr || surface != boundSurface) return;
    // Falls back to the dummy surface so that the engine context stays current. Releasing the
    // dummy itself, having no context or a refusal by the engine leads to unbinding altogether.
    if (dummySurface != nullptr && dummySurface != surface && engineContext != nullptr &&
        EngineMakeCurrent(engineContext, dummySurface->drawingSurface)) {
        boundSurface = dummySurface;
        return;
    }
    EngineMakeCurrent(nullptr, nullptr);
    boundSurface = nullptr;
}

uint32_t ThreadContext::DestroySurface(uint32_t handle) {
    Surface* surface = LookupSurface(handle);
    if (surface == nullptr) return QUOR_ERR_BAD_HANDLE;
    ReleaseSurface(surface);
    return QUOR_ERR_NONE;
}

uint32_t ThreadContext::ResizeSurface(uint32_t handle, uint32_t width, uint32_t height) {
    Surface* surface = LookupSurface(handle);
    if (surface == nullptr) return QUOR_ERR_BAD_HANDLE;
    if (!EngineSurfaceResize(surface->drawingSurface, EngineSide(width), EngineSide(height))) {
        return QUOR_ERR_OUT_OF_MEMORY;
    }
    // Resizing discards a viewport set earlier, in favour of the full new size. After a failed
    // resize the old viewport is kept.
    surface->ResetViewport();
    return QUOR_ERR_NONE;
}

// The code starts as a bad handle and is cleared once the lookup succeeds; the height and pixel
// getters work the same way.
uint32_t ThreadContext::GetSurfaceWidth(uint32_t handle, uint32_t* code) {
    Surface* surface = LookupSurface(handle);
    *code = QUOR_ERR_BAD_HANDLE;
    if (surface == nullptr) return 0;
    *code = QUOR_ERR_NONE;
    return surface->Width();
}

uint32_t ThreadContext::GetSurfaceHeight(uint32_t handle, uint32_t* code) {
    Surface* surface = LookupSurface(handle);
    *code = QUOR_ERR_BAD_HANDLE;
    if (surface == nullptr) return 0;
    *code = QUOR_ERR_NONE;
    return surface->Height();
}

const void* ThreadContext::GetSurfacePixels(uint32_t handle, uint32_t* code) {
    Surface* surface = LookupSurface(handle);
    *code = QUOR_ERR_BAD_HANDLE;
    if (surface == nullptr) return nullptr;
    *code = QUOR_ERR_NONE;
    // Hands out the engine's own pointer; no copy is made here.
    return surface->Pixels();
}

uint32_t ThreadContext::CopySurface(uint32_t handle, void* destination, bool redBlueSwap, bool dilate) {
    Surface* surface = LookupSurface(handle);
    if (surface == nullptr) return QUOR_ERR_BAD_HANDLE;
    return surface->CopyPixels(destination, redBlueSwap, dilate);
}

uint32_t ThreadContext::GetSurfaceViewport(uint32_t handle, float viewport[4]) {
    Surface* surface = LookupSurface(handle);
    if (surface == nullptr) return QUOR_ERR_BAD_HANDLE;
    ViewportToArray(*surface->Viewport(), viewport);
    return QUOR_ERR_NONE;
}

uint32_t ThreadContext::SetSurfaceViewport(uint32_t handle, const ViewportRect& viewport) {
    Surface* surface = LookupSurface(handle);
    if (surface == nullptr) return QUOR_ERR_BAD_HANDLE;
    surface->SetViewport(viewport);
    return QUOR_ERR_NONE;
}

uint32_t ThreadContext::ClearSurface(uint32_t handle, float red, float green, float blue, float alpha) {
    Surface* surface = LookupSurface(handle);
    if (surface == nullptr) return QUOR_ERR_BAD_HANDLE;
    // The surface stays bound afterwards, replacing the one bound before. If the engine refuses,
    // nothing is cleared.
    if (BindSurface(surface) != QUOR_ERR_NONE) return QUOR_ERR_ILLEGAL_ARGUMENT;
    return surface->Clear(RgbaColor::FromFloats(red, green, blue, alpha));
}

// ---- Binding ----------------------------------------------------------------------------------------

uint32_t ThreadContext::BindSurface(Surface* surface) {
    // Skips the engine call when nothing changes, which is right as long as boundSurface matches
    // the engine's current surface.
    if (surface == boundSurface) return QUOR_ERR_NONE;
    VGboolean bound = surface != nullptr ? EngineMakeCurrent(engineContext, surface->drawingSurface)
                                         : EngineMakeCurrent(nullptr, nullptr);
    // On refusal boundSurface keeps its old value, so callers can still see what was bound before.
    if (!bound) return QUOR_ERR_ILLEGAL_ARGUMENT;
    boundSurface = surface;
    return QUOR_ERR_NONE;
}

uint32_t ThreadContext::BoundWidth() const {
    return boundSurface != nullptr ? boundSurface->Width() : 0u;
}

uint32_t ThreadContext::BoundHeight() const {
    return boundSurface != nullptr ? boundSurface->Height() : 0u;
}

int32_t ThreadContext::BoundFormat() const {
    return boundSurface != nullptr ? boundSurface->Format() : 0x7FFFFFFF;
}

uint32_t* ThreadContext::ClipDepth() {
    // Drawing always binds a surface first, so nobody changes this one; one per thread all the
    // same, so that no two threads could ever share a counter.
    static thread_local uint32_t unboundClipDepth = 0;
    if (boundSurface != nullptr) return boundSurface->ClipDepth();
    // Reset on each request, so a count left by an earlier caller is not seen by the next.
    unboundClipDepth = 0;
    return &unboundClipDepth;
}

// ---- Layers -----------------------------------------------------------------------------------------

float ThreadContext::FitToMaxDimension(int32_t rect[4]) const {
    const int64_t maximum = capabilities != nullptr ? capabilities->maxSurfaceDimension : 4096;
    // Computed in 64 bits because the difference of two 32-bit coordinates can overflow.
    const int64_t width = static_cast<int64_t>(rect[2]) - rect[0];
    const int64_t height = static_cast<int64_t>(rect[3]) - rect[1];
    // A side equal to the maximum is scaled too, as the target is one less than the maximum.
    if (width < maximum && height < maximum) return 1.0f;
    // The longer side sets one factor for both, which keeps the proportions. With a maximum of
    // 4096, a rectangle from (0, 0) to (8190, 2000) gets 4095 / 8190 = 0.5 and ends at (4095,
    // 1000). The top-left corner stays put, and the factor is returned so the caller can scale its
    // drawing to match.
    const float factor = static_cast<float>(maximum - 1) / static_cast<float>(width > height ? width : height);
    rect[2] = rect[0] + static_cast<int32_t>(static_cast<float>(width) * factor);
    rect[3] = rect[1] + static_cast<int32_t>(static_cast<float>(height) * factor);
    return factor;
}

Surface* ThreadContext::CreateLayerSurface(int32_t format, uint32_t width, uint32_t height) {
    VGImage image = vgCreateImage(static_cast<VGImageFormat>(format), EngineSide(width), EngineSide(height),
                                  VG_IMAGE_QUALITY_NONANTIALIASED | VG_IMAGE_QUALITY_FASTER | VG_IMAGE_QUALITY_BETTER);
    if (image == VG_INVALID_HANDLE) return nullptr;
    Surface* surface = CreateImageSurface(image, 1);
    // AdoptDrawingSurface leaves the image alone when it fails, so it is destroyed here. After
    // success the surface owns it.
    if (surface == nullptr) vgDestroyImage(image);
    return surface;
}

Surface* ThreadContext::CreateImageSurface(VGImage image, uint32_t ownsImage) {
    return AdoptDrawingSurface(EngineSurfaceCreateFromImage(image, VG_TRUE), image, ownsImage);
}

// Records the current binding and state, then makes the layer current; RestoreLayer reverses this.
// The saving must come before BindSurface, which overwrites boundSurface.
uint32_t ThreadContext::BindForLayer(LayerBinding* binding, Surface* layer, const int32_t origin[2],
                                     const AffineMatrix* matrix) {
    const bool clipPath = capabilities != nullptr && capabilities->clipPath != 0;
    binding->format = layer->Format();
    binding->layer = layer;
    binding->previous = boundSurface;
    binding->savedScissoring = vgGeti(VG_SCISSORING);
    // The clipping state is queried solely when the engine supports clip paths, and RestoreLayer
    // repeats that test before writing it back.
    binding->savedClipping = clipPath ? vgGeti(VG_CLIPPING_TVX) : 0;
    binding->matrix = *matrix;
    binding->x0 = origin[0];
    binding->y0 = origin[1];
    // The right and bottom edges are exclusive: an origin of 10 and a width of 30 give 40.
    binding->x1 = origin[0] + static_cast<int32_t>(layer->Width());
    binding->y1 = origin[1] + static_cast<int32_t>(layer->Height());
    if (BindSurface(layer) != QUOR_ERR_NONE) return QUOR_ERR_ILLEGAL_ARGUMENT;
    // Scissoring and clipping set up for the previous surface must not cut off what is drawn into
    // the layer.
    vgSeti(VG_SCISSORING, VG_FALSE);
    if (clipPath) vgSeti(VG_CLIPPING_TVX, VG_FALSE);
    return QUOR_ERR_NONE;
}

void ThreadContext::RestoreLayer(const LayerBinding* binding) {
    // When the engine refuses, the layer stays bound; ReleaseSurface then moves the binding off
    // it before the layer goes.
    if (BindSurface(binding->previous) != QUOR_ERR_NONE) return;
    vgSeti(VG_SCISSORING, binding->savedScissoring);
    if (capabilities != nullptr && capabilities->clipPath != 0) vgSeti(VG_CLIPPING_TVX, binding->savedClipping);
}

// The order matters: the handle goes first, so it no longer refers to a surface being torn down,
// and unbinding comes before the destructor, so the engine surface is not destroyed while current.
void ThreadContext::ReleaseSurface(Surface* surface) {
    if (surface == nullptr) return;
    ReleaseHandle(surface->Handle());
    UnbindSurface(surface);
    surface->~Surface();
    SysFree(surface);
}

// This and the three accessors below dereference the surface directly, so it must not be null.
uint32_t ThreadContext::SurfaceWidth(const Surface* surface) const {
    return surface->Width();
}

uint32_t ThreadContext::SurfaceHeight(const Surface* surface) const {
    return surface->Height();
}

const ViewportRect* ThreadContext::SurfaceViewport(const Surface* surface) const {
    return surface->Viewport();
}

VGImage ThreadContext::SurfaceImage(const Surface* surface) const {
    return surface->Image();
}

// ---- Entries ----------------------------------------------------------------------------------------

uint32_t QuorGlobalContext::SurfaceCreate(uint32_t width, uint32_t height) {
    return RunOnThread(this, 0, [&](ThreadContext* context, uint32_t& code) {
        uint32_t handle = 0;
        // Zero sides are refused before any surface is made, and the returned handle stays 0 on
        // this and other failures.
        if (width == 0 || height == 0) {
            code = QUOR_ERR_ILLEGAL_ARGUMENT;
        } else {
            Surface* surface = context->CreateSurface(width, height, &code);
            if (surface != nullptr) handle = surface->Handle();
        }
        return handle;
    });
}

uint32_t QuorGlobalContext::SurfaceDestroy(uint32_t surface) {
    return RunOnThread(this, [&](ThreadContext* context, uint32_t& code) {
        code = context->DestroySurface(surface);
    });
}

uint32_t QuorGlobalContext::SurfaceResize(uint32_t surface, uint32_t width, uint32_t height) {
    return RunOnThread(this, [&](ThreadContext* context, uint32_t& code) {
        // Preset to the argument error, which stands unless both sides are non-zero; the entries
        // below that check a pointer use the same pattern.
        code = QUOR_ERR_ILLEGAL_ARGUMENT;
        if (width != 0 && height != 0) code = context->ResizeSurface(surface, width, height);
    });
}

uint32_t QuorGlobalContext::SurfaceWidth(uint32_t surface) {
    return RunOnThread(this, 0, [&](ThreadContext* context, uint32_t& code) {
        return context->GetSurfaceWidth(surface, &code);
    });
}

uint32_t QuorGlobalContext::SurfaceHeight(uint32_t surface) {
    return RunOnThread(this, 0, [&](ThreadContext* context, uint32_t& code) {
        return context->GetSurfaceHeight(surface, &code);
    });
}

const void* QuorGlobalContext::SurfacePixels(uint32_t surface) {
    return RunOnThread(this, nullptr, [&](ThreadContext* context, uint32_t& code) {
        return context->GetSurfacePixels(surface, &code);
    });
}

uint32_t QuorGlobalContext::SurfaceCopy(uint32_t surface, void* destination, uint32_t redBlueSwap,
                                        uint32_t dilateEdges) {
    return RunOnThread(this, [&](ThreadContext* context, uint32_t& code) {
        code = QUOR_ERR_ILLEGAL_ARGUMENT;
        // Pixels are written as 32-bit words, so the destination must be aligned to 4 bytes.
        if (IsAlignedPointer(destination, 4)) {
            code = context->CopySurface(surface, destination, redBlueSwap != 0, dilateEdges != 0);
        }
    });
}

uint32_t QuorGlobalContext::SurfaceViewportGet(uint32_t surface, float viewport[4]) {
    return RunOnThread(this, [&](ThreadContext* context, uint32_t& code) {
        code = QUOR_ERR_ILLEGAL_ARGUMENT;
        if (IsAlignedPointer(viewport, 4)) code = context->GetSurfaceViewport(surface, viewport);
    });
}

uint32_t QuorGlobalContext::SurfaceViewportSet(uint32_t surface, const float viewport[4]) {
    return RunOnThread(this, [&](ThreadContext* context, uint32_t& code) {
        ViewportRect rect;
        code = QUOR_ERR_ILLEGAL_ARGUMENT;
        // The alignment test comes first, so a misaligned array is not read. An empty rectangle is
        // refused and the surface keeps its viewport.
        if (IsAlignedPointer(viewport, 4) && ViewportFromArray(viewport, &rect)) {
            code = context->SetSurfaceViewport(surface, rect);
        }
    });
}

uint32_t QuorGlobalContext::SurfaceClear(uint32_t surface, float red, float green, float blue, float alpha) {
    return RunOnThread(this, [&](ThreadContext* context, uint32_t& code) {
        // Colour values are sanitised here, before they reach RgbaColor::FromFloats.
        code = context->ClearSurface(surface, SanitizeFloat(red), SanitizeFloat(green), SanitizeFloat(blue),
                                     SanitizeFloat(alpha));
    });
}
