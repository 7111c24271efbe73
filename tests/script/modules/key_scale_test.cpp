// Key scale records, their pair and the sort callbacks.
#include <gtest/gtest.h>

#include <cstring>

#include "script/binding/arena.h"
#include "script/modules/key_scale.h"
#include "tests/support/script_fixture.h"

namespace {

// Checks a record that nothing has filled yet. Its hash starts at a non-zero value, which tells it
// apart from a record written by fill, whose hash is 0.
void expect_default(const KeyScaleHash& r) {
    EXPECT_EQ(r.id, -1);
    EXPECT_EQ(r.scale, 1.0f);
    EXPECT_EQ(r.second, 0.0f);
    EXPECT_EQ(r.value, 0.0f);
    EXPECT_EQ(r.level, -127);
    EXPECT_EQ(r.hash, 2166136261u);  // the 32-bit FNV offset basis
}

TEST(KeyScale, ResizeAppendsDefaultsAndShrinks) {
    FixedArray24<4> a;
    a.init();
    KeyScaleHash::resize(a, 3);
    ASSERT_EQ(a.count, 3);
    for (int i = 0; i < 3; ++i) expect_default(*reinterpret_cast<KeyScaleHash*>(a.elements[i]));
    // Marks the first record, to show that shrinking keeps the records in front.
    reinterpret_cast<KeyScaleHash*>(a.elements[0])->id = 9;
    KeyScaleHash::resize(a, 1);
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(reinterpret_cast<KeyScaleHash*>(a.elements[0])->id, 9);
    KeyScaleHash::resize(a, 9);  // never past the capacity
    EXPECT_EQ(a.count, 4);
}

TEST(KeyScale, FillReadsTheSourceWords) {
    float second = 2.5f, scale = 0.75f;
    KeyScaleItem items[2] = {};
    // Word 2 carries the id, words 3 and 4 the raw bits of second and scale, copied with memcpy so
    // that no number conversion takes place.
    items[0].words[2] = 11;
    std::memcpy(&items[0].words[3], &second, 4);
    std::memcpy(&items[0].words[4], &scale, 4);
    items[1].words[2] = 12;
    // The values and levels sit in the source itself, while the other fields are reached through
    // the item pointers, so the items must still exist when fill runs.
    const KeyScaleSource source{{4.0f, 5.0f}, {3, -2}, {&items[0], &items[1]}};
    KeyScalePair p;
    p.fill(source);
    p.fill(source);  // always exactly two records
    ASSERT_EQ(p.records.count, 2);
    EXPECT_EQ(p.at(0)->id, 11);
    EXPECT_EQ(p.at(0)->second, 2.5f);
    EXPECT_EQ(p.at(0)->scale, 0.75f);
    EXPECT_EQ(p.at(0)->value, 4.0f);
    EXPECT_EQ(p.at(1)->level, -2);
    EXPECT_EQ(p.at(0)->hash, 0u);
    EXPECT_EQ(p.at(1)->hash, 0u);
    NameHandle* d = p.describe();
    // Each record is printed as id, value and level. The caller owns a reference to the returned
    // name and has to release it.
    EXPECT_STREQ(d->c_str(), "11 4 3; 12 5 -2");
    name_release(d);
}

TEST(KeyScale, SortCallbacks) {
    int32_t counts[] = {5, 2, 5, 1};
    CountedItem items[] = {{&counts[0]}, {&counts[1]}, {&counts[2]}, {&counts[3]}};
    EXPECT_EQ(compare_item_counts(&items[0], &items[2], nullptr), 0);
    EXPECT_EQ(compare_item_counts(&items[1], &items[0], nullptr), -1);
    EXPECT_EQ(compare_item_counts(&items[0], &items[3], nullptr), 1);

    struct Element {
        CountedItem item;
        uint64_t tag;
    } elements[] = {{items[0], 0}, {items[1], 1}, {items[2], 2}, {items[3], 3}};
    // The swap callback handed to the sort is meant for 16-byte elements: an 8-byte pointer and
    // the tag.
    static_assert(sizeof(Element) == 16);
    const SortSwap swapper{swap16};
    // Both bounds are inclusive, so 0 and 3 cover all four elements.
    quicksort_with_swap(elements, sizeof(Element), compare_item_counts, &swapper, 0, 3, nullptr);
    // The counts 5, 2, 5, 1 sort to 1, 2, 5, 5, which puts tags 3 and 1 in front. The two fives
    // compare equal and may end up in either order, so the last element is checked by count and
    // not by tag.
    EXPECT_EQ(elements[0].tag, 3u);
    EXPECT_EQ(elements[1].tag, 1u);
    EXPECT_EQ(*elements[3].item.data, 5);
}

class KeyScaleScriptTest : public ScriptFixture {};

TEST_F(KeyScaleScriptTest, DefaultsThroughScripts) {
    run("p = KeyScalePair()");
    EXPECT_EQ(number("p.first.id"), -1);
    EXPECT_EQ(number("p.second.level"), -127);
    // This value is above the signed 32-bit range, so it also shows that scripts see the hash as
    // unsigned.
    EXPECT_EQ(number("p.first.hash"), 2166136261.0);
    EXPECT_EQ(number("p.first.scale"), 1.0);
    EXPECT_EQ(text("p:describe()"), "-1 0 -127; -1 0 -127");
}

// A game record that native code hands to scripts fills the pair; a record of another class, or
// none, is a type error naming the class.
TEST_F(KeyScaleScriptTest, FillFromAGameRecord) {
    float second = 2.5f, scale = 0.75f;
    KeyScaleItem items[2] = {};
    items[0].words[2] = 41;
    std::memcpy(&items[0].words[3], &second, 4);
    std::memcpy(&items[0].words[4], &scale, 4);
    items[1].words[2] = 42;
    const KeyScaleSource source{{6.0f, 7.0f}, {1, 2}, {&items[0], &items[1]}};
    LuaBinding::push_object(L, &g_key_scale_source_class.descriptor, &source);
    lua_setglobal(L, "record");
    run("p = KeyScalePair(); p:fill_from(record)");
    EXPECT_EQ(number("p.first.id"), 41);
    EXPECT_EQ(number("p.first.second"), 2.5);
    EXPECT_EQ(number("p.first.scale"), 0.75);
    EXPECT_EQ(number("p.second.value"), 7);
    EXPECT_EQ(number("p.second.level"), 2);
    EXPECT_EQ(number("p.first.hash"), 0);
    // Script names count from 1: level_2 is the second level of the source.
    EXPECT_EQ(number("record.level_2"), 2);
    for (const char* bad : {"p:fill_from(p)", "p:fill_from(nil)", "p:fill_from(3)"})
        EXPECT_NE(run_error(bad).find("KeyScaleSource"), std::string::npos) << bad;
}

}  // namespace
