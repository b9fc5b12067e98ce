// The id table: hashing, growth, lookups, keys crafted to collide, allocation failures.
#include "svg/string_map.h"

#include <stdint.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/engine_utils.h"
#include "support/crc_keys.h"

namespace {

// Keys that all have the CRC `target`, hence one home slot at every capacity.
std::vector<std::string> CollidingKeys(uint32_t target, size_t count) {
    Crc crc;
    std::vector<std::string> keys;
    // Force can return an empty string, in which case that number is skipped; the loop therefore
    // ends on the keys collected and not on i.
    for (int i = 0; keys.size() < count; i++) {
        std::string key = crc.Force("id" + std::to_string(i), target);
        if (!key.empty()) keys.push_back(key);
    }
    return keys;
}

// The tests store addresses of these strings as map values, so the returned vector must not be
// resized while a map is in use.
std::vector<std::string> PlainKeys(size_t count) {
    std::vector<std::string> keys;
    for (size_t i = 0; i < count; i++) keys.push_back("element-" + std::to_string(i));
    return keys;
}

// KeyCrc and HomeSlot need no map instance, so their results can be fixed here. The helper Crc
// must agree with KeyCrc, since the colliding keys below are forged with it.
TEST(StringMap, HashOfKnownKeys) {
    EXPECT_EQ(StringMap::KeyCrc("abc"), 0xCA6598D0u);
    EXPECT_EQ(StringMap::HomeSlot("abc", 256), 122u);
    EXPECT_EQ(StringMap::HomeSlot("", 256), 0u);
    Crc crc;
    EXPECT_EQ(StringMap::KeyCrc("rect1"), crc.Of("rect1"));
}

// 128 entries in 256 slots is exactly half full and still allowed; the 129th insertion doubles the
// table first. The lookups afterwards show that the older entries survived the move.
TEST(StringMap, HalfFullTableGrowsBeforeTheNextInsert) {
    std::vector<std::string> keys = PlainKeys(129);
    StringMap map;
    ASSERT_EQ(map.Reserve(256), 0u);
    for (size_t i = 0; i < 128; i++) ASSERT_EQ(map.Insert(keys[i].c_str(), &keys[i]), 0u);
    EXPECT_EQ(map.Count(), 128u);
    EXPECT_EQ(map.Capacity(), 256u);
    ASSERT_EQ(map.Insert(keys[128].c_str(), &keys[128]), 0u);
    EXPECT_EQ(map.Capacity(), 512u);
    for (size_t i = 0; i < keys.size(); i++) {
        void* value = nullptr;
        ASSERT_TRUE(map.Find(keys[i].c_str(), &value)) << keys[i];
        EXPECT_EQ(value, &keys[i]);
    }
    map.Destroy();
    EXPECT_EQ(map.Capacity(), 0u);
    EXPECT_EQ(map.Count(), 0u);
}

TEST(StringMap, MissingKeysAreNotFound) {
    StringMap map;
    ASSERT_EQ(map.Reserve(256), 0u);
    // A recognisable dummy pointer, which shows that a failed Find leaves the output untouched.
    void* value = reinterpret_cast<void*>(0x1234);
    EXPECT_FALSE(map.Find("nothing", &value));
    EXPECT_EQ(value, reinterpret_cast<void*>(0x1234));
    int a = 0;
    ASSERT_EQ(map.Insert("a", &a), 0u);
    EXPECT_FALSE(map.Find("b", &value));
    EXPECT_FALSE(map.Find(nullptr, &value));
    // A null key is an error for Insert, which returns 3, but merely a miss for Find.
    EXPECT_EQ(map.Insert(nullptr, &a), 3u);
    map.Destroy();

    // Find must also work on a map that has no table yet.
    StringMap empty;
    EXPECT_FALSE(empty.Find("a", &value));
}

TEST(StringMap, KeysSharingOneHomeSlotKeepTheTableBounded) {
    // Nine keys with one CRC used to make every insertion past the eighth double the table.
    std::vector<std::string> keys = CollidingKeys(0x5EED1234u, 300);
    Crc crc;
    for (const std::string& key : keys) ASSERT_EQ(crc.Of(key), 0x5EED1234u);

    StringMap map;
    ASSERT_EQ(map.Reserve(256), 0u);
    for (size_t i = 0; i < 9; i++) ASSERT_EQ(map.Insert(keys[i].c_str(), &keys[i]), 0u);
    EXPECT_EQ(map.Capacity(), 256u);

    // The table doubles to 512 at the 129th key and to 1024 at the 257th. 300 keys stay below half
    // of 1024, so it stops there.
    for (size_t i = 9; i < keys.size(); i++) ASSERT_EQ(map.Insert(keys[i].c_str(), &keys[i]), 0u);
    // Growth is driven by the load alone: 300 keys need 1024 entries, never more.
    EXPECT_EQ(map.Count(), 300u);
    EXPECT_EQ(map.Capacity(), 1024u);
    for (size_t i = 0; i < keys.size(); i++) {
        void* value = nullptr;
        ASSERT_TRUE(map.Find(keys[i].c_str(), &value)) << i;
        EXPECT_EQ(value, &keys[i]);
    }
    // Ordinary keys mixed in still resolve.
    std::vector<std::string> plain = PlainKeys(50);
    for (size_t i = 0; i < plain.size(); i++) ASSERT_EQ(map.Insert(plain[i].c_str(), &plain[i]), 0u);
    for (size_t i = 0; i < plain.size(); i++) {
        void* value = nullptr;
        ASSERT_TRUE(map.Find(plain[i].c_str(), &value));
        EXPECT_EQ(value, &plain[i]);
    }
    void* value = nullptr;
    // This key shares the CRC with the stored ones but was not inserted, so a matching CRC alone
    // must not count as a hit.
    EXPECT_FALSE(map.Find(crc.Force("absent", 0x5EED1234u).c_str(), &value));
    map.Destroy();
}

TEST(StringMap, KeysCraftedToShareACrcSpreadOverTheTable) {
    // 4000 ids with one CRC (so one unseeded home slot at every capacity) get home slots as
    // scattered as ordinary ids, and differently in another map.
    std::vector<std::string> keys = CollidingKeys(0x0BADC0DEu, 4000);
    StringMap map;
    StringMap other;
    ASSERT_EQ(map.Reserve(256), 0u);
    ASSERT_EQ(other.Reserve(256), 0u);
    for (size_t i = 0; i < keys.size(); i++) ASSERT_EQ(map.Insert(keys[i].c_str(), &keys[i]), 0u);
    // The 2049th key finds 4096 slots half full and doubles them to 8192; 4000 keys stay under the
    // next limit of 4096.
    ASSERT_EQ(map.Capacity(), 8192u);
    std::vector<bool> seen(map.Capacity(), false);
    uint32_t distinct = 0;
    for (const std::string& key : keys) {
        // SlotOf belongs to one map, unlike HomeSlot, which would give the same slot for all of
        // these keys.
        uint32_t slot = map.SlotOf(key.c_str());
        ASSERT_LT(slot, map.Capacity());
        if (!seen[slot]) distinct++;
        seen[slot] = true;
    }
    // 4000 random draws from 8192 slots give about 3160 distinct ones.
    EXPECT_GT(distinct, 2900u);
    uint32_t same = 0;
    for (size_t i = 0; i < 64; i++) {
        // other is still at 256 slots, so the slot from the larger map is reduced to the same
        // range first. Chance alone would give about 64 / 256, or 0.25 matches, far below the
        // limit of 8.
        if (map.SlotOf(keys[i].c_str()) % 256 == other.SlotOf(keys[i].c_str())) same++;
    }
    EXPECT_LT(same, 8u);
    for (size_t i = 0; i < keys.size(); i++) {
        void* value = nullptr;
        ASSERT_TRUE(map.Find(keys[i].c_str(), &value)) << i;
        EXPECT_EQ(value, &keys[i]);
    }
    map.Destroy();
    other.Destroy();
}

TEST(StringMap, FailedReserveLeavesAnEmptyMap) {
    StringMap map;
    // 1 makes the next allocation fail and 0 turns the injection off again. Reserve reports the
    // failure as 4.
    AllocFaultInjectSet(1);
    EXPECT_EQ(map.Reserve(256), 4u);
    AllocFaultInjectSet(0);
    EXPECT_EQ(map.Capacity(), 0u);
    EXPECT_EQ(map.Count(), 0u);
}

TEST(StringMap, FailedGrowthLeavesTheMapAsItWas) {
    std::vector<std::string> keys = PlainKeys(9);
    StringMap map;
    ASSERT_EQ(map.Reserve(16), 0u);
    // Eight entries make 16 slots half full, so the ninth insertion has to allocate a larger
    // table, and that is the allocation that fails.
    for (size_t i = 0; i < 8; i++) ASSERT_EQ(map.Insert(keys[i].c_str(), &keys[i]), 0u);
    AllocFaultInjectSet(1);
    EXPECT_EQ(map.Insert(keys[8].c_str(), &keys[8]), 4u);
    AllocFaultInjectSet(0);
    EXPECT_EQ(map.Count(), 8u);
    EXPECT_EQ(map.Capacity(), 16u);
    // The value pointer may be null when only the presence of a key matters.
    for (size_t i = 0; i < 8; i++) EXPECT_TRUE(map.Find(keys[i].c_str(), nullptr));
    EXPECT_FALSE(map.Find(keys[8].c_str(), nullptr));
    // Once memory is back the same insertion succeeds.
    EXPECT_EQ(map.Insert(keys[8].c_str(), &keys[8]), 0u);
    EXPECT_EQ(map.Capacity(), 32u);
    EXPECT_TRUE(map.Find(keys[8].c_str(), nullptr));
    map.Destroy();
}

// Repeats the failed growth with nine keys of one CRC, checking the stored values as well: entries
// that compete for the same slots must remain reachable in the old table.
TEST(StringMap, CollidingKeysSurviveFailedGrowth) {
    std::vector<std::string> keys = CollidingKeys(0xABCDEF01u, 9);
    StringMap map;
    ASSERT_EQ(map.Reserve(16), 0u);
    for (size_t i = 0; i < 8; i++) ASSERT_EQ(map.Insert(keys[i].c_str(), &keys[i]), 0u);
    AllocFaultInjectSet(1);
    EXPECT_EQ(map.Insert(keys[8].c_str(), &keys[8]), 4u);
    AllocFaultInjectSet(0);
    for (size_t i = 0; i < 8; i++) {
        void* value = nullptr;
        ASSERT_TRUE(map.Find(keys[i].c_str(), &value));
        EXPECT_EQ(value, &keys[i]);
    }
    map.Destroy();
}

// Reserve is optional: the first insertion creates the table itself. The test leaves the starting
// capacity open and asks only that it is not 0.
TEST(StringMap, InsertWithoutReserveStartsATable) {
    StringMap map;
    int value = 7;
    ASSERT_EQ(map.Insert("x", &value), 0u);
    void* found = nullptr;
    ASSERT_TRUE(map.Find("x", &found));
    EXPECT_EQ(found, &value);
    EXPECT_GT(map.Capacity(), 0u);
    map.Destroy();
}

}  // namespace
