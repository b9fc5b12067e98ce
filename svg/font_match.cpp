#include "svg/font_match.h"

// ---- Font signatures -------------------------------------------------------------------------

namespace {

// The first four bytes of a font resource as a big-endian word.
const uint32_t kFontSignatures[] = {
    0x00010000u,  // TrueType
    0x00020000u,
    0x4F54544Fu,  // "OTTO": OpenType with CFF outlines
    0x74727565u,  // "true": TrueType
    0x74746366u,  // "ttcf": collection
    0x74797031u,  // "typ1": sfnt-wrapped Type 1
    0x774F4646u,  // "wOFF"
    0x774F4632u,  // "wOF2"
    0xA56B6264u,  // further sfnt version tags
    0xA56C7374u,
};

}  // namespace

bool IsFontData(const void* data, uint32_t size) {
    if (data == nullptr || size < 5) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t signature = (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
                         (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
    for (uint32_t known : kFontSignatures) {
        if (signature == known) return true;
    }
    return false;
}

// ---- Words for the log line --------------------------------------------------------------------

const char* FontWeightName(uint16_t weight) {
    static const char* const kNames[9] = {"100/thin",     "200/extralight", "300/light",
                                          "400/normal",   "500/medium",     "600/semibold",
                                          "700/bold",     "800/extrabold",  "900/black"};
    if (weight < 100 || weight > 900 || weight % 100 != 0) return nullptr;
    return kNames[weight / 100 - 1];
}

const char* FontStretchName(uint8_t stretch) {
    static const char* const kNames[9] = {"ultra condensed", "extra condensed", "condensed",
                                          "semi condensed",  "normal",          "semi expanded",
                                          "expanded",        "extra expanded",  "ultra expanded"};
    if (stretch < 1 || stretch > 9) return "unknown";
    return kNames[stretch - 1];
}

const char* FontStyleName(uint8_t style) {
    switch (style) {
        case 1:
            return "normal";
        case 2:
            return "oblique";
        default:
            return "italic";
    }
}
