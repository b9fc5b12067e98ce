// Thread-context packing operations while the packer is not part of the build: a packing run
// cannot be started (QUOR_ERR_GENERIC), so the run is never active and no result exists; the
// other operations answer as they do in that state. Replaced by the real operations with the
// packer.
#include "runtime/surface.h"
#include "runtime/thread_context.h"

uint32_t ThreadContext::PackingBegin(uint32_t, uint32_t, uint32_t, float) {
    return QUOR_ERR_GENERIC;
}

uint32_t ThreadContext::PackingAdd(uint32_t, uint32_t, float, uint32_t*) {
    return QUOR_ERR_PACKING_INACTIVE;
}

uint32_t ThreadContext::PackingEnd(uint32_t) {
    return QUOR_ERR_PACKING_INACTIVE;
}

int32_t ThreadContext::GetPackingBinsCount(uint32_t* code) {
    *code = QUOR_ERR_NONE;
    return 0;
}

uint32_t ThreadContext::GetPackingBinInfo(uint32_t, uint32_t*) {
    return QUOR_ERR_ILLEGAL_ARGUMENT;
}

const PackedRect* ThreadContext::GetPackingBinRects(uint32_t, uint32_t* code) {
    *code = QUOR_ERR_ILLEGAL_ARGUMENT;
    return nullptr;
}

uint32_t ThreadContext::DrawPackingBin(uint32_t, uint32_t, uint32_t, uint32_t surface, uint32_t) {
    return LookupSurface(surface) == nullptr ? QUOR_ERR_BAD_HANDLE : QUOR_ERR_ILLEGAL_ARGUMENT;
}

uint32_t ThreadContext::DrawPackedRectList(const PackedRect* rects, uint32_t, uint32_t surface, uint32_t) {
    Surface* target = LookupSurface(surface);
    if (target == nullptr) return QUOR_ERR_BAD_HANDLE;
    if (BindSurface(target) != QUOR_ERR_NONE) return QUOR_ERR_ILLEGAL_ARGUMENT;
    // No document exists here, so the first record's handle is the first bad one.
    return LookupDocument(rects[0].document) == nullptr ? QUOR_ERR_BAD_HANDLE : QUOR_ERR_GENERIC;
}
