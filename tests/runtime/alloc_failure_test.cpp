// Allocation failure sweep through the library's own allocation: for every N, the N-th
// allocation from the call on (and every one after it, or only that one) fails, through the
// runtime's and the engine's wrappers and the hooks handed to pugixml and FreeType (HarfBuzz
// keeps its own allocator; runtime/alloc_failure_layers_test.cpp fails it too). Each failing call
// must return its documented code, leave nothing behind, and the calls after it must succeed
// once allocation works again, with the same pixels as without failures (tests/support/
// alloc_sweep.h).
//
// Just before its quorDone the handles in use must be those of a run without failures; in the
// sanitizer build the live heap bytes after it must be too, and LeakSanitizer looks for
// unreachable blocks after each case.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/base/engine_utils.h"
#include "karvane_svg.h"
#include "support/alloc_sweep.h"

#if defined(__SANITIZE_ADDRESS__)
#define KARVANE_ALLOC_SWEEP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KARVANE_ALLOC_SWEEP_ASAN 1
#endif
#endif
#ifdef KARVANE_ALLOC_SWEEP_ASAN
#include <sanitizer/lsan_interface.h>
// Declared here: GCC ships no header for the allocator's statistics.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace {

const char kDocument[] =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='48' height='48' "
    "viewBox='0 0 24 24'>"
    "<defs><clipPath id='c'><circle cx='12' cy='12' r='10'/></clipPath>"
    "<linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient>"
    "<symbol id='s' viewBox='0 0 4 4'><rect width='4' height='4' fill='teal'/></symbol>"
    "<pattern id='h' width='3' height='3' patternUnits='userSpaceOnUse'><circle cx='1.5' cy='1.5' r='1' fill='purple'/>"
    "</pattern><radialGradient id='r' spreadMethod='reflect' r='0.3'><stop offset='0' stop-color='yellow'/>"
    "<stop offset='1' stop-color='navy' stop-opacity='0.5'/></radialGradient></defs>"
    "<rect x='14' y='12' width='9' height='9' fill='url(#h)' stroke='url(#r)'/>"
    "<ellipse cx='6' cy='4' rx='5' ry='3' fill='url(#r)' fill-opacity='0.8'/>"
    "<g clip-path='url(#c)' opacity='0.5'><rect width='24' height='24' fill='url(#g)'/></g>"
    "<path id='p' d='M2 2 C8 0 16 24 22 22 Q12 12 2 22 Z' fill='none' stroke='black' stroke-width='1.5' "
    "stroke-dasharray='2 1' stroke-linejoin='round'/>"
    "<use xlink:href='#s' x='16' y='2' width='6' height='6'/>"
    "<polyline points='1 12 5 8 9 12 13 8' fill='none' stroke='green' stroke-linecap='square'/>"
    "<text x='2' y='20' font-size='4'>text</text>"
    "</svg>";

// A second, small document for the packing runs.
const char kBadge[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='6'>"
    "<rect width='10' height='6' rx='2' fill='orange'/><circle cx='5' cy='3' r='2' fill='navy'/></svg>";

// Text in the registered fonts: named and generic families, a tspan, a text path, a stroked
// run and text as a clip path.
const char kTextDocument[] =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='96' height='48'>"
    "<defs><path id='arc' d='M4 44 C30 30 60 30 92 44'/>"
    "<clipPath id='t'><text x='50' y='22' font-family='serif' font-size='20'>Oq</text></clipPath></defs>"
    "<text x='2' y='14' font-family='Noto Sans' font-size='12' fill='maroon'>Ag&#233;"
    "<tspan dy='2' font-weight='bold' fill='teal'>fi</tspan></text>"
    "<text font-family='sans-serif' font-size='9'><textPath xlink:href='#arc'>on a path</textPath></text>"
    "<text x='4' y='30' font-family='serif' font-size='10' fill='none' stroke='purple' stroke-width='0.8'>W</text>"
    "<rect x='48' width='48' height='26' fill='olive' clip-path='url(#t)'/>"
    "</svg>";

// Live heap bytes; known exactly only under AddressSanitizer (not compared elsewhere).
#ifdef KARVANE_ALLOC_SWEEP_ASAN
int64_t LiveHeapBytes() {
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
}
#endif

void ArmWrappers(int64_t failAt, bool once) {
    if (once) {
        AllocFaultInjectOnceSet(failAt);
    } else {
        AllocFaultInjectSet(failAt);
    }
}

// A one-shot countdown ends at 0 once its failure happened. The other stands at 1 once failAt - 1
// allocations went through: the failing one was asked for, or would have been by the next
// allocation (one attempt too many at the end of a sweep, which does no harm).
bool WrapperFailureReached(bool once) {
    return AllocFaultInjectCountdown() == (once ? 0 : 1);
}

void DisarmWrappers() {
    AllocFaultInjectSet(0);
}

const FaultInjector kWrapperInjector = {ArmWrappers, WrapperFailureReached, DisarmWrappers,
#ifdef KARVANE_ALLOC_SWEEP_ASAN
                                        LiveHeapBytes
#else
                                        nullptr
#endif
};

// The fonts of kTextDocument.
const bool kSweepSetUp = [] {
    SweepInjector() = &kWrapperInjector;
    SweepFonts() = {{RefFont("NotoSans-Regular.ttf"), QUOR_FONT_HINT_SANS_SERIF},
                    {RefFont("NotoSans-Bold.ttf"), 0},
                    {RefFont("NotoSerif-Regular.ttf"), QUOR_FONT_HINT_SERIF}};
    return true;
}();

const std::vector<PackedDocument> kPackedDocuments = {
    {kDocument, 1, 1.0f, false}, {kBadge, 0, 1.5f, false}, {kTextDocument, 1, 0.5f, true}};

// ---- The table ---------------------------------------------------------------------------------

const std::vector<uint32_t> kOutOfMemory = {QUOR_ERR_OUT_OF_MEMORY};

std::vector<SweepCase> Cases() {
    static const char* const kDrawNames[] = {"draw, non-antialiased", "draw, faster", "draw, better"};
    static const char* const kTextNames[] = {"text draw, non-antialiased", "text draw, faster", "text draw, better"};
    std::vector<SweepCase> cases;
    // quorInit allocates nothing through the wrappers: its sweep shows it.
    cases.push_back({"init", kOutOfMemory, false, false, [](Attempt* attempt) { InitAttempt(attempt, kDocument); }});
    cases.push_back({"first call of a thread", kOutOfMemory, false, true,
                     [](Attempt* attempt) { FirstCallAttempt(attempt, kDocument); }});
    cases.push_back({"document creation", kOutOfMemory, false, true,
                     [](Attempt* attempt) { CreateAttempt(attempt, kDocument, 48, 48, false); }});
    for (uint32_t quality : kQualities) {
        cases.push_back({kDrawNames[quality], kOutOfMemory, false, true,
                         [quality](Attempt* attempt) { DrawAttempt(attempt, kDocument, 48, 48, false, quality); }});
    }
    cases.push_back({"resource registration", kOutOfMemory, true, true,
                     [](Attempt* attempt) { RegistrationAttempt(attempt, kTextDocument, 96, 48); }});
    cases.push_back({"text document creation", kOutOfMemory, true, true,
                     [](Attempt* attempt) { CreateAttempt(attempt, kTextDocument, 96, 48, true); }});
    for (uint32_t quality : kQualities) {
        cases.push_back({kTextNames[quality], kOutOfMemory, true, true, [quality](Attempt* attempt) {
                             DrawAttempt(attempt, kTextDocument, 96, 48, true, quality);
                         }});
    }
    AppendPackingCases(&cases, &kPackedDocuments, kOutOfMemory, false);
    return cases;
}

// The text cases compare against a clean run, so a clean run must show the text: every run
// of it draws in its own colour.
TEST(AllocFailureTextTest, TheTextDocumentDrawsEveryRun) {
    if (!HasFonts()) GTEST_SKIP() << "font files not installed";
    AllocFaultInjectSet(0);
    quorDone();
    Attempt attempt;
    attempt.retries.reserve(16);
    ASSERT_TRUE(Start(true));
    DrawInto(&attempt, kTextDocument, 96, 48, QUOR_RENDERING_QUALITY_BETTER);
    quorDone();
    ASSERT_EQ(attempt.retries, std::vector<uint32_t>({0u, 0u}));
    // maroon, teal (the bold tspan), purple (the stroked W), black (the text path), olive (the
    // rectangle clipped to text); alpha is straight, so edge pixels keep the colour too.
    for (uint32_t colour : {0x800000u, 0x008080u, 0x800080u, 0x000000u, 0x808000u}) {
        uint32_t count = 0;
        for (uint32_t pixel : attempt.result) count += (pixel & 0xFFFFFFu) == colour && (pixel >> 24) >= 0x80u;
        EXPECT_GT(count, 3u) << std::hex << colour;
    }
}

// Parameters: the case's index in the table, and whether only the N-th allocation fails.
class AllocFailureSweepTest : public ::testing::TestWithParam<std::tuple<size_t, bool>> {
protected:
    void SetUp() override {
        AllocFaultInjectSet(0);
        quorDone();
    }
    void TearDown() override {
        AllocFaultInjectSet(0);
        quorDone();
    }
};

TEST_P(AllocFailureSweepTest, FailingCallsReturnTheirCodeLeakNothingAndTheNextCallSucceeds) {
    Sweep(Cases()[std::get<0>(GetParam())], std::get<1>(GetParam()));
#ifdef KARVANE_ALLOC_SWEEP_ASAN
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<size_t, bool>>& info) {
    return SweepCaseName(Cases()[std::get<0>(info.param)].name, std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Calls, AllocFailureSweepTest,
                         ::testing::Combine(::testing::Range<size_t>(0, Cases().size()), ::testing::Bool()), CaseName);

}  // namespace
