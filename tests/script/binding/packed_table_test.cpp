// Packed tables: the name hash, value words, lookups, blob checks and the script class.
#include "script/binding/packed_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

#include "script/binding/lua_class.h"
#include "tests/script/binding/packed_blob_fixture.h"
#include "tests/support/script_fixture.h"

using namespace packed_fixture;

namespace {

// An enumeration of this test binary, for the enumeration words.
LuaBoundClass g_packed_test_colour_class;
// The gap at 4 serves below as a value the enumeration does not list.
const LuaEnumValue kColours[] = {{"Red", 3}, {"Green", 5}};
const LuaClassSpec kColourSpec{.name = "PackedTestColour", .bound = &g_packed_test_colour_class,
                               .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kColours};
LUA_REGISTER_CLASS(kColourSpec);

// Lengths 0 to 4 and 11 cover an empty text, tails of one to three bytes, one full four-byte
// block, and two blocks with a three-byte tail. The hash of "name" is also the one stored in the
// hand-built dictionary, where lookups depend on it.
TEST(PackedNameHash, MatchesSeededMurmurHash2) {
    // Values from an independent implementation of MurmurHash2 with seed 0xDEADBEEF.
    struct Case {
        const char* text;
        uint32_t hash;
    } cases[] = {{"", 0x5C8EFDB6u},     {"a", 0x4B41757Cu},    {"ab", 0xF9697493u},
                 {"abc", 0xFBB7B030u},  {"abcd", 0xE11CB673u}, {"name", 0x88DFE06Cu},
                 {"hello world", 0x05929D59u}};
    for (const Case& c : cases) EXPECT_EQ(packed_name_hash(c.text, std::strlen(c.text)), c.hash) << c.text;
}

TEST(PackedTableCheck, AcceptsTheHandBuiltBlob) {
    auto blob = table_blob();
    std::string error;
    EXPECT_TRUE(PackedTable::check(blob.data(), kTableBytes, true, &error)) << error;
}

// The cases start from a good blob and spoil one word, so a refusal can be put down to that word.
// With 30 nodes the offsets would run to 12 + 30 * 4 = 132, past the dictionary at 112. Word 40
// holds the last four bytes, with the zero that ends "alpha".
TEST(PackedTableCheck, RefusesBlobsThatWouldBeReadOutOfBounds) {
    struct Case {
        const char* what;
        size_t word;
        uint32_t value;
    } cases[] = {
        {"node count reaching into the dictionary", 1, 30},
        {"dictionary offset past the end", 2, 400},
        {"dictionary offset not aligned", 2, 113},
        {"node offset inside the header", 3, 8},
        {"node offset past the node area", 4, 112},
        {"table node longer than the node area", 18, 0x00060004u | (20u << 2)},
        {"reference to a node that does not exist", 9, 3 * 8 + 4},
        {"reference to a string past the blob", 13, 171u * 8 + 4},
        {"string without terminator", 40, 0x41414141u},
        {"dictionary count past the end", 28, 100u << 2},
        {"dictionary value that is no string", 30, 42},
        {"vector of an unknown sub-kind", 24, 0x3F800001u},
        {"root that is not a table", 3, 96},
    };
    for (const Case& c : cases) {
        auto blob = table_blob();
        // For the overlong node, 1 | 20 gives 21 pairs: 4 + 12 + 21 * 8 = 184 bytes from offset
        // 72, well past 112.
        blob[c.word] = c.value;
        // The sub-kind sits in the low bits of the second float, so this case needs another word:
        // 2.0 marked with sub-kind 3.
        if (std::string(c.what) == "vector of an unknown sub-kind") blob[25] = 0x40000003u;
        std::string error;
        EXPECT_FALSE(PackedTable::check(blob.data(), kTableBytes, true, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    auto blob = table_blob();
    // 8 bytes do not hold the three leading header words, and 162 is not a whole number of words.
    // The error pointer may be null.
    EXPECT_FALSE(PackedTable::check(blob.data(), 8, true, nullptr));
    EXPECT_FALSE(PackedTable::check(blob.data(), 162, true, nullptr));
    EXPECT_FALSE(PackedTable::check(nullptr, 0, true, nullptr));
}

TEST(PackedTableLookup, FindsChildrenByNameAndIndex) {
    auto blob = table_blob();
    const PackedTableRef root = PackedTable::root(blob.data());
    // A node reference is index * 8 + 4, so node 0 gives 4. The dictionary at byte 112 is word 28.
    EXPECT_EQ(root.value, 4u);
    EXPECT_EQ(root.dictionary, blob.data() + 28);
    // This returns the reference of the key's text from the dictionary, not the value stored under
    // it. A miss is kPackedAbsent, which differs from nil, word 0.
    EXPECT_EQ(PackedTable::find_child_by_hash(root, "vec", 3).value, kRefVec);
    EXPECT_EQ(PackedTable::find_child_by_hash(root, "nope", 4).value, kPackedAbsent);
    // This goes on to the pair and returns its value. A name without one reads as nil.
    EXPECT_EQ(PackedTable::find_child(root, "name").value, kRefAlpha);
    EXPECT_EQ(PackedTable::find_child(root, "nope").value, 0u);
    // 10 is stored as 10 * 4 + 2 = 42.
    EXPECT_EQ(PackedTable::child_at(root, 1).value, 42u);
    EXPECT_EQ(PackedTable::child_at(root, 3).value, kNode1);
    EXPECT_EQ(PackedTable::child_at(root, 7).value, 0x3FC00001u);  // a pair, not the array
    // Array positions run from 1 to 3, and none of these numbers is a pair key either.
    for (int32_t k : {0, -1, 4}) EXPECT_EQ(PackedTable::child_at(root, k).value, 0u) << k;
    // The node reached through the name is node 1, whose own dictionary lookups work the same.
    const PackedTableRef sub = PackedTable::find_child(root, "sub");
    // One dictionary serves the whole blob, so a child reference has to carry it along.
    EXPECT_EQ(PackedTable::find_child(sub, "name").value, kRefBeta);
    // Key words compare as unsigned. As signed numbers, 0x80000000 would come first.
    EXPECT_TRUE(PackedTable::key_less({1, 0}, {0x80000000u, 0}));
}

class PackedTableScript : public ScriptFixture {
protected:
    // `root` refers into this storage, so it has to stay put while scripts can read it.
    std::vector<uint32_t> blob = table_blob();

    void SetUp() override {
        ScriptFixture::SetUp();
        // No expressions are evaluated here, so the state word is still 1; converting and indexing
        // work all the same.
        ASSERT_TRUE(PackedTable::check(blob.data(), kTableBytes, true, nullptr));
        PackedTable::convert_value(PackedTable::root(blob.data()), L);
        lua_setglobal(L, "root");
    }
    // The value stays on top of the stack while encode_value reads it, and is popped here. The
    // root argument supplies the dictionary that strings are looked up in.
    uint32_t encode(const std::string& expression) {
        run("return " + expression, 1);
        uint32_t w = PackedTable::encode_value(PackedTable::root(blob.data()), L, -1).value;
        lua_pop(L, 1);
        return w;
    }
};

// Integers keep 30 bits: 3 becomes 3 * 4 + 2 = 14, and -1 becomes -4 + 2 = -2. -2^29 is the lowest
// that fits, while 2^29 is one too many and becomes a float, marked by its lowest bit. A text
// outside the dictionary has no reference, so it is absent rather than nil. The proxy whose
// __index raises must also end as absent instead of letting its error out.
TEST_F(PackedTableScript, EncodesScriptValues) {
    struct Case {
        const char* expression;
        uint32_t word;
    } cases[] = {
        {"nil", 0},
        {"true", 0xC0000000u},
        {"false", 0x40000000u},
        {"3", 14},
        {"-1", 0xFFFFFFFEu},
        {"0.5", 0x3F000001u},
        {"1.0", 6},  // a whole number is an integer word
        {"2^29", 0x4E000001u},
        {"-2^29", 0x80000002u},
        {"'vec'", kRefVec},
        {"'alpha'", kPackedAbsent},  // a value text, not in the dictionary
        {"{}", kPackedAbsent},
        {"print", kPackedAbsent},
        {"newproxy(false)", kPackedAbsent},
        {"(function() local p = newproxy(true) getmetatable(p).__index = function() error('no') end return p end)()",
         kPackedAbsent},
    };
    for (const Case& c : cases) EXPECT_EQ(encode(c.expression), c.word) << c.expression;
}

TEST_F(PackedTableScript, ConvertsValueWords) {
    // The results pile up on the stack, so the checks look at the top, and the end of the test
    // clears them together.
    auto convert = [&](uint32_t w) {
        PackedTable::convert_value({blob.data(), w, blob.data() + 28}, L);
    };
    convert(float_word(1.0f) | 1u);
    EXPECT_EQ(lua_tonumber(L, -1), 1.0);
    // A float whose lowest mantissa bit is set reads back with that bit cleared.
    convert(0x3F800001u);
    EXPECT_EQ(lua_tonumber(L, -1), 1.0);
    // Only bit 0 is the float mark, so bit 1 survives as part of the number.
    convert(0x3F800003u);
    EXPECT_EQ(static_cast<float>(lua_tonumber(L, -1)), std::bit_cast<float>(0x3F800002u));
    // Read as a signed number this is -2, and (-2 - 2) / 4 = -1, so the sign is kept.
    convert(0xFFFFFFFEu);
    EXPECT_EQ(lua_tonumber(L, -1), -1.0);
    convert(kPackedTrue);
    // lua_toboolean is also true for numbers and strings, and false for nil, so the type has to be
    // checked as well.
    EXPECT_TRUE(lua_toboolean(L, -1) && lua_isboolean(L, -1));
    convert(kPackedFalse);
    EXPECT_TRUE(!lua_toboolean(L, -1) && lua_isboolean(L, -1));
    convert(kPackedAbsent);
    EXPECT_TRUE(lua_isnil(L, -1));
    convert(8);  // lowest set bit 3: no value
    EXPECT_TRUE(lua_isnil(L, -1));
    convert(kRefBeta);
    EXPECT_STREQ(lua_tostring(L, -1), "beta");
    lua_settop(L, 0);
}

TEST_F(PackedTableScript, EnumerationValuesRoundTrip) {
    // The position is not part of the spec above, so it is read from the registered class.
    const double position = number("PackedTestColour.__enum_index");
    // The position sits above nine bits of value, and bit 13 is the lowest bit set. For position 1
    // and value 5 this gives 517 << 14 | 0x2000 = 0x816000.
    const uint32_t expected = ((static_cast<uint32_t>(position) << 9 | 5u) << 14) | 0x2000u;
    EXPECT_EQ(encode("PackedTestColour.Green"), expected);
    PackedTable::convert_value({blob.data(), expected, blob.data() + 28}, L);
    lua_setglobal(L, "converted");
    // Conversion must hand out the enumeration's own value object, not an equal copy.
    EXPECT_TRUE(truth("rawequal(converted, PackedTestColour.Green)"));
    // A value the enumeration does not list converts to nil; a userdata of another class is absent.
    PackedTable::convert_value({blob.data(), ((static_cast<uint32_t>(position) << 9 | 4u) << 14) | 0x2000u,
                                blob.data() + 28}, L);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(encode("root"), kPackedAbsent);
}

TEST_F(PackedTableScript, IndexesLikeAReadOnlyTable) {
    EXPECT_EQ(text("root.name"), "alpha");
    EXPECT_EQ(number("root[1]"), 10);
    EXPECT_EQ(number("root[2]"), 2.5);
    EXPECT_EQ(number("root[7]"), 1.5);
    EXPECT_EQ(number("#root"), 3);
    // The length is the array size, so the nil at position 2 counts.
    EXPECT_EQ(number("#root.sub"), 3);
    EXPECT_TRUE(truth("root[0] == nil and root[-1] == nil and root[4] == nil and root.nope == nil"));
    // The name and the array slot both hold word 12, a reference to node 1, and must give the same
    // object.
    EXPECT_TRUE(truth("rawequal(root.sub, root[3])"));
    EXPECT_EQ(text("root.sub.name"), "beta");
    // Methods and the marker come from the class table when the data has no such key.
    EXPECT_TRUE(truth("root.__packed == true and type(root.keys) == 'function'"));
    // A table has no packed word, so it matches no key and raises no error.
    EXPECT_TRUE(truth("root[{}] == nil"));
    // Assignment is ignored.
    run("root.name = 5; root[1] = 'x'");
    EXPECT_EQ(text("root.name"), "alpha");
    EXPECT_EQ(number("root[1]"), 10);
    EXPECT_NE(text("root").find("PackedTableRef"), std::string::npos);
}

TEST_F(PackedTableScript, VectorNodesBecomeValues) {
    EXPECT_TRUE(truth("getmetatable(root.vec) == Float4ValueC"));
    // 1 + 20 + 300 + 4000 = 4321. The first float is stored as 0x3F800002 with the kind in its low
    // bits, which must be cleared or x would read slightly above 1.
    EXPECT_EQ(number("root.vec.x + 10 * root.vec.y + 100 * root.vec.z + 1000 * root.vec.w"), 4321);
}

TEST_F(PackedTableScript, IteratesArrayAndPairs) {
    // ipairs stops at the first nil element.
    run("out = {} for i, v in root.sub:ipairs() do out[#out + 1] = i .. '=' .. tostring(v) end "
        "result = table.concat(out, ' ')");
    EXPECT_EQ(text("result"), "1=1");
    // pairs skips nil elements and then walks the pairs in key order.
    run("out = {} for k, v in root.sub:pairs() do out[#out + 1] = tostring(k) .. '=' .. tostring(v) end "
        "result = table.concat(out, ' ')");
    EXPECT_EQ(text("result"), "1=1 3=2 name=beta");
    run("out = {} for k, v in root:__pairs() do out[#out + 1] = tostring(k) end result = table.concat(out, ' ')");
    // Key 7 comes before the names because its word, 30, is below the string references, which
    // start at 1124.
    EXPECT_EQ(text("result"), "1 2 3 7 name sub vec");
}

TEST_F(PackedTableScript, UnpackAndKeys) {
    // The default range is the whole array, nil elements included.
    EXPECT_EQ(number("select('#', root.sub:unpack())"), 3);
    EXPECT_TRUE(truth("(function(a, b, c) return a == 1 and b == nil and c == 2 end)(root.sub:unpack())"));
    // A start after the end is an empty range, not an error.
    EXPECT_EQ(number("select('#', root:unpack(3, 2))"), 0);
    EXPECT_TRUE(truth("(function(a, b, c) return a == 2.5 and rawequal(b, root.sub) and c == nil end)(root:unpack(2, 4))"));
    // Positions far outside the array: their difference never overflows, and NaN is refused.
    struct Far {
        const char* call;
        int results;  // -1: the call raises `error`
        const char* error;
    } far[] = {{"root.sub:unpack(2^63)", 0, nullptr},
               {"root.sub:unpack(math.huge)", 0, nullptr},
               {"root.sub:unpack(2^63, 2^63)", 1, nullptr},
               {"root.sub:unpack(-2^63, -2^63 + 2)", 1, nullptr},
               {"root.sub:unpack(1, 2^63)", -1, "too many results"},
               {"root.sub:unpack(-2^63)", -1, "too many results"},
               {"root.sub:unpack(-math.huge, math.huge)", -1, "too many results"},
               {"root.sub:unpack(0/0)", -1, "NaN"},
               {"root.sub:unpack(1, 0/0)", -1, "NaN"}};
    // Without an end the range stops at the array size, 3, so a start of 2^63 gives nothing and
    // -2^63 far too much. The range from -2^63 to -2^63 + 2 gives one result because doubles are
    // widely spaced there, and adding 2 rounds back to -2^63.
    for (const Far& f : far) {
        if (f.results >= 0) {
            EXPECT_EQ(number(std::string("select('#', ") + f.call + ")"), f.results) << f.call;
        } else {
            EXPECT_NE(run_error(f.call).find(f.error), std::string::npos) << f.call;
        }
    }
    EXPECT_TRUE(truth("root.sub:unpack(2^63, 2^63) == nil"));
    run("k = root:keys() n = 0 for _ in pairs(k) do n = n + 1 end");
    // Three array positions and four pairs. The values are false because storing nil would drop
    // the key from the table.
    EXPECT_EQ(number("n"), 7);
    EXPECT_TRUE(truth("k[1] == false and k[2] == false and k[3] == false and k[7] == false and k.name == false"));
    run("k = root.sub:keys()");
    EXPECT_TRUE(truth("k[1] == false and k[2] == nil and k[3] == false and k.name == false"));
    // A reference made by a script refers to no blob: it reads as an empty table.
    EXPECT_TRUE(truth("next(PackedTableRef():keys()) == nil and #PackedTableRef() == 0"));
    EXPECT_TRUE(truth("PackedTableRef().name == nil"));
}

TEST_F(PackedTableScript, NodeValuesAreCachedWhileAlive) {
    // The global `a` keeps this object alive, so a collection cannot drop it before it is
    // compared.
    run("a = root.sub");
    EXPECT_TRUE(truth("rawequal(a, root.sub) and rawequal(root.vec, root.vec)"));
    // The iteration control cannot move the array read outside the node.
    EXPECT_TRUE(truth("select('#', root.sub:ipairs()) == 3"));
    // A control of -5 would step to position -4, below the array, so the iterator has to end
    // there.
    run("f = root.sub:ipairs() r = f(root.sub, -5)");
    EXPECT_TRUE(truth("r == nil"));
}

}  // namespace
