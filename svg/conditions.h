// Conditional processing: requiredExtensions, requiredFeatures and systemLanguage against the
// features this library supports and the user's preferred languages.
#ifndef KARVANE_SVG_CONDITIONS_H
#define KARVANE_SVG_CONDITIONS_H

#include <stdint.h>

struct LibrarySettings;

// The three attribute texts (null when absent) against the language slots of settings (null:
// no preferred language). The element method Element::ConditionsPass calls this.
bool ConditionsPassFor(const char* requiredFeatures, const char* requiredExtensions, const char* systemLanguage,
                       const LibrarySettings* settings);

// True when the `length` characters at text equal one of the supported feature strings.
bool IsSupportedFeature(const char* text, uint64_t length);

#endif  // KARVANE_SVG_CONDITIONS_H
