// Document creation with 20,000 element ids: ordinary ids against ids crafted so that all share
// one CRC (and so, unseeded, one home slot in the id map). Compare the two side by side; the
// crafted ones should cost no more than about the same.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "karvane_svg.h"
#include "svg/string_map.h"

namespace {

const int kIdCount = 20000;

// CRC-32 as the id map's unseeded hash computes it (reflected 0xEDB88320, zero start).
struct Crc {
    uint32_t table[256];
    uint8_t indexOfTop[256];
    Crc() {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            table[i] = c;
            indexOfTop[c >> 24] = static_cast<uint8_t>(i);
        }
    }
    uint32_t Of(const std::string& text) const {
        uint32_t c = 0;
        for (unsigned char b : text) c = (c >> 8) ^ table[(c ^ b) & 0xFF];
        return c;
    }
    // Appends four bytes that make the CRC `target`; empty when one would be unusable in XML.
    std::string Force(const std::string& prefix, uint32_t target) const {
        uint32_t x = target;
        for (int i = 0; i < 4; i++) {
            uint8_t index = indexOfTop[x >> 24];
            x = ((x ^ table[index]) << 8) | index;
        }
        uint32_t v = x ^ Of(prefix);
        std::string key = prefix;
        for (int k = 0; k < 4; k++) {
            unsigned char byte = static_cast<unsigned char>((v >> (8 * k)) & 0xFF);
            // Printable ASCII only, without the quote and the XML specials.
            if (byte < 0x21 || byte > 0x7E || byte == '\'' || byte == '"' || byte == '<' || byte == '&' || byte == '>') {
                return std::string();
            }
            key.push_back(static_cast<char>(byte));
        }
        return key;
    }
};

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
    for (int i = 0; static_cast<int>(ids.size()) < kIdCount; i++) {
        std::string id = crc.Force("e" + std::to_string(i) + "-", 0x5EED1234u);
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
        quorDocDestroy(document);
    }
    quorDone();
}

void BM_DocCreate20000OrdinaryIds(benchmark::State& state) {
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
