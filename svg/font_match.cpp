/*
 * Turns registered font resources into FreeType faces and picks one of them for a font-family list
 * with weight, stretch and style. ResolveFontFamily walks the list: a generic name takes the first
 * face carrying its flag, while any other name goes to MatchFontFace, which ranks faces by shared
 * name prefix and separates equals by match vector. Both paths pass through EnsureFontsLoaded, so
 * loading waits for the first request that needs a face. The faces, the FreeType library and its
 * memory hooks are held in the SvgHost, which keeps ownership: a face handed out is gone after
 * UnloadFontResources.
 */
#include "svg/font_match.h"

#include <float.h>
#include <math.h>

#include <new>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include "karvane_svg.h"
#include "svg/svg_host.h"
#include "svg/attributes.h"
#include "svg/font_face.h"
#include "svg/svg_alloc.h"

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
    // The size is tested before the reads of bytes[0] to bytes[3] below. One byte beyond the
    // signature is required, so four bytes alone are refused even when they match.
    if (data == nullptr || size < 5) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Assembled byte by byte, so neither the machine's byte order nor the alignment of `data`
    // matters: 4F 54 54 4F gives 0x4F54544F. Widening to uint32_t before the shift keeps a first
    // byte such as 0xA5 from being shifted into the sign bit of an int.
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
    // Past this test the index lies in 0 to 8: 700 gives 6, "700/bold". A weight such as 450
    // leaves a remainder and gets null, so a caller has to be ready for a null name.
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

// ---- Loading -----------------------------------------------------------------------------------

namespace {

// FreeType's codes for data it cannot open or parse: a resource with them is skipped.
bool IsUnreadableFontError(uint32_t error) {
    // The choice affects only the log level in LoadAllFontResources: these codes give a warning
    // and other refusals an error, but the resource is skipped either way.
    return error == 1 || error == 2 || error == 3 || error == 8 || error == 9;
}

// Counterpart of the placement new in LoadFontResource: the memory came from SysMalloc, so the
// destructor is run by hand and the block returned through SysFree. A plain delete would not match
// that allocation.
void FreeFace(FontFace* face) {
    face->~FontFace();
    SysFree(face);
}

}  // namespace

uint32_t LoadFontResource(SvgHost* context, FontFace** out, const ResourceRecord* resource) {
    *out = nullptr;
    void* memory = SysMalloc(sizeof(FontFace));
    if (memory == nullptr) return kFreeTypeOutOfMemory;
    FontFace* face = new (memory) FontFace();
    FT_Face ftFace = nullptr;
    // Clears a shortage noted before this call, so that the test after Init speaks for this
    // resource alone. That later test overrides other results too: a bitmap-only or unreadable
    // verdict reached while memory was short becomes out of memory, and the font is tried again
    // instead of being skipped.
    FtMemTakeFailure(&context->freeTypeMemory);
    // FreeType reads from the caller's buffer and does not copy it, so `resource->data` must stay
    // in place for as long as the face is open.
    FT_Error error =
        FT_New_Memory_Face(context->freeTypeLibrary, resource->data, static_cast<FT_Long>(resource->size), 0, &ftFace);
    uint32_t result = static_cast<uint32_t>(error);
    // `ftFace` may be read only after a successful open; the short-circuit on `result == 0`
    // guarantees that.
    if (result == 0 && (ftFace->units_per_EM == 0 || !FT_IS_SCALABLE(ftFace))) {
        // Bitmap strikes only: the face is released here, not handed on.
        FT_Done_Face(ftFace);
        ftFace = nullptr;
        result = kFontBitmapOnly;
    }
    if (result == 0) result = face->Init(72, resource->hints, ftFace);
    // FreeType may pass over an allocation that failed inside (a table left out) and still open
    // the face, which would then serve the thread for good with something missing: any shortage
    // noted here makes the load out of memory. An opened face belongs to `face` and goes with it.
    if (FtMemTakeFailure(&context->freeTypeMemory)) result = kFreeTypeOutOfMemory;
    if (result != 0) {
        FreeFace(face);
        return result;
    }
    *out = face;
    return 0;
}

// Faces go before the library, because FT_Done_Library destroys the faces still open in it and
// would leave each FontFace with a dangling handle. Also serves a half-finished load, where the
// list holds just the faces opened so far; lowering fontsLoaded lets the next request start
// afresh.
void UnloadFontResources(SvgHost* context) {
    for (uint32_t i = 0; i < context->fonts.count; i++) FreeFace(context->fonts.data[i]);
    context->fonts.Free();
    if (context->freeTypeLibrary != nullptr) FT_Done_Library(context->freeTypeLibrary);
    context->freeTypeLibrary = nullptr;
    context->fontsLoaded = 0;
}

uint32_t LoadAllFontResources(SvgHost* context) {
    const ResourceRegistry* registry = context->resources;
    uint32_t fontResources = 0;
    if (registry != nullptr) {
        for (uint32_t i = 0; i < registry->count; i++) {
            if (registry->data[i].type == QUOR_RESOURCE_FONT) fontResources++;
        }
    }
    // Without fonts FreeType is never started. Marking the empty set as loaded makes later
    // requests return at once instead of scanning the registry again.
    if (fontResources == 0) {
        context->fontsLoaded = 1;
        return 0;
    }

    uint32_t result = 0;
    if (context->freeTypeLibrary == nullptr) {
        context->freeTypeAllocationFailed = 0;
        // The library keeps pointers to this memory record and, through it, to the failure flag.
        // Both are fields of the context, so the context must not move or go away while the
        // library is open.
        context->freeTypeMemory.user = &context->freeTypeAllocationFailed;
        context->freeTypeMemory.alloc = FtMemAlloc;
        context->freeTypeMemory.free = FtMemFree;
        context->freeTypeMemory.realloc = FtMemRealloc;
        FT_Error error = FT_New_Library(&context->freeTypeMemory, &context->freeTypeLibrary);
        if (error != 0) {
            context->freeTypeLibrary = nullptr;
            return FontErrorToResult(static_cast<uint32_t>(error));
        }
        // FT_New_Library is used for the sake of the custom memory hooks, but it starts with no
        // modules at all; without this call no font format would be recognised.
        FT_Add_Default_Modules(context->freeTypeLibrary);
        FT_Set_Default_Properties(context->freeTypeLibrary);
        // A module that could not be added for want of memory is left out without an error;
        // every font of its format would then be skipped as unreadable for good.
        if (FtMemTakeFailure(&context->freeTypeMemory)) {
            FT_Done_Library(context->freeTypeLibrary);
            context->freeTypeLibrary = nullptr;
            return QUOR_ERR_OUT_OF_MEMORY;
        }
    }

    context->fonts.count = 0;
    // Room for every registered font is taken up front, so the append in the loop needs no check
    // of its own. Resources that are refused leave their slot unused.
    if (!context->fonts.Reserve(fontResources)) {
        context->fonts.TakeError();
        result = QUOR_ERR_OUT_OF_MEMORY;
    }
    // `registry` cannot be null here, since at least one font was counted in it. A nonzero
    // `result`, from the reservation or from a font that ran out of memory, ends the loop.
    for (uint32_t i = 0; result == 0 && i < registry->count; i++) {
        const ResourceRecord* resource = &registry->data[i];
        if (resource->type != QUOR_RESOURCE_FONT) continue;
        FontFace* face = nullptr;
        const uint32_t code = LoadFontResource(context, &face, resource);
        if (code == 0) {
            context->fonts.data[context->fonts.count++] = face;
        } else if (code == kFontBitmapOnly) {
            context->LogFreeTypeError("Bitmap font resource is not supported", resource, code, QUOR_LOG_WARNING);
        } else if (IsUnreadableFontError(code)) {
            context->LogFreeTypeError("Font resource load failed", resource, code, QUOR_LOG_WARNING);
        } else if (code == kFreeTypeOutOfMemory) {
            context->LogFreeTypeError("Font resource load failed", resource, code, QUOR_LOG_ERROR);
            result = QUOR_ERR_OUT_OF_MEMORY;
        } else {
            // Any other refusal concerns this resource alone: it is skipped like unreadable data,
            // so that the other fonts still serve and it is not tried again for every text.
            context->LogFreeTypeError("Font resource load failed", resource, code, QUOR_LOG_ERROR);
        }
    }
    if (result != 0) {
        // Faces already opened are dropped as well, so a request never sees a partial set of fonts
        // that would match differently from the full one.
        UnloadFontResources(context);
        return result;
    }
    context->fontsLoaded = 1;
    return 0;
}

// ---- Matching ----------------------------------------------------------------------------------

namespace {

// `bit` is a single-bit mask that ResolveFontFamily tests against FontFace::Flags(), so one face
// can serve several generic families.
struct GenericFamily {
    const char* name;
    uint32_t bit;
};

// Sorted by name (binary search).
const GenericFamily kGenericFontFamilies[] = {
    {"cursive", 0x8},      {"emoji", 0x400},        {"fangsong", 0x1000}, {"fantasy", 0x10},   {"math", 0x800},
    {"monospace", 0x4},    {"sans-serif", 0x2},     {"serif", 0x1},       {"system-ui", 0x20}, {"ui-monospace", 0x100},
    {"ui-rounded", 0x200}, {"ui-sans-serif", 0x80}, {"ui-serif", 0x40},
};
const uint32_t kGenericFontFamilyCount = sizeof(kGenericFontFamilies) / sizeof(kGenericFontFamilies[0]);

const uint32_t kMaxFamilyNameLength = 127;

// Compares by relative difference, with an absolute test when a value is zero or the difference is
// tiny, which also avoids dividing zero by zero. For 0.5 and 0.6 the quotient is about 0.1 / 1.1 =
// 0.09, far above FLT_EPSILON, so they differ.
bool NearlyEqual(float a, float b) {
    const float difference = fabsf(a - b);
    if (a == 0.0f || b == 0.0f || difference < FLT_MIN) return difference < FLT_MIN;
    return difference / (fabsf(a) + fabsf(b)) < FLT_EPSILON;
}

uint32_t EnsureFontsLoaded(SvgHost* context) {
    if (context->fontsLoaded != 0) return 0;
    return LoadAllFontResources(context);
}

}  // namespace

// The comparison is case-sensitive and expects the lower-case names that ResolveFontFamily builds.
// For "serif" the search over 13 entries probes 6 (sans-serif), 10 (ui-rounded), 8 (system-ui) and
// then 7, which matches.
uint32_t GenericFamilyFlag(const char* name) {
    if (name == nullptr) return 0;
    uint32_t low = 0;
    uint32_t high = kGenericFontFamilyCount;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        const int order = SysStrcmp(kGenericFontFamilies[middle].name, name);
        if (order == 0) return kGenericFontFamilies[middle].bit;
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return 0;
}

float FamilyNameSimilarity(const char* a, uint64_t aLength, const char* b, uint64_t bLength) {
    if (aLength == 0) return 0.0f;
    uint64_t k = 0;
    while (k < aLength && k < bLength && a[k] == b[k]) k++;
    // Without this floor, one or two common leading letters would make unrelated families match.
    // "roboto" against "robotoslab" shares 6 of 10 bytes and scores 0.6; "arial" against "arvo"
    // shares 2 and scores 0.
    if (k < 3) return 0.0f;
    const uint64_t longer = aLength > bLength ? aLength : bLength;
    return static_cast<float>(k) / static_cast<float>(longer);
}

// The smaller squared distance to the target wins; at equal distance the larger dot product, then
// the larger components in order. With t = (0,4,0), c = (0,5,0) and b = (0,3,0) both distances are
// 1, but the products are 20 and 12, so c is better. A complete tie returns false, which keeps the
// earlier face.
bool FontCandidateLess(const float c[3], const float b[3], const float t[3]) {
    const float dc = ((c[1] - t[1]) * (c[1] - t[1]) + (c[0] - t[0]) * (c[0] - t[0])) + (c[2] - t[2]) * (c[2] - t[2]);
    const float db = ((b[1] - t[1]) * (b[1] - t[1]) + (b[0] - t[0]) * (b[0] - t[0])) + (b[2] - t[2]) * (b[2] - t[2]);
    if (dc < db || dc != dc || db != db) return true;
    if (dc > db) return false;
    const float pc = ((c[1] * t[1]) + (c[0] * t[0])) + (c[2] * t[2]);
    const float pb = ((b[1] * t[1]) + (b[0] * t[0])) + (b[2] * t[2]);
    if (pc > pb) return true;
    if (!(pc >= pb)) return false;
    if (c[0] > b[0]) return true;
    if (!(c[0] >= b[0])) return false;
    if (c[1] > b[1]) return true;
    if (!(c[1] >= b[1])) return false;
    return c[2] > b[2];
}

uint32_t MatchFontFace(SvgHost* context, FontFace** out, const char* name, uint16_t weight, uint8_t stretch,
                       uint8_t style) {
    *out = nullptr;
    uint32_t error = EnsureFontsLoaded(context);
    if (error != 0) return error;
    float target[3];
    FontMatchVector(weight, stretch, style, target);
    FontFace* best = nullptr;
    float bestScore = 0.0f;
    const float* bestVector = nullptr;
    const uint64_t nameLength = SysStrlen(name);
    for (uint32_t i = 0; i < context->fonts.count; i++) {
        FontFace* face = context->fonts.data[i];
        const float s = FamilyNameSimilarity(name, nameLength, face->Name(), SysStrlen(face->Name()));
        // The name outranks everything else: a higher score replaces the best face even if its
        // weight, stretch and style are further off. Score and vector are updated together, so
        // bestVector is set whenever bestScore is above zero.
        if (s > bestScore) {
            best = face;
            bestScore = s;
            bestVector = face->MatchVector();
            continue;
        }
        // Must precede the near-equality test: a score of 0 equals the initial bestScore, and
        // bestVector would still be null when passed to FontCandidateLess.
        if (!(s > 0.0f)) continue;
        if (!NearlyEqual(s, bestScore)) continue;
        // Full name match with identical weight, stretch and style: no later face can do better,
        // so the search ends.
        if (NearlyEqual(s, 1.0f) && face->Weight() == weight && face->Stretch() == stretch && face->Style() == style) {
            best = face;
            break;
        }
        if (FontCandidateLess(face->MatchVector(), bestVector, target)) {
            best = face;
            bestVector = face->MatchVector();
        }
    }
    *out = best;
    return 0;
}

uint32_t ResolveFontFamily(SvgHost* context, FontFace** out, const char* familyList, uint16_t weight,
                           uint8_t stretch, uint8_t style, uint32_t* missingLogged) {
    *out = nullptr;
    const char* p = familyList != nullptr ? familyList : "";
    uint64_t remaining = SysStrlen(p);
    // Each pass handles one family. The list "Open Sans", serif first yields opensans, since
    // quotes and blanks are dropped and capitals lowered, and then serif, which has a generic
    // flag.
    while (!AtTextEnd(p, remaining)) {
        p = SkipSpaces(p, &remaining);
        if (AtTextEnd(p, remaining)) break;
        char name[kMaxFamilyNameLength + 1];
        uint32_t length = 0;
        while (!AtTextEnd(p, remaining) && *p != ',' && length < kMaxFamilyNameLength) {
            const unsigned char c = static_cast<unsigned char>(*p);
            p++;
            remaining--;
            if (c == '"' || c == '\'' || IsWordSpaceByte(c)) continue;
            name[length++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
        }
        name[length] = '\0';
        // The comma is left in place when the name filled the buffer; the next pass then reads an
        // empty name and consumes it. Each pass therefore advances by at least one byte, and the
        // loop ends.
        if (!AtTextEnd(p, remaining) && *p == ',' && length < kMaxFamilyNameLength) {
            p++;
            remaining--;
        }

        const uint32_t bit = GenericFamilyFlag(name);
        if (bit != 0) {
            uint32_t error = EnsureFontsLoaded(context);
            if (error != 0) return error;
            // Load order decides among faces with the flag; weight, stretch and style are not
            // considered. If no face has it, the search moves on to the next family without trying
            // the generic word as a font name.
            for (uint32_t i = 0; i < context->fonts.count; i++) {
                if ((context->fonts.data[i]->Flags() & bit) != 0) {
                    *out = context->fonts.data[i];
                    return 0;
                }
            }
            continue;
        }
        if (length == 0) continue;
        uint32_t error = MatchFontFace(context, out, name, weight, stretch, style);
        if (error != 0 || *out != nullptr) return error;
    }
    if (missingLogged == nullptr || *missingLogged == 0) {
        context->LogFormatted("Missing font resource", familyList != nullptr ? familyList : "", weight, stretch, style,
                              QUOR_LOG_WARNING);
        if (missingLogged != nullptr) *missingLogged = 1;
    }
    // A missing font is not an error: the caller has to test *out as well as the result.
    return 0;
}
