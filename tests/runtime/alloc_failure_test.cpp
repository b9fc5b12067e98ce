// Allocation failure sweep: for every N, the N-th allocation from the call on (and every one
// after it) fails, through the runtime's and the engine's wrappers and the hooks handed to
// pugixml and FreeType (HarfBuzz keeps its own allocator). Each failing call must return its
// documented code, leave nothing behind, and the same call must succeed once allocation works
// again, with the same pixels as without failures.
//
// One sweep serves every case of the table below. Each attempt starts from quorInit and ends
// with quorDone, so that every allocation a case can make (thread context, engine caches, font
// loading, packer storage) happens again under the fault. Just before its quorDone the handles
// in use must be those of a run without failures; in the sanitizer build the live heap bytes
// after it must be too, and LeakSanitizer looks for unreachable blocks after each case.
#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/base/engine_utils.h"
#include "engine/core/engine_globals.h"
#include "engine/core/objects.h"
#include "karvane_svg.h"
#include "runtime/thread_context.h"
#include "support/runtime_fixture.h"
#include "support/text_fixture.h"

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

// Upper bound of the sweeps; every call here makes far fewer allocations than that.
const int64_t kMaxFailurePoint = 100000;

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

struct FontFileCase {
    const char* file;
    uint32_t hints;
};
const FontFileCase kTextFonts[] = {
    {"NotoSans-Regular.ttf", QUOR_FONT_HINT_SANS_SERIF},
    {"NotoSans-Bold.ttf", 0},
    {"NotoSerif-Regular.ttf", QUOR_FONT_HINT_SERIF},
};

std::vector<uint32_t> Pixels(uint32_t surface) {
    const uint32_t* data = static_cast<const uint32_t*>(quorSurfacePixels(surface));
    uint32_t count = quorSurfaceWidth(surface) * quorSurfaceHeight(surface);
    return data == nullptr ? std::vector<uint32_t>() : std::vector<uint32_t>(data, data + count);
}

// Live heap bytes; known exactly only under AddressSanitizer (0 elsewhere, and not compared).
int64_t LiveHeapBytes() {
#ifdef KARVANE_ALLOC_SWEEP_ASAN
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    return 0;
#endif
}

// ---- The sweep ---------------------------------------------------------------------------------

// What one attempt of a case saw.
struct Attempt {
    int64_t failAt = 0;             // 0: no failure injected
    bool once = false;              // only the failAt-th allocation fails, not those after it too
    bool reached = false;           // the call asked for its failAt-th allocation
    uint32_t code = 0;              // the call's result under the failure
    std::vector<uint32_t> retries;  // results of the calls made with allocation restored
    std::vector<uint32_t> result;   // what the attempt ends with (pixels, counts)
    int64_t liveObjects = -1;       // handles in use just before quorDone (see LiveObjects)
};

// Runs a call with the failAt-th allocation from its start on failing (none for failAt 0), and
// with every one after it unless the attempt fails only once. An attempt may make several such
// calls (one per document or bin); the first failure's code is kept.
uint32_t UnderFailure(Attempt* attempt, const std::function<uint32_t()>& call) {
    if (attempt->once) {
        AllocFaultInjectOnceSet(attempt->failAt);
    } else {
        AllocFaultInjectSet(attempt->failAt);
    }
    const uint32_t code = call();
    // A one-shot countdown ends at 0 once its failure happened. The other stands at 1 once
    // failAt - 1 allocations went through: the failing one was asked for, or would have been by
    // the next allocation (one attempt too many at the end of a sweep, which does no harm).
    const int64_t countdown = AllocFaultInjectCountdown();
    const bool reached = attempt->failAt > 0 && countdown == (attempt->once ? 0 : 1);
    AllocFaultInjectSet(0);
    attempt->reached = attempt->reached || reached;
    if (attempt->code == 0) attempt->code = code;
    return code;
}

// A call made after the failure, with allocation restored: it must succeed.
uint32_t Restored(Attempt* attempt, uint32_t code) {
    if (attempt->retries.size() < attempt->retries.capacity()) attempt->retries.push_back(code);
    return code;
}

// A case: one attempt from quorInit to quorDone, with its one call under failure.
struct SweepCase {
    const char* name;
    std::vector<uint32_t> codes;  // the documented codes of a failing call, besides 0
    bool needsFonts;
    bool allocates;  // false for a call that makes no allocation through the wrappers
    std::function<void(Attempt*)> run;
};

// The font files, read once; they must outlive every registration.
const std::vector<std::vector<uint8_t>>& FontBytes() {
    static const std::vector<std::vector<uint8_t>> bytes = [] {
        std::vector<std::vector<uint8_t>> all;
        for (const FontFileCase& font : kTextFonts) all.push_back(FontFile(RefFont(font.file)));
        return all;
    }();
    return bytes;
}

bool HasFonts() {
    for (const std::vector<uint8_t>& bytes : FontBytes()) {
        if (bytes.empty()) return false;
    }
    return true;
}

uint32_t RegisterFont(size_t index) {
    const std::vector<uint8_t>& bytes = FontBytes()[index];
    return quorResourceSet(kTextFonts[index].file, bytes.data(), static_cast<uint32_t>(bytes.size()),
                           QUOR_RESOURCE_FONT, kTextFonts[index].hints);
}

void RegisterFonts() {
    for (size_t i = 0; i < FontBytes().size(); ++i) ASSERT_EQ(RegisterFont(i), 0u);
}

// The handles in use in every thread context and its engine context: after the attempt's own
// documents and surfaces are destroyed, only what the library keeps for itself (dummy surface,
// glyph paths of loaded fonts) is left, as after a run without failures. Heap bytes are not
// compared at this point: the engine answers a failed allocation by trimming its scratch
// arrays and compacting its pools, which changes capacities but holds nothing.
int64_t LiveObjects() {
    QuorGlobalContext* global = GetQuorGlobalContext();
    int64_t count = 0;
    for (uint32_t t = 0; global->threadContexts != nullptr && t < global->threadContextCount; ++t) {
        const ThreadContext* context = global->threadContexts[t];
        const GrowArray<HandleEntry>& entries = context->handles.entries;
        for (uint32_t i = 0; i < entries.count; ++i) count += entries.data[i].object != nullptr;
        if (context->engineContext == nullptr) continue;
        const DynArray& slots = context->engineContext->objects->objectSlots;
        const void* const* objects = static_cast<const void* const*>(slots.elements);
        for (uint32_t i = 0; i < slots.count; ++i) count += objects[i] != nullptr;
    }
    return count;
}

void Settle(Attempt* attempt) {
    attempt->liveObjects = LiveObjects();
}

// Every failure point of the case in turn, until the call no longer reaches its failing
// allocation: either every allocation from the N-th on fails, or (once) only the N-th, so that
// a failure the code passes over is followed by allocations that work.
void Sweep(const SweepCase& sweepCase, bool once) {
    SCOPED_TRACE(sweepCase.name);
    if (sweepCase.needsFonts && !HasFonts()) {
        GTEST_SKIP() << "font files not installed";
    }
    auto attemptAt = [&sweepCase, once](int64_t failAt, int64_t* leftBytes) {
        Attempt attempt;
        attempt.failAt = failAt;
        attempt.once = once;
        // Room for every retry, so that the attempt's own record weighs the same each time.
        attempt.retries.reserve(256);
        const int64_t start = LiveHeapBytes();
        sweepCase.run(&attempt);
        AllocFaultInjectSet(0);
        quorDone();
        *leftBytes = LiveHeapBytes() - start;
        return attempt;
    };
    // The first run lets lazily made process-wide state (HarfBuzz's, the C library's) appear.
    int64_t leftBytes = 0;
    attemptAt(0, &leftBytes);
    int64_t referenceLeft = 0;
    const Attempt reference = attemptAt(0, &referenceLeft);
    ASSERT_EQ(reference.code, 0u);
    for (uint32_t retry : reference.retries) ASSERT_EQ(retry, 0u);
    ASSERT_FALSE(reference.result.empty());
    ASSERT_GT(reference.liveObjects, 0);

    int64_t failures = 0;
    int64_t failAt = 1;
    for (; failAt <= kMaxFailurePoint; ++failAt) {
        const Attempt attempt = attemptAt(failAt, &leftBytes);
        if (!attempt.reached) break;
        if (attempt.code != 0) {
            ++failures;
            bool documented = false;
            for (uint32_t code : sweepCase.codes) documented = documented || code == attempt.code;
            EXPECT_TRUE(documented) << "n " << failAt << " code " << attempt.code;
        }
        for (uint32_t retry : attempt.retries) EXPECT_EQ(retry, 0u) << "n " << failAt;
        EXPECT_TRUE(attempt.result == reference.result) << "n " << failAt;
        EXPECT_EQ(attempt.liveObjects, reference.liveObjects) << "n " << failAt;
#ifdef KARVANE_ALLOC_SWEEP_ASAN
        EXPECT_EQ(leftBytes, referenceLeft) << "n " << failAt;
#endif
        if (::testing::Test::HasFailure()) break;  // one report per case is enough
    }
    EXPECT_LE(failAt, kMaxFailurePoint) << "the call did not end within the sweep";
    if (sweepCase.allocates) {
        EXPECT_GT(failures, 0) << "no failure point made the call fail";
    } else {
        EXPECT_LE(failAt, 2) << "the call allocates";
    }
    printf("[ sweep    ] %s%s: %lld failure points, %lld failed calls\n", sweepCase.name, once ? " (once)" : "",
           static_cast<long long>(failAt - 1), static_cast<long long>(failures));
#ifdef KARVANE_ALLOC_SWEEP_ASAN
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

// ---- Attempts ----------------------------------------------------------------------------------

// Not a code of the library: an attempt's code when a call contradicts itself (a 0 handle with
// a recorded success, a recorded code other than the one returned), so that the sweep reports it.
const uint32_t kContradiction = 0xFFFFu;

const uint32_t kQualities[] = {QUOR_RENDERING_QUALITY_NONANTIALIASED, QUOR_RENDERING_QUALITY_FASTER,
                               QUOR_RENDERING_QUALITY_BETTER};

// Initialises (registering the fonts when asked) and checks it.
bool Start(bool fonts) {
    if (quorInit(640, 480, 96.0f) != 0) return false;
    if (fonts) RegisterFonts();
    return !::testing::Test::HasFatalFailure();
}

// Draws the document (created here unless given) on a new transparent surface and appends the
// pixels to the attempt's result.
void DrawInto(Attempt* attempt, const char* text, uint32_t width, uint32_t height, uint32_t quality,
              uint32_t document = 0) {
    const bool own = document == 0;
    if (own) document = quorDocCreate(text);
    const uint32_t surface = quorSurfaceCreate(width, height);
    Restored(attempt, document != 0 && surface != 0 ? 0u : quorGetLastError());
    quorSurfaceClear(surface, 0, 0, 0, 0);
    Restored(attempt, quorDocDraw(document, surface, quality));
    const std::vector<uint32_t> pixels = Pixels(surface);
    attempt->result.insert(attempt->result.end(), pixels.begin(), pixels.end());
    quorSurfaceDestroy(surface);
    if (own) quorDocDestroy(document);
}

// quorDocCreate under the failure, then drawn at BETTER.
void CreateAttempt(Attempt* attempt, const char* text, uint32_t width, uint32_t height, bool fonts) {
    if (!Start(fonts)) return;
    // The thread's context exists before the failing call (its making is a case of its own).
    quorSurfaceDestroy(quorSurfaceCreate(1, 1));
    uint32_t document = 0;
    UnderFailure(attempt, [&] {
        document = quorDocCreate(text);
        return quorGetLastError();
    });
    if (document == 0) {
        if (attempt->code == 0) attempt->code = kContradiction;  // a 0 handle with a recorded success
        document = quorDocCreate(text);
        Restored(attempt, document != 0 ? 0u : quorGetLastError());
    }
    DrawInto(attempt, text, width, height, QUOR_RENDERING_QUALITY_BETTER, document);
    quorDocDestroy(document);
    Settle(attempt);
}

// quorDocDraw under the failure on a fresh document and surface; the result is the failing
// draw's pixels when it succeeded, else those of the draw after it.
void DrawAttempt(Attempt* attempt, const char* text, uint32_t width, uint32_t height, bool fonts,
                 uint32_t quality) {
    if (!Start(fonts)) return;
    const uint32_t document = quorDocCreate(text);
    const uint32_t surface = quorSurfaceCreate(width, height);
    Restored(attempt, document != 0 && surface != 0 ? 0u : quorGetLastError());
    quorSurfaceClear(surface, 0, 0, 0, 0);
    const uint32_t code = UnderFailure(attempt, [&] { return quorDocDraw(document, surface, quality); });
    if (quorGetLastError() != code) attempt->code = kContradiction;  // recorded differently from returned
    if (code != 0) {
        quorSurfaceClear(surface, 0, 0, 0, 0);
        Restored(attempt, quorDocDraw(document, surface, quality));
    }
    attempt->result = Pixels(surface);
    quorDocDestroy(document);
    quorSurfaceDestroy(surface);
    Settle(attempt);
}

// ---- Packing -------------------------------------------------------------------------------------

// The steps of a packing run; one of them runs under the failure.
enum PackingStep { PACK_BEGIN, PACK_ADD, PACK_END, PACK_DRAW, PACK_RECTS_DRAW };

// Packs the picture and the badge, and the text document too when the fonts are there (its
// rectangles are measured by laying the text out), then appends the packing result (bins with
// their rectangles, and the pixels of each bin drawn both ways) to the attempt's result. A
// failing step runs under the failure once per document or bin.
void PackingRun(Attempt* attempt, PackingStep failing, uint32_t quality) {
    const bool fonts = HasFonts();
    if (!Start(fonts)) return;
    struct Added {
        uint32_t document;
        uint32_t explodeGroups;
        float scale;
    };
    std::vector<Added> added = {{quorDocCreate(kDocument), 1, 1.0f}, {quorDocCreate(kBadge), 0, 1.5f}};
    if (fonts) added.push_back({quorDocCreate(kTextDocument), 1, 0.5f});
    for (const Added& document : added) Restored(attempt, document.document != 0 ? 0u : quorGetLastError());

    auto step = [attempt, failing](PackingStep which, const std::function<uint32_t()>& call) {
        if (which != failing) return Restored(attempt, call());
        const uint32_t code = UnderFailure(attempt, call);
        if (code != 0) return Restored(attempt, call());
        return code;
    };
    step(PACK_BEGIN, [] { return quorPackingBegin(64, 1, 0, 1.0f); });
    for (const Added& document : added) {
        uint32_t info[2] = {0, 0};
        step(PACK_ADD, [&] { return quorPackingAdd(document.document, document.explodeGroups, document.scale, info); });
        attempt->result.insert(attempt->result.end(), info, info + 2);
    }
    step(PACK_END, [&] {
        const uint32_t code = quorPackingEnd(1);
        // A failed end keeps the run active.
        if (code != 0 && quorPackingBinsCount() != -1) return kContradiction;
        return code;
    });
    const int32_t bins = quorPackingBinsCount();
    attempt->result.push_back(static_cast<uint32_t>(bins));
    for (int32_t bin = 0; bin < bins; ++bin) {
        uint32_t binInfo[3] = {0, 0, 0};
        Restored(attempt, quorPackingBinInfo(bin, binInfo));
        attempt->result.insert(attempt->result.end(), binInfo, binInfo + 3);
        const QuorPackedRect* rects = quorPackingBinRects(bin);
        if (rects == nullptr) return;
        for (uint32_t i = 0; i < binInfo[2]; ++i) {
            const uint32_t record[] = {static_cast<uint32_t>(rects[i].x), static_cast<uint32_t>(rects[i].y),
                                       static_cast<uint32_t>(rects[i].width),
                                       static_cast<uint32_t>(rects[i].height), rects[i].selector};
            attempt->result.insert(attempt->result.end(), record, record + 5);
        }
        const std::vector<QuorPackedRect> copies(rects, rects + binInfo[2]);
        const uint32_t surface = quorSurfaceCreate(binInfo[0], binInfo[1]);
        step(PACK_DRAW, [&] {
            quorSurfaceClear(surface, 0, 0, 0, 0);
            return quorPackingDraw(bin, 0, binInfo[2], surface, quality);
        });
        std::vector<uint32_t> pixels = Pixels(surface);
        attempt->result.insert(attempt->result.end(), pixels.begin(), pixels.end());
        step(PACK_RECTS_DRAW, [&] {
            quorSurfaceClear(surface, 0, 0, 0, 0);
            return quorPackingRectsDraw(copies.data(), binInfo[2], surface, quality);
        });
        pixels = Pixels(surface);
        attempt->result.insert(attempt->result.end(), pixels.begin(), pixels.end());
        quorSurfaceDestroy(surface);
    }
    for (const Added& document : added) quorDocDestroy(document.document);
    Settle(attempt);
}

// quorInit under the failure; the library works afterwards.
void InitAttempt(Attempt* attempt) {
    const uint32_t code = UnderFailure(attempt, [] { return quorInit(640, 480, 96.0f); });
    if (code != 0) {
        // Not initialised: calls say so, and quorInit works again.
        if (quorSurfaceCreate(2, 2) != 0 || quorGetLastError() != QUOR_ERR_NOT_INITIALISED) {
            attempt->code = kContradiction;
        }
        Restored(attempt, quorInit(640, 480, 96.0f));
    }
    DrawInto(attempt, kDocument, 48, 48, QUOR_RENDERING_QUALITY_BETTER);
    Settle(attempt);
}

// The thread's first call (which makes its context) under the failure.
void FirstCallAttempt(Attempt* attempt) {
    if (!Start(false)) return;
    uint32_t surface = 0;
    UnderFailure(attempt, [&surface] {
        surface = quorSurfaceCreate(8, 8);
        return quorGetLastError();
    });
    if (surface == 0) {
        // Without a context the thread keeps reading 4.
        if (attempt->code != QUOR_ERR_OUT_OF_MEMORY) attempt->code = kContradiction;
        surface = quorSurfaceCreate(8, 8);
        Restored(attempt, surface != 0 ? 0u : quorGetLastError());
    }
    Restored(attempt, quorSurfaceClear(surface, 1, 0, 0, 1));
    attempt->result = Pixels(surface);
    quorSurfaceDestroy(surface);
    DrawInto(attempt, kDocument, 48, 48, QUOR_RENDERING_QUALITY_BETTER);
    Settle(attempt);
}

// Two font registrations under the failure (the registry grows once for both), then the text
// drawn with them.
void RegistrationAttempt(Attempt* attempt) {
    if (quorInit(640, 480, 96.0f) != 0) return;
    UnderFailure(attempt, [] { return RegisterFont(0) | RegisterFont(1); });
    if (attempt->code != 0) {
        Restored(attempt, RegisterFont(0));
        Restored(attempt, RegisterFont(1));
    }
    Restored(attempt, RegisterFont(2));
    DrawInto(attempt, kTextDocument, 96, 48, QUOR_RENDERING_QUALITY_BETTER);
    Settle(attempt);
}

// ---- The table ---------------------------------------------------------------------------------

const std::vector<uint32_t> kOutOfMemory = {QUOR_ERR_OUT_OF_MEMORY};

std::vector<SweepCase> Cases() {
    static const char* const kDrawNames[] = {"draw, non-antialiased", "draw, faster", "draw, better"};
    static const char* const kTextNames[] = {"text draw, non-antialiased", "text draw, faster", "text draw, better"};
    std::vector<SweepCase> cases;
    // quorInit and quorPackingBegin allocate nothing through the wrappers: their sweeps show it.
    cases.push_back({"init", kOutOfMemory, false, false, InitAttempt});
    cases.push_back({"first call of a thread", kOutOfMemory, false, true, FirstCallAttempt});
    cases.push_back({"document creation", kOutOfMemory, false, true,
                     [](Attempt* attempt) { CreateAttempt(attempt, kDocument, 48, 48, false); }});
    for (uint32_t quality : kQualities) {
        cases.push_back({kDrawNames[quality], kOutOfMemory, false, true,
                         [quality](Attempt* attempt) { DrawAttempt(attempt, kDocument, 48, 48, false, quality); }});
    }
    cases.push_back({"resource registration", kOutOfMemory, true, true, RegistrationAttempt});
    cases.push_back({"text document creation", kOutOfMemory, true, true,
                     [](Attempt* attempt) { CreateAttempt(attempt, kTextDocument, 96, 48, true); }});
    for (uint32_t quality : kQualities) {
        cases.push_back({kTextNames[quality], kOutOfMemory, true, true, [quality](Attempt* attempt) {
                             DrawAttempt(attempt, kTextDocument, 96, 48, true, quality);
                         }});
    }
    const struct {
        const char* name;
        PackingStep step;
        uint32_t quality;
    } kPackingCases[] = {
        {"packing begin", PACK_BEGIN, QUOR_RENDERING_QUALITY_BETTER},
        {"packing add", PACK_ADD, QUOR_RENDERING_QUALITY_BETTER},
        {"packing end", PACK_END, QUOR_RENDERING_QUALITY_BETTER},
        {"packing draw, non-antialiased", PACK_DRAW, QUOR_RENDERING_QUALITY_NONANTIALIASED},
        {"packing draw, faster", PACK_DRAW, QUOR_RENDERING_QUALITY_FASTER},
        {"packing draw, better", PACK_DRAW, QUOR_RENDERING_QUALITY_BETTER},
        {"packed rects draw", PACK_RECTS_DRAW, QUOR_RENDERING_QUALITY_BETTER},
    };
    for (const auto& packing : kPackingCases) {
        const PackingStep step = packing.step;
        const uint32_t quality = packing.quality;
        cases.push_back({packing.name, kOutOfMemory, false, step != PACK_BEGIN,
                         [step, quality](Attempt* attempt) { PackingRun(attempt, step, quality); }});
    }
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
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<size_t, bool>>& info) {
    std::string name;
    for (const char* p = Cases()[std::get<0>(info.param)].name; *p != '\0'; ++p) {
        if ((*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9')) {
            name += *p;
        } else if (*p == ' ' || *p == '-') {
            name += '_';
        }
    }
    return name + (std::get<1>(info.param) ? "_once" : "_from_then_on");
}

INSTANTIATE_TEST_SUITE_P(Calls, AllocFailureSweepTest,
                         ::testing::Combine(::testing::Range<size_t>(0, Cases().size()), ::testing::Bool()), CaseName);

}  // namespace
