// Conditional processing attributes.
#include "svg/conditions.h"

#include "svg/attributes.h"
#include "svg/document.h"
#include "svg/element.h"
#include "svg/numbers.h"
#include "svg/svg_alloc.h"
#include "svg/svg_host.h"

namespace {

// The SVG 1.1 feature strings, then the two of SVG 1.0.
const char* const kSupportedFeatureStrings[] = {
    "http://www.w3.org/TR/SVG11/feature#SVG",
    "http://www.w3.org/TR/SVG11/feature#SVG-static",
    "http://www.w3.org/TR/SVG11/feature#CoreAttribute",
    "http://www.w3.org/TR/SVG11/feature#Structure",
    "http://www.w3.org/TR/SVG11/feature#BasicStructure",
    "http://www.w3.org/TR/SVG11/feature#ConditionalProcessing",
    "http://www.w3.org/TR/SVG11/feature#ViewportAttribute",
    "http://www.w3.org/TR/SVG11/feature#Shape",
    "http://www.w3.org/TR/SVG11/feature#Text",
    "http://www.w3.org/TR/SVG11/feature#BasicText",
    "http://www.w3.org/TR/SVG11/feature#PaintAttribute",
    "http://www.w3.org/TR/SVG11/feature#BasicPaintAttribute",
    "http://www.w3.org/TR/SVG11/feature#OpacityAttribute",
    "http://www.w3.org/TR/SVG11/feature#BasicGraphicsAttribute",
    "http://www.w3.org/TR/SVG11/feature#Clip",
    "http://www.w3.org/TR/SVG11/feature#BasicClip",
    "http://www.w3.org/TR/SVG11/feature#XlinkAttribute",
    "http://www.w3.org/TR/SVG11/feature#Extensibility",
    "org.w3c.svg",
    "org.w3c.svg.static",
};

// Separators of the language list: the codes 9 to 14, space and ','.
bool IsLanguageSeparator(char c) {
    return IsNumberBlank(c) || c == ',';
}

// Walks the whitespace-separated tokens in place, without copying, and stops at the first
// unsupported one, so every listed feature must be supported. A present but empty or blank list
// holds no token and fails, whereas an absent attribute never reaches this function.
bool FeaturesPass(const char* text) {
    bool anyToken = false;
    const char* p = text;
    for (;;) {
        while (*p != '\0' && IsSpaceChar(*p)) p++;
        if (*p == '\0') break;
        const char* start = p;
        while (*p != '\0' && !IsSpaceChar(*p)) p++;
        anyToken = true;
        if (!IsSupportedFeature(start, static_cast<uint64_t>(p - start))) return false;
    }
    return anyToken;
}

// The slot starts with the token, ignoring case.
bool SlotStartsWith(const char* slot, const char* token, uint64_t length) {
    // The token is a slice of the attribute text with no terminator of its own, so length bounds
    // the loop, while the slot ends at its null character. Slot "en-US" starts with token "EN",
    // but slot "en" runs out at index 2 against "en-US" and fails here.
    for (uint64_t i = 0; i < length; i++) {
        char a = slot[i];
        char b = token[i];
        if (a == '\0') return false;
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// Case-sensitive prefix test that stops at a '-' of the token, at the end of the slot or of
// the token: so a slot "en" serves "en-US" and "english".
bool SlotMatchesPrimary(const char* slot, const char* token, uint64_t length) {
    // The order of the tests matters: the length check comes before token[i] is read as part of
    // the token. With slot "en-GB" and token "en-US" the first two letters agree and the '-' at
    // index 2 ends the comparison with success, so the region plays no part.
    for (uint64_t i = 0; i < LANGUAGE_SLOT_SIZE; i++) {
        if (i == length) return true;
        if (token[i] == '-') return true;
        if (slot[i] == '\0') return true;
        if (token[i] != slot[i]) return false;
    }
    return true;
}

// Tries the case-insensitive prefix test on the slots first, then the looser but case-sensitive
// primary test. Token "EN" is served by slot "en-US" in the first pass; token "EN-us" against slot
// "en" fails both, since the second pass compares 'E' with 'e'.
bool LanguageMatches(const LibrarySettings* settings, const char* token, uint64_t length) {
    if (settings == nullptr) return false;
    for (uint32_t s = 0; s < LANGUAGE_SLOT_COUNT; s++) {
        const char* slot = settings->languages[s];
        if (slot[0] != '\0' && SlotStartsWith(slot, token, length)) return true;
    }
    for (uint32_t s = 0; s < LANGUAGE_SLOT_COUNT; s++) {
        const char* slot = settings->languages[s];
        // Empty slots must be skipped: the primary test returns true as soon as the slot ends, so
        // an unused slot would match nearly any token.
        if (slot[0] != '\0' && SlotMatchesPrimary(slot, token, length)) return true;
    }
    return false;
}

// One matching language is enough, the reverse of the feature list. An empty or separator-only
// list reaches the end of the text and fails.
bool LanguagePasses(const char* text, const LibrarySettings* settings) {
    const char* p = text;
    for (;;) {
        while (*p != '\0' && IsLanguageSeparator(*p)) p++;
        if (*p == '\0') return false;
        const char* start = p;
        while (*p != '\0' && !IsLanguageSeparator(*p)) p++;
        if (LanguageMatches(settings, start, static_cast<uint64_t>(p - start))) return true;
    }
}

}  // namespace

bool IsSupportedFeature(const char* text, uint64_t length) {
    for (const char* feature : kSupportedFeatureStrings) {
        // Comparing lengths first makes this an exact match on unterminated text; otherwise the
        // feature ending in "#SVG" would be confused with the one ending in "#SVG-static".
        if (SysStrlen(feature) == length && SysStrncmp(feature, text, static_cast<size_t>(length)) == 0) return true;
    }
    return false;
}

// The conditions combine as a logical and, with null meaning that the attribute sets no condition.
// The extension test looks only at the pointer, so even an empty requiredExtensions fails.
bool ConditionsPassFor(const char* requiredFeatures, const char* requiredExtensions, const char* systemLanguage,
                       const LibrarySettings* settings) {
    // No extension is supported, so naming any fails.
    if (requiredExtensions != nullptr) return false;
    if (requiredFeatures != nullptr && !FeaturesPass(requiredFeatures)) return false;
    if (systemLanguage != nullptr) return LanguagePasses(systemLanguage, settings);
    return true;
}

bool Element::ConditionsPass() const {
    // Most elements name no condition: the settings are not needed then.
    if (requiredFeatures == nullptr && requiredExtensions == nullptr && systemLanguage == nullptr) return true;
    return ConditionsPassFor(requiredFeatures, requiredExtensions, systemLanguage, OwnerDocument()->Settings());
}
