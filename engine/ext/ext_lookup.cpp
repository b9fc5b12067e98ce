#include "engine/ext/ext_lookup.h"

#include "engine/base/engine_utils.h"
#include "engine/ext/color_matrix.h"
#include "engine/ext/composite.h"
#include "engine/ext/displacement.h"
#include "engine/ext/gaussian_blur.h"
#include "engine/ext/lighting.h"
#include "engine/ext/mask.h"
#include "engine/ext/morphology.h"
#include "engine/ext/turbulence.h"

namespace {

struct ExtensionEntry {
    const char* name;
    EngineProc function;
};

// The extension functions by name. An entry whose function is null names an extension that this
// build does not provide yet; the lookup then answers NULL, as for an unknown name.
const ExtensionEntry kExtensions[] = {
    {"vgClipPathPushTVX", reinterpret_cast<EngineProc>(vgClipPathPushTVX)},
    {"vgClipPathPopTVX", reinterpret_cast<EngineProc>(vgClipPathPopTVX)},
    {"vgClipPathClearTVX", reinterpret_cast<EngineProc>(vgClipPathClearTVX)},
    {"vgMaskTVX", reinterpret_cast<EngineProc>(vgMaskTVX)},
    {"vgColorMatrixTVX", reinterpret_cast<EngineProc>(vgColorMatrixTVX)},
    {"vgGaussianBlurTVX", reinterpret_cast<EngineProc>(vgGaussianBlurTVX)},
    {"vgLightingTVX", reinterpret_cast<EngineProc>(vgLightingTVX)},
    {"vgMorphologyTVX", reinterpret_cast<EngineProc>(vgMorphologyTVX)},
    {"vgTurbulenceTVX", reinterpret_cast<EngineProc>(vgTurbulenceTVX)},
    {"vgDisplacementMapTVX", reinterpret_cast<EngineProc>(vgDisplacementMapTVX)},
    {"vgCompositeTVX", reinterpret_cast<EngineProc>(vgCompositeTVX)},
};

}  // namespace

int EngineExtensionIndex(const char* name) {
    if (name == nullptr) return -1;
    // Cheap refusal before the table scan: every extension name starts with "vg" and is at
    // least 8 characters long.
    if (name[0] != 'v' || name[1] != 'g') return -1;
    if (StrLength(name) < 8) return -1;
    int count = static_cast<int>(sizeof(kExtensions) / sizeof(kExtensions[0]));
    for (int i = 0; i < count; ++i) {
        if (StrCompare(name, kExtensions[i].name) == 0) return i;
    }
    return -1;
}

EngineProc EngineGetProcAddress(const char* name) {
    int index = EngineExtensionIndex(name);
    return index < 0 ? nullptr : kExtensions[index].function;
}
