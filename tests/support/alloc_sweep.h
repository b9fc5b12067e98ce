// The allocation-failure sweep shared by the tests that fail allocations: the library's own
// wrappers (runtime/alloc_failure_test.cpp) or every allocation of the thread, in whichever
// layer (runtime/alloc_failure_layers_test.cpp). A case is one attempt from quorInit to quorDone
// with one call under the failure; the sweep runs it for every failure point N, either with the
// N-th allocation and every one after it failing or with only the N-th failing, and compares
// each attempt with a run without failures: the failing call returns a documented code, pixels
// it reports as drawn (code 0) are those of the clean run, every call made afterwards with
// allocation restored succeeds with the clean run's results, and the handles (and, where the
// injector can tell, the heap blocks) left in use are those of the clean run.
#ifndef KARVANE_TESTS_SUPPORT_ALLOC_SWEEP_H
#define KARVANE_TESTS_SUPPORT_ALLOC_SWEEP_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine_globals.h"
#include "engine/core/objects.h"
#include "karvane_svg.h"
#include "runtime/thread_context.h"
#include "support/text_fixture.h"

// How a test fails allocations. `arm` starts failing the failAt-th allocation from now on (and
// every one after it unless once); `reached` tells, after the call, whether the failing
// allocation was asked for; `disarm` ends the failures. `liveCount`, when set, measures what
// the heap holds (bytes or blocks) exactly enough to compare attempts.
struct FaultInjector {
    void (*arm)(int64_t failAt, bool once);
    bool (*reached)(bool once);
    void (*disarm)();
    int64_t (*liveCount)();
};

// Set by each test program before its sweeps run.
inline const FaultInjector*& SweepInjector() {
    static const FaultInjector* injector = nullptr;
    return injector;
}

// One font file of the sweeps and the generic families it serves.
struct SweepFont {
    std::string path;
    uint32_t hints;
};

// Set by each test program: the fonts its text documents use, registered in this order.
inline std::vector<SweepFont>& SweepFonts() {
    static std::vector<SweepFont> fonts;
    return fonts;
}

// Upper bound of the sweeps; every call here makes far fewer allocations than that.
const int64_t kMaxFailurePoint = 100000;

inline std::vector<uint32_t> Pixels(uint32_t surface) {
    const uint32_t* data = static_cast<const uint32_t*>(quorSurfacePixels(surface));
    uint32_t count = quorSurfaceWidth(surface) * quorSurfaceHeight(surface);
    return data == nullptr ? std::vector<uint32_t>() : std::vector<uint32_t>(data, data + count);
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
inline uint32_t UnderFailure(Attempt* attempt, const std::function<uint32_t()>& call) {
    const FaultInjector* injector = SweepInjector();
    if (attempt->failAt > 0) injector->arm(attempt->failAt, attempt->once);
    const uint32_t code = call();
    const bool reached = attempt->failAt > 0 && injector->reached(attempt->once);
    injector->disarm();
    attempt->reached = attempt->reached || reached;
    if (attempt->code == 0) attempt->code = code;
    return code;
}

// A call made after the failure, with allocation restored: it must succeed.
inline uint32_t Restored(Attempt* attempt, uint32_t code) {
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
    uint32_t stride = 1;  // failure points tried: 1, 1 + stride, ... (offset by 1 when once)
};

// The font files, read once; they must outlive every registration.
inline const std::vector<std::vector<uint8_t>>& FontBytes() {
    static const std::vector<std::vector<uint8_t>> bytes = [] {
        std::vector<std::vector<uint8_t>> all;
        for (const SweepFont& font : SweepFonts()) all.push_back(FontFile(font.path));
        return all;
    }();
    return bytes;
}

inline bool HasFonts() {
    for (const std::vector<uint8_t>& bytes : FontBytes()) {
        if (bytes.empty()) return false;
    }
    return !FontBytes().empty();
}

inline uint32_t RegisterFont(size_t index) {
    const std::vector<uint8_t>& bytes = FontBytes()[index];
    return quorResourceSet(SweepFonts()[index].path.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()),
                           QUOR_RESOURCE_FONT, SweepFonts()[index].hints);
}

inline void RegisterFonts() {
    for (size_t i = 0; i < FontBytes().size(); ++i) ASSERT_EQ(RegisterFont(i), 0u);
}

// The handles in use in every thread context and its engine context: after the attempt's own
// documents and surfaces are destroyed, only what the library keeps for itself (dummy surface,
// glyph paths of loaded fonts) is left, as after a run without failures. Heap bytes are not
// compared at this point: the engine answers a failed allocation by trimming its scratch
// arrays and compacting its pools, which changes capacities but holds nothing.
inline int64_t LiveObjects() {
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

inline void Settle(Attempt* attempt) {
    attempt->liveObjects = LiveObjects();
}

// Index of the first element where two results differ (the shorter size when one is a prefix).
inline size_t FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

inline int64_t LiveHeap() {
    const FaultInjector* injector = SweepInjector();
    return injector->liveCount != nullptr ? injector->liveCount() : 0;
}

// Every failure point of the case in turn (every stride-th one; the once mode starts one later
// so that with stride 2 the two modes together try every point), until the call no longer
// reaches its failing allocation: either every allocation from the N-th on fails, or (once)
// only the N-th, so that a failure the code passes over is followed by allocations that work.
inline void Sweep(const SweepCase& sweepCase, bool once) {
    SCOPED_TRACE(sweepCase.name);
    if (sweepCase.needsFonts && !HasFonts()) {
        GTEST_SKIP() << "font files not installed";
    }
    auto attemptAt = [&sweepCase, once](int64_t failAt, int64_t* leftHeap) {
        Attempt attempt;
        attempt.failAt = failAt;
        attempt.once = once;
        // Room for every retry, so that the attempt's own record weighs the same each time.
        attempt.retries.reserve(256);
        const int64_t start = LiveHeap();
        sweepCase.run(&attempt);
        SweepInjector()->disarm();
        quorDone();
        *leftHeap = LiveHeap() - start;
        return attempt;
    };
    // The first run lets lazily made process-wide state (HarfBuzz's, the C library's) appear.
    int64_t leftHeap = 0;
    attemptAt(0, &leftHeap);
    int64_t referenceLeft = 0;
    const Attempt reference = attemptAt(0, &referenceLeft);
    ASSERT_EQ(reference.code, 0u);
    for (uint32_t retry : reference.retries) ASSERT_EQ(retry, 0u);
    ASSERT_FALSE(reference.result.empty());
    ASSERT_GT(reference.liveObjects, 0);

    const int64_t stride = sweepCase.stride > 0 ? sweepCase.stride : 1;
    int64_t failures = 0;
    int64_t tried = 0;
    int64_t failAt = 1 + (once && stride > 1 ? 1 : 0);
    for (; failAt <= kMaxFailurePoint; failAt += stride) {
        const Attempt attempt = attemptAt(failAt, &leftHeap);
        if (!attempt.reached) break;
        ++tried;
        if (attempt.code != 0) {
            ++failures;
            bool documented = false;
            for (uint32_t code : sweepCase.codes) documented = documented || code == attempt.code;
            EXPECT_TRUE(documented) << "n " << failAt << " code " << attempt.code;
        }
        for (uint32_t retry : attempt.retries) EXPECT_EQ(retry, 0u) << "n " << failAt;
        EXPECT_TRUE(attempt.result == reference.result)
            << "n " << failAt << " code " << attempt.code << ", first difference at " << FirstDifference(attempt.result, reference.result);
        EXPECT_EQ(attempt.liveObjects, reference.liveObjects) << "n " << failAt;
        EXPECT_EQ(leftHeap, referenceLeft) << "n " << failAt;
        if (::testing::Test::HasFailure()) break;  // one report per case is enough
    }
    EXPECT_LE(failAt, kMaxFailurePoint) << "the call did not end within the sweep";
    if (sweepCase.allocates) {
        EXPECT_GT(failures, 0) << "no failure point made the call fail";
    } else {
        EXPECT_LE(failAt, 2) << "the call allocates";
    }
    printf("[ sweep    ] %s%s: %lld failure points tried (stride %lld), %lld failed calls\n", sweepCase.name,
           once ? " (once)" : "", static_cast<long long>(tried), static_cast<long long>(stride),
           static_cast<long long>(failures));
}

// ---- Attempts ----------------------------------------------------------------------------------

// Not a code of the library: an attempt's code when a call contradicts itself (a 0 handle with
// a recorded success, a recorded code other than the one returned), so that the sweep reports it.
const uint32_t kContradiction = 0xFFFFu;

const uint32_t kQualities[] = {QUOR_RENDERING_QUALITY_NONANTIALIASED, QUOR_RENDERING_QUALITY_FASTER,
                               QUOR_RENDERING_QUALITY_BETTER};

// Initialises (registering the fonts when asked) and checks it.
inline bool Start(bool fonts) {
    if (quorInit(640, 480, 96.0f) != 0) return false;
    if (fonts) RegisterFonts();
    return !::testing::Test::HasFatalFailure();
}

// Draws the document (created here unless given) on a new transparent surface and appends the
// pixels to the attempt's result.
inline void DrawInto(Attempt* attempt, const char* text, uint32_t width, uint32_t height, uint32_t quality,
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

// quorDocCreate under the failure, then drawn at BETTER, and a second document of the same
// text drawn after it.
inline void CreateAttempt(Attempt* attempt, const char* text, uint32_t width, uint32_t height, bool fonts) {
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
    DrawInto(attempt, text, width, height, QUOR_RENDERING_QUALITY_BETTER);
    Settle(attempt);
}

// quorDocDraw under the failure on a fresh document and surface (after one draw without
// failures when warm, so that the failure meets filled caches). The result holds the failing
// draw's pixels when it succeeded, else those of the draw after it; then the same document
// drawn again, and a new document on a new surface.
inline void DrawAttempt(Attempt* attempt, const char* text, uint32_t width, uint32_t height, bool fonts,
                        uint32_t quality, bool warm = false) {
    if (!Start(fonts)) return;
    const uint32_t document = quorDocCreate(text);
    const uint32_t surface = quorSurfaceCreate(width, height);
    Restored(attempt, document != 0 && surface != 0 ? 0u : quorGetLastError());
    if (warm) {
        quorSurfaceClear(surface, 0, 0, 0, 0);
        Restored(attempt, quorDocDraw(document, surface, quality));
    }
    quorSurfaceClear(surface, 0, 0, 0, 0);
    const uint32_t code = UnderFailure(attempt, [&] { return quorDocDraw(document, surface, quality); });
    if (quorGetLastError() != code) attempt->code = kContradiction;  // recorded differently from returned
    if (code != 0) {
        quorSurfaceClear(surface, 0, 0, 0, 0);
        Restored(attempt, quorDocDraw(document, surface, quality));
    }
    attempt->result = Pixels(surface);
    quorSurfaceClear(surface, 0, 0, 0, 0);
    Restored(attempt, quorDocDraw(document, surface, quality));
    const std::vector<uint32_t> again = Pixels(surface);
    attempt->result.insert(attempt->result.end(), again.begin(), again.end());
    quorDocDestroy(document);
    quorSurfaceDestroy(surface);
    DrawInto(attempt, text, width, height, quality);
    Settle(attempt);
}

// ---- Packing -------------------------------------------------------------------------------------

// The steps of a packing run; one of them runs under the failure.
enum PackingStep { PACK_BEGIN, PACK_ADD, PACK_END, PACK_DRAW, PACK_RECTS_DRAW };

// Packs the given documents (the text ones only when the fonts are there; their rectangles are
// measured by laying the text out), then appends the packing result (bins with their
// rectangles, and the pixels of each bin drawn both ways) to the attempt's result. A failing
// step runs under the failure once per document or bin.
struct PackedDocument {
    const char* text;
    uint32_t explodeGroups;
    float scale;
    bool needsFonts;
};

inline void PackingRun(Attempt* attempt, const std::vector<PackedDocument>& documents, PackingStep failing,
                       uint32_t quality) {
    const bool fonts = HasFonts();
    if (!Start(fonts)) return;
    struct Added {
        uint32_t document;
        uint32_t explodeGroups;
        float scale;
    };
    std::vector<Added> added;
    for (const PackedDocument& document : documents) {
        if (document.needsFonts && !fonts) continue;
        added.push_back({quorDocCreate(document.text), document.explodeGroups, document.scale});
        Restored(attempt, added.back().document != 0 ? 0u : quorGetLastError());
    }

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

// One case per packing step (and per quality for the draws of the packed elements), each
// packing the documents with that step under the failure.
inline void AppendPackingCases(std::vector<SweepCase>* cases, const std::vector<PackedDocument>* documents,
                               const std::vector<uint32_t>& codes, bool needsFonts) {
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
        // quorPackingBegin allocates nothing: its sweep shows it.
        cases->push_back({packing.name, codes, needsFonts, step != PACK_BEGIN,
                          [documents, step, quality](Attempt* attempt) { PackingRun(attempt, *documents, step, quality); }});
    }
}

// quorInit under the failure; the library works afterwards.
inline void InitAttempt(Attempt* attempt, const char* document) {
    const uint32_t code = UnderFailure(attempt, [] { return quorInit(640, 480, 96.0f); });
    if (code != 0) {
        // Not initialised: calls say so, and quorInit works again.
        if (quorSurfaceCreate(2, 2) != 0 || quorGetLastError() != QUOR_ERR_NOT_INITIALISED) {
            attempt->code = kContradiction;
        }
        Restored(attempt, quorInit(640, 480, 96.0f));
    }
    DrawInto(attempt, document, 48, 48, QUOR_RENDERING_QUALITY_BETTER);
    Settle(attempt);
}

// The thread's first call (which makes its context) under the failure.
inline void FirstCallAttempt(Attempt* attempt, const char* document) {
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
    DrawInto(attempt, document, 48, 48, QUOR_RENDERING_QUALITY_BETTER);
    Settle(attempt);
}

// Two font registrations under the failure (the registry grows once for both), then the others
// and the text drawn with them.
inline void RegistrationAttempt(Attempt* attempt, const char* text, uint32_t width, uint32_t height) {
    if (quorInit(640, 480, 96.0f) != 0) return;
    UnderFailure(attempt, [] { return RegisterFont(0) | RegisterFont(1); });
    if (attempt->code != 0) {
        Restored(attempt, RegisterFont(0));
        Restored(attempt, RegisterFont(1));
    }
    for (size_t i = 2; i < FontBytes().size(); ++i) Restored(attempt, RegisterFont(i));
    DrawInto(attempt, text, width, height, QUOR_RENDERING_QUALITY_BETTER);
    Settle(attempt);
}

// Test names from case names: letters and digits kept, blanks and dashes made underscores.
inline std::string SweepCaseName(const char* name, bool once) {
    std::string out;
    for (const char* p = name; *p != '\0'; ++p) {
        if ((*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9')) {
            out += *p;
        } else if (*p == ' ' || *p == '-') {
            out += '_';
        }
    }
    return out + (once ? "_once" : "_from_then_on");
}

#endif  // KARVANE_TESTS_SUPPORT_ALLOC_SWEEP_H
