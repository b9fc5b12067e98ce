// Many threads inside the library at once: 32 threads creating, drawing and destroying documents
// and surfaces together, threads that end while others go on and new threads that take their
// places (they never see an ended thread's handles), and a 33rd distinct thread that gets 4 from
// every per-thread call. The CI runs this program under ThreadSanitizer as well.
#include <gtest/gtest.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "karvane_svg.h"
#include "support/runtime_fixture.h"

namespace {

const uint32_t kMaxThreads = 32;

// A 16 x 16 document: an opaque green square over the left half, a blue stroked line across the
// right half, and a red stroked and dashed circle outline, so that fills, strokes and dashes run.
const char kDocument[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16' viewBox='0 0 16 16'>"
    "<rect x='0' y='0' width='8' height='16' fill='#00ff00'/>"
    "<path d='M8 4 L16 4' stroke='#0000ff' stroke-width='2'/>"
    "<circle cx='12' cy='11' r='3' fill='none' stroke='#ff0000' stroke-dasharray='1 1'/>"
    "</svg>";

// Pixel (x, y) of a surface, row 0 at the top.
uint32_t PixelAt(uint32_t surface, uint32_t x, uint32_t y) {
    const uint32_t* pixels = static_cast<const uint32_t*>(quorSurfacePixels(surface));
    return pixels == nullptr ? 0xDEADBEEFu : pixels[y * quorSurfaceWidth(surface) + x];
}

// Waits until `count` parties have arrived.
class Gate {
public:
    explicit Gate(uint32_t count) : remaining_(count) {}
    void ArriveAndWait() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (--remaining_ == 0) {
            cv_.notify_all();
            return;
        }
        cv_.wait(lock, [this] { return remaining_ == 0; });
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return remaining_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    uint32_t remaining_;
};

// One working round: a surface and a document, drawn at the three qualities, checked and
// destroyed. Returns the number of failed checks.
uint32_t WorkRound(uint32_t round) {
    uint32_t failures = 0;
    uint32_t size = 16 + (round % 3) * 8;  // several sizes, so surfaces differ between rounds
    uint32_t surface = quorSurfaceCreate(size, size);
    uint32_t document = quorDocCreate(kDocument);
    if (surface == 0 || document == 0) return 1;
    for (uint32_t quality = 0; quality < 3; ++quality) {
        if (quorSurfaceClear(surface, 0, 0, 0, 0) != 0) failures++;
        if (quorDocDraw(document, surface, quality) != 0) failures++;
        // The document scales to the surface: the left half is opaque green, the bottom-right
        // corner (outside the circle) stays transparent.
        if (PixelAt(surface, 1, size / 2) != 0xFF00FF00u) failures++;
        if (PixelAt(surface, size - 1, size - 1) != 0x00000000u) failures++;
        // The middle of the blue line (y = 4 of 16 user units).
        if (PixelAt(surface, size * 3 / 4, size / 4) != 0xFF0000FFu) failures++;
    }
    if (quorDocDestroy(document) != 0) failures++;
    if (quorSurfaceDestroy(surface) != 0) failures++;
    // Destroyed handles are refused.
    if (quorSurfaceWidth(surface) != 0 || quorGetLastError() != QUOR_ERR_BAD_HANDLE) failures++;
    return failures;
}

class ThreadStressTest : public RuntimeFixture {};

// 32 threads work at once; they end after different numbers of rounds, so that some are gone
// while others still draw; a 33rd thread, started once all 32 hold a context, is refused while
// the others go on.
TEST_F(ThreadStressTest, ThirtyTwoThreadsWorkAtOnceAndTheThirtyThirdIsRefused) {
    std::atomic<uint32_t> failures{0};
    Gate allStarted(kMaxThreads);
    std::atomic<uint32_t> stillWorking{kMaxThreads};
    std::atomic<bool> refusalDone{false};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kMaxThreads; ++t) {
        threads.emplace_back([&, t] {
            // First call: creates this thread's context.
            if (quorGetLastError() != 0) failures++;
            allStarted.ArriveAndWait();
            // Every fourth thread goes on until the 33rd has been refused; the others end
            // after different numbers of rounds, some before the refusal, some after.
            uint32_t rounds = 2 + t % 6;
            uint32_t r = 0;
            while (r < rounds || (t % 4 == 0 && !refusalDone.load())) failures += WorkRound(t + r++);
            stillWorking--;
        });
    }

    uint32_t refusedCodes[4] = {99, 99, 99, 99};
    uint32_t refusedValues[2] = {99, 99};
    uint32_t othersWorkingDuringRefusal = 0;
    std::thread thirtyThird([&] {
        allStarted.Wait();
        refusedValues[0] = quorSurfaceCreate(4, 4);
        refusedCodes[0] = quorGetLastError();
        refusedValues[1] = quorDocCreate(kDocument);
        refusedCodes[1] = quorGetLastError();
        refusedCodes[2] = quorLogPrint("x", QUOR_LOG_ERROR);
        refusedCodes[3] = quorGetLastError();
        othersWorkingDuringRefusal = stillWorking.load();
        refusalDone.store(true);
    });
    thirtyThird.join();
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(failures.load(), 0u);
    EXPECT_EQ(refusedValues[0], 0u);
    EXPECT_EQ(refusedValues[1], 0u);
    for (uint32_t code : refusedCodes) EXPECT_EQ(code, QUOR_ERR_OUT_OF_MEMORY);
    EXPECT_GE(othersWorkingDuringRefusal, kMaxThreads / 4);
    EXPECT_EQ(Global()->threadContextCount, kMaxThreads);
}

// Threads that end leave their handles behind; new threads (often given the ended threads'
// platform ids) start with tables of their own while the long-running threads keep drawing;
// once 32 distinct threads have called, further new threads are refused.
TEST_F(ThreadStressTest, EndedThreadsGiveWayToNewThreadsWithTablesOfTheirOwn) {
    const uint32_t kLongRunning = 8;
    const uint32_t kWaves = 3;
    const uint32_t kPerWave = 8;  // 8 + 3 x 8 = 32 distinct threads
    std::atomic<uint32_t> failures{0};
    std::atomic<bool> stop{false};

    std::vector<std::thread> longRunning;
    Gate longStarted(kLongRunning + 1);
    for (uint32_t t = 0; t < kLongRunning; ++t) {
        longRunning.emplace_back([&, t] {
            quorGetLastError();
            longStarted.ArriveAndWait();
            uint32_t round = t;
            do {
                failures += WorkRound(round++);
            } while (!stop.load());
        });
    }
    longStarted.ArriveAndWait();

    for (uint32_t wave = 0; wave < kWaves; ++wave) {
        std::vector<std::thread> threads;
        for (uint32_t t = 0; t < kPerWave; ++t) {
            threads.emplace_back([&, wave] {
                // A fresh table: the handles an ended thread left (surface 4, document 5 and the
                // next slots) are not this thread's.
                if (quorSurfaceWidth(4) != 0 || quorGetLastError() != QUOR_ERR_BAD_HANDLE) failures++;
                if (quorDocWidth(5) != 0.0f || quorGetLastError() != QUOR_ERR_BAD_HANDLE) failures++;
                uint32_t surface = quorSurfaceCreate(3, 3);
                uint32_t document = quorDocCreate(kDocument);
                if (surface != 4 || document != 7) failures++;
                failures += WorkRound(wave);
                // Leave the surface and document behind: quorDone releases them.
            });
        }
        for (std::thread& thread : threads) thread.join();
    }

    uint32_t refused[2] = {99, 99};
    RunOnNewThread([&] {
        refused[0] = quorSurfaceCreate(4, 4);
        refused[1] = quorGetLastError();
    });
    stop.store(true);
    for (std::thread& thread : longRunning) thread.join();

    EXPECT_EQ(failures.load(), 0u);
    EXPECT_EQ(refused[0], 0u);
    EXPECT_EQ(refused[1], QUOR_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(Global()->threadContextCount, kMaxThreads);
}

}  // namespace
