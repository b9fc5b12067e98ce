/*
 * Pins down the results of the engine's base helpers, mostly through tables that pair inputs with
 * exact outputs. The tables cover hashing, sorting, strings, bits, float handling, quadratic roots
 * and numeric integration. The tests for textures, growable arrays and mutexes instead follow one
 * object through its life, so the order of their steps matters. Fault injection is state that
 * outlasts the call that sets it: a test that switches it on has to set it back to 0 before it
 * needs a working engine allocation again.
 */
#include "engine/base/engine_utils.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// ---- Words ---------------------------------------------------------------------------------

struct HashCase {
    std::vector<uint32_t> words;
    uint32_t expected;
};

// The rows agree with a running hash = hash * 31 + word that starts at 0, reduced modulo
// 0xFFFFFFFB. {1, 2, 3} gives 1, then 31 + 2 = 33, then 1023 + 3 = 1026. The single words around
// the modulus show the reduction: 0xFFFFFFFA stays, 0xFFFFFFFB becomes 0 and 0xFFFFFFFF becomes 4.
TEST(EngineUtilsTest, HashWordsTable) {
    const HashCase cases[] = {
        {{}, 0u},
        {{0xFFFFFFFFu}, 4u},
        {{0xFFFFFFFBu}, 0u},
        {{0xFFFFFFFAu}, 0xFFFFFFFAu},
        {{7u}, 7u},
        {{1u, 2u}, 33u},
        {{1u, 2u, 3u}, 1026u},
    };
    for (const HashCase& c : cases) {
        EXPECT_EQ(HashWords(c.words.data(), static_cast<uint32_t>(c.words.size())), c.expected);
    }
}

// Hashes the bit patterns of floats, where 1.0f is 0x3F800000, so the products exceed 32 bits and
// the expected value depends on them wrapping. The floats are copied with memcpy because reading
// them through a uint32_t pointer would break the aliasing rules.
TEST(EngineUtilsTest, HashOfIdentityColorTransform) {
    const float identity[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    uint32_t words[8];
    memcpy(words, identity, sizeof(words));
    EXPECT_EQ(HashWords(words, 8), 0xE0000000u);
}

// Sorts in place, largest first, comparing words as unsigned: 0x80000000 must rank above
// 0x7FFFFFFF. Duplicates are kept. The empty case passes a count of 0, and its data pointer may
// then be null.
TEST(EngineUtilsTest, SortWordsDescending) {
    const std::vector<std::vector<uint32_t>> cases = {
        {},
        {5},
        {3, 9, 1, 9, 4},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
        {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
        std::vector<uint32_t>(100, 7u),
        {0xFFFFFFFFu, 0, 0x80000000u, 1, 0x7FFFFFFFu, 0xFFFFFFFEu, 2, 3, 4, 5},
    };
    // Taken by value, since the sort overwrites its input and the table is const.
    for (std::vector<uint32_t> words : cases) {
        std::vector<uint32_t> expected = words;
        std::sort(expected.begin(), expected.end(), std::greater<uint32_t>());
        SortWords(words.data(), static_cast<uint32_t>(words.size()));
        EXPECT_EQ(words, expected);
    }
    std::vector<uint32_t> example = {3, 9, 1, 9, 4};
    SortWords(example.data(), 5);
    EXPECT_EQ(example, (std::vector<uint32_t>{9, 9, 4, 3, 1}));
}

// The fixed seed makes the inputs the same on each run. The range controls duplicates: modulo 2
// leaves only zeros and ones, while the largest range leaves words almost all distinct.
TEST(EngineUtilsTest, SortWordsRandomAndAdversarialInputs) {
    std::mt19937 random(1234);
    for (uint32_t size : {9u, 10u, 63u, 64u, 65u, 1000u, 65536u}) {
        for (uint32_t range : {2u, 100u, 0xFFFFFFFFu}) {
            std::vector<uint32_t> words(size);
            for (uint32_t& w : words) w = static_cast<uint32_t>(random()) % range;
            std::vector<uint32_t> expected = words;
            std::sort(expected.begin(), expected.end(), std::greater<uint32_t>());
            SortWords(words.data(), size);
            // An assert stops at the first mismatch, whose size and range are enough to repeat it.
            ASSERT_EQ(words, expected) << "size " << size << " range " << range;
        }
    }
    // Organ-pipe input, a classic bad case for median-of-three pivots.
    std::vector<uint32_t> pipe;
    // The pipe climbs from 0 to 49999 and then falls from 50000 to 1. Its first, middle and last
    // words are 0, 50000 and 1, so their median is 1, which splits off almost nothing.
    for (uint32_t i = 0; i < 50000; ++i) pipe.push_back(i);
    for (uint32_t i = 50000; i > 0; --i) pipe.push_back(i);
    std::vector<uint32_t> expected = pipe;
    std::sort(expected.begin(), expected.end(), std::greater<uint32_t>());
    SortWords(pipe.data(), static_cast<uint32_t>(pipe.size()));
    EXPECT_EQ(pipe, expected);
}

// ---- Strings, bits, pointers -------------------------------------------------------------------

TEST(EngineUtilsTest, StrLengthAndCompare) {
    // The length leaves out the terminator and is 0 for an empty string.
    EXPECT_EQ(StrLength(""), 0u);
    EXPECT_EQ(StrLength("vgMaskTVX"), 9u);
    struct CompareCase {
        const char* a;
        const char* b;
        int32_t expected;
    };
    // The result is exactly -1, 0 or 1, not just a sign. Bytes compare as unsigned, so 0xE9 ranks
    // above 'z' even where char is signed, and a string that is a prefix of another ranks below
    // it.
    const CompareCase cases[] = {
        {"abc", "abd", -1}, {"abd", "abc", 1},     {"ab", "abc", -1},        {"abc", "ab", 1},
        {"", "", 0},        {"same", "same", 0},   {"\xE9", "z", 1},         {"z", "\xE9", -1},
        {"", "a", -1},      {"a\x7F", "a\x80", -1},
    };
    for (const CompareCase& c : cases) EXPECT_EQ(StrCompare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(EngineUtilsTest, LowestSetBitTable) {
    // Zero has no set bit and yields 32, one past the highest index, so callers can tell it from a
    // real position. 96 is 64 + 32, so its lowest set bit is 5.
    const uint32_t values[][2] = {{8, 3}, {1, 0}, {0x80000000u, 31}, {0, 32}, {0xFFFFFFFFu, 0}, {96, 5}};
    for (const auto& v : values) EXPECT_EQ(LowestSetBit(v[0]), v[1]) << v[0];
}

TEST(EngineUtilsTest, IsAlignedPointerTable) {
    // Null is rejected even for an alignment of 1, which any other address meets, so one call
    // checks for both null and misalignment. The small addresses are only tested as numbers and
    // never dereferenced.
    EXPECT_FALSE(IsAlignedPointer(nullptr, 4));
    EXPECT_FALSE(IsAlignedPointer(nullptr, 1));
    EXPECT_FALSE(IsAlignedPointer(reinterpret_cast<const void*>(6), 4));
    EXPECT_TRUE(IsAlignedPointer(reinterpret_cast<const void*>(8), 4));
    EXPECT_TRUE(IsAlignedPointer(reinterpret_cast<const void*>(6), 2));
    EXPECT_TRUE(IsAlignedPointer(reinterpret_cast<const void*>(7), 1));
}

// ---- Floats ----------------------------------------------------------------------------------

TEST(EngineUtilsTest, SanitizeFloatTable) {
    EXPECT_EQ(SanitizeFloat(-INFINITY), -3.4028235e38f);
    EXPECT_EQ(SanitizeFloat(INFINITY), 3.4028235e38f);
    EXPECT_EQ(SanitizeFloat(NAN), 0.0f);
    EXPECT_EQ(SanitizeFloat(-NAN), 0.0f);
    float negativeZero = SanitizeFloat(-0.0f);
    EXPECT_EQ(negativeZero, 0.0f);
    EXPECT_TRUE(signbit(negativeZero));
    EXPECT_EQ(SanitizeFloat(FLT_MAX), FLT_MAX);
    EXPECT_EQ(SanitizeFloat(-1.5f), -1.5f);
    EXPECT_EQ(SanitizeFloat(FLT_MIN / 4), FLT_MIN / 4);
}

// NaN goes to 0, the lower end, so the result is in [0, 1] for these inputs. The next float above
// 1 checks that the upper limit is exact, and a subnormal is not flushed to 0.
TEST(EngineUtilsTest, ClampUnitTable) {
    EXPECT_EQ(ClampUnit(0.25f), 0.25f);
    EXPECT_EQ(ClampUnit(1.0f), 1.0f);
    EXPECT_EQ(ClampUnit(nextafterf(1.0f, 2.0f)), 1.0f);
    EXPECT_EQ(ClampUnit(INFINITY), 1.0f);
    EXPECT_EQ(ClampUnit(-3.0f), 0.0f);
    EXPECT_EQ(ClampUnit(-INFINITY), 0.0f);
    EXPECT_EQ(ClampUnit(NAN), 0.0f);
    // -0 comes back as +0, so a clamped value never carries a negative sign.
    EXPECT_FALSE(signbit(ClampUnit(-0.0f)));
    EXPECT_EQ(ClampUnit(FLT_MIN / 4), FLT_MIN / 4);
}

// Far from zero the tolerance is relative: one float step apart counts as equal at 1 and at 1e30,
// while a difference of 0.001 at 1 does not. Near zero a relative test is useless, so a difference
// below FLT_MIN counts as equal by itself.
TEST(EngineUtilsTest, NearlyEqualTable) {
    struct Case {
        float a, b;
        bool expected;
    };
    const Case cases[] = {
        {1.0f, 1.0f, true},
        {0.0f, 0.0f, true},
        {0.0f, FLT_MIN / 2, true},      // difference below FLT_MIN
        {0.0f, FLT_MIN * 2, false},     // one side zero and a real difference
        {1.0f, nextafterf(1.0f, 2.0f), true},
        {1.0f, 1.001f, false},
        {-1.0f, 1.0f, false},
        {1e30f, 1e30f * (1.0f + FLT_EPSILON), true},
    };
    for (const Case& c : cases) EXPECT_EQ(NearlyEqual(c.a, c.b), c.expected) << c.a << " " << c.b;
}

// The order of the additions is part of the contract. Adding the small values first, or summing in
// double, would give 2.5 instead of 1.5.
TEST(EngineUtilsTest, SumFloatsAddsInOrder) {
    const float values[5] = {1e8f, 1.0f, -1e8f, 1.0f, 0.5f};
    // In order: (1e8 + 1) rounds to 1e8, so the 1 is lost; then + 1 + 0.5.
    EXPECT_EQ(SumFloats(values, 5), 1.5f);
    EXPECT_EQ(SumFloats(values, 1), 1e8f);
}

// One row: the coefficients of a*t^2 + b*t + c, the number of roots, and both outputs in the order
// they are written.
struct QuadraticCase {
    float a, b, c;
    uint32_t count;
    float root0, root1;
};

// With a = 0 the equation is linear: 2t - 4 = 0 gives the single root 2. A single root is written
// to both outputs. Two roots come in no order of size: the first row gives 2 then 1, the sixth
// gives -2 then 2, so callers that need them sorted must do it themselves.
TEST(EngineUtilsTest, SolveQuadraticTable) {
    const QuadraticCase cases[] = {
        {1, -3, 2, 2, 2, 1},
        {1, 2, 1, 1, -1, -1},
        {0, 2, -4, 1, 2, 2},
        {0, 0, 1, 0, 0, 0},
        {1, 0, 1, 0, 0, 0},
        {1, 0, -4, 2, -2, 2},
        {2, -4, 2, 1, 1, 1},
    };
    for (const QuadraticCase& c : cases) {
        // A marker that is no root in the table, so an output left alone can be told from one that
        // was written.
        float r0 = 12345.0f, r1 = 12345.0f;
        uint32_t count = SolveQuadratic(&r0, &r1, c.a, c.b, c.c);
        EXPECT_EQ(count, c.count) << c.a << " " << c.b << " " << c.c;
        if (count == 0) {
            EXPECT_EQ(r0, 12345.0f);  // not written when not counted
            EXPECT_EQ(r1, 12345.0f);
        } else {
            EXPECT_FLOAT_EQ(r0, c.root0);
            EXPECT_FLOAT_EQ(r1, c.root1);
        }
    }
}

// Passed through the integrator's user pointer, so that the number of evaluations can be checked
// along with the result.
struct CountingFunction {
    int calls = 0;
    float (*shape)(float) = nullptr;
};

// Adapts a plain function to the callback signature. The user pointer must refer to a
// CountingFunction whose shape is set.
static float Evaluate(void* user, float t) {
    CountingFunction* f = static_cast<CountingFunction*>(user);
    ++f->calls;
    return f->shape(t);
}

// Simple shapes must give exact results, and the call counts show that the integrator does not
// stop before level 3 even when the first estimates already agree. An empty interval is the
// exception: it costs two calls and counts as converged.
TEST(EngineUtilsTest, RombergIntegrateCases) {
    struct Case {
        float (*shape)(float);
        float from, to, expected;
        bool converged;
        int calls;  // 2 ends + 1 + 2 at levels 1..2, +4 at level 3: 9 when stopping at level 3
    };
    const Case cases[] = {
        {[](float t) { return t; }, 0.0f, 1.0f, 0.5f, true, 9},
        {[](float) { return 3.0f; }, -2.0f, 5.0f, 21.0f, true, 9},
        {[](float t) { return t * t; }, 2.0f, 2.0f, 0.0f, true, 2},  // no step: only the two ends
    };
    for (const Case& c : cases) {
        CountingFunction f;
        f.shape = c.shape;
        float result = -1.0f;
        EXPECT_EQ(RombergIntegrate(&result, Evaluate, &f, c.from, c.to, 1e-3f), c.converged);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(f.calls, c.calls);
    }
}

// A tolerance of 0 on a fast, large oscillation is nearly impossible to meet, so the refinement
// limit has to end the work. Whether it converged is not checked, only that a number was written.
TEST(EngineUtilsTest, RombergIntegrateBoundedOnHardInput) {
    CountingFunction f;
    f.shape = [](float t) { return sinf(1000.0f * t) * 1e6f; };
    float result = NAN;
    RombergIntegrate(&result, Evaluate, &f, 0.0f, 10.0f, 0.0f);
    EXPECT_FALSE(isnan(result));
    // The ends cost 2 calls, and levels that double from 1 up to 1024 midpoints add 2047 more,
    // which makes 2049 the total after level 11.
    EXPECT_LE(f.calls, 2049);
    // Non-finite bounds must not loop without end either.
    CountingFunction g;
    g.shape = [](float) { return 1.0f; };
    RombergIntegrate(&result, Evaluate, &g, 0.0f, INFINITY, 1e-3f);
    EXPECT_LE(g.calls, 2049);
}

// ---- Ramp textures ---------------------------------------------------------------------------

TEST(EngineUtilsTest, RampTextureClearAndFree) {
    RampTexture texture;
    texture.width = 7;
    texture.height = 9;
    // An address that was never allocated: clearing must only reset the fields, because trying to
    // free this pointer would likely crash.
    texture.texels = reinterpret_cast<uint32_t*>(1);
    RampTextureClear(&texture);
    EXPECT_EQ(texture.width, 0u);
    EXPECT_EQ(texture.height, 0u);
    EXPECT_EQ(texture.texels, nullptr);
    texture.width = 1024;
    texture.height = 1;
    // Freeing takes ownership of the texels, so they come from the engine's allocator. The fields
    // are reset as well, which is what makes the second free below harmless.
    texture.texels = static_cast<uint32_t*>(EngineMalloc(1024 * 4));
    RampTextureFree(&texture);
    EXPECT_EQ(texture.width, 0u);
    EXPECT_EQ(texture.height, 0u);
    EXPECT_EQ(texture.texels, nullptr);
    RampTextureFree(&texture);  // an empty texture frees nothing
}

// ---- Allocation wrappers and fault injection ---------------------------------------------------

TEST(EngineUtilsTest, FaultInjectionFailsTheNthAndEveryLaterAllocation) {
    // One counter runs across malloc, calloc and realloc: with 3 set, the first two requests
    // succeed, and the third and those after it fail until 0 is set.
    AllocFaultInjectSet(3);
    void* first = EngineMalloc(16);
    void* second = EngineCalloc(2, 8);
    void* third = EngineMalloc(16);
    void* fourth = EngineRealloc(nullptr, 16);
    AllocFaultInjectSet(0);
    void* fifth = EngineMalloc(16);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_EQ(fourth, nullptr);
    EXPECT_NE(fifth, nullptr);
    EngineFree(first);
    EngineFree(second);
    EngineFree(fifth);

    // The query answers as an allocation would, and with 1 set it keeps failing rather than
    // failing once.
    AllocFaultInjectSet(1);
    EXPECT_TRUE(AllocFaultShouldFail());
    EXPECT_TRUE(AllocFaultShouldFail());
    AllocFaultInjectSet(0);
    EXPECT_FALSE(AllocFaultShouldFail());
}

// As with the C library's realloc, a null result leaves the old block valid and owned by the
// caller, who must still free it. The four bytes copied include the terminator.
TEST(EngineUtilsTest, FailedReallocKeepsTheBlock) {
    uint8_t* block = static_cast<uint8_t*>(EngineMalloc(4));
    memcpy(block, "abc", 4);
    AllocFaultInjectSet(1);
    EXPECT_EQ(EngineRealloc(block, 1 << 20), nullptr);
    AllocFaultInjectSet(0);
    EXPECT_STREQ(reinterpret_cast<char*>(block), "abc");
    EngineFree(block);
}

TEST(EngineUtilsTest, DynArrayGrowAppendShrink) {
    DynArray array;
    // A local DynArray starts with no defined contents, so it must be cleared before its first
    // use.
    DynArrayClear(&array);
    EXPECT_TRUE(DynArrayReserve(&array, sizeof(uint32_t), 4));
    EXPECT_EQ(array.capacity, 4u);
    for (uint32_t i = 0; i < 5; ++i) {
        // The last argument is the growth step. Four elements fit the reserved storage, and the
        // fifth raises the capacity from 4 to 4 + 32 = 36.
        ASSERT_TRUE(DynArrayAppend(&array, sizeof(uint32_t), &i, 32));
    }
    EXPECT_EQ(array.count, 5u);
    EXPECT_EQ(array.capacity, 36u);  // grown by the step, not doubled
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(DynArrayData<uint32_t>(&array)[i], i);

    // A failed growth appends nothing, keeps the elements and raises the flag.
    array.count = array.capacity;
    // The array was just marked full, so that both appends need new storage and meet the fault.
    AllocFaultInjectSet(1);
    uint32_t value = 99;
    EXPECT_FALSE(DynArrayAppend(&array, sizeof(uint32_t), &value, 32));
    EXPECT_EQ(DynArrayAppendSlots(&array, sizeof(uint32_t), 3, 32), nullptr);
    AllocFaultInjectSet(0);
    EXPECT_EQ(array.count, 36u);
    EXPECT_EQ(array.outOfMemory, 1u);
    EXPECT_EQ(DynArrayData<uint32_t>(&array)[4], 4u);
    // Lowered by hand so that the check after the oversized request proves the flag was raised
    // again.
    array.outOfMemory = 0;

    // Shrinking never goes below the count; a failed shrink keeps the old storage.
    array.count = 5;
    // Asks for 2 while five elements are in use, so the capacity stops at 5.
    DynArrayShrink(&array, sizeof(uint32_t), 2);
    EXPECT_EQ(array.capacity, 5u);
    AllocFaultInjectSet(1);
    // With the count at 1 the shrink has room to act, and only the failing allocator keeps the
    // capacity at 5. It returns no error, since the larger storage still serves.
    array.count = 1;
    DynArrayShrink(&array, sizeof(uint32_t), 1);
    AllocFaultInjectSet(0);
    EXPECT_EQ(array.capacity, 5u);
    EXPECT_EQ(DynArrayData<uint32_t>(&array)[0], 0u);
    array.count = 0;
    // Shrinking an empty array to 0 releases the storage altogether instead of keeping an empty
    // block.
    DynArrayShrink(&array, sizeof(uint32_t), 0);
    EXPECT_EQ(array.elements, nullptr);
    EXPECT_EQ(array.capacity, 0u);

    // A request beyond the largest array is refused without reaching the allocator.
    EXPECT_EQ(DynArrayAppendSlots(&array, 16, 0xFFFFFFFFu, 1), nullptr);
    EXPECT_EQ(array.outOfMemory, 1u);
    DynArrayFree(&array);
    EXPECT_EQ(array.elements, nullptr);
    EXPECT_EQ(array.count, 0u);
}

// ---- Mutex and thread id -----------------------------------------------------------------------

TEST(EngineUtilsTest, MutexWrappers) {
    // The wrappers report success as true. The calls follow the order a mutex needs: initialise,
    // lock, unlock, and destroy only once it is unlocked.
    EngineMutex mutex;
    ASSERT_TRUE(EngineMutexInit(&mutex));
    EXPECT_TRUE(EngineMutexLock(&mutex));
    EXPECT_TRUE(EngineMutexUnlock(&mutex));
    EXPECT_TRUE(EngineMutexDestroy(&mutex));
}

// Zero is never returned here, which leaves it free to mean no thread. An id stays the same for
// repeated calls on one thread.
TEST(EngineUtilsTest, ThreadIdsAreNonZeroStableAndNeverShared) {
    EngineThreadId self = EngineThreadSelf();
    EXPECT_NE(self, 0u);
    EXPECT_EQ(EngineThreadSelf(), self);
    // Threads started one after another (so the platform may reuse their ids) still get
    // distinct engine ids.
    std::set<EngineThreadId> seen = {self};
    for (int i = 0; i < 20; ++i) {
        EngineThreadId id = 0;
        // Joining at once ends the thread before the next one starts, and it also makes the write
        // to id visible here.
        std::thread([&id] { id = EngineThreadSelf(); }).join();
        EXPECT_NE(id, 0u);
        EXPECT_TRUE(seen.insert(id).second);
    }
}


// The inlined minimum and maximum of the bounding boxes give the C library's results bit for bit,
// signed zeros, infinities and NaN operands included (the library is called through pointers, so
// that the compiler cannot fold the calls by its own rules).
TEST(EngineUtilsTest, FloatMinimumAndMaximumMatchTheCLibrary) {
    float (*volatile libraryMinimum)(float, float) = fminf;
    float (*volatile libraryMaximum)(float, float) = fmaxf;
    const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, FLT_MIN, -FLT_MIN, FLT_MAX, -FLT_MAX, 1e-45f,
                            INFINITY, -INFINITY, NAN, 3.25f, 3.25f};
    for (float a : values) {
        for (float b : values) {
            float wantMinimum = libraryMinimum(a, b), wantMaximum = libraryMaximum(a, b);
            float gotMinimum = FloatMinimum(a, b), gotMaximum = FloatMaximum(a, b);
            // The C functions return the other operand when just one is NaN, so the result is NaN
            // only if both are. NaN has many bit patterns, so that case is tested by kind and not
            // by bytes.
            if (isnan(wantMinimum)) {
                EXPECT_TRUE(isnan(gotMinimum)) << a << " " << b;
            } else {
                // Compared as bytes because == treats 0.0f and -0.0f as equal and would hide a
                // wrong sign.
                EXPECT_EQ(memcmp(&gotMinimum, &wantMinimum, sizeof(float)), 0) << a << " " << b;
            }
            if (isnan(wantMaximum)) {
                EXPECT_TRUE(isnan(gotMaximum)) << a << " " << b;
            } else {
                EXPECT_EQ(memcmp(&gotMaximum, &wantMaximum, sizeof(float)), 0) << a << " " << b;
            }
        }
    }
}

}  // namespace
