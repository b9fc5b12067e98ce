// The global context: load-time state, identification strings and limits, quorInit argument
// rules, init/done cycles, the absolute font sizes and the exit-time shutdown.
#include "runtime/global_context.h"

#include <float.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <thread>
#include <vector>

#include "karvane_svg.h"
#include "support/runtime_fixture.h"
#include "svg/length.h"

namespace {

// Takes the library through its life cycle and checks both the returned codes and the record
// behind GetQuorGlobalContext. The record has three states with different contents: as loaded,
// with limits and a default language already in place; running; and cleared by quorDone. Order
// matters, because the load state can be seen just until the first quorInit of the process. The
// tests that start the library in this process shut it down again, so that the next one finds it
// stopped. The exit test works in a child process, since it leaves the library running on purpose.
const char kBuildConfiguration[] =
    "KV_STANDALONE KV_PXR KV_LITTLE_ENDIAN KV_SVG KV_NO_CACHES KV_MULTI_THREAD KV_CONTEXTS_ID_BITS=5 "
    "KV_SURFACE_MAX_DIMENSION=4096 KV_SURFACE_BYTE_ORDER_ARGB KV_MAX_DIRTY_REGIONS_NUMBER=0 "
    "KV_BEZIER_DEGENERATION_THRESHOLD=0.0001f KV_FLATTENING_DEFAULT_QUALITY=60.0f "
    "KV_MAX_POINTS_TO_FLATTEN_DEGENERATIONS=256 KV_GRADIENTS_LINEAR_RADIAL_TEXTURE_WIDTH_BITS=10 "
    "KV_GRADIENTS_CONICAL_TEXTURE_WIDTH_BITS=6 KV_PATHS_POOL_CAPACITY=32 KV_PAINTS_POOL_CAPACITY=32 "
    "KV_FONT_GLYPH_POOL_CAPACITY=32 KV_DEFAULT_OPENVG_CALLS_BEFORE_MEMORY_RECOVERY=1024 ";

// Must run before any test of this binary initialises the library (the first test of the file).
TEST(GlobalContextLoadTest, LoadStateIsProbedAndUninitialised) {
    QuorGlobalContext* global = GetQuorGlobalContext();
    // The generation goes up when the library is started and is not reset by quorDone, so a value
    // other than 0 means that the load state has been overwritten and can no longer be checked.
    if (global->generation != 0) GTEST_SKIP() << "the library was initialised earlier in this process";
    EXPECT_EQ(global->initialised, 0u);
    // This default exists at load only. quorDone clears the list, and a later quorInit does not
    // bring "en" back.
    EXPECT_STREQ(global->settings.languages[0], "en");
    EXPECT_EQ(global->settings.languages[1][0], '\0');
    EXPECT_EQ(global->capabilities.maxCurrentThreads, 32u);
    EXPECT_EQ(global->capabilities.maxSurfaceDimension, 4096u);
    EXPECT_FLOAT_EQ(global->settings.curvesQuality, 60.0f);
    // The engine answers extension lookups without being initialised; the flag is set exactly
    // when all three clip-path functions are found.
    bool clipFound = EngineGetProcAddress("vgClipPathPushTVX") != nullptr &&
                     EngineGetProcAddress("vgClipPathPopTVX") != nullptr &&
                     EngineGetProcAddress("vgClipPathClearTVX") != nullptr;
    EXPECT_EQ(global->capabilities.clipPath, clipFound ? 1u : 0u);
    // The three pointers are set together or not at all: a function found without the other two
    // must still leave its pointer null.
    EXPECT_EQ(global->capabilities.clipPathPush != nullptr, clipFound);
    EXPECT_EQ(global->capabilities.clipPathPop != nullptr, clipFound);
    EXPECT_EQ(global->capabilities.clipPathClear != nullptr, clipFound);
    EXPECT_EQ(global->threadContexts, nullptr);
    EXPECT_EQ(global->resources.count, 0u);
    // Not initialised: per-thread calls report 1 and record nothing.
    EXPECT_EQ(quorGetLastError(), 1u);
    EXPECT_EQ(quorSurfaceCreate(4, 4), 0u);
    // -1 sets a stopped library apart from a running one without a packing result, which answers
    // 0.
    EXPECT_EQ(quorPackingBinsCount(), -1);
    // The refused calls above must not create a context for this thread on their way.
    EXPECT_EQ(global->threadContextCount, 0u);
}

TEST(GlobalContextStringsTest, IdentificationStringsWorkWithoutInit) {
    struct Case {
        uint32_t id;
        const char* text;
    };
    const Case cases[] = {
        {0, ""},
        {QUOR_STRING_VENDOR, "Tolvanix S.r.l."},
        {QUOR_STRING_VERSION, "2.0.1 (Vell version)"},
        {QUOR_STRING_BUILD_DEFINES, "SVG_VELL SVG_LITTLE_ENDIAN SVG_MULTI_THREAD "},
        {QUOR_STRING_OPENVG_VERSION, "1.1"},
        {QUOR_STRING_OPENVG_RENDERER, "KarvaneVG PXR standalone 6.0.2 - OpenVG 1.1.0 for SVG"},
        {QUOR_STRING_OPENVG_EXTENSIONS, "VG_TVX_clip_path VG_TVX_filters VG_TVX_mask "},
        {QUOR_STRING_OPENVG_CONFIGURATION, kBuildConfiguration},
        {8, ""},
        {0xFFFFFFFFu, ""},
    };
    for (const Case& c : cases) {
        const char* text = quorGetString(c.id);
        ASSERT_NE(text, nullptr) << "id " << c.id;
        // Whole strings are compared, so the order of the entries and the space at the end count
        // too.
        EXPECT_STREQ(text, c.text) << "id " << c.id;
    }
}

TEST(GlobalContextStringsTest, LimitsWorkWithoutInit) {
    EXPECT_EQ(quorMaxCurrentThreads(), 32);
    EXPECT_EQ(quorSurfaceMaxDimension(), 4096);
    EXPECT_EQ(quorConfigGet(QUOR_CONFIG_MAX_CURRENT_THREADS), 32.0f);
    EXPECT_EQ(quorConfigGet(QUOR_CONFIG_MAX_SURFACE_DIMENSION), 4096.0f);
}

TEST(GlobalContextStringsTest, TextureHooksDoNothing) {
    EXPECT_EQ(quorSurfaceTexturePtrSet(4, nullptr), 0u);
    EXPECT_EQ(quorSurfaceTextureCopyAndDestroyFuncGet(), nullptr);
}

TEST(GlobalContextInitTest, ArgumentRules) {
    struct Case {
        uint32_t width;
        uint32_t height;
        float dpi;
        uint32_t code;
    };
    // NAN has its own row because it fails ordered comparisons: a rule that just refused dpi <= 0
    // would let it through.
    const Case cases[] = {
        {640, 480, NAN, 3},       {640, 480, -INFINITY, 3}, {640, 480, 0.0f, 3}, {640, 480, -1.0f, 3},
        {0, 480, 96.0f, 3},       {640, 0, 96.0f, 3},       {640, 480, INFINITY, 0},
        {1, 1, 1e-30f, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quorInit(c.width, c.height, c.dpi), c.code) << c.width << "x" << c.height << " dpi " << c.dpi;
        EXPECT_EQ(GetQuorGlobalContext()->initialised, c.code == 0 ? 1u : 0u);
        if (c.code == 0) {
            // Positive infinity is accepted but stored as FLT_MAX, so that the record holds a
            // finite number. Other accepted values are stored exactly, even 1e-30f.
            EXPECT_EQ(GetQuorGlobalContext()->screen.dpi, isinf(c.dpi) ? FLT_MAX : c.dpi);
        }
        // Needed after each accepted case: a running library answers the next quorInit with 0 but
        // keeps the old screen, and the dpi check would then see the earlier value. After a
        // refused case there is nothing to undo.
        quorDone();
    }
}

TEST(GlobalContextInitTest, SecondInitKeepsTheFirstScreen) {
    ASSERT_EQ(quorInit(640, 480, 96.0f), 0u);
    // A result of 0 does not mean that the new screen was taken. To change it, the library has to
    // be shut down first.
    EXPECT_EQ(quorInit(1024, 768, 72.0f), 0u);
    const ScreenInfo& screen = GetQuorGlobalContext()->screen;
    EXPECT_EQ(screen.width, 640u);
    EXPECT_EQ(screen.height, 480u);
    EXPECT_EQ(screen.dpi, 96.0f);
    quorDone();
}

TEST(GlobalContextInitTest, DoneIsSafeUninitialisedAndTwice) {
    quorDone();
    quorDone();
    EXPECT_EQ(GetQuorGlobalContext()->initialised, 0u);
    ASSERT_EQ(quorInit(640, 480, 96.0f), 0u);
    quorDone();
    quorDone();
    EXPECT_EQ(GetQuorGlobalContext()->initialised, 0u);
}

TEST(GlobalContextInitTest, CyclesStartFromAClearedRecord) {
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_EQ(quorInit(320, 200, 96.0f), 0u);
        // The pointer stays usable after quorDone below, which clears the record but leaves it in
        // place.
        QuorGlobalContext* global = GetQuorGlobalContext();
        EXPECT_EQ(global->threadContextCount, 0u);  // quorInit creates no thread context
        uint32_t surface = quorSurfaceCreate(8, 8);
        // Numbering starts again in each cycle, so the first surface is 4 every time. A handle
        // kept from an earlier cycle may therefore name a new, different surface.
        EXPECT_EQ(surface, 4u) << "cycle " << cycle;
        EXPECT_EQ(quorGetLastError(), 0u);
        // The context comes with the thread's own calls and is then reused: two calls have been
        // made and the count is 1.
        EXPECT_EQ(global->threadContextCount, 1u);
        EXPECT_EQ(global->capabilities.maxCurrentThreads, 32u);
        quorDone();
        // Cleared after quorDone.
        EXPECT_EQ(global->threadContexts, nullptr);
        EXPECT_EQ(global->threadContextCount, 0u);
        EXPECT_EQ(global->resources.data, nullptr);
        EXPECT_EQ(global->screen.width, 0u);
        // The cleared record holds no limits, unlike the loaded one, until the next quorInit fills
        // them in again.
        EXPECT_EQ(global->capabilities.maxSurfaceDimension, 0u);
        EXPECT_EQ(global->capabilities.clipPathPush, nullptr);
        EXPECT_EQ(global->settings.curvesQuality, 0.0f);
        // Handles of the last cycle are gone with it.
        EXPECT_EQ(quorSurfaceWidth(surface), 0u);
        // The error is 1, not 2 for a bad handle: whether the library is running is checked before
        // the handle.
        EXPECT_EQ(quorGetLastError(), 1u);
    }
}

TEST(GlobalContextInitTest, LanguageListIsEmptyAfterDone) {
    ASSERT_EQ(quorInit(640, 480, 96.0f), 0u);
    quorDone();
    // The second start is the one under test: it is sure to work on a record that quorDone has
    // cleared, whichever tests ran before.
    ASSERT_EQ(quorInit(640, 480, 96.0f), 0u);
    for (uint32_t i = 0; i < LANGUAGE_SLOT_COUNT; ++i) {
        EXPECT_EQ(GetQuorGlobalContext()->settings.languages[i][0], '\0') << "slot " << i;
    }
    quorDone();
}

TEST(GlobalContextInitTest, ProbeAfterInitFillsTheCapabilities) {
    ASSERT_EQ(quorInit(640, 480, 96.0f), 0u);
    const EngineCapabilities& caps = GetQuorGlobalContext()->capabilities;
    EXPECT_EQ(caps.maxCurrentThreads, 32u);
    EXPECT_EQ(caps.maxSurfaceDimension, 4096u);
    EXPECT_EQ(caps.clipPath, caps.clipPathPush != nullptr ? 1u : 0u);
    EXPECT_EQ(caps.clipPathPush, reinterpret_cast<PFNVGCLIPPATHPUSHTVX>(EngineGetProcAddress("vgClipPathPushTVX")));
    EXPECT_EQ(caps.mask, caps.maskFunction != nullptr ? 1u : 0u);
    quorDone();
}

TEST(GlobalContextInitTest, AbsoluteFontSizesFollowTheDpi) {
    // Sizes in points, of which 72 make an inch. At 72 dpi the pixel values equal the table, at
    // 144 dpi they double, so 12.0 gives 24 pixels. The second pass also shows that a new start
    // computes the sizes again.
    const float points[ABSOLUTE_FONT_SIZE_COUNT] = {6.75f, 7.5f, 10.0f, 12.0f, 13.5f, 18.0f, 24.0f};
    for (float dpi : {72.0f, 144.0f}) {
        ASSERT_EQ(quorInit(640, 480, dpi), 0u);
        for (uint32_t i = 0; i < ABSOLUTE_FONT_SIZE_COUNT; ++i) {
            EXPECT_EQ(AbsoluteFontSizes[i].Unit(), LENGTH_UNIT_PX);
            EXPECT_NEAR(AbsoluteFontSizes[i].Value(), points[i] * dpi / 72.0f, 1e-4f) << "entry " << i << " dpi " << dpi;
        }
        quorDone();
    }
}

// The exit-time shutdown tears down live contexts, surfaces and resources, and the process exits
// normally (the global record is never destroyed before its last use).
void ExitWithLiveContexts() {
    static const uint8_t font[8] = {0x00, 0x01, 0x00, 0x00, 0, 0, 0, 0};
    // Each failed step leaves with its own code, so the parent can tell where the set-up stopped.
    // _Exit runs no exit handlers, which keeps the shutdown out of these paths.
    if (quorInit(640, 480, 96.0f) != 0) _Exit(2);
    if (quorResourceSet("font", font, sizeof(font), QUOR_RESOURCE_FONT, 1) != 0) _Exit(3);
    if (quorSurfaceCreate(16, 16) == 0) _Exit(4);
    // This thread makes a surface and ends without destroying it, so the shutdown also meets the
    // work of a thread that no longer exists.
    std::thread other([] { quorSurfaceCreate(8, 8); });
    other.join();
    // Unlike _Exit, exit runs the registered handlers and the destructors of static objects, and
    // that is the path being tested.
    exit(0);
}

TEST(GlobalContextInitTest, ConcurrentInitAndDoneCallsAreSafe) {
    // Eight threads start the library at once: each gets 0, one of them does the set-up. Then
    // eight threads shut it down at once.
    QuorGlobalContext* global = GetQuorGlobalContext();
    for (int cycle = 0; cycle < 3; ++cycle) {
        uint64_t generation = global->generation;
        std::vector<std::thread> threads;
        // Filled with 99, so that a slot no thread has written cannot pass for success. Each
        // thread writes just its own slot, and the slots are read after the joins, so no lock is
        // needed.
        std::vector<uint32_t> results(8, 99);
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&results, t] { results[t] = quorInit(320 + t, 240, 96.0f); });
        }
        for (std::thread& thread : threads) thread.join();
        for (uint32_t result : results) EXPECT_EQ(result, 0u);
        EXPECT_EQ(global->initialised, 1u);
        // Eight calls succeed but the generation moves by one, say from 5 to 6: seven of them
        // found the library already started.
        EXPECT_EQ(global->generation, generation + 1);
        // The width is not checked because it depends on which thread came first: anything from
        // 320 to 327 is right. The height is the same in all eight calls.
        EXPECT_EQ(global->screen.height, 240u);
        uint32_t surface = 0;
        RunOnNewThread([&surface] { surface = quorSurfaceCreate(2, 2); });
        EXPECT_EQ(surface, 4u);
        // The joined threads must go before new ones are added, because the next loop joins the
        // whole vector and joining a thread twice throws.
        threads.clear();
        for (int t = 0; t < 8; ++t) threads.emplace_back([] { quorDone(); });
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(global->initialised, 0u);
        EXPECT_EQ(global->threadContextCount, 0u);
    }
}

TEST(GlobalContextExitTest, ProcessExitWithLiveContextsIsClean) {
    // In this style the child runs the test program afresh instead of going on from a fork, so it
    // does not inherit the state that earlier tests left in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithLiveContexts(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
