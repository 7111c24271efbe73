/*
 * Checks value types at their edges: float colours cut to bytes, a raw tag kept in a vector lane,
 * and a map from hashed names to counts and values. The map is filled by two routes, one name at a
 * time and from a packed table that PackedTable lays out in memory. Entries are then looked up by
 * the key signed_fnv computes, so that function has to agree with the hash the map applies to its
 * names.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/text/name_value_map.h"
#include "platform/text/ui_values.h"
#include "script/binding/hash.h"

namespace {

TEST(InterfaceValues, ColourConversions) {
    Colour32 c{};
    Colour32::from_vec4(&c, ColourF{1.0f, 0.5f, 0.0f, 1.5f});
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 127);  // cut toward zero
    EXPECT_EQ(c.b, 0);
    EXPECT_EQ(c.a, static_cast<uint8_t>(382));  // no clamp: the low 8 bits of 382
    // -0.5 * 255 is -127.5, cut to -127; the byte keeps its low 8 bits, 129.
    Colour32::from_vec4(&c, ColourF{-0.5f, 0, 0, 0});
    EXPECT_EQ(c.r, static_cast<uint8_t>(-127));
    ColourF f{};
    EXPECT_EQ(Colour32::to_vec4(Colour32{0, 0, 0, 0}, &f), &f);
    EXPECT_EQ(f.r, 0.0f);
    Colour32::to_vec4(Colour32{255, 255, 255, 255}, &f);
    EXPECT_FLOAT_EQ(f.a, 1.0f);
    Colour32 d{};
    Colour32::copy(&d, &c);
    EXPECT_EQ(std::memcmp(&d, &c, 4), 0);
}

TEST(InterfaceValues, Vec4Tag) {
    Vec4 v{};
    Vec4::set_with_tag(&v, 1, 2, 3, 0xDEADBEEF);
    uint32_t bits;
    // Compared as bits because the lane holds the pattern itself, not 0xDEADBEEF converted to a
    // float.
    std::memcpy(&bits, &v.lanes[3], 4);
    EXPECT_EQ(bits, 0xDEADBEEFu);
    EXPECT_EQ(v.lanes[2], 3.0f);
}

// Each byte is sign-extended before the xor, so a byte of 0x80 or more also flips the upper 24
// bits. For plain ASCII names the result equals ordinary 32-bit FNV-1a.
int32_t signed_fnv(const char* s) {
    uint32_t x = 2166136261u;
    for (; *s; ++s) x = (x ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*s)))) * 16777619u;
    return static_cast<int32_t>(x);
}

// A packed string table: {count, capacity, entry pointers}; the entries {word, offset to the
// block, index} and the block {n, n keys, n text offsets, texts} share one buffer, as the int32
// offset from an entry to its block requires.
struct PackedTable {
    struct Entry {
        uint32_t word;
        int32_t offset;
        int32_t index;
    };
    std::vector<unsigned char> storage;
    std::vector<unsigned char> table;

    void build(const std::vector<std::pair<int32_t, const char*>>& items, const std::vector<int32_t>& indices) {
        const uint32_t n = static_cast<uint32_t>(items.size());
        std::vector<unsigned char> block(4 + 8 * n, 0);
        std::memcpy(block.data(), &n, 4);
        for (uint32_t i = 0; i < n; ++i) {
            std::memcpy(block.data() + 4 + 4 * i, &items[i].first, 4);
            // Taken before the text is appended, so it is where the text will start. With two
            // items the fixed part is 4 + 8 * 2 = 20 bytes: "bowler" starts at 20 and, with its
            // terminator, puts "keeper" at 27.
            int32_t text_offset = static_cast<int32_t>(block.size());
            std::memcpy(block.data() + 4 + 4 * (n + i), &text_offset, 4);
            block.insert(block.end(), items[i].second, items[i].second + std::strlen(items[i].second) + 1);
        }
        const size_t entries_bytes = sizeof(Entry) * indices.size();
        storage.assign(entries_bytes, 0);
        storage.insert(storage.end(), block.begin(), block.end());
        table.assign(8 + sizeof(void*) * indices.size(), 0);
        int32_t count = static_cast<int32_t>(indices.size());
        std::memcpy(table.data(), &count, 4);
        std::memcpy(table.data() + 4, &count, 4);
        for (size_t k = 0; k < indices.size(); ++k) {
            // The offset counts from the entry itself, so it shrinks along the array: two 12-byte
            // entries get 24 and 12, and both reach byte 24.
            Entry e{0, static_cast<int32_t>(entries_bytes - k * sizeof(Entry)), indices[k]};
            std::memcpy(storage.data() + k * sizeof(Entry), &e, sizeof e);
            // These pointers aim into storage, so they are taken once it has its final size;
            // resizing it later would leave the table dangling.
            unsigned char* p = storage.data() + k * sizeof(Entry);
            std::memcpy(table.data() + 8 + sizeof(void*) * k, &p, sizeof p);
        }
    }
};

TEST(NameValueMap, CountsAndStringTables) {
    NameValueMap map;
    map.init();
    for (uint64_t v : {5ull, 6ull, 7ull}) map.add("bowler", v);
    const NameValueEntry* e = map.find(signed_fnv("bowler"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->count, 3);
    EXPECT_EQ(e->value, 7u);
    EXPECT_STREQ(e->name->c_str(), "bowler");

    PackedTable t;
    const int32_t keeper = 1111;
    t.build({{signed_fnv("bowler"), "bowler"}, {keeper, "keeper"}}, {0, 1});
    const void* end = map.add_from_string_table(t.table.data());
    EXPECT_EQ(end, t.table.data() + 8 + 2 * sizeof(void*));
    EXPECT_EQ(map.find(signed_fnv("bowler"))->count, 3);  // present keys are left alone
    e = map.find(keeper);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->count, 0);
    EXPECT_EQ(e->value, ~0ull);
    EXPECT_STREQ(e->name->c_str(), "keeper");

    PackedTable empty;
    empty.build({{77, "x"}}, {-1});  // no text: the key is the word before the keys (n)
    map.add_from_string_table(empty.table.data());
    e = map.find(1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name->length(), 0u);
    map.destroy();

    // No init call comes between destroy and these adds: a destroyed map can be filled again.
    for (int i = 0; i < 300; ++i) map.add(("n" + std::to_string(i)).c_str(), static_cast<uint64_t>(i));
    EXPECT_EQ(map.count(), 300);
    map.destroy();
    EXPECT_EQ(Value8Box().value, 0xc000000000000000ull);
}

}  // namespace
