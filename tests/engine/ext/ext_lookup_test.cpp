#include "engine/ext/ext_lookup.h"

#include <gtest/gtest.h>

namespace {

const char* const kExtensionNames[] = {
    "vgClipPathPushTVX", "vgClipPathPopTVX", "vgClipPathClearTVX",  "vgMaskTVX",
    "vgColorMatrixTVX",  "vgGaussianBlurTVX", "vgLightingTVX",      "vgMorphologyTVX",
    "vgTurbulenceTVX",   "vgDisplacementMapTVX", "vgCompositeTVX",
};

TEST(ExtLookupTest, EveryExtensionNameIsKnownAtItsOwnPosition) {
    int position = 0;
    for (const char* name : kExtensionNames) {
        EXPECT_EQ(EngineExtensionIndex(name), position) << name;
        ++position;
    }
}

TEST(ExtLookupTest, RefusedNames) {
    const char* const refused[] = {
        "",                     // empty
        "vg",                   // too short
        "vgMask",               // shorter than 8 characters
        "vgMaskTV",             // prefix of a name
        "vgMaskTVXX",           // longer than a name
        "VGMaskTVX",            // case differs
        "xgMaskTVX",            // does not start with "vg"
        "gvMaskTVX",
        "vgmasktvx",
        "vgClipPathPushTVX ",   // trailing blank
        "vgCreatePath",         // a core function, not an extension
        "vgGaussianBlur",
        "\xE9gClipPathPushTVX",
    };
    for (const char* name : refused) {
        EXPECT_EQ(EngineExtensionIndex(name), -1) << name;
        EXPECT_EQ(EngineGetProcAddress(name), nullptr) << name;
    }
    EXPECT_EQ(EngineExtensionIndex(nullptr), -1);
    EXPECT_EQ(EngineGetProcAddress(nullptr), nullptr);
}

}  // namespace
