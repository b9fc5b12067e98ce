// Engine utilities: the allocation and memory wrappers (the only way engine code allocates),
// the engine mutex and thread id, float sanitising, hashing, sorting, string helpers and the
// small numeric solvers that the curve code relies on.
#ifndef KARVANE_ENGINE_BASE_ENGINE_UTILS_H
#define KARVANE_ENGINE_BASE_ENGINE_UTILS_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include "engine/base/engine_types.h"

// ---- Allocation fault injection (tests) ------------------------------------------------------
// Arms the allocation wrappers of both the engine and the runtime: the n-th allocation from now
// fails (1 = the next one), and so does every allocation after it, until the hook is set to 0.
void AllocFaultInjectSet(int64_t n);
// The same, but only the n-th allocation fails: those after it succeed again.
void AllocFaultInjectOnceSet(int64_t n);
// Allocations still to go before the failing one, counting it (0: none armed, or the one-shot
// failure has happened; stays 1 while every allocation fails).
int64_t AllocFaultInjectCountdown();
// Called by every allocating wrapper; true when this allocation must fail.
bool AllocFaultShouldFail();

// ---- Memory wrappers ---------------------------------------------------------------------------
void* EngineMalloc(size_t size);
void* EngineCalloc(size_t count, size_t size);
void* EngineRealloc(void* pointer, size_t size);
void EngineFree(void* pointer);
void* EngineMemset(void* destination, int value, size_t size);
void* EngineMemcpy(void* destination, const void* source, size_t size);

// ---- Mutex and thread id -----------------------------------------------------------------------
// Non-recursive; every wrapper returns true on success and keeps no lock depth.
typedef pthread_mutex_t EngineMutex;
#define ENGINE_MUTEX_INITIALIZER PTHREAD_MUTEX_INITIALIZER

bool EngineMutexInit(EngineMutex* mutex);
bool EngineMutexLock(EngineMutex* mutex);
bool EngineMutexUnlock(EngineMutex* mutex);
bool EngineMutexDestroy(EngineMutex* mutex);

// Identity of the calling thread for the engine's bindings: a process-wide serial number given
// to each thread at its first call, never 0 and never handed to another thread, so a thread
// that starts after another exits cannot inherit its binding (platform ids can be reused).
EngineThreadId EngineThreadSelf();

// ---- Floats ----------------------------------------------------------------------------------
// NaN gives 0, +-infinity gives +-3.4028235e38; every other value is returned unchanged.
float SanitizeFloat(float value);
// value clamped to [0, 1]; NaN gives 0.
float ClampUnit(float value);
// fminf and fmaxf inlined (bounding boxes take several per draw): a NaN operand gives the other
// one; of two equal values (+0 and -0) the second is returned, as the C library's do here.
inline float FloatMinimum(float a, float b) {
    if (b != b) return a;
    if (a != a) return b;
    return a < b ? a : b;
}
inline float FloatMaximum(float a, float b) {
    if (b != b) return a;
    if (a != a) return b;
    return a > b ? a : b;
}
// |a - b| < FLT_MIN, or both non-zero and |a - b| / (|a| + |b|) < FLT_EPSILON.
bool NearlyEqual(float a, float b);
// values[0] + values[1] + ... in order; count >= 1.
float SumFloats(const float* values, uint32_t count);
// Real roots of a t^2 + b t + c; returns how many were written (0, 1 or 2), in the stated order.
uint32_t SolveQuadratic(float* root0, float* root1, float a, float b, float c);

typedef float (*RombergFunction)(void* user, float t);
// Integral of f over [from, to]; the result is written in every case, the return value tells
// whether the integration converged.
bool RombergIntegrate(float* result, RombergFunction f, void* user, float from, float to, float tolerance);

// ---- Words, strings, bits, pointers ------------------------------------------------------------
// h = h * 31 + w over the words; values 0xFFFFFFFB and above are folded down by 0xFFFFFFFB.
uint32_t HashWords(const uint32_t* words, uint32_t count);
// In-place descending sort (largest first); no allocation.
void SortWords(uint32_t* words, uint32_t count);
size_t StrLength(const char* text);
// Bytewise as unsigned bytes: -1 when a sorts before b, 0 equal, 1 after.
int32_t StrCompare(const char* a, const char* b);
// Index of the lowest set bit, 32 for 0.
uint32_t LowestSetBit(uint32_t value);
// Not null and a multiple of alignment (a power of two).
bool IsAlignedPointer(const void* pointer, uint32_t alignment);

// ---- Ramp textures ---------------------------------------------------------------------------
void RampTextureClear(RampTexture* texture);
void RampTextureFree(RampTexture* texture);

#endif  // KARVANE_ENGINE_BASE_ENGINE_UTILS_H
