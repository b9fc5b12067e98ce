// Fuzz target: font bytes registered with quorResourceSet, then a document whose text uses them
// drawn at the three qualities. Resources count only before the first thread context exists,
// so every input runs in a library of its own (quorInit ... quorDone).
//
// Input: one byte of font hints (low bits), one byte choosing the text, then the font bytes.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz/fuzz_support.h"
#include "karvane_svg.h"

namespace {

const char* const kTexts[4] = {
    "<text x='4' y='40' font-family='fuzzed' font-size='32'>Ag fi</text>",
    "<text x='4' y='40' font-family='serif' font-size='24' font-weight='bold'>Wavy</text>",
    "<text x='4' y='40' font-family='monospace' font-size='8' font-style='italic'>0123456789</text>",
    "<text x='4' y='40' font-size='1e6'>x</text><text font-variant='small-caps'>Small</text>",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    uint32_t hints = data[0] & QUOR_FONT_HINT_ALL;
    const char* body = kTexts[data[1] & 3];
    if (quorInit(320, 480, 96.0f) != 0) return 0;
    // The bytes are read in place until quorDone, which ends this run.
    quorResourceSet("fuzzed", data + 2, static_cast<uint32_t>(size - 2), QUOR_RESOURCE_FONT, hints);
    std::string text = std::string("<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>") + body +
                       "</svg>";
    uint32_t document = quorDocCreate(text.c_str());
    uint32_t surface = quorSurfaceCreate(64, 64);
    if (document != 0 && surface != 0) {
        for (uint32_t quality = 0; quality < 3; ++quality) quorDocDraw(document, surface, quality);
    }
    quorDone();
    return 0;
}
