// Thread-context packing operations: a packing run collects the rectangles of the documents
// added to it, packs them with the three packers, keeps the result of the best one, and draws
// packed rectangles into the caller's surfaces.
#include "runtime/packing.h"

#include <float.h>
#include <math.h>

#include "runtime/document_entry.h"
#include "runtime/surface.h"
#include "runtime/thread_context.h"
#include "svg/document.h"
#include "svg/svg_alloc.h"

namespace {

const uint32_t kInitialCollected = 16;

}  // namespace

// ---- State -----------------------------------------------------------------------------------------

void PackingState::Clear() {
    collected.Init();
    // Overwrites the packers without freeing them, so Clear is for a state that owns no memory.
    SysMemset(packers, 0, sizeof(packers));
    // The zero fill leaves both at 0 but they must start at -1, so this has to follow it.
    for (RectPacker& packer : packers) packer.head = packer.tail = -1;
    chosen = nullptr;
    packing = 0;
    beginScale = 1.0f;
    maxRectSide = 0;
}

uint32_t PackingState::Init() {
    Clear();
    if (!collected.Reserve(kInitialCollected)) {
        collected.Free();
        return QUOR_ERR_OUT_OF_MEMORY;
    }
    // On failure Free visits all the packers, including those not yet initialised; that works
    // because Clear has put each one in a known state first.
    for (uint32_t i = 0; i < kPackerCount; ++i) {
        uint32_t code = packers[i].Init();
        if (code != QUOR_ERR_NONE) {
            Free();
            return code;
        }
    }
    return QUOR_ERR_NONE;
}

void PackingState::Free() {
    collected.Free();
    for (RectPacker& packer : packers) packer.Free();
    // The result belongs to one of the packers just freed, so the pointer must not outlive them.
    chosen = nullptr;
    packing = 0;
}

// ---- The packing run -------------------------------------------------------------------------------

uint32_t ThreadContext::PackingBegin(uint32_t maxDimension, uint32_t border, uint32_t pow2Bins, float scale) {
    PackingState& state = packingState;
    if (state.packing != 0) return QUOR_ERR_PACKING_ACTIVE;
    // Collecting creates paths and asks for their bounds, which needs a bound surface.
    if (BindSurface(dummySurface) != QUOR_ERR_NONE) return QUOR_ERR_ILLEGAL_ARGUMENT;
    // Both refusals come before this point, so a failed begin leaves the previous result readable.
    // From here on that result is dropped, even if the new run is later abandoned.
    state.collected.count = 0;
    // All packers get the same limits and differ only in the index passed last.
    for (uint32_t i = 0; i < kPackerCount; ++i) state.packers[i].Configure(maxDimension, border, pow2Bins, i);
    state.chosen = nullptr;
    state.beginScale = scale;
    // The border is taken off both sides: 1024 with a border of 1 leaves 1022. The arithmetic is
    // unsigned, so twice the border must not exceed maxDimension.
    state.maxRectSide = maxDimension - 2 * border;
    state.packing = 1;
    return QUOR_ERR_NONE;
}

uint32_t ThreadContext::PackingAdd(uint32_t documentHandle, uint32_t explodeGroups, float scale, uint32_t info[2]) {
    PackingState& state = packingState;
    if (state.packing == 0) return QUOR_ERR_PACKING_INACTIVE;
    Document* document = LookupDocument(documentHandle);
    if (document == nullptr) return QUOR_ERR_BAD_HANDLE;

    const float w = document->Width();
    const float h = document->Height();
    // The negated comparisons also catch NaN, which fails every >= test. A document with a zero or
    // denormal size, or an empty viewport, adds nothing and still succeeds, with both counts 0.
    // Negative sizes pass on.
    if (!(fabsf(w) >= FLT_MIN) || !(fabsf(h) >= FLT_MIN) || document->Viewport().IsEmpty()) {
        info[0] = 0;
        info[1] = 0;
        return QUOR_ERR_NONE;
    }
    // Used for both sides when either document size is negative: the largest square that fits
    // inside the borders. Otherwise the size is scaled, so 100 by 50 with scales 1.5 and 2 becomes
    // 300 by 150.
    float width = static_cast<float>(state.maxRectSide);
    float height = width;
    if (w >= 0.0f && h >= 0.0f) {
        // The product of two scales may overflow; the largest float stands for it.
        const float s = scale * state.beginScale;
        width = w * s;
        height = h * s;
        if (width > FLT_MAX) width = FLT_MAX;
        if (height > FLT_MAX) height = FLT_MAX;
    }

    // The array is shared by all adds of a run, so it must be emptied to keep the previous
    // document's rectangles from being added again.
    state.collected.count = 0;
    uint32_t code = document->CollectPackingRects(&state.collected, explodeGroups, width, height);
    if (code != QUOR_ERR_NONE) return code;

    // All three packers take the document or none does, so that they stay alike.
    uint32_t before[kPackerCount];
    uint32_t accepted = 0;
    for (uint32_t i = 0; i < kPackerCount; ++i) before[i] = state.packers[i].input.count;
    for (uint32_t i = 0; i < kPackerCount; ++i) {
        code = state.packers[i].AddRects(state.collected.data, state.collected.count, &accepted);
        if (code != QUOR_ERR_NONE) {
            // Cutting the counts back removes whatever was appended, including a partial add by
            // the packer that failed: from 10 each, counts of 13, 11 and 10 all return to 10.
            for (uint32_t j = 0; j < kPackerCount; ++j) state.packers[j].input.count = before[j];
            return code;
        }
    }
    info[0] = state.collected.count;
    // Holds what the last packer's call left in the shared variable. The add succeeds even if this
    // differs from the number collected, so the caller has to compare the two.
    info[1] = accepted;
    return QUOR_ERR_NONE;
}

uint32_t ThreadContext::PackingEnd(uint32_t performPacking) {
    PackingState& state = packingState;
    if (state.packing == 0) return QUOR_ERR_PACKING_INACTIVE;
    // Abandoning the run succeeds and leaves no result, so the bin count is 0 afterwards.
    if (performPacking == 0) {
        state.chosen = nullptr;
        state.packing = 0;
        return QUOR_ERR_NONE;
    }
    // Each pack works on a copy of its packer's input, so after a failure the run stays active
    // with every packer still holding all its rectangles, and a later end can try again.
    for (uint32_t i = 0; i < kPackerCount; ++i) {
        uint32_t code = state.packers[i].Pack();
        if (code != QUOR_ERR_NONE) return code;
    }
    // Chosen only once every packer has finished. Clearing the flag then opens the result calls,
    // which refuse to answer during a run.
    state.chosen = SmallestResult(state.packers, kPackerCount);
    state.packing = 0;
    return QUOR_ERR_NONE;
}

// ---- Results ---------------------------------------------------------------------------------------

int32_t ThreadContext::GetPackingBinsCount(uint32_t* code) {
    const PackingState& state = packingState;
    if (state.packing != 0) {
        *code = QUOR_ERR_PACKING_ACTIVE;
        return -1;
    }
    *code = QUOR_ERR_NONE;
    // Having no result is not an error here and gives 0; the -1 above is kept for a run still in
    // progress.
    if (state.chosen == nullptr) return 0;
    return static_cast<int32_t>(state.chosen->BinCount());
}

uint32_t ThreadContext::GetPackingBinInfo(uint32_t bin, uint32_t info[3]) {
    const PackingState& state = packingState;
    if (state.packing != 0) return QUOR_ERR_PACKING_ACTIVE;
    // Without a result no bin number is valid, so it is refused like a number past the end.
    if (state.chosen == nullptr || bin >= state.chosen->BinCount()) return QUOR_ERR_ILLEGAL_ARGUMENT;
    state.chosen->BinInfo(bin, info);
    return QUOR_ERR_NONE;
}

const PackedRect* ThreadContext::GetPackingBinRects(uint32_t bin, uint32_t* code) {
    const PackingState& state = packingState;
    if (state.packing != 0) {
        *code = QUOR_ERR_PACKING_ACTIVE;
        return nullptr;
    }
    if (state.chosen == nullptr || bin >= state.chosen->BinCount()) {
        *code = QUOR_ERR_ILLEGAL_ARGUMENT;
        return nullptr;
    }
    *code = QUOR_ERR_NONE;
    // Passed on without a copy; the array has as many entries as the third value of the bin's
    // info.
    return state.chosen->BinRects(bin);
}

// ---- Drawing ---------------------------------------------------------------------------------------

uint32_t ThreadContext::DrawPackingBin(uint32_t bin, uint32_t first, uint32_t count, uint32_t surfaceHandle,
                                       uint32_t quality) {
    const PackingState& state = packingState;
    if (state.packing != 0) return QUOR_ERR_PACKING_ACTIVE;
    Surface* surface = LookupSurface(surfaceHandle);
    if (surface == nullptr) return QUOR_ERR_BAD_HANDLE;
    if (state.chosen == nullptr || bin >= state.chosen->BinCount()) return QUOR_ERR_ILLEGAL_ARGUMENT;
    // Comes before the range test, so drawing nothing succeeds whatever first is, provided the
    // surface and bin are valid.
    if (count == 0) return QUOR_ERR_NONE;
    uint32_t info[3];
    state.chosen->BinInfo(bin, info);
    // The first test keeps the subtraction from going below zero, and subtracting avoids a sum
    // that could wrap. With 10 rectangles and first 8, a count of 2 passes and 3 is refused; 8 +
    // 4294967294 would have wrapped to 6 and passed.
    if (first >= info[2] || count > info[2] - first) return QUOR_ERR_ILLEGAL_ARGUMENT;
    // Bound only after all the checks, so a refused call does not change the bound surface.
    if (BindSurface(surface) != QUOR_ERR_NONE) return QUOR_ERR_ILLEGAL_ARGUMENT;
    return DrawPackedRects(state.chosen->BinRects(bin) + first, count, quality);
}

// Does not look at the packing state, so it also works during a run, and the rectangles need not
// come from the current result.
uint32_t ThreadContext::DrawPackedRectList(const PackedRect* rects, uint32_t count, uint32_t surfaceHandle,
                                           uint32_t quality) {
    Surface* surface = LookupSurface(surfaceHandle);
    if (surface == nullptr) return QUOR_ERR_BAD_HANDLE;
    if (BindSurface(surface) != QUOR_ERR_NONE) return QUOR_ERR_ILLEGAL_ARGUMENT;
    return DrawPackedRects(rects, count, quality);
}

uint32_t ThreadContext::DrawPackedRects(const PackedRect* rects, uint32_t count, uint32_t quality) {
    // One packed draw call is one document draw for the rasterizer's work, whatever it holds.
    DrawWorkScope work(this, BoundWidth(), BoundHeight());
    // Acts on the bound engine context, so both callers bind the surface first. It is set once for
    // the whole list.
    SetDocumentDrawState(quality);
    for (uint32_t i = 0; i < count; ++i) {
        // Rectangles carry a handle, looked up anew for each one, so a document destroyed since
        // the packing ends the call with an error. What was drawn before it stays on the surface.
        Document* document = LookupDocument(rects[i].document);
        if (document == nullptr) return QUOR_ERR_BAD_HANDLE;
        uint32_t code = document->DrawPackedElement(&rects[i]);
        // Called before the code is tested, so notices from a failed draw are logged too.
        document->LogDrawNotices();
        if (code != QUOR_ERR_NONE) return code;
    }
    return QUOR_ERR_NONE;
}
