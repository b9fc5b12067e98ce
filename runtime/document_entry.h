// The runtime side of documents: creation behind an odd handle, destruction, sizes, viewport
// and alignment, drawing at one of three qualities and point mapping (the ThreadContext
// members declared in thread_context.h), and the engine state every document draw starts from.
#ifndef KARVANE_RUNTIME_DOCUMENT_ENTRY_H
#define KARVANE_RUNTIME_DOCUMENT_ENTRY_H

#include <stdint.h>

// The quality argument of the drawing entries, compared as a signed value: above 2 is refused,
// anything else accepted.
inline bool IsValidQuality(uint32_t quality) {
    return static_cast<int32_t>(quality) <= 2;
}

// Sets dash phase reset, SRC_OVER blending, all filter channels and the rendering quality for
// the quality value of the interface (0 non-antialiased, 1 faster, anything else better) on
// the bound engine context.
void SetDocumentDrawState(uint32_t quality);

#endif  // KARVANE_RUNTIME_DOCUMENT_ENTRY_H
