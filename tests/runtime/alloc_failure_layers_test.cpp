// Allocation failure in every layer: this program defines malloc, calloc, realloc, free,
// posix_memalign, aligned_alloc, memalign and valloc itself (forwarding to the C library's own
// allocator), so that the library, pugixml, FreeType, HarfBuzz and the C and C++ runtimes all
// allocate through it. While a fault window is armed on a thread, that thread's N-th allocation
// (and every one after it, or only that one) fails as the C library fails: a null result and
// errno ENOMEM. The sweep of tests/support/alloc_sweep.h then runs each case at every failure
// point (or every stride-th one, as the case says) and compares it with a clean run, pixels of
// a failing call that reports 0 included, and the heap blocks left after quorDone.
//
// The sanitizers bring their own allocator, which this program must not replace: under
// AddressSanitizer, ThreadSanitizer or MemorySanitizer the interposer is left out and every test
// here skips (runtime/alloc_failure_test.cpp fails the library's own allocations there).
#include <errno.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "karvane_svg.h"
#include "support/alloc_sweep.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KARVANE_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KARVANE_OWN_ALLOCATOR 1
#endif
#endif

#ifndef KARVANE_OWN_ALLOCATOR

// ---- The interposer ----------------------------------------------------------------------------

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {

// Per thread: 0 off; n >= 1 the n-th allocation from now fails (and every one after it, unless
// once: then the countdown drops to 0 at the failure).
thread_local int64_t tCountdown = 0;
thread_local bool tOnce = false;
// Blocks handed out and not yet freed, over all threads.
std::atomic<int64_t> gLiveBlocks{0};

bool AllocationFails() {
    if (tCountdown == 0) return false;
    if (tCountdown > 1) {
        --tCountdown;
        return false;
    }
    if (tOnce) tCountdown = 0;
    errno = ENOMEM;
    return true;
}

void* Counted(void* block) {
    if (block != nullptr) gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
    if (AllocationFails()) return nullptr;
    return Counted(__libc_malloc(size));
}

void* calloc(size_t count, size_t size) {
    if (AllocationFails()) return nullptr;
    return Counted(__libc_calloc(count, size));
}

void* realloc(void* pointer, size_t size) {
    if (pointer == nullptr) return malloc(size);
    if (size == 0) {
        free(pointer);
        return nullptr;
    }
    if (AllocationFails()) return nullptr;
    return __libc_realloc(pointer, size);
}

void free(void* pointer) {
    if (pointer == nullptr) return;
    gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
    __libc_free(pointer);
}

void* memalign(size_t alignment, size_t size) {
    if (AllocationFails()) return nullptr;
    return Counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(size_t alignment, size_t size) {
    return memalign(alignment, size);
}

void* valloc(size_t size) {
    return memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    const int saved = errno;
    void* block = memalign(alignment, size);
    if (block == nullptr) {
        errno = saved;  // posix_memalign reports through its result only
        return ENOMEM;
    }
    *out = block;
    return 0;
}

}  // extern "C"

namespace {

void ArmThread(int64_t failAt, bool once) {
    tOnce = once;
    tCountdown = failAt > 0 ? failAt : 0;
}

bool ThreadFailureReached(bool once) {
    return tCountdown == (once ? 0 : 1);
}

void DisarmThread() {
    tCountdown = 0;
}

int64_t LiveBlocks() {
    return gLiveBlocks.load();
}

const FaultInjector kThreadInjector = {ArmThread, ThreadFailureReached, DisarmThread, LiveBlocks};

}  // namespace

#endif  // KARVANE_OWN_ALLOCATOR

namespace {

#ifdef KARVANE_OWN_ALLOCATOR
const bool kInterposed = false;
#else
const bool kInterposed = true;
#endif

// Shapes, clip paths (a circle in bounding-box units and a text), use of a symbol and of a
// group (once through group opacity), gradients, a pattern, a solid colour and a dashed stroke.
const char kScene[] =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='64' height='48' "
    "viewBox='0 0 32 24'><defs>"
    "<clipPath id='c' clipPathUnits='objectBoundingBox'><circle cx='0.5' cy='0.5' r='0.5'/></clipPath>"
    "<clipPath id='t'><text x='1' y='23' font-family='serif' font-size='9'>Clip</text></clipPath>"
    "<linearGradient id='g' x2='0' y2='1'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>"
    "</linearGradient><radialGradient id='r'><stop offset='0' stop-color='gold'/>"
    "<stop offset='1' stop-color='navy'/></radialGradient>"
    "<pattern id='p' width='2' height='2' patternUnits='userSpaceOnUse'><rect width='1' height='1'/></pattern>"
    "<solidColor id='s' solid-color='purple' solid-opacity='0.7'/>"
    "<symbol id='sym' viewBox='0 0 4 4'><path d='M0 0 L4 2 L0 4 Z' fill='url(#g)'/></symbol>"
    "<g id='grp'><circle cx='3' cy='3' r='2.5' fill='url(#r)' stroke='url(#s)' stroke-width='0.5'/></g></defs>"
    "<rect x='1' y='1' width='12' height='10' fill='url(#g)' clip-path='url(#c)'/>"
    "<use xlink:href='#sym' x='14' y='1' width='8' height='8'/>"
    "<use xlink:href='#grp' x='23' y='1'/><use xlink:href='#grp' x='23' y='9' opacity='0.6'/>"
    "<path d='M1 14 Q8 7 15 14 T29 14' fill='none' stroke='url(#p)' stroke-width='2' stroke-dasharray='3 1'/>"
    "<g clip-path='url(#t)'><rect y='15' width='20' height='9' fill='teal'/></g>"
    "<text x='31' y='22' text-anchor='end' font-size='5' fill='url(#s)'>use</text>"
    "</svg>";

// Text in five faces (TrueType and CFF outlines) and seven sizes (two of them close enough to
// share glyph polygons): letter- and word-spacing, a
// bold tspan, an end-anchored stroked text, a ligature, a text path, and one text drawn
// through use with two different anchors, so that it is laid out again within each draw.
const char kFaces[] =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='120' height='96'>"
    "<defs><path id='arc' d='M4 92 C40 72 80 72 116 92'/>"
    "<text id='label' x='60' y='60' font-family='DejaVu Sans' font-size='11' fill='olive'>Mid label</text></defs>"
    "<text x='2' y='24' font-family='sans-serif' font-size='24' letter-spacing='1' word-spacing='4' "
    "fill='maroon'>Ag fi<tspan font-weight='bold' fill='teal'> Wo</tspan></text>"
    "<text x='118' y='40' text-anchor='end' font-family='Noto Serif' font-size='14' fill='none' stroke='navy' "
    "stroke-width='0.6'>End Q</text>"
    "<text x='2' y='50' font-family='FreeSerif' font-size='10' fill='purple'>cff ffi 7</text>"
    "<text x='70' y='52' font-family='sans-serif' font-size='21'>gA</text>"
    "<use xlink:href='#label'/><use xlink:href='#label' y='12' text-anchor='middle'/>"
    "<text font-family='Noto Sans' font-size='8'><textPath xlink:href='#arc'>along the arc</textPath></text>"
    "</svg>";

const char kBadge[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='6'>"
    "<rect width='10' height='6' rx='2' fill='orange'/><circle cx='5' cy='3' r='2' fill='navy'/></svg>";

const bool kSweepSetUp = [] {
#ifndef KARVANE_OWN_ALLOCATOR
    SweepInjector() = &kThreadInjector;
#endif
    SweepFonts() = {{RefFont("NotoSans-Regular.ttf"), QUOR_FONT_HINT_SANS_SERIF},
                    {RefFont("NotoSans-Bold.ttf"), 0},
                    {RefFont("NotoSerif-Regular.ttf"), QUOR_FONT_HINT_SERIF},
                    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0},
                    {"/usr/share/fonts/opentype/freefont/FreeSerif.otf", 0}};
    return true;
}();

const std::vector<PackedDocument> kPackedDocuments = {
    {kScene, 1, 1.0f, true}, {kBadge, 0, 1.5f, false}, {kFaces, 1, 0.5f, true}};

const std::vector<uint32_t> kOutOfMemory = {QUOR_ERR_OUT_OF_MEMORY};

std::vector<SweepCase> Cases() {
    static const char* const kSceneNames[2][3] = {
        {"scene draw, non-antialiased", "scene draw, faster", "scene draw, better"},
        {"scene redraw, non-antialiased", "scene redraw, faster", "scene redraw, better"}};
    static const char* const kFacesNames[2][3] = {
        {"text draw, non-antialiased", "text draw, faster", "text draw, better"},
        {"text redraw, non-antialiased", "text redraw, faster", "text redraw, better"}};
    std::vector<SweepCase> cases;
    cases.push_back({"init", kOutOfMemory, false, false, [](Attempt* attempt) { InitAttempt(attempt, kBadge); }});
    cases.push_back({"first call of a thread", kOutOfMemory, false, true,
                     [](Attempt* attempt) { FirstCallAttempt(attempt, kBadge); }});
    cases.push_back({"scene creation", kOutOfMemory, true, true,
                     [](Attempt* attempt) { CreateAttempt(attempt, kScene, 64, 48, true); }});
    cases.push_back({"text creation", kOutOfMemory, true, true,
                     [](Attempt* attempt) { CreateAttempt(attempt, kFaces, 120, 96, true); }});
    for (int warm = 0; warm < 2; ++warm) {
        for (uint32_t quality : kQualities) {
            cases.push_back({kSceneNames[warm][quality], kOutOfMemory, true, true, [quality, warm](Attempt* attempt) {
                                 DrawAttempt(attempt, kScene, 64, 48, true, quality, warm != 0);
                             }});
            cases.push_back({kFacesNames[warm][quality], kOutOfMemory, true, true, [quality, warm](Attempt* attempt) {
                                 DrawAttempt(attempt, kFaces, 120, 96, true, quality, warm != 0);
                             }});
        }
    }
    cases.push_back({"resource registration", kOutOfMemory, true, true,
                     [](Attempt* attempt) { RegistrationAttempt(attempt, kFaces, 120, 96); }});
    AppendPackingCases(&cases, &kPackedDocuments, kOutOfMemory, true);
    return cases;
}

class AllocFailureLayersTest : public ::testing::TestWithParam<std::tuple<size_t, bool>> {
protected:
    void SetUp() override {
        if (!kInterposed) GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
        quorDone();
    }
    void TearDown() override { quorDone(); }
};

TEST_P(AllocFailureLayersTest, FailingCallsReturnTheirCodeAndLeaveEveryLayerAsAfterACleanRun) {
    Sweep(Cases()[std::get<0>(GetParam())], std::get<1>(GetParam()));
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<size_t, bool>>& info) {
    return SweepCaseName(Cases()[std::get<0>(info.param)].name, std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Calls, AllocFailureLayersTest,
                         ::testing::Combine(::testing::Range<size_t>(0, Cases().size()), ::testing::Bool()), CaseName);


// ---- Two threads -------------------------------------------------------------------------------

// What one thread of a pair saw: the failing draw's code and whether it reached its failing
// allocation; every result is checked against the clean pixels on the thread itself.
struct ThreadOutcome {
    uint32_t code = 0;
    bool reached = false;
};

// On its own thread (and so its own thread context, fonts and engine context): the text drawn
// with its failAt-th allocation failing (none for 0), then drawn again and on a new document and
// surface, each compared with the clean pixels.
ThreadOutcome DrawTextOnThread(int64_t failAt, bool once, const std::vector<uint32_t>& clean) {
    ThreadOutcome outcome;
    const uint32_t document = quorDocCreate(kFaces);
    const uint32_t surface = quorSurfaceCreate(120, 96);
    EXPECT_NE(document, 0u);
    EXPECT_NE(surface, 0u);
    quorSurfaceClear(surface, 0, 0, 0, 0);
    const FaultInjector* injector = SweepInjector();
    if (failAt > 0) injector->arm(failAt, once);
    outcome.code = quorDocDraw(document, surface, QUOR_RENDERING_QUALITY_BETTER);
    outcome.reached = failAt > 0 && injector->reached(once);
    injector->disarm();
    if (outcome.code == 0) {
        EXPECT_TRUE(Pixels(surface) == clean) << "n " << failAt;
    } else {
        EXPECT_EQ(outcome.code, QUOR_ERR_OUT_OF_MEMORY) << "n " << failAt;
    }
    quorSurfaceClear(surface, 0, 0, 0, 0);
    EXPECT_EQ(quorDocDraw(document, surface, QUOR_RENDERING_QUALITY_BETTER), 0u) << "n " << failAt;
    EXPECT_TRUE(Pixels(surface) == clean) << "n " << failAt;
    quorDocDestroy(document);
    quorSurfaceDestroy(surface);
    Attempt fresh;
    fresh.retries.reserve(4);
    DrawInto(&fresh, kFaces, 120, 96, QUOR_RENDERING_QUALITY_BETTER);
    EXPECT_EQ(fresh.retries, std::vector<uint32_t>({0u, 0u})) << "n " << failAt;
    EXPECT_TRUE(fresh.result == clean) << "n " << failAt;
    return outcome;
}

// Two threads draw text at once, each with failures of its own (one every allocation from its
// point on, the other only at its point, two points apart), in the first draw of a thread (fonts
// loaded, glyphs converted). Every third point is tried: with the offset of the second thread the
// pair covers two points in three, in a run of about two seconds. Each thread's results must be
// those of a clean run, whatever the other does.
TEST(AllocFailureThreadsTest, TwoThreadsDrawingTextAtOnceEachGetTheirOwnResults) {
    if (!kInterposed) GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
    if (!HasFonts()) GTEST_SKIP() << "font files not installed";
    quorDone();
    ASSERT_TRUE(Start(true));
    Attempt reference;
    reference.retries.reserve(4);
    DrawInto(&reference, kFaces, 120, 96, QUOR_RENDERING_QUALITY_BETTER);
    quorDone();
    ASSERT_EQ(reference.retries, std::vector<uint32_t>({0u, 0u}));
    const std::vector<uint32_t> clean = reference.result;

    const int64_t kStride = 3;
    int64_t tried = 0;
    int64_t failed = 0;
    for (int64_t failAt = 1; failAt <= kMaxFailurePoint; failAt += kStride) {
        ASSERT_TRUE(Start(true));
        ThreadOutcome first;
        ThreadOutcome second;
        std::thread a([&] { first = DrawTextOnThread(failAt, false, clean); });
        std::thread b([&] { second = DrawTextOnThread(failAt + 2, true, clean); });
        a.join();
        b.join();
        quorDone();
        if (!first.reached && !second.reached) break;
        ++tried;
        failed += (first.code != 0) + (second.code != 0);
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(failed, 0);
    printf("[ sweep    ] two threads: %lld pairs of failure points tried (stride %lld), %lld failed draws\n",
           static_cast<long long>(tried), static_cast<long long>(kStride), static_cast<long long>(failed));
}

}  // namespace
