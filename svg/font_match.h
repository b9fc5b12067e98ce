// Font resources and font matching: the signature test applied when a font is registered, and
// the words for weights, stretches and styles used by the "Missing font resource" log line.
#ifndef KARVANE_SVG_FONT_MATCH_H
#define KARVANE_SVG_FONT_MATCH_H

#include <stdint.h>

// True when `size` is at least 5 and the first four bytes, read big-endian, are a known sfnt,
// collection, Type 1 wrapper or WOFF/WOFF2 signature.
bool IsFontData(const void* data, uint32_t size);

// "100/thin" to "900/black" for the multiples of 100 from 100 to 900; NULL for any other weight.
const char* FontWeightName(uint16_t weight);
// "ultra condensed" (1) to "ultra expanded" (9); "unknown" for any other value.
const char* FontStretchName(uint8_t stretch);
// "normal" (1), "oblique" (2), "italic" (3); "italic" for any other value.
const char* FontStyleName(uint8_t style);

#endif  // KARVANE_SVG_FONT_MATCH_H
