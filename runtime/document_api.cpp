// Entries of the document functions: the common entry steps and the argument checks, in the
// order of the interface; the work is the thread context's.
#include "engine/base/engine_utils.h"
#include "runtime/document_entry.h"
#include "runtime/global_context.h"
#include "runtime/surface.h"
#include "runtime/thread_context.h"
#include "runtime/thread_entry.h"
#include "svg/length.h"

#include "svg/document.h"

// Each method wraps its work in a lambda for RunOnThread, which supplies the thread context and a
// code to fill in. Methods that return a value also pass a fallback of 0, while the others have
// the code as their only outcome. Arguments are checked here and handles afterwards in the thread
// context, so a call with both a bad argument and a bad handle reports the argument.
uint32_t QuorGlobalContext::DocCreate(const char* text) {
    return RunOnThread(this, 0, [&](ThreadContext* context, uint32_t& code) {
        // Zero means no document. It stays in place for null text and for a failed creation, and
        // AllocateHandle uses the same value for failure.
        uint32_t handle = 0;
        if (text == nullptr) {
            code = QUOR_ERR_ILLEGAL_ARGUMENT;
        } else {
            // CreateDocument sets the code on each of its paths, so none is set here. Only the
            // handle leaves this function; the document lives on until DestroyDocument.
            Document* document = context->CreateDocument(text, &code);
            if (document != nullptr) handle = document->Handle();
        }
        return handle;
    });
}

uint32_t QuorGlobalContext::DocDestroy(uint32_t document) {
    return RunOnThread(this, [&](ThreadContext* context, uint32_t& code) {
        code = context->DestroyDocument(document);
    });
}

float QuorGlobalContext::DocWidth(uint32_t document) {
    return RunOnThread(this, 0.0f, [&](ThreadContext* context, uint32_t& code) {
        return context->GetDocumentWidth(document, &code);
    });
}

float QuorGlobalContext::DocHeight(uint32_t document) {
    return RunOnThread(this, 0.0f, [&](ThreadContext* context, uint32_t& code) {
        return context->GetDocumentHeight(document, &code);
    });
}

uint32_t QuorGlobalContext::DocViewportGet(uint32_t document, float viewport[4]) {
    return RunOnThread(this, [&](ThreadContext* context, uint32_t& code) {
        // The code starts as a failure and is replaced only when the pointer passes, so a rejected
        // pointer needs no branch of its own.
        code = QUOR_ERR_ILLEGAL_ARGUMENT;
        if (IsAlignedPointer(viewport, 4)) code = context->GetDocumentViewport(document, viewport);
    });
}

uint32_t QuorGlobalContext::DocViewportSet(uint32_t document, const float viewport[4]) {
    return RunOnThread(this, [&](ThreadContext* context, uint32_t& code) {
        ViewportRect rect;
        // An empty viewport is refused before the handle is looked at.
        code = QUOR_ERR_ILLEGAL_ARGUMENT;
        // The order of the tests matters: the array is read only after its pointer has passed, and
        // rect is used only when the conversion succeeded.
        if (IsAlignedPointer(viewport, 4) && ViewportFromArray(viewport, &rect)) {
            code = context->SetDocumentViewport(document, rect);
        }
    });
}

uint32_t QuorGlobalContext::DocViewportAlignmentGet(uint32_t document, uint32_t values[2]) {
    return RunOnThread(this, [&](ThreadContext* context, uint32_t& code) {
        code = QUOR_ERR_ILLEGAL_ARGUMENT;
        if (IsAlignedPointer(values, 4)) code = context->GetDocumentAlignment(document, values);
    });
}

uint32_t QuorGlobalContext::DocViewportAlignmentSet(uint32_t document, const uint32_t values[2]) {
    return RunOnThread(this, [&](ThreadContext* context, uint32_t& code) {
        // Short-circuiting keeps the two reads behind the pointer check. Both limits are
        // inclusive, and unsigned values need no lower bound.
        if (!IsAlignedPointer(values, 4) || values[0] > QUOR_ASPECT_RATIO_ALIGN_XMAXYMAX ||
            values[1] > QUOR_ASPECT_RATIO_SLICE) {
            code = QUOR_ERR_ILLEGAL_ARGUMENT;
        } else {
            AspectRatio alignment;
            // The narrowing relies on the range check above. Without it, 256 would be cut to 0 and
            // stored as a different alignment.
            alignment.Set(static_cast<uint8_t>(values[0]), static_cast<uint8_t>(values[1]));
            code = context->SetDocumentAlignment(document, alignment);
        }
    });
}

uint32_t QuorGlobalContext::DocDraw(uint32_t document, uint32_t surface, uint32_t quality) {
    return RunOnThread(this, [&](ThreadContext* context, uint32_t& code) {
        code = QUOR_ERR_ILLEGAL_ARGUMENT;
        // SetDocumentDrawState treats every value except 0 and 1 as the better quality, so an
        // unsupported value has to be stopped here.
        if (IsValidQuality(quality)) code = context->DrawDocument(document, surface, quality);
    });
}

uint32_t QuorGlobalContext::PointMap(uint32_t document, uint32_t surface, float x, float y, float destination[2]) {
    return RunOnThread(this, [&](ThreadContext* context, uint32_t& code) {
        if (!IsAlignedPointer(destination, 4)) {
            code = QUOR_ERR_ILLEGAL_ARGUMENT;
        } else {
            // Both coordinates go through SanitizeFloat first, so the mapping never receives the
            // caller's raw floats.
            const float point[2] = {SanitizeFloat(x), SanitizeFloat(y)};
            // The mapping writes to a local array, which keeps the caller's destination untouched
            // unless the code is QUOR_ERR_NONE.
            float result[2] = {0.0f, 0.0f};
            code = context->MapPoint(document, surface, point, result);
            if (code == QUOR_ERR_NONE) {
                destination[0] = result[0];
                destination[1] = result[1];
            }
        }
    });
}
