// Entries of the packing functions: the common entry steps and the argument checks, in the
// order of the interface; the work is the thread context's.
#include <float.h>

#include "engine/base/engine_utils.h"
#include "runtime/document_entry.h"
#include "runtime/global_context.h"
#include "runtime/thread_context.h"
#include "runtime/thread_entry.h"

namespace {

// The packing scales are refused, not sanitised, when NaN, -infinity or not above 0;
// +infinity becomes the largest float.
bool AcceptPackingScale(float* scale) {
    // Written as a negated test because NaN compares false with everything, so it lands in the
    // refusal too; a test for scale <= 0 would let it through.
    if (!(*scale > 0.0f)) return false;
    if (*scale > FLT_MAX) *scale = FLT_MAX;
    return true;
}

}  // namespace

uint32_t QuorGlobalContext::PackingBegin(uint32_t maxDimension, uint32_t border, uint32_t pow2Bins, float scale) {
    return RunOnThread(this, [&](ThreadContext* context, uint32_t& code) {
        const uint32_t limit = capabilities.maxSurfaceDimension;
        // The request is lowered to the surface limit, not refused, and the border is measured
        // against the lowered value: 8192 asked, a limit of 4096 and a border of 2048 give 4096 >=
        // 4096, a refusal.
        const uint32_t dimension = maxDimension < limit ? maxDimension : limit;
        // 2ull makes the doubling 64-bit; in 32 bits a border of 0x80000000 would double to 0 and
        // pass.
        if (maxDimension == 0 || (pow2Bins != 0 && (maxDimension & (maxDimension - 1)) != 0) ||
            2ull * border >= dimension || !AcceptPackingScale(&scale)) {
            code = QUOR_ERR_ILLEGAL_ARGUMENT;
        } else {
            code = context->PackingBegin(dimension, border, pow2Bins, scale);
        }
    });
}

uint32_t QuorGlobalContext::PackingAdd(uint32_t document, uint32_t explodeGroups, float scale, uint32_t info[2]) {
    return RunOnThread(this, [&](ThreadContext* context, uint32_t& code) {
        // The lambda captures scale by reference, so a value lowered to FLT_MAX here is the one
        // handed to the context.
        if (!IsAlignedPointer(info, 4) || !AcceptPackingScale(&scale)) {
            code = QUOR_ERR_ILLEGAL_ARGUMENT;
        } else {
            code = context->PackingAdd(document, explodeGroups, scale, info);
        }
    });
}

uint32_t QuorGlobalContext::PackingEnd(uint32_t performPacking) {
    return RunOnThread(this, [&](ThreadContext* context, uint32_t& code) {
        code = context->PackingEnd(performPacking);
    });
}

int32_t QuorGlobalContext::PackingBinsCount() {
    // The count is the return value, so the error code travels separately through the reference.
    return RunOnThread(this, -1, [&](ThreadContext* context, uint32_t& code) {
        return context->GetPackingBinsCount(&code);
    });
}

uint32_t QuorGlobalContext::PackingBinInfo(uint32_t bin, uint32_t info[3]) {
    return RunOnThread(this, [&](ThreadContext* context, uint32_t& code) {
        // The refusal is set first and replaced by the context's answer, so a misaligned info does
        // not reach the context.
        code = QUOR_ERR_ILLEGAL_ARGUMENT;
        if (IsAlignedPointer(info, 4)) code = context->GetPackingBinInfo(bin, info);
    });
}

const QuorPackedRect* QuorGlobalContext::PackingBinRects(uint32_t bin) {
    return RunOnThread(this, nullptr, [&](ThreadContext* context, uint32_t& code) {
        return context->GetPackingBinRects(bin, &code);
    });
}

uint32_t QuorGlobalContext::PackingDraw(uint32_t bin, uint32_t firstRect, uint32_t rectCount, uint32_t surface,
                                        uint32_t quality) {
    return RunOnThread(this, [&](ThreadContext* context, uint32_t& code) {
        code = QUOR_ERR_ILLEGAL_ARGUMENT;
        // Of the arguments, quality alone is judged here; the bin, the range and the surface are
        // passed on as given.
        if (IsValidQuality(quality)) code = context->DrawPackingBin(bin, firstRect, rectCount, surface, quality);
    });
}

uint32_t QuorGlobalContext::PackingRectsDraw(const QuorPackedRect* rects, uint32_t count, uint32_t surface,
                                             uint32_t quality) {
    return RunOnThread(this, [&](ThreadContext* context, uint32_t& code) {
        if (!IsAlignedPointer(rects, 4) || !IsValidQuality(quality)) {
            code = QUOR_ERR_ILLEGAL_ARGUMENT;
        } else if (count == 0) {
            // An empty list succeeds without reaching the context, but a misaligned pointer or an
            // invalid quality is refused even then.
            code = QUOR_ERR_NONE;
        } else {
            code = context->DrawPackedRectList(rects, count, surface, quality);
        }
    });
}
