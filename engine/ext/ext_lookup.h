// Lookup of the engine's vendor extension functions by name.
#ifndef KARVANE_ENGINE_EXT_EXT_LOOKUP_H
#define KARVANE_ENGINE_EXT_EXT_LOOKUP_H

// Generic function pointer; callers cast it to the extension's own type (PFNVG...TVX).
typedef void (*EngineProc)(void);

// The engine's function for an extension name (exact comparison); NULL for NULL, for names
// shorter than 8 characters or not starting with "vg", and for unknown names. Needs neither
// engine initialisation nor a current context.
EngineProc EngineGetProcAddress(const char* name);

// Position of an extension name in the engine's table of eleven (0..10), or -1 under the same
// rules as EngineGetProcAddress; tells a known name apart from an unknown one whatever the
// build provides.
int EngineExtensionIndex(const char* name);

#endif  // KARVANE_ENGINE_EXT_EXT_LOOKUP_H
