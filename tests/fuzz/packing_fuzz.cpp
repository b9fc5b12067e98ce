// Fuzz target: rectangle packing of a document's elements (quorPackingBegin, Add, End), the bin
// queries, and drawing of every packed bin and of the rectangle lists.
//
// Input: eight bytes of packing parameters, then the SVG text.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz/fuzz_support.h"
#include "karvane_svg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInitLibrary();
    FuzzReader reader(data, size);
    uint32_t maxDimension = 1u << (reader.Byte() % 13);  // 1 .. 4096
    uint32_t border = reader.Byte() % 9;
    uint32_t pow2 = reader.Byte() & 1u;
    uint32_t explode = reader.Byte() & 1u;
    float beginScale = reader.Float();
    float addScale = reader.Float();
    std::string text = reader.RestAsText();

    uint32_t document = quorDocCreate(text.c_str());
    if (document == 0) return 0;
    uint32_t surface = FuzzSurface(257);
    if (quorPackingBegin(maxDimension, border, pow2, beginScale) == 0) {
        uint32_t info[2];
        quorPackingAdd(document, explode, addScale, info);
        // A second, unscaled addition of the same document.
        quorPackingAdd(document, explode ? 0u : 1u, 1.0f, info);
        quorPackingEnd(1);
        int32_t bins = quorPackingBinsCount();
        for (int32_t bin = 0; bin < bins && bin < 8; ++bin) {
            uint32_t binInfo[3];
            if (quorPackingBinInfo(static_cast<uint32_t>(bin), binInfo) != 0) continue;
            const QuorPackedRect* rects = quorPackingBinRects(static_cast<uint32_t>(bin));
            uint32_t count = binInfo[2] < 64 ? binInfo[2] : 64;
            quorPackingDraw(static_cast<uint32_t>(bin), 0, count, surface, bin % 3);
            if (rects != nullptr) quorPackingRectsDraw(rects, count, surface, (bin + 1) % 3);
        }
    }
    quorDocDestroy(document);
    return 0;
}
