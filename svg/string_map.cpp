// The id table: open addressing with linear probing, slots from a seeded SipHash-1-3.
#include "svg/string_map.h"

#include <time.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <sys/random.h>
#endif

#include <atomic>

#include "karvane_svg.h"
#include "svg/svg_alloc.h"

namespace {

struct CrcTable {
    uint32_t values[256];
    constexpr CrcTable() : values() {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int bit = 0; bit < 8; bit++) c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            values[i] = c;
        }
    }
};
constexpr CrcTable kCrcTable;

const uint32_t kProbeLimit = 8;
const uint32_t kFirstCapacity = 16;  // for a map grown before any Reserve

inline uint64_t RotateLeft(uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

inline void SipRound(uint64_t v[4]) {
    v[0] += v[1];
    v[1] = RotateLeft(v[1], 13);
    v[1] ^= v[0];
    v[0] = RotateLeft(v[0], 32);
    v[2] += v[3];
    v[3] = RotateLeft(v[3], 16);
    v[3] ^= v[2];
    v[0] += v[3];
    v[3] = RotateLeft(v[3], 21);
    v[3] ^= v[0];
    v[2] += v[1];
    v[1] = RotateLeft(v[1], 17);
    v[1] ^= v[2];
    v[2] = RotateLeft(v[2], 32);
}

// SipHash-1-3 of the key's bytes (without the NUL) under the 128-bit seed.
uint64_t SeededHash(const char* key, const uint64_t seed[2]) {
    uint64_t v[4] = {seed[0] ^ 0x736f6d6570736575ull, seed[1] ^ 0x646f72616e646f6dull,
                     seed[0] ^ 0x6c7967656e657261ull, seed[1] ^ 0x7465646279746573ull};
    const unsigned char* p = reinterpret_cast<const unsigned char*>(key);
    uint64_t length = 0;
    for (;;) {
        uint64_t word = 0;
        int n = 0;
        while (n < 8 && p[n] != 0) {
            word |= static_cast<uint64_t>(p[n]) << (8 * n);
            n++;
        }
        length += static_cast<uint64_t>(n);
        if (n < 8) {
            word |= length << 56;
            v[3] ^= word;
            SipRound(v);
            v[0] ^= word;
            break;
        }
        v[3] ^= word;
        SipRound(v);
        v[0] ^= word;
        p += 8;
    }
    v[2] ^= 0xFF;
    SipRound(v);
    SipRound(v);
    SipRound(v);
    return v[0] ^ v[1] ^ v[2] ^ v[3];
}

uint64_t SplitMix(uint64_t* state) {
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint32_t SlotFromHash(uint64_t hash, uint32_t capacity) {
    return static_cast<uint32_t>(hash % capacity);
}

// Probes from the key's home slot: the first 8 slots as the lookup does, then on to the next
// free slot. Needs at least one free slot (count < capacity / 2 guarantees it).
int32_t ProbeSlot(const StringMapEntry* entries, uint32_t capacity, const char* key, const uint64_t seed[2]) {
    uint32_t slot = SlotFromHash(SeededHash(key, seed), capacity);
    for (uint32_t probe = 0; probe < capacity; probe++) {
        const StringMapEntry& entry = entries[slot];
        if (entry.used == 0 || SysStrcmp(entry.key, key) == 0) return static_cast<int32_t>(slot);
        slot = slot + 1 == capacity ? 0 : slot + 1;
    }
    return -1;
}

}  // namespace

uint32_t StringMap::KeyCrc(const char* key) {
    uint64_t c = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p != 0; p++) {
        c = (c >> 8) ^ kCrcTable.values[(c ^ *p) & 0xFFu];
    }
    return static_cast<uint32_t>(c);
}

uint32_t StringMap::HomeSlot(const char* key, uint32_t capacity) {
    if (capacity == 0) return 0;
    uint64_t h = KeyCrc(key);
    h += h << 12;
    h ^= h >> 22;
    h += h << 4;
    h ^= h >> 9;
    h += h << 10;
    h ^= h >> 2;
    h += h << 7;
    h = (h >> 3) ^ (h >> 15);
    return static_cast<uint32_t>((0x9E3779B1ull * h) % capacity);
}

void StringMap::NewSeed() {
    uint64_t seed[2] = {0, 0};
    if (getentropy(seed, sizeof(seed)) != 0 || (seed[0] | seed[1]) == 0) {
        // No entropy source: the time, the map's address and a counter, mixed.
        static std::atomic<uint64_t> counter{0};
        struct timespec now = {0, 0};
        clock_gettime(CLOCK_MONOTONIC, &now);
        uint64_t state = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                         reinterpret_cast<uintptr_t>(this) ^ (counter.fetch_add(1) << 48);
        seed[0] = SplitMix(&state);
        seed[1] = SplitMix(&state);
    }
    seed_[0] = seed[0];
    seed_[1] = seed[1];
}

uint32_t StringMap::SlotOf(const char* key) const {
    if (capacity_ == 0 || key == nullptr) return 0;
    return SlotFromHash(SeededHash(key, seed_), capacity_);
}

uint32_t StringMap::Reserve(uint32_t capacity) {
    Destroy();
    NewSeed();
    if (capacity == 0) return QUOR_ERR_NONE;
    void* entries = SysCalloc(capacity, sizeof(StringMapEntry));
    if (entries == nullptr) return QUOR_ERR_OUT_OF_MEMORY;
    entries_ = static_cast<StringMapEntry*>(entries);
    capacity_ = capacity;
    return QUOR_ERR_NONE;
}

int32_t StringMap::FindSlot(const char* key) const {
    if (capacity_ == 0 || count_ >= capacity_ / 2) return -1;
    return ProbeSlot(entries_, capacity_, key, seed_);
}

uint32_t StringMap::Grow() {
    uint32_t capacity = capacity_ == 0 ? kFirstCapacity : capacity_ * 2;
    if (capacity_ > 0x7FFFFFFFu) return QUOR_ERR_OUT_OF_MEMORY;
    void* allocated = SysCalloc(capacity, sizeof(StringMapEntry));
    if (allocated == nullptr) return QUOR_ERR_OUT_OF_MEMORY;
    if (capacity_ == 0) NewSeed();
    StringMapEntry* entries = static_cast<StringMapEntry*>(allocated);
    // The doubled table is at most a quarter full, so every entry finds a slot without a
    // further growth: no nested reallocation can fail half way.
    for (uint32_t i = 0; i < capacity_; i++) {
        if (entries_[i].used == 0) continue;
        int32_t slot = ProbeSlot(entries, capacity, entries_[i].key, seed_);
        if (slot < 0) {  // cannot happen below a quarter load; never lose the old table
            SysFree(entries);
            return QUOR_ERR_OUT_OF_MEMORY;
        }
        entries[slot] = entries_[i];
    }
    SysFree(entries_);
    entries_ = entries;
    capacity_ = capacity;
    return QUOR_ERR_NONE;
}

uint32_t StringMap::Insert(const char* key, void* value) {
    if (key == nullptr) return QUOR_ERR_ILLEGAL_ARGUMENT;
    int32_t slot = FindSlot(key);
    if (slot < 0) {
        uint32_t error = Grow();
        if (error != QUOR_ERR_NONE) return error;
        slot = FindSlot(key);
        if (slot < 0) return QUOR_ERR_OUT_OF_MEMORY;
    }
    StringMapEntry& entry = entries_[slot];
    if (entry.used == 0) count_++;
    entry.key = key;
    entry.value = value;
    entry.used = 1;
    return QUOR_ERR_NONE;
}

bool StringMap::Find(const char* key, void** value) const {
    if (key == nullptr || capacity_ == 0) return false;
    uint32_t slot = SlotOf(key);
    // The first 8 slots are searched whole (free ones do not end the search); past them only
    // keys that were pushed on by full home runs can lie, up to the next free slot.
    for (uint32_t probe = 0; probe < capacity_; probe++) {
        const StringMapEntry& entry = entries_[slot];
        if (entry.used != 0 && SysStrcmp(entry.key, key) == 0) {
            if (value != nullptr) *value = entry.value;
            return true;
        }
        if (probe >= kProbeLimit - 1 && entry.used == 0) return false;
        slot = slot + 1 == capacity_ ? 0 : slot + 1;
    }
    return false;
}

void StringMap::Destroy() {
    SysFree(entries_);
    entries_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}
