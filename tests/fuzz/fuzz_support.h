// Shared set-up of the fuzz programs: the library initialised once for the whole run, and a
// reader that turns the fuzzer's bytes into numbers and text without ever reading past them.
#ifndef KARVANE_TESTS_FUZZ_FUZZ_SUPPORT_H
#define KARVANE_TESTS_FUZZ_FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "engine/core/engine_globals.h"
#include "engine/raster/sweep_rasterizer.h"
#include "karvane_svg.h"

// Called by libFuzzer once before the first input (each fuzz program is one file that includes
// this header). The rasterizers' work budgets (the BETTER sweep's per fill, every rasterizer's per
// document draw) are lowered 16-fold: inputs that reach them are known to end (their tests and
// benchmarks time them), while under the sanitizers a full budget takes nearly as long as the
// hang limit, which is there to catch work that no limit bounds.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SweepWorkBudgetSet(SWEEP_WORK_BUDGET >> 4);
    EngineDrawWorkBudgetSet(ENGINE_DRAW_WORK_BASE >> 4);
    return 0;
}

// Initialises the library on first use (the screen of a small phone); stays up for the run.
inline void FuzzInitLibrary() {
    static bool initialised = false;
    if (!initialised) {
        quorInit(320, 480, 96.0f);
        initialised = true;
    }
}

// One surface per size, made once and reused (each run clears it).
inline uint32_t FuzzSurface(uint32_t size) {
    static uint32_t surfaces[4] = {0, 0, 0, 0};
    static const uint32_t kSizes[4] = {16, 64, 200, 257};
    uint32_t slot = 0;
    while (slot < 3 && kSizes[slot] < size) slot++;
    if (surfaces[slot] == 0) surfaces[slot] = quorSurfaceCreate(kSizes[slot], kSizes[slot]);
    return surfaces[slot];
}

// Sequential reader over the input; past the end it yields zeros.
class FuzzReader {
public:
    FuzzReader(const uint8_t* data, size_t size) : data_(data), size_(size), at_(0) {}

    bool Empty() const { return at_ >= size_; }
    size_t Left() const { return size_ - at_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t U32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(Byte()) << (8 * i);
        return value;
    }
    // Raw float bits (NaN and infinities included).
    float RawFloat() {
        uint32_t bits = U32();
        float value;
        memcpy(&value, &bits, sizeof(value));
        return value;
    }
    // Mostly ordinary values, sometimes a hostile one.
    float Float() {
        static const float kSpecial[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1e-30f, 1e6f, 7.2e18f, 1e30f, 3.4e38f,
                                         -3.4e38f, 1.0f / 0.0f, -1.0f / 0.0f, 0.0f / 0.0f, 1e-6f, 100.0f};
        uint8_t kind = Byte();
        if (kind < 160) return static_cast<float>(static_cast<int8_t>(Byte())) * 2.0f + Byte() / 256.0f;
        if (kind < 224) return kSpecial[Byte() % (sizeof(kSpecial) / sizeof(kSpecial[0]))];
        return RawFloat();
    }
    // The rest of the input as text (NUL-terminated, inner NULs kept as the end).
    std::string RestAsText() {
        std::string text(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
        at_ = size_;
        return text;
    }
    // `count` bytes (fewer at the end of the input).
    const uint8_t* Bytes(size_t count, size_t* got) {
        size_t n = count < Left() ? count : Left();
        const uint8_t* p = data_ + at_;
        at_ += n;
        *got = n;
        return p;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_;
};

#endif  // KARVANE_TESTS_FUZZ_FUZZ_SUPPORT_H
