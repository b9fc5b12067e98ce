// The id table: CRC-32 keyed open addressing with linear probing.
#include "svg/string_map.h"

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

// Probes from the key's home slot: the first 8 slots as the lookup does, then on to the next
// free slot. Needs at least one free slot (count < capacity / 2 guarantees it).
int32_t ProbeSlot(const StringMapEntry* entries, uint32_t capacity, const char* key) {
    uint32_t slot = StringMap::HomeSlot(key, capacity);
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

uint32_t StringMap::Reserve(uint32_t capacity) {
    Destroy();
    if (capacity == 0) return QUOR_ERR_NONE;
    void* entries = SysCalloc(capacity, sizeof(StringMapEntry));
    if (entries == nullptr) return QUOR_ERR_OUT_OF_MEMORY;
    entries_ = static_cast<StringMapEntry*>(entries);
    capacity_ = capacity;
    return QUOR_ERR_NONE;
}

int32_t StringMap::FindSlot(const char* key) const {
    if (capacity_ == 0 || count_ >= capacity_ / 2) return -1;
    return ProbeSlot(entries_, capacity_, key);
}

uint32_t StringMap::Grow() {
    uint32_t capacity = capacity_ == 0 ? kFirstCapacity : capacity_ * 2;
    if (capacity_ > 0x7FFFFFFFu) return QUOR_ERR_OUT_OF_MEMORY;
    void* allocated = SysCalloc(capacity, sizeof(StringMapEntry));
    if (allocated == nullptr) return QUOR_ERR_OUT_OF_MEMORY;
    StringMapEntry* entries = static_cast<StringMapEntry*>(allocated);
    // The doubled table is at most a quarter full, so every entry finds a slot without a
    // further growth: no nested reallocation can fail half way.
    for (uint32_t i = 0; i < capacity_; i++) {
        if (entries_[i].used == 0) continue;
        int32_t slot = ProbeSlot(entries, capacity, entries_[i].key);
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
    uint32_t slot = HomeSlot(key, capacity_);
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
