// Thread contexts, handles and last errors: one context per calling thread, the 32-thread limit,
// handle rules (kinds, reuse order, the internal surface), last-error rules, and the creation
// paths under allocation failure.
#include "runtime/thread_context.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/base/engine_utils.h"
#include "engine/core/engine_globals.h"
#include "karvane_svg.h"
#include "runtime/surface.h"
#include "support/runtime_fixture.h"
#include "support/text_fixture.h"

namespace {

class ThreadContextTest : public RuntimeFixture {};

TEST_F(ThreadContextTest, FirstCallCreatesTheContextEvenWithBadArguments) {
    EXPECT_EQ(Global()->threadContextCount, 0u);
    EXPECT_EQ(quorSurfaceCreate(0, 10), 0u);
    EXPECT_EQ(Global()->threadContextCount, 1u);
    EXPECT_EQ(quorGetLastError(), 3u);
    // The same thread finds the same context: same last error, same handles.
    uint32_t surface = quorSurfaceCreate(10, 10);
    EXPECT_EQ(surface, 4u);  // slot 2: slot 1 is the internal surface
    EXPECT_EQ(quorSurfaceWidth(surface), 10u);
    EXPECT_EQ(Global()->threadContextCount, 1u);
    ThreadContext* context = Global()->threadContexts[0];
    EXPECT_EQ(context->IsInitialised(), 1u);
    EXPECT_TRUE(pthread_equal(context->OwnerThread(), pthread_self()));
    EXPECT_EQ(context->ScreenInfo()->width, 640u);
    EXPECT_EQ(context->Capabilities()->maxCurrentThreads, 32u);
    EXPECT_EQ(context->Settings(), &Global()->settings);
}

TEST_F(ThreadContextTest, LastErrorRules) {
    // Reading it does not clear it.
    EXPECT_EQ(quorSurfaceWidth(0), 0u);
    EXPECT_EQ(quorGetLastError(), 2u);
    EXPECT_EQ(quorGetLastError(), 2u);
    // Success is recorded too.
    uint32_t surface = quorSurfaceCreate(2, 2);
    EXPECT_EQ(quorGetLastError(), 0u);
    // Functions outside the thread context leave it alone.
    EXPECT_EQ(quorSurfaceWidth(1), 0u);
    EXPECT_EQ(quorConfigSet(0, 1.0f), 3u);
    EXPECT_STREQ(quorGetString(1), "Tolvanix S.r.l.");
    EXPECT_EQ(quorGetLastError(), 2u);
    EXPECT_EQ(quorSurfaceHeight(surface), 2u);
    EXPECT_EQ(quorGetLastError(), 0u);
}

TEST_F(ThreadContextTest, HandleKindsAndTheInternalSurface) {
    uint32_t surface = quorSurfaceCreate(4, 4);
    ASSERT_EQ(surface, 4u);
    struct Case {
        uint32_t handle;
        const char* why;
    };
    const Case rejected[] = {
        {0, "zero"}, {1, "slot 0"}, {2, "internal surface"}, {5, "odd: a document handle"},
        {6, "beyond the table"}, {0xFFFFFFFEu, "far beyond the table"},
    };
    for (const Case& c : rejected) {
        EXPECT_EQ(quorSurfaceWidth(c.handle), 0u) << c.why;
        EXPECT_EQ(quorGetLastError(), 2u) << c.why;
        EXPECT_EQ(quorSurfaceDestroy(c.handle), 2u) << c.why;
        EXPECT_EQ(quorSurfaceClear(c.handle, 1, 1, 1, 1), 2u) << c.why;
    }
    // The internal surface is still there and holds slot 1.
    ThreadContext* context = Global()->threadContexts[0];
    ASSERT_NE(context->dummySurface, nullptr);
    EXPECT_EQ(context->dummySurface->Handle(), 2u);
    EXPECT_EQ(context->dummySurface->Width(), 1u);
    // A surface handle naming a slot that now holds a document is refused as a surface.
    ThreadContext* self = context;
    int marker = 0;
    uint32_t documentHandle = self->AllocateHandle(&marker, HANDLE_KIND_DOCUMENT);
    ASSERT_EQ(documentHandle, 7u);  // slot 3
    EXPECT_EQ(self->LookupSurface(6), nullptr);
    EXPECT_EQ(self->LookupHandle(7, HANDLE_KIND_DOCUMENT), &marker);
    self->ReleaseHandle(documentHandle);
}

TEST_F(ThreadContextTest, DestroyedHandlesAreRefusedAndSlotsReusedLastFirst) {
    uint32_t a = quorSurfaceCreate(1, 1);
    uint32_t b = quorSurfaceCreate(1, 1);
    ASSERT_EQ(a, 4u);
    ASSERT_EQ(b, 6u);
    EXPECT_EQ(quorSurfaceDestroy(a), 0u);
    EXPECT_EQ(quorSurfaceDestroy(b), 0u);
    // Destroyed: refused, even though the slot is below the count; twice gives 2 once more.
    EXPECT_EQ(quorSurfaceWidth(a), 0u);
    EXPECT_EQ(quorGetLastError(), 2u);
    EXPECT_EQ(quorSurfaceDestroy(b), 2u);
    ThreadContext* context = Global()->threadContexts[0];
    EXPECT_EQ(context->handles.freeSlots.count, 2u);  // on the free list once only
    // Last released, first reused: slot 3 (handle 6), then slot 2 (handle 4).
    EXPECT_EQ(quorSurfaceCreate(2, 2), 6u);
    EXPECT_EQ(quorSurfaceCreate(2, 2), 4u);
    EXPECT_EQ(quorSurfaceCreate(2, 2), 8u);
}

TEST_F(ThreadContextTest, ReleasingAFreeOrMismatchedHandleChangesNothing) {
    uint32_t surface = quorSurfaceCreate(1, 1);
    ASSERT_EQ(surface, 4u);
    ThreadContext* context = Global()->threadContexts[0];
    int marker = 0;
    const uint32_t document = context->AllocateHandle(&marker, HANDLE_KIND_DOCUMENT);
    ASSERT_EQ(document, 7u);
    // The document handle of the surface's slot does not free the surface.
    context->ReleaseHandle(surface + 1);
    EXPECT_EQ(context->handles.freeSlots.count, 0u);
    EXPECT_EQ(quorSurfaceWidth(surface), 1u);
    // A second release of the same handle does not list the slot twice, so two new objects
    // never share it.
    context->ReleaseHandle(document);
    context->ReleaseHandle(document);
    EXPECT_EQ(context->handles.freeSlots.count, 1u);
    EXPECT_EQ(context->AllocateHandle(&marker, HANDLE_KIND_DOCUMENT), 7u);
    EXPECT_EQ(context->AllocateHandle(&marker, HANDLE_KIND_DOCUMENT), 9u);
    context->ReleaseHandle(9);
    context->ReleaseHandle(7);
    EXPECT_EQ(quorSurfaceDestroy(surface), 0u);
}

TEST_F(ThreadContextTest, HandleTableGrowsPastItsFirstCapacity) {
    std::vector<uint32_t> handles;
    for (uint32_t i = 0; i < 100; ++i) {
        uint32_t handle = quorSurfaceCreate(1, 1);
        ASSERT_EQ(handle, (i + 2) * 2) << i;
        handles.push_back(handle);
    }
    for (uint32_t handle : handles) EXPECT_EQ(quorSurfaceWidth(handle), 1u);
    for (uint32_t handle : handles) EXPECT_EQ(quorSurfaceDestroy(handle), 0u);
}

TEST_F(ThreadContextTest, HandlesAreValidOnlyInTheirThread) {
    uint32_t mine = quorSurfaceCreate(3, 3);
    ASSERT_EQ(mine, 4u);
    uint32_t otherHandle = 0;
    uint32_t widthSeen = 1;
    uint32_t errorSeen = 0;
    RunOnNewThread([&] {
        widthSeen = quorSurfaceWidth(mine);  // this thread has no such surface
        errorSeen = quorGetLastError();
        otherHandle = quorSurfaceCreate(5, 5);
    });
    EXPECT_EQ(widthSeen, 0u);
    EXPECT_EQ(errorSeen, 2u);
    EXPECT_EQ(otherHandle, 4u);  // same value, a different thread's surface
    EXPECT_EQ(quorSurfaceWidth(mine), 3u);
    EXPECT_EQ(Global()->threadContextCount, 2u);
}

// A new thread may be given the platform id of one that exited; it must start with a context of
// its own (no handles, no last error, no log buffer of the old thread).
TEST_F(ThreadContextTest, AThreadThatGotNoContextReadsFourUntilItHasOne) {
    uint32_t seen[6] = {99, 99, 99, 99, 99, 99};
    RunOnNewThread([&seen] {
        // The first call cannot make the context for want of memory.
        AllocFaultInjectSet(1);
        seen[0] = quorSurfaceCreate(4, 4);
        AllocFaultInjectSet(0);
        // Memory is back, but the failure was recorded nowhere: the answer stays 4, and
        // reading it makes no context.
        seen[1] = quorGetLastError();
        seen[2] = quorGetLastError();
        seen[3] = Global()->threadContextCount;
        // Any other call makes the context; from then on the last error is the thread's own.
        seen[4] = quorSurfaceCreate(4, 4);
        seen[5] = quorGetLastError();
    });
    EXPECT_EQ(seen[0], 0u);
    EXPECT_EQ(seen[1], QUOR_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(seen[2], QUOR_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(seen[3], 0u);
    EXPECT_EQ(seen[4], 4u);
    EXPECT_EQ(seen[5], 0u);
    // A thread that never failed makes its context with its first quorGetLastError, as before.
    uint32_t first = 99;
    RunOnNewThread([&first] { first = quorGetLastError(); });
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(Global()->threadContextCount, 2u);
}

TEST_F(ThreadContextTest, ThreadsNeverInheritAnExitedThreadsContext) {
    char oldLog[64];
    pthread_t firstId{};
    uint32_t firstHandle = 0;
    RunOnNewThread([&] {
        firstId = pthread_self();
        ASSERT_EQ(quorLogBufferSet(oldLog, sizeof(oldLog), 7), 0u);
        firstHandle = quorSurfaceCreate(7, 7);
        quorSurfaceWidth(0);  // last error 2
    });
    ASSERT_NE(firstHandle, 0u);
    memset(oldLog, 'x', sizeof(oldLog));  // whatever the old thread left there

    for (int attempt = 0; attempt < 4; ++attempt) {
        bool sameId = false;
        uint32_t lastError = 99;
        uint32_t width = 99;
        uint32_t info[4] = {9, 9, 9, 9};
        RunOnNewThread([&] {
            sameId = pthread_equal(pthread_self(), firstId) != 0;
            lastError = quorGetLastError();
            quorLogPrint("new thread", QUOR_LOG_ERROR);
            quorLogBufferInfo(info);
            width = quorSurfaceWidth(firstHandle);
        });
        EXPECT_EQ(lastError, 0u) << "attempt " << attempt << (sameId ? " (reused id)" : "");
        EXPECT_EQ(width, 0u);
        EXPECT_EQ(info[1], 0u);  // no buffer
        for (char c : oldLog) ASSERT_EQ(c, 'x');
    }
    // Every distinct thread counts, whatever became of it.
    EXPECT_EQ(Global()->threadContextCount, 5u);
}

TEST_F(ThreadContextTest, ThirtyThirdThreadIsRefusedWhileTheOthersWork) {
    std::mutex lock;
    std::condition_variable changed;
    int ready = 0;
    bool release = false;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 32; ++i) {
        threads.emplace_back([&] {
            uint32_t surface = quorSurfaceCreate(2, 2);
            if (surface == 0) failures++;
            {
                std::unique_lock<std::mutex> guard(lock);
                ++ready;
                changed.notify_all();
                changed.wait(guard, [&] { return release; });
            }
            // Still working after the 33rd thread was refused.
            if (quorSurfaceWidth(surface) != 2u || quorGetLastError() != 0u) failures++;
        });
    }
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return ready == 32; });
    }
    EXPECT_EQ(Global()->threadContextCount, 32u);

    struct Refused {
        uint32_t create, lastError, logPrint, destroy, copy;
        int32_t bins;
        const void* pixels;
        float width;
    } refused{};
    uint32_t target[4];
    RunOnNewThread([&] {
        refused.create = quorSurfaceCreate(2, 2);
        refused.lastError = quorGetLastError();
        refused.logPrint = quorLogPrint("x", QUOR_LOG_ERROR);
        refused.destroy = quorSurfaceDestroy(4);
        refused.copy = quorSurfaceCopy(4, target, 0, 0);
        refused.bins = quorPackingBinsCount();
        refused.pixels = quorSurfacePixels(4);
        refused.width = quorDocWidth(1);
    });
    EXPECT_EQ(refused.create, 0u);
    EXPECT_EQ(refused.lastError, 4u);
    EXPECT_EQ(refused.logPrint, 4u);
    EXPECT_EQ(refused.destroy, 4u);
    EXPECT_EQ(refused.copy, 4u);
    EXPECT_EQ(refused.bins, -1);
    EXPECT_EQ(refused.pixels, nullptr);
    EXPECT_EQ(refused.width, 0.0f);
    // The test's own thread never called: it is a 33rd one as well.
    EXPECT_EQ(quorGetLastError(), 4u);

    {
        std::lock_guard<std::mutex> guard(lock);
        release = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Global()->threadContextCount, 32u);
}

TEST_F(ThreadContextTest, ContextCreationUnderAllocationFailureLeavesNothing) {
    uint32_t code = 4;
    int64_t failAt = 1;
    for (; failAt < 200 && code != 0; ++failAt) {
        AllocFaultInjectSet(failAt);
        code = quorLogBufferSet(nullptr, 0, 0);
        AllocFaultInjectSet(0);
        if (code != 0) {
            ASSERT_EQ(code, 4u) << "allocation " << failAt;
            ASSERT_EQ(Global()->threadContextCount, 0u) << "allocation " << failAt;
            // Nothing left in the engine either.
            ASSERT_EQ(GetEngineGlobals()->contextCount, 0u) << "allocation " << failAt;
            ASSERT_EQ(GetEngineGlobals()->surfaces.count, 0u) << "allocation " << failAt;
        }
    }
    ASSERT_EQ(code, 0u) << "context creation never succeeded";
    EXPECT_GT(failAt, 3);  // the table, the context and its arrays at least
    EXPECT_EQ(Global()->threadContextCount, 1u);
    EXPECT_EQ(quorSurfaceCreate(3, 3), 4u);  // a complete context: internal surface in slot 1
}

TEST_F(ThreadContextTest, DoneTearsDownEveryThreadsContext) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([] {
            quorSurfaceCreate(16, 16);
            quorSurfaceClear(4, 1, 0, 0, 1);  // binds the surface in that thread
        });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(quorSurfaceCreate(8, 8), 4u);
    EXPECT_EQ(Global()->threadContextCount, 5u);
    quorDone();
    EXPECT_EQ(Global()->threadContexts, nullptr);
    ASSERT_EQ(quorInit(640, 480, 96.0f), 0u);
    // A fresh context for this thread in the new generation.
    EXPECT_EQ(quorGetLastError(), 0u);
    EXPECT_EQ(quorSurfaceWidth(4), 0u);
    EXPECT_EQ(Global()->threadContextCount, 1u);
}

TEST_F(ThreadContextTest, TeardownReleasesTheFacesAndTheFreeTypeLibraryOfEveryThread) {
    const std::vector<uint8_t> font = FontFile(RefFont("NotoSans-Regular.ttf"));
    if (font.empty()) GTEST_SKIP() << "font file not installed";
    ASSERT_EQ(quorResourceSet("sans", font.data(), static_cast<uint32_t>(font.size()), QUOR_RESOURCE_FONT,
                              QUOR_FONT_HINT_SANS_SERIF),
              0u);
    uint32_t loaded = 0;
    bool library = false;
    // Another thread loads its fonts and glyphs and leaves everything to quorDone, which runs
    // here (the sanitizer build's leak check sees anything it does not release).
    RunOnNewThread([&] {
        const uint32_t document =
            quorDocCreate("<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32'><text y='20'>Hi</text></svg>");
        const uint32_t surface = quorSurfaceCreate(32, 32);
        EXPECT_EQ(quorDocDraw(document, surface, 2), 0u);
        ThreadContext* context = Global()->AcquireThreadContext();
        loaded = context->fonts.count;
        library = context->freeTypeLibrary != nullptr;
    });
    EXPECT_EQ(loaded, 1u);
    EXPECT_TRUE(library);
    quorDone();
    ASSERT_EQ(quorInit(640, 480, 96.0f), 0u);
}

}  // namespace
