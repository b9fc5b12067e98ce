// Document creation with 20,000 element ids: ordinary ids against ids crafted so that all share
// one CRC (and so, unseeded, one home slot in the id map). Compare the two side by side; the
// crafted ones should cost no more than about the same.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "karvane_svg.h"
#include "support/crc_keys.h"
#include "svg/string_map.h"

namespace {

// Times the same work on two sets of 20,000 keys, once through document creation and once on
// StringMap alone, so that paired results can be read against each other. Each benchmark builds
// its input once and hands it to a shared loop, which in every iteration creates and destroys a
// document, or fills, queries and destroys a map. Generating the ids stays outside the timing.
const int kIdCount = 20000;

std::string DocumentWithIds(const std::vector<std::string>& ids) {
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>";
    for (const std::string& id : ids) text += "<rect id='" + id + "' width='1' height='1'/>";
    return text + "</svg>";
}

std::vector<std::string> OrdinaryIds() {
    std::vector<std::string> ids;
    for (int i = 0; i < kIdCount; i++) ids.push_back("element-" + std::to_string(i));
    return ids;
}

std::vector<std::string> CollidingIds() {
    Crc crc;
    std::vector<std::string> ids;
    // Runs until enough ids are kept rather than for a fixed number of attempts: an empty result
    // from Force is dropped, and the next i supplies a different prefix.
    for (int i = 0; static_cast<int>(ids.size()) < kIdCount; i++) {
        std::string id = crc.Force("e" + std::to_string(i) + "-", 0x5EED1234u, true);
        if (!id.empty()) ids.push_back(id);
    }
    return ids;
}

void CreateDocuments(benchmark::State& state, const std::string& text) {
    quorInit(640, 480, 96.0f);
    for (auto _ : state) {
        uint32_t document = quorDocCreate(text.c_str());
        if (document == 0) {
            state.SkipWithError("document not created");
            break;
        }
        // Inside the timed loop, so each iteration measures destruction as well as creation and
        // documents do not pile up.
        quorDocDestroy(document);
    }
    quorDone();
}

void BM_DocCreate20000OrdinaryIds(benchmark::State& state) {
    // Static because the library may call this function several times while it settles on an
    // iteration count; the text is then built only once.
    static const std::string text = DocumentWithIds(OrdinaryIds());
    CreateDocuments(state, text);
}
BENCHMARK(BM_DocCreate20000OrdinaryIds)->Unit(benchmark::kMillisecond);

void BM_DocCreate20000CollidingIds(benchmark::State& state) {
    static const std::string text = DocumentWithIds(CollidingIds());
    CreateDocuments(state, text);
}
BENCHMARK(BM_DocCreate20000CollidingIds)->Unit(benchmark::kMillisecond);

// The id map alone.
void MapInserts(benchmark::State& state, const std::vector<std::string>& keys) {
    for (auto _ : state) {
        StringMap map;
        map.Reserve(256);
        for (const std::string& key : keys) map.Insert(key.c_str(), nullptr);
        // The lookups have no other use, so DoNotOptimize keeps their results from being
        // discarded.
        for (const std::string& key : keys) benchmark::DoNotOptimize(map.Find(key.c_str(), nullptr));
        map.Destroy();
    }
}

void BM_MapInsertFind20000OrdinaryIds(benchmark::State& state) {
    static const std::vector<std::string> keys = OrdinaryIds();
    MapInserts(state, keys);
}
BENCHMARK(BM_MapInsertFind20000OrdinaryIds)->Unit(benchmark::kMillisecond);

void BM_MapInsertFind20000CollidingIds(benchmark::State& state) {
    static const std::vector<std::string> keys = CollidingIds();
    MapInserts(state, keys);
}
BENCHMARK(BM_MapInsertFind20000CollidingIds)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
