// Fuzz target: SVG text through quorDocCreate, then quorDocDraw at the three rendering qualities
// onto a 200 x 200 surface, point mapping, and quorDocDestroy.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz/fuzz_support.h"
#include "karvane_svg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInitLibrary();
    std::string text(reinterpret_cast<const char*>(data), size);
    uint32_t document = quorDocCreate(text.c_str());
    if (document == 0) return 0;
    uint32_t surface = FuzzSurface(200);
    for (uint32_t quality = 0; quality < 3; ++quality) {
        quorSurfaceClear(surface, 1.0f, 1.0f, 1.0f, 1.0f);
        quorDocDraw(document, surface, quality);
    }
    float mapped[2];
    quorPointMap(document, surface, 10.0f, 10.0f, mapped);
    quorDocWidth(document);
    quorDocHeight(document);
    quorDocDestroy(document);
    return 0;
}
