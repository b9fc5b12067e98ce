// Thread-context document operations: each validates its handles and hands the work to the
// document.
#include "runtime/document_entry.h"

#include <new>

#include "engine/base/openvg.h"
#include "runtime/surface.h"
#include "runtime/thread_context.h"
#include "svg/document.h"
#include "svg/svg_alloc.h"

// Resolves handles to documents and surfaces and runs one operation on them, with an error code as
// the outcome. A failed lookup ends the operation before any output array or drawing state is
// touched. Creation registers the handle before loading, and both removal paths release it before
// deleting, so no handle is left naming a deleted document. Drawing has a fixed order: look up
// both objects, bind the surface, set the OpenVG state, then draw.
void SetDocumentDrawState(uint32_t quality) {
    vgSeti(VG_STROKE_DASH_PHASE_RESET, VG_TRUE);
    vgSeti(VG_BLEND_MODE, VG_BLEND_SRC_OVER);
    vgSeti(VG_FILTER_CHANNEL_MASK, 15);
    // The better quality is the default and the next two lines override it: 0 selects no
    // antialiasing, 1 selects faster, and 2 passes both tests and keeps the default.
    VGint renderingQuality = VG_RENDERING_QUALITY_BETTER;
    if (quality == 0) renderingQuality = VG_RENDERING_QUALITY_NONANTIALIASED;
    if (quality == 1) renderingQuality = VG_RENDERING_QUALITY_FASTER;
    vgSeti(VG_RENDERING_QUALITY, renderingQuality);
}

Document* ThreadContext::CreateDocument(const char* text, uint32_t* code) {
    // Allocation and construction are separate steps, so a failed allocation can be returned as a
    // code before any constructor runs.
    void* memory = SysMalloc(sizeof(Document));
    if (memory == nullptr) {
        *code = QUOR_ERR_OUT_OF_MEMORY;
        return nullptr;
    }
    Document* document = new (memory) Document();
    // The handle is needed this early because Init takes it. Zero means none could be allocated,
    // so there is only the document to undo.
    const uint32_t handle = AllocateHandle(document, HANDLE_KIND_DOCUMENT);
    if (handle == 0) {
        delete document;
        *code = QUOR_ERR_OUT_OF_MEMORY;
        return nullptr;
    }
    uint32_t result = document->Init(this, handle);
    // Loading runs only after a successful Init, and result keeps the first failure of the two.
    if (result == QUOR_ERR_NONE) result = document->Load(text);
    if (result != QUOR_ERR_NONE) {
        // Both steps are undone here, so text that fails to load leaves neither a handle nor a
        // document behind.
        ReleaseHandle(handle);
        delete document;
        *code = result;
        return nullptr;
    }
    *code = QUOR_ERR_NONE;
    return document;
}

uint32_t ThreadContext::DestroyDocument(uint32_t handle) {
    Document* document = LookupDocument(handle);
    if (document == nullptr) return QUOR_ERR_BAD_HANDLE;
    ReleaseHandle(handle);
    delete document;
    return QUOR_ERR_NONE;
}

float ThreadContext::GetDocumentWidth(uint32_t handle, uint32_t* code) {
    Document* document = LookupDocument(handle);
    if (document == nullptr) {
        *code = QUOR_ERR_BAD_HANDLE;
        return 0.0f;
    }
    // A negative width marks the document as invalid but is still returned, so -1 comes back with
    // QUOR_ERR_INVALID_SVG. Zero counts as valid, and NaN fails the comparison and is reported as
    // invalid.
    const float width = document->Width();
    *code = width >= 0.0f ? QUOR_ERR_NONE : QUOR_ERR_INVALID_SVG;
    return width;
}

float ThreadContext::GetDocumentHeight(uint32_t handle, uint32_t* code) {
    Document* document = LookupDocument(handle);
    if (document == nullptr) {
        *code = QUOR_ERR_BAD_HANDLE;
        return 0.0f;
    }
    // A height of 0 can also come from an unknown handle above; only the code tells the two apart.
    const float height = document->Height();
    *code = height >= 0.0f ? QUOR_ERR_NONE : QUOR_ERR_INVALID_SVG;
    return height;
}

uint32_t ThreadContext::GetDocumentViewport(uint32_t handle, float viewport[4]) {
    Document* document = LookupDocument(handle);
    if (document == nullptr) return QUOR_ERR_BAD_HANDLE;
    ViewportToArray(document->Viewport(), viewport);
    return QUOR_ERR_NONE;
}

uint32_t ThreadContext::SetDocumentViewport(uint32_t handle, const ViewportRect& viewport) {
    Document* document = LookupDocument(handle);
    if (document == nullptr) return QUOR_ERR_BAD_HANDLE;
    document->SetViewport(viewport);
    return QUOR_ERR_NONE;
}

uint32_t ThreadContext::GetDocumentAlignment(uint32_t handle, uint32_t values[2]) {
    Document* document = LookupDocument(handle);
    if (document == nullptr) return QUOR_ERR_BAD_HANDLE;
    // The order matches what DocViewportAlignmentSet reads, so an array filled here can be passed
    // back unchanged.
    values[0] = document->ViewportAlignment().Align();
    values[1] = document->ViewportAlignment().MeetOrSlice();
    return QUOR_ERR_NONE;
}

uint32_t ThreadContext::SetDocumentAlignment(uint32_t handle, const AspectRatio& alignment) {
    Document* document = LookupDocument(handle);
    if (document == nullptr) return QUOR_ERR_BAD_HANDLE;
    document->SetViewportAlignment(alignment);
    return QUOR_ERR_NONE;
}

uint32_t ThreadContext::DrawDocument(uint32_t documentHandle, uint32_t surfaceHandle, uint32_t quality) {
    Document* document = LookupDocument(documentHandle);
    if (document == nullptr) return QUOR_ERR_BAD_HANDLE;
    // Looked up before anything is bound, so a bad surface handle leaves the current binding
    // alone. Both lookups return the same code, so a caller cannot tell which handle was wrong.
    Surface* surface = LookupSurface(surfaceHandle);
    if (surface == nullptr) return QUOR_ERR_BAD_HANDLE;
    // Any binding failure is reported as an illegal argument; the specific code from BindSurface
    // is dropped.
    if (BindSurface(surface) != QUOR_ERR_NONE) return QUOR_ERR_ILLEGAL_ARGUMENT;
    // Set again for each draw and only after binding, because vgSeti changes whichever OpenVG
    // context is current and its settings persist there.
    SetDocumentDrawState(quality);
    return document->Draw(surface);
}

uint32_t ThreadContext::MapPoint(uint32_t documentHandle, uint32_t surfaceHandle, const float point[2],
                                 float result[2]) {
    Document* document = LookupDocument(documentHandle);
    if (document == nullptr) return QUOR_ERR_BAD_HANDLE;
    Surface* surface = LookupSurface(surfaceHandle);
    if (surface == nullptr) return QUOR_ERR_BAD_HANDLE;
    // Mapping needs no binding or drawing state. The surface is only handed to the document, whose
    // code is returned as it is.
    return document->MapPoint(surface, point, result);
}
