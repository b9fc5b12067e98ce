// Threads that draw at once find their engine bindings without the engine mutex. These tests run
// many threads that bind, rebind and draw at the same time and check that every thread still
// sees exactly its own pair and draws exactly the pixels a lone thread draws; under
// ThreadSanitizer they also show that the lookup races with no bind, release or teardown.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/api/engine_contexts.h"
#include "engine/base/openvg.h"
#include "engine/core/drawing_surface.h"
#include "engine/core/engine_globals.h"
#include "karvane_svg.h"
#include "support/runtime_fixture.h"

namespace {

constexpr int kThreads = 12;
constexpr int kRounds = 40;

// A small document that differs from thread to thread (colours, positions, stroke widths).
std::string ThreadDocument(int index) {
    char text[1024];
    snprintf(text, sizeof(text),
             "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='40'>"
             "<rect x='%d' y='3' width='20' height='17' fill='#%06x'/>"
             "<circle cx='30' cy='%d' r='9' fill='#%06x' fill-opacity='0.6' stroke='#102030' "
             "stroke-width='%d.5'/>"
             "<path d='M2 38 L%d 22 L46 37 z' fill='#%06x'/></svg>",
             1 + index % 7, (index * 2654435761u) & 0xFFFFFF, 18 + index % 5, (index * 40503u) & 0xFFFFFF,
             1 + index % 3, 10 + index, (index * 97u + 12345u) & 0xFFFFFF);
    return text;
}

std::vector<uint32_t> Pixels(uint32_t surface) {
    const uint32_t* pixels = static_cast<const uint32_t*>(quorSurfacePixels(surface));
    uint32_t count = quorSurfaceWidth(surface) * quorSurfaceHeight(surface);
    return pixels ? std::vector<uint32_t>(pixels, pixels + count) : std::vector<uint32_t>();
}

// Draws the thread's document `rounds` times, alternating between two surfaces so that every
// draw binds a new surface, and reports whether every result matched `expected`.
bool DrawRounds(const std::string& text, const std::vector<uint32_t>& expected, int rounds) {
    uint32_t document = quorDocCreate(text.c_str());
    uint32_t surfaces[2] = {quorSurfaceCreate(48, 40), quorSurfaceCreate(48, 40)};
    bool same = document != 0 && surfaces[0] != 0 && surfaces[1] != 0;
    for (int round = 0; same && round < rounds; ++round) {
        uint32_t surface = surfaces[round % 2];
        same = quorSurfaceClear(surface, 1.0f, 1.0f, 1.0f, 1.0f) == QUOR_ERR_NONE &&
               quorDocDraw(document, surface, QUOR_RENDERING_QUALITY_BETTER) == QUOR_ERR_NONE &&
               Pixels(surface) == expected;
    }
    quorSurfaceDestroy(surfaces[0]);
    quorSurfaceDestroy(surfaces[1]);
    quorDocDestroy(document);
    return same;
}

class EngineBindingThreadsTest : public RuntimeFixture {};

TEST_F(EngineBindingThreadsTest, ThreadsDrawingAtOnceDrawWhatALoneThreadDraws) {
    // The expected pixels, each document drawn alone on a thread of its own.
    std::vector<std::vector<uint32_t>> expected(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        RunOnNewThread([&, i] {
            uint32_t document = quorDocCreate(ThreadDocument(i).c_str());
            uint32_t surface = quorSurfaceCreate(48, 40);
            quorSurfaceClear(surface, 1.0f, 1.0f, 1.0f, 1.0f);
            quorDocDraw(document, surface, QUOR_RENDERING_QUALITY_BETTER);
            expected[i] = Pixels(surface);
            quorSurfaceDestroy(surface);
            quorDocDestroy(document);
        });
        ASSERT_EQ(expected[i].size(), 48u * 40u);
    }
    // The first pass gave every thread a context: start again with none, so that the threads
    // below also create their contexts and bindings while the others draw.
    quorDone();
    ASSERT_EQ(quorInit(640, 480, 96.0f), 0u);
    std::atomic<int> ready{0};
    std::vector<int> same(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            same[i] = DrawRounds(ThreadDocument(i), expected[i], kRounds) ? 1 : 0;
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(same[i], 1) << "thread " << i;
}

// The engine's own entry points: each thread binds its pair, checks the lookup, clears through
// vgClear, then unbinds and binds again, while the others do the same.
TEST(EngineBindingThreads, EveryThreadFindsItsOwnPairWhileOthersRebind) {
    ASSERT_EQ(EngineInit(), VG_TRUE);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            EngineContext* context = EngineContextCreate(nullptr);
            DrawingSurface* surface = EngineSurfaceCreate(8, 8, VG_FALSE, VG_FALSE, VG_FALSE);
            if (context == nullptr || surface == nullptr) {
                failures.fetch_add(1);
                return;
            }
            const uint32_t gray = static_cast<uint32_t>(i * 20 + 10);
            const VGfloat level = static_cast<VGfloat>(gray) / 255.0f;
            for (int round = 0; round < 200; ++round) {
                EngineContext* foundContext = nullptr;
                DrawingSurface* foundSurface = nullptr;
                if (CurrentContext(&foundContext, &foundSurface, true) || foundContext || foundSurface) {
                    failures.fetch_add(1);  // unbound: nothing to find
                }
                if (EngineMakeCurrent(context, surface) != VG_TRUE) {
                    failures.fetch_add(1);
                    break;
                }
                if (!CurrentContext(&foundContext, &foundSurface, true) || foundContext != context ||
                    foundSurface != surface) {
                    failures.fetch_add(1);
                }
                const VGfloat color[4] = {level, level, level, 1.0f};
                vgSetfv(VG_CLEAR_COLOR, 4, color);
                vgClear(0, 0, 8, 8);
                const uint32_t* pixels = static_cast<const uint32_t*>(EngineSurfacePixels(surface));
                if (pixels[27] != (0xFF000000u | gray * 0x010101u)) failures.fetch_add(1);
                EngineMakeCurrent(nullptr, nullptr);
            }
            EngineSurfaceDestroy(surface);
            EngineContextDestroy(context);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EngineDone();
}

// A binding read before a shutdown is not trusted after the engine starts again.
TEST(EngineBindingThreads, ABindingFromBeforeARestartIsGone) {
    ASSERT_EQ(EngineInit(), VG_TRUE);
    EngineContext* context = EngineContextCreate(nullptr);
    DrawingSurface* surface = EngineSurfaceCreate(4, 4, VG_FALSE, VG_FALSE, VG_FALSE);
    ASSERT_EQ(EngineMakeCurrent(context, surface), VG_TRUE);
    EngineContext* found = nullptr;
    DrawingSurface* foundSurface = nullptr;
    EXPECT_TRUE(CurrentContext(&found, &foundSurface, true));
    EngineDone();
    EXPECT_FALSE(CurrentContext(&found, &foundSurface, true));
    ASSERT_EQ(EngineInit(), VG_TRUE);
    EXPECT_FALSE(CurrentContext(&found, &foundSurface, true));
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(foundSurface, nullptr);
    EXPECT_EQ(vgGetError(), VG_NO_CONTEXT_ERROR);
    EngineDone();
}

}  // namespace
