// Name-map lookups by plain text, without interning the text.
#include <gtest/gtest.h>

#include <string>

#include "script/binding/name_hash_map.h"

namespace {

// A map of 8 slots (limit 6) holding the given names.
NameHashMap map_of(std::initializer_list<const char*> names) {
    // rehash(6) gives the map its 8 slots, and a map made from an empty list still has them. That
    // is how the test below gets free slots without any names.
    NameHashMap map;
    map.init(16, 0);
    map.rehash(6);
    for (const char* n : names) {
        bool found = false;
        const int32_t slot = map.find_or_insert(NameArg(n), &found);
        map.key_at(slot) = StringPool::instance().intern(n);
    }
    return map;
}

uint32_t hash_of(const char* text) {
    return static_cast<uint32_t>(StringPool::string_hash(text, std::strlen(text)));
}

}  // namespace

TEST(NameMapLookupByText, FindsByCharactersAndStopsAtFreeSlots) {
    NameHashMap empty = map_of({});
    ASSERT_EQ(empty.capacity, 8);
    bool found = true;
    // With no names the walk ends at the first slot it tries, 13 % 8 = 5. The returned slot alone
    // says nothing about a match; found does.
    EXPECT_EQ(empty.find_slot_cstr(13, "spark", &found), 13 % 8);
    EXPECT_FALSE(found);

    NameHashMap map = map_of({"spark", "smoke", "flash"});
    const std::string text = "smoke";  // another pointer, same characters
    const int32_t slot = map.find_slot_cstr(hash_of("smoke"), text.c_str(), &found);
    EXPECT_TRUE(found);
    EXPECT_STREQ(map.key_at(slot)->c_str(), "smoke");
    map.find_slot_cstr(hash_of("ember"), "ember", &found);
    EXPECT_FALSE(found);
    // Null text is a miss as well, not a crash.
    map.find_slot_cstr(hash_of("ember"), nullptr, &found);
    EXPECT_FALSE(found);

    NameHashMap none;
    none.init(16, 0);
    // init without rehash leaves no slots at all, so the result is -1 and must not be used as an
    // index for key_at.
    EXPECT_EQ(none.find_slot_cstr(1, "x", &found), -1);
    EXPECT_FALSE(found);
    empty.destroy();
    map.destroy();
    none.destroy();
}

TEST(NameMapLookupByText, AFullMapIsWalkedOnce) {
    NameHashMap map;
    map.init(16, 0);
    map.rehash(1);  // two slots
    ASSERT_EQ(map.capacity, 2);
    for (int i = 0; i < 2; ++i) {
        // Both keys are written straight into the slots, so the old handle is released before it
        // is overwritten. With no free slot left, only the visit count can end the search.
        name_release(map.key_at(i));
        map.key_at(i) = StringPool::instance().intern(i == 0 ? "a" : "b");
    }
    bool found = true;
    const int32_t slot = map.find_slot_cstr(1, "c", &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(slot, 0);  // started at 1, visited 1 and 0
    map.destroy();
}
