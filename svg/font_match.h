// Font resources and font matching: the signature test applied when a font is registered, the
// lazy per-thread loading of the registered fonts into faces, the resolution of a font-family
// list with weight, stretch and style to one face, and the words for weights, stretches and
// styles used by the "Missing font resource" log line.
#ifndef KARVANE_SVG_FONT_MATCH_H
#define KARVANE_SVG_FONT_MATCH_H

#include <stdint.h>

class FontFace;
class SvgHost;
struct ResourceRecord;

// True when `size` is at least 5 and the first four bytes, read big-endian, are a known sfnt,
// collection, Type 1 wrapper or WOFF/WOFF2 signature.
bool IsFontData(const void* data, uint32_t size);

// "100/thin" to "900/black" for the multiples of 100 from 100 to 900; NULL for any other weight.
const char* FontWeightName(uint16_t weight);
// "ultra condensed" (1) to "ultra expanded" (9); "unknown" for any other value.
const char* FontStretchName(uint8_t stretch);
// "normal" (1), "oblique" (2), "italic" (3); "italic" for any other value.
const char* FontStyleName(uint8_t style);

// FreeType's code for a face without scalable outlines (bitmap strikes only).
const uint32_t kFontBitmapOnly = 23;

// Opens one font resource into a new face: 0, a FreeType error, 23 for a bitmap-only face or 64.
// Nothing is handed out, and nothing is left allocated, on failure.
uint32_t LoadFontResource(SvgHost* context, FontFace** out, const ResourceRecord* resource);
// Loads every registered font of the thread once. A resource FreeType refuses is skipped with a
// message, so one bad resource never disables the others; only running out of memory undoes the
// loading (4), to be tried again at the next request. Library result code.
uint32_t LoadAllFontResources(SvgHost* context);
// Clears and frees every loaded face, then releases the FreeType library.
void UnloadFontResources(SvgHost* context);

// The hint bit of a generic family name ("serif", "monospace", ...), 0 for any other name.
uint32_t GenericFamilyFlag(const char* name);
// 0 unless the names share at least 3 leading bytes; else that prefix length / the longer length.
float FamilyNameSimilarity(const char* a, uint64_t aLength, const char* b, uint64_t bLength);
// True when the candidate's match vector is the better match for the target than the best's.
bool FontCandidateLess(const float candidate[3], const float best[3], const float target[3]);
// The loaded face whose name best matches `name` (lower case, no blanks), nearest in weight,
// stretch and style among equals. *out null when none shares a name prefix. Result code.
uint32_t MatchFontFace(SvgHost* context, FontFace** out, const char* name, uint16_t weight, uint8_t stretch,
                       uint8_t style);
// The first family of the CSS list that a loaded face serves. Without one, "Missing font
// resource" is logged (unless *missingLogged is already 1; it becomes 1 once logged) and *out is
// null. Result code.
uint32_t ResolveFontFamily(SvgHost* context, FontFace** out, const char* familyList, uint16_t weight,
                           uint8_t stretch, uint8_t style, uint32_t* missingLogged = nullptr);

#endif  // KARVANE_SVG_FONT_MATCH_H
