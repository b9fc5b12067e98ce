// Open-addressing table from text keys to pointers (a document's element ids). Keys and values
// are not copied or owned.
#ifndef KARVANE_SVG_STRING_MAP_H
#define KARVANE_SVG_STRING_MAP_H

#include <stdint.h>

struct StringMapEntry {
    const char* key;
    void* value;
    uint32_t used;  // 1 in use, 0 empty
};

// Invariant: count <= capacity / 2. Lookups probe 8 slots from the key's home slot; a key whose
// 8 slots are all taken by other keys is placed at the next free slot after them, so the table
// stays bounded (at most twice the key count) whatever the keys' hashes are.
//
// The slots come from a hash keyed with a random seed of each map, not from the CRC alone:
// thousands of ids with one CRC are easy to compute (CRC is linear), and would all share one
// home slot and make every insertion and lookup walk the whole cluster. With a seed the caller
// cannot know, crafted ids spread like any others.
class StringMap {
public:
    StringMap() : count_(0), capacity_(0), entries_(nullptr), seed_{0, 0} {}

    // A new zeroed table of `capacity` entries on an empty map; 4 when it cannot be allocated.
    uint32_t Reserve(uint32_t capacity);
    // Stores a key the map does not hold yet; 0, 3 for a null key, 4 when memory runs out (the
    // map then stays as it was).
    uint32_t Insert(const char* key, void* value);
    bool Find(const char* key, void** value) const;
    void Destroy();

    uint32_t Count() const { return count_; }
    uint32_t Capacity() const { return capacity_; }

    // The unseeded home slot of a key in a table of `capacity` entries (CRC-32 then an integer
    // mix); the map itself places keys by SlotOf.
    static uint32_t HomeSlot(const char* key, uint32_t capacity);
    // The home slot this map gives the key at its current capacity (0 without a table).
    uint32_t SlotOf(const char* key) const;
    // The key's CRC-32 (reflected polynomial 0xEDB88320, no initial or final inversion).
    static uint32_t KeyCrc(const char* key);

private:
    int32_t FindSlot(const char* key) const;
    uint32_t Grow();

    // Picks a new random seed (on every Reserve and on the first growth without one).
    void NewSeed();

    uint32_t count_;
    uint32_t capacity_;
    StringMapEntry* entries_;
    uint64_t seed_[2];
};

#endif  // KARVANE_SVG_STRING_MAP_H
