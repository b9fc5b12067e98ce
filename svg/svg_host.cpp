/*
 * Starts the host record empty: null pointers, no fonts loaded and no FreeType callbacks, all to
 * be filled in before use.
 */
#include "svg/svg_host.h"

SvgHost::SvgHost()
    : screen(nullptr),
      capabilities(nullptr),
      settings(nullptr),
      resources(nullptr),
      engineContext(nullptr),
      fontsLoaded(0),
      freeTypeLibrary(nullptr),
      freeTypeAllocationFailed(0) {
    fonts.Init();
    freeTypeMemory.user = nullptr;
    freeTypeMemory.alloc = nullptr;
    freeTypeMemory.free = nullptr;
    freeTypeMemory.realloc = nullptr;
}
