// Thread-context document operations while the document layer is not part of the build: no
// document can exist, so every document handle is refused and creation reports that documents
// are not available (QUOR_ERR_GENERIC). Replaced by the real operations with the document layer.
#include "runtime/surface.h"
#include "runtime/thread_context.h"

Document* ThreadContext::CreateDocument(const char*, uint32_t* code) {
    *code = QUOR_ERR_GENERIC;
    return nullptr;
}

uint32_t ThreadContext::DestroyDocument(uint32_t handle) {
    return LookupDocument(handle) != nullptr ? QUOR_ERR_GENERIC : QUOR_ERR_BAD_HANDLE;
}

float ThreadContext::GetDocumentWidth(uint32_t handle, uint32_t* code) {
    *code = LookupDocument(handle) != nullptr ? QUOR_ERR_GENERIC : QUOR_ERR_BAD_HANDLE;
    return 0.0f;
}

float ThreadContext::GetDocumentHeight(uint32_t handle, uint32_t* code) {
    *code = LookupDocument(handle) != nullptr ? QUOR_ERR_GENERIC : QUOR_ERR_BAD_HANDLE;
    return 0.0f;
}

uint32_t ThreadContext::GetDocumentViewport(uint32_t handle, float*) {
    return LookupDocument(handle) != nullptr ? QUOR_ERR_GENERIC : QUOR_ERR_BAD_HANDLE;
}

uint32_t ThreadContext::SetDocumentViewport(uint32_t handle, const ViewportRect&) {
    return LookupDocument(handle) != nullptr ? QUOR_ERR_GENERIC : QUOR_ERR_BAD_HANDLE;
}

uint32_t ThreadContext::GetDocumentAlignment(uint32_t handle, uint32_t*) {
    return LookupDocument(handle) != nullptr ? QUOR_ERR_GENERIC : QUOR_ERR_BAD_HANDLE;
}

uint32_t ThreadContext::SetDocumentAlignment(uint32_t handle, const AspectRatio&) {
    return LookupDocument(handle) != nullptr ? QUOR_ERR_GENERIC : QUOR_ERR_BAD_HANDLE;
}

uint32_t ThreadContext::DrawDocument(uint32_t document, uint32_t surface, uint32_t) {
    if (LookupDocument(document) == nullptr || LookupSurface(surface) == nullptr) return QUOR_ERR_BAD_HANDLE;
    return QUOR_ERR_GENERIC;
}

uint32_t ThreadContext::MapPoint(uint32_t document, uint32_t surface, const float*, float*) {
    if (LookupDocument(document) == nullptr || LookupSurface(surface) == nullptr) return QUOR_ERR_BAD_HANDLE;
    return QUOR_ERR_GENERIC;
}
