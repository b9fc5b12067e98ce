// The exported interface: each function hands the one global context to the implementation of
// the same name and returns what it returns.
#include "karvane_svg.h"
#include "runtime/global_context.h"

extern "C" {

// Forwards calls across a C-linkage boundary without checking arguments or keeping state, so null
// pointers, stale handles and out-of-range values reach the global context as the caller passed
// them. Surfaces and documents cross as plain integer handles, which the context resolves later.
// Three queries go to static members and need no instance, and the two texture hooks answer with
// constants.
QUOR_API uint32_t quorInit(uint32_t screenWidth, uint32_t screenHeight, float dpi) {
    return GetQuorGlobalContext()->Init(screenWidth, screenHeight, dpi);
}

QUOR_API void quorDone(void) {
    // The exported function is void, so the caller gets no status back from this call.
    GetQuorGlobalContext()->Done();
}

QUOR_API uint32_t quorGetLastError(void) {
    return GetQuorGlobalContext()->GetLastError();
}

QUOR_API uint32_t quorConfigSet(uint32_t id, float value) {
    return GetQuorGlobalContext()->ConfigSet(id, value);
}

QUOR_API float quorConfigGet(uint32_t id) {
    return GetQuorGlobalContext()->ConfigGet(id);
}

QUOR_API uint32_t quorLanguageSet(const char* languages) {
    return GetQuorGlobalContext()->LanguageSet(languages);
}

QUOR_API uint32_t quorResourceSet(const char* id, const void* data, uint32_t size, uint32_t type, uint32_t hints) {
    return GetQuorGlobalContext()->ResourceSet(id, data, size, type, hints);
}

QUOR_API const char* quorGetString(uint32_t id) {
    // Called through the class, so the lookup does not fetch the global context and depends on no
    // instance state.
    return QuorGlobalContext::GetString(id);
}

QUOR_API int32_t quorMaxCurrentThreads(void) {
    return QuorGlobalContext::MaxCurrentThreads();
}

QUOR_API int32_t quorSurfaceMaxDimension(void) {
    return QuorGlobalContext::SurfaceMaxDimension();
}

QUOR_API uint32_t quorLogBufferSet(char* buffer, uint32_t capacity, uint32_t levelMask) {
    return GetQuorGlobalContext()->LogBufferSet(buffer, capacity, levelMask);
}

QUOR_API uint32_t quorLogPrint(const char* message, uint32_t level) {
    return GetQuorGlobalContext()->LogPrint(message, level);
}

// The 4 in the parameter only documents the expected size: C passes a bare pointer, so the caller
// must supply room for four values.
QUOR_API uint32_t quorLogBufferInfo(uint32_t info[4]) {
    return GetQuorGlobalContext()->LogBufferInfo(info);
}

QUOR_API uint32_t quorSurfaceCreate(uint32_t width, uint32_t height) {
    return GetQuorGlobalContext()->SurfaceCreate(width, height);
}

QUOR_API uint32_t quorSurfaceDestroy(uint32_t surface) {
    return GetQuorGlobalContext()->SurfaceDestroy(surface);
}

QUOR_API uint32_t quorSurfaceResize(uint32_t surface, uint32_t width, uint32_t height) {
    return GetQuorGlobalContext()->SurfaceResize(surface, width, height);
}

QUOR_API uint32_t quorSurfaceWidth(uint32_t surface) {
    return GetQuorGlobalContext()->SurfaceWidth(surface);
}

QUOR_API uint32_t quorSurfaceHeight(uint32_t surface) {
    return GetQuorGlobalContext()->SurfaceHeight(surface);
}

// The pointer comes back without a size, so the caller has to take the dimensions from the width
// and height queries.
QUOR_API const void* quorSurfacePixels(uint32_t surface) {
    return GetQuorGlobalContext()->SurfacePixels(surface);
}

// No capacity is passed for the destination, so nothing on this path can detect a buffer that is
// too small for the surface.
QUOR_API uint32_t quorSurfaceCopy(uint32_t surface, void* destination, uint32_t redBlueSwap, uint32_t dilateEdges) {
    return GetQuorGlobalContext()->SurfaceCopy(surface, destination, redBlueSwap, dilateEdges);
}

// The two texture hooks do nothing in this edition and touch no state.
QUOR_API uint32_t quorSurfaceTexturePtrSet(uint32_t, void*) {
    return 0;
}

// The result is a null function pointer, so a caller has to test it before calling through it.
QUOR_API QuorTextureCopyAndDestroyFunc quorSurfaceTextureCopyAndDestroyFuncGet(void) {
    return nullptr;
}

QUOR_API uint32_t quorSurfaceViewportGet(uint32_t surface, float viewport[4]) {
    return GetQuorGlobalContext()->SurfaceViewportGet(surface, viewport);
}

QUOR_API uint32_t quorSurfaceViewportSet(uint32_t surface, const float viewport[4]) {
    return GetQuorGlobalContext()->SurfaceViewportSet(surface, viewport);
}

QUOR_API uint32_t quorSurfaceClear(uint32_t surface, float red, float green, float blue, float alpha) {
    return GetQuorGlobalContext()->SurfaceClear(surface, red, green, blue, alpha);
}

// Returns the new handle, or 0 on failure. Null text, for example, gives 0 with
// QUOR_ERR_ILLEGAL_ARGUMENT as the code.
QUOR_API uint32_t quorDocCreate(const char* text) {
    return GetQuorGlobalContext()->DocCreate(text);
}

QUOR_API uint32_t quorDocDestroy(uint32_t document) {
    return GetQuorGlobalContext()->DocDestroy(document);
}

// A float return has no room for an error code. An unknown handle gives 0, while a document
// without a usable width gives the negative value it reported.
QUOR_API float quorDocWidth(uint32_t document) {
    return GetQuorGlobalContext()->DocWidth(document);
}

QUOR_API float quorDocHeight(uint32_t document) {
    return GetQuorGlobalContext()->DocHeight(document);
}

QUOR_API uint32_t quorDocViewportGet(uint32_t document, float viewport[4]) {
    return GetQuorGlobalContext()->DocViewportGet(document, viewport);
}

// Reads four floats from the caller. An empty rectangle is refused with QUOR_ERR_ILLEGAL_ARGUMENT
// even when the handle is bad too.
QUOR_API uint32_t quorDocViewportSet(uint32_t document, const float viewport[4]) {
    return GetQuorGlobalContext()->DocViewportSet(document, viewport);
}

QUOR_API uint32_t quorDocViewportAlignmentGet(uint32_t document, uint32_t values[2]) {
    return GetQuorGlobalContext()->DocViewportAlignmentGet(document, values);
}

QUOR_API uint32_t quorDocViewportAlignmentSet(uint32_t document, const uint32_t values[2]) {
    return GetQuorGlobalContext()->DocViewportAlignmentSet(document, values);
}

// Document and surface handles share one integer type, so the compiler cannot catch swapped
// arguments; the document comes first here and in quorPointMap.
QUOR_API uint32_t quorDocDraw(uint32_t document, uint32_t surface, uint32_t quality) {
    return GetQuorGlobalContext()->DocDraw(document, surface, quality);
}

// The destination is written only when the mapping succeeds, so a caller's earlier values survive
// an error.
QUOR_API uint32_t quorPointMap(uint32_t document, uint32_t surface, float x, float y, float destination[2]) {
    return GetQuorGlobalContext()->PointMap(document, surface, x, y, destination);
}

QUOR_API uint32_t quorPackingBegin(uint32_t maxDimension, uint32_t border, uint32_t pow2Bins, float scale) {
    return GetQuorGlobalContext()->PackingBegin(maxDimension, border, pow2Bins, scale);
}

// This scale is separate from the one given to quorPackingBegin; both are passed on as they are
// and are not combined here.
QUOR_API uint32_t quorPackingAdd(uint32_t document, uint32_t explodeGroups, float scale, uint32_t info[2]) {
    return GetQuorGlobalContext()->PackingAdd(document, explodeGroups, scale, info);
}

QUOR_API uint32_t quorPackingEnd(uint32_t performPacking) {
    return GetQuorGlobalContext()->PackingEnd(performPacking);
}

QUOR_API int32_t quorPackingBinsCount(void) {
    return GetQuorGlobalContext()->PackingBinsCount();
}

QUOR_API uint32_t quorPackingBinInfo(uint32_t bin, uint32_t info[3]) {
    return GetQuorGlobalContext()->PackingBinInfo(bin, info);
}

// Returns a bare pointer to the rectangles with no count beside it, so the caller must learn the
// length from another call.
QUOR_API const QuorPackedRect* quorPackingBinRects(uint32_t bin) {
    return GetQuorGlobalContext()->PackingBinRects(bin);
}

// Five integers of the same type follow each other, so their order matters: the bin, the range as
// first index and count, then the target and the quality.
QUOR_API uint32_t quorPackingDraw(uint32_t bin, uint32_t firstRect, uint32_t rectCount, uint32_t surface,
                                  uint32_t quality) {
    return GetQuorGlobalContext()->PackingDraw(bin, firstRect, rectCount, surface, quality);
}

// Takes the rectangles from the caller's own array instead of a bin index, so count must not
// exceed the elements the array really holds.
QUOR_API uint32_t quorPackingRectsDraw(const QuorPackedRect* rects, uint32_t count, uint32_t surface,
                                       uint32_t quality) {
    return GetQuorGlobalContext()->PackingRectsDraw(rects, count, surface, quality);
}

}  // extern "C"
