/*
 * Checks pairs of script elements at three levels: the open-addressed map from element descriptors
 * to pair descriptors, the raw memory layout of a pair, and Lua scripts that build and use pairs.
 * The element classes and their pair classes are declared at namespace scope, so the process-wide
 * map already holds them when a test looks them up. The script tests run chunks in the fixture's
 * Lua state and read the results back through expressions, sharing globals such as p, a and c
 * between the chunks of one test.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/binding/stack_ref.h"
#include "script/binding/value_classes.h"
#include "tests/support/script_fixture.h"
#include "vector/value_pair.h"

extern LuaBoundClass g_float2_value_pair_class;
extern LuaBoundClass g_float4_value_pair_class;

namespace {

// A 4-byte value class of the tests, with a default initialiser.
struct Tag4 {
    int32_t value;
};
LuaBoundClass g_tag4_class;
// A value other than zero, so that an initialised element can be told from zeroed memory.
void tag4_default(uintptr_t, void* object) { static_cast<Tag4*>(object)->value = 77; }
void tag4_members(LuaClassBuilder& b) { b.add_int32_field("value", 0); }
const LuaClassSpec kTag4Spec = lua_constructible_value_class<Tag4>(
    {.name = "Tag4",
     .bound = &g_tag4_class,
     .alignment = 4,
     .init_default = tag4_default,
     .value_size = 4,
     .members = tag4_members});
LUA_REGISTER_CLASS(kTag4Spec);
VALUE_PAIR_CLASS(g_tag4_class, g_tag4_pair_class);

// An element class that owns something: destructed once per element.
int g_owned_destructs = 0;
struct Owned {
    int32_t id;
};
LuaBoundClass g_owned_class;
// Counts calls and touches no memory; the test resets the counter before the part it measures.
void owned_destruct(LuaClassDescriptor*, void*) { ++g_owned_destructs; }
const LuaClassSpec kOwnedSpec{.name = "Owned",
                              .bound = &g_owned_class,
                              .storage = kLuaStorageObject,
                              .alignment = 4,
                              .size_of = lua_size_of<Owned>,
                              .construct = lua_construct_default<Owned>,
                              .destruct = owned_destruct};
LUA_REGISTER_CLASS(kOwnedSpec);
VALUE_PAIR_CLASS(g_owned_class, g_owned_pair_class);

TEST(ClassDescriptorMapTest, SlotsProbingAndReplacement) {
    ClassDescriptorMap map;
    ASSERT_TRUE(map.reserve(128));
    // 128 entries in 170 slots keep the table about three quarters full, so a probe for an absent
    // key still meets an empty slot.
    EXPECT_EQ(map.capacity, 170);
    EXPECT_EQ(map.limit, 128);
    EXPECT_EQ(map.entry_size, 16);
    // FNV-1a over the 8 key bytes, least significant first.
    EXPECT_EQ(ClassDescriptorMap::start_slot(0, 170), 2615243109u % 170);
    // Eight different bytes make the hash depend on the order in which they are read, which key 0
    // cannot show. The remainder here is 73, the slot expected below.
    EXPECT_EQ(ClassDescriptorMap::start_slot(0x0102030405060708ull, 170), 3011442293u % 170);
    LuaClassDescriptor* a = &g_float2_value_class.descriptor;
    LuaClassDescriptor* b = &g_float4_value_class.descriptor;
    const uint64_t key = 0x0102030405060708ull;
    int32_t found = -1;
    // The call only picks the slot and reports whether the key was there; storing the entry is
    // left to the caller.
    int32_t slot = map.find_or_insert(&key, &found);
    EXPECT_EQ(slot, 73);
    EXPECT_EQ(found, 0);
    map.entries[slot] = {key, a};
    slot = map.find_or_insert(&key, &found);
    EXPECT_EQ(found, 1);
    map.entries[slot].value = b;
    EXPECT_EQ(map.count, 1);
    EXPECT_EQ(map.find(key), b);
    // A key starting at the same slot probes on to the next.
    uint64_t other = 1;
    while (ClassDescriptorMap::start_slot(other, 170) != 73) ++other;
    // Slot 73 is still held by the first key, so the second one must land in 74.
    EXPECT_EQ(map.find_or_insert(&other, &found), 74);
}

TEST(ClassDescriptorMapDeathTest, KeyBeyondTheLimitIsFatal) {
    EXPECT_DEATH(
        {
            ClassDescriptorMap map;
            map.reserve(128);
            int32_t found = 0;
            for (uint64_t k = 0; k < 129; ++k) {
                // Keys 0 to 127 reach the limit of 128. The insertion of key 128 must end the
                // process although 42 of the 170 slots are still free.
                const int32_t slot = map.find_or_insert(&k, &found);
                map.entries[slot].key = k;
            }
        },
        "");
}

TEST(ValuePairTest, LayoutFollowsTheElementAlignment) {
    alignas(16) unsigned char storage[64] = {};
    auto* small = reinterpret_cast<ValuePair*>(storage);
    *small = {4, 4};
    // Elements start after 8 header bytes: 8 + 4 + 4 = 16.
    EXPECT_EQ(ValuePair::byte_size(small), 16);
    EXPECT_EQ(static_cast<unsigned char*>(ValuePair::element_at(small, 0)) - storage, 8);
    EXPECT_EQ(static_cast<unsigned char*>(ValuePair::element_at(small, 1)) - storage, 12);
    auto* wide = reinterpret_cast<ValuePair*>(storage);
    *wide = {16, 16};
    // With 16-byte alignment the start moves from 8 up to 16, so the elements lie at 16 and 32 and
    // the pair ends at 48.
    EXPECT_EQ(ValuePair::byte_size(wide), 48);
    EXPECT_EQ(static_cast<unsigned char*>(ValuePair::element_at(wide, 1)) - storage, 32);
    // The start-up declarations are in the process-wide map.
    EXPECT_EQ(ClassDescriptorMap::instance().find(reinterpret_cast<uintptr_t>(&g_tag4_class.descriptor)),
              &g_tag4_pair_class.descriptor);
}

class ValuePairScriptTest : public ScriptFixture {};

TEST_F(ValuePairScriptTest, PairsConstructConvertAndIterate) {
    // Sizes from the registered element classes.
    EXPECT_EQ(g_tag4_pair_class.descriptor.size_of(), 16);
    EXPECT_EQ(g_float4_value_pair_class.descriptor.size_of(), 48);
    // 8 header bytes and two elements of 8 bytes each.
    EXPECT_EQ(g_float2_value_pair_class.descriptor.size_of(), 24);
    run("p = PairClass[Float2ValueA](1, 2)");
    EXPECT_EQ(text("PairClass[Float2ValueA]"), text("Float2ValueAPair"));
    // Both elements are constructed from the same arguments: each is (1, 2), not one number
    // apiece.
    EXPECT_EQ(number("p:get(1).x"), 1);
    EXPECT_EQ(number("p:get(2).y"), 2);
    EXPECT_EQ(number("p:size()"), 24);
    EXPECT_NE(run_error("p:get(3)").find("1 or 2"), std::string::npos);
    EXPECT_NE(run_error("p:get(0)").find("1 or 2"), std::string::npos);
    // The x of either element is 1, hence the sum of 2 below.
    run("n, visited = 0, {} local it, s, c = p:pairs() for i, v in it, s, c do n = n + 1 visited[i] = v.x end");
    EXPECT_EQ(number("n"), 2);
    EXPECT_EQ(number("visited[1] + visited[2]"), 2);
    run("it = p:pairs()");
    // The control value is the index last visited, so 2 ends the loop; larger values must end it
    // too, not read past the pair.
    EXPECT_TRUE(truth("it(p, 2) == nil"));
    EXPECT_TRUE(truth("it(p, 7) == nil"));
    EXPECT_EQ(number("select(2, it(p, 1)).y"), 2);
    EXPECT_EQ(number("#p:to_table()"), 2);
    // Default-initialised elements.
    run("t = PairClass[Tag4]()");
    EXPECT_EQ(number("t:get(1).value + t:get(2).value"), 154);
    EXPECT_EQ(number("t:size()"), 16);
    // The native walk honours the pair's iteration.
    run("return p", 1);
    int visits = 0;
    // The walk pushes keys and values, so the height is compared afterwards to prove that it
    // leaves the stack balanced.
    const int top = lua_gettop(L);
    lua_for_each_pair(L, -1, [&](int, int) { ++visits; });
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(visits, 2);
    lua_pop(L, 1);
}

TEST_F(ValuePairScriptTest, AssignLookupAndNativeAccess) {
    run("a = PairClass[Float2ValueA](1, 2) b = PairClass[Float2ValueA](5, 6) a:assign(b)");
    EXPECT_EQ(number("a:get(1).x"), 5);
    run("c = PairClass[Float4ValueA](1, 2, 3, 4)");
    EXPECT_NE(run_error("a:assign(c)").find("same element class"), std::string::npos);
    EXPECT_NE(run_error("local x = PairClass[{}]").find("class table"), std::string::npos);
    EXPECT_NE(run_error("local x = PairClass[3]").find("class table"), std::string::npos);
    // A class table without a pair class gives nil, whereas a key that is no class table raises an
    // error.
    EXPECT_TRUE(truth("PairClass[Float4ValueB] == nil"));
    // Elements that own resources are not byte-copied, and are destructed with their pair.
    run("o1 = PairClass[Owned]() o2 = PairClass[Owned]()");
    EXPECT_NE(run_error("o1:assign(o2)").find("byte by byte"), std::string::npos);
    g_owned_destructs = 0;
    // Dropping the only references lets the collection reclaim both pairs: two pairs of two
    // elements make four destructs.
    run("o1, o2 = nil, nil");
    collect();
    EXPECT_EQ(g_owned_destructs, 4);
    EXPECT_EQ(script_type_descriptor(L, &g_float2_value_class.descriptor), &g_float2_value_pair_class.descriptor);
    EXPECT_EQ(script_type_descriptor(L, &g_float4_value_b_class.descriptor), nullptr);
    run("return c", 1);
    ValuePair* pair = pair_from_arg(L, -1, &g_float4_value_class.descriptor);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->alignment, 16);
    // Native indices start at 0, so 1 is the second element, which also received (1, 2, 3, 4).
    EXPECT_EQ(static_cast<Float4ValueA*>(ValuePair::element_at(pair, 1))->w, 4.0f);
    lua_pop(L, 1);
}

}  // namespace
