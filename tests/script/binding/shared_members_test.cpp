// Member adders, member-table growth and the small record arrays of the interface classes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/binding/dyn_array.h"
#include "script/binding/lua_class.h"
#include "script/binding/optional_value.h"
#include "script/binding/record_arrays.h"

namespace {

int32_t key_of(const char* name) { return static_cast<int32_t>(hash_name32(name)); }
int32_t uses(const NameHandle* n) { return n->count.load(); }

// Built at static initialisation like every class descriptor, and never registered.
LuaBoundClass s_untouched;

class MemberAdders : public testing::Test {
protected:
    lua_State* L = luaL_newstate();
    LuaClassDescriptor d;
    LuaClassBuilder b{nullptr, &d, nullptr};
    ~MemberAdders() override { lua_close(L); }

    const LuaMemberEntry* entry(const char* name) const { return d.members.find_member(key_of(name)); }
    // Sets the field from the value on top of the stack (popped) through the member's setter.
    void assign(const char* name, void* field) {
        ASSERT_NE(entry(name)->set, nullptr);
        entry(name)->set(L, lua_gettop(L), field);
        lua_pop(L, 1);
    }
    // Pushes the field through the member's push callback and leaves the value on the stack.
    int read(const char* name, const void* field) { return entry(name)->push(L, field); }
};

TEST_F(MemberAdders, KeysAreSignedByteFnv1aOfTheNameAsWritten) {
    // Independent vectors: "a" is the textbook value; a two-byte character hashes through
    // sign-extended bytes (unsigned bytes would give 0x1e9de8c1).
    EXPECT_EQ(hash_name32("a"), 0xe40c292cu);
    EXPECT_EQ(hash_name32("\xc3\xa9"), 0x3cfa68c1u);
    b.add_bool_field("done", 8);
    ASSERT_NE(d.members.find_member(static_cast<int32_t>(0x26f38071u)), nullptr);
    EXPECT_STREQ(entry("done")->name->c_str(), "done");
    EXPECT_EQ(d.members.find_member(key_of("Done")), nullptr);
}

TEST_F(MemberAdders, ASecondAddKeepsOneEntryAndAReadOnlyAddDropsTheSetter) {
    b.add_bool_field("level", 4).add_double_field_readonly("level", 16);
    EXPECT_EQ(d.members.fields.count, 1);
    EXPECT_EQ(entry("level")->offset, 16);
    EXPECT_EQ(entry("level")->set, nullptr);
    double field = 2.5;
    read("level", &field);
    EXPECT_EQ(lua_tonumber(L, -1), 2.5);
    // Back to read/write: the later adder wins again.
    b.add_uint32_field_readonly("level", 0).add_optional_bool_field("level", 24);
    EXPECT_EQ(d.members.fields.count, 1);
    EXPECT_NE(entry("level")->set, nullptr);
    EXPECT_EQ(entry("level")->offset, 24);
}

TEST_F(MemberAdders, FieldKindsReadAndWriteTheirBytes) {
    b.add_bool_field("flag", 0).add_uint32_field_readonly("bits", 0).add_int32_field_readonly("signed", 0);
    uint8_t flag = 7;
    read("flag", &flag);
    EXPECT_TRUE(lua_isboolean(L, -1) && lua_toboolean(L, -1));
    lua_pushnumber(L, 0);  // 0 is true in scripts
    assign("flag", &flag);
    EXPECT_EQ(flag, 1);
    lua_pushboolean(L, 0);
    assign("flag", &flag);
    EXPECT_EQ(flag, 0);

    const int32_t minus_one = -1;
    read("bits", &minus_one);
    EXPECT_EQ(lua_tonumber(L, -1), 4294967295.0);
    EXPECT_EQ(entry("bits")->set, nullptr);
    read("signed", &minus_one);  // the older adder still reads signed
    EXPECT_EQ(lua_tonumber(L, -1), -1.0);
}

TEST_F(MemberAdders, OptionalMembersReadBackNilZeroAndFalseAsSet) {
    b.add_optional_int32_field("number", 0).add_optional_bool_field("choice", 0);
    OptionalInt32 number{55, 1};
    OptionalBool choice{1, 1};
    struct Case {
        const char* name;
        void* field;
        int type;  // of the value assigned; LUA_TNIL clears
        double value;
    };
    const Case cases[] = {{"number", &number, LUA_TNUMBER, 0},   {"number", &number, LUA_TNIL, 0},
                          {"number", &number, LUA_TNUMBER, -7},  {"choice", &choice, LUA_TBOOLEAN, 0},
                          {"choice", &choice, LUA_TNIL, 0},      {"choice", &choice, LUA_TBOOLEAN, 1}};
    for (const Case& c : cases) {
        if (c.type == LUA_TNIL) lua_pushnil(L);
        else if (c.type == LUA_TBOOLEAN) lua_pushboolean(L, c.value != 0);
        else lua_pushnumber(L, c.value);
        assign(c.name, c.field);
        read(c.name, c.field);
        EXPECT_EQ(lua_type(L, -1), c.type) << c.name << " " << c.value;
        if (c.type == LUA_TNUMBER) {
            EXPECT_EQ(lua_tonumber(L, -1), c.value);
        }
        if (c.type == LUA_TBOOLEAN) {
            EXPECT_EQ(lua_toboolean(L, -1) != 0, c.value != 0);
        }
        lua_pop(L, 1);
    }
    // Clearing leaves both bytes zero.
    lua_pushnil(L);
    assign("choice", &choice);
    EXPECT_EQ(choice.value, 0);
    EXPECT_EQ(choice.present, 0);
}

TEST_F(MemberAdders, SixteenMembersStayInlineAndASeventeenthMovesToFortyTwoHeapSlots) {
    for (const LuaClassDescriptor* fresh : {&d, &s_untouched.descriptor}) {
        EXPECT_EQ(fresh->members.fields.capacity, 21);
        EXPECT_EQ(fresh->members.fields.limit, 16);
        EXPECT_EQ(fresh->members.fields.grow_step, 16);
        EXPECT_EQ(fresh->members.entries, static_cast<const void*>(fresh->members.inline_storage.data()));
    }
    EXPECT_EQ(21 * sizeof(LuaMemberEntry), kLuaMemberInlineBytes);

    char names[17][8];
    for (int i = 0; i < 17; ++i) std::snprintf(names[i], sizeof names[i], "m%d", i);
    for (int i = 0; i < 16; ++i) b.add_float_field(names[i], 4 * i);
    EXPECT_EQ(d.members.entries, static_cast<const void*>(d.members.inline_storage.data()));
    EXPECT_EQ(d.members.fields.capacity, 21);

    b.add_float_field_readonly(names[16], 64);
    EXPECT_NE(d.members.entries, static_cast<const void*>(d.members.inline_storage.data()));
    EXPECT_EQ(d.members.fields.capacity, 42);
    EXPECT_EQ(d.members.fields.limit, 32);
    EXPECT_EQ(d.members.fields.count, 17);
    for (int i = 0; i < 16; ++i) {
        const LuaMemberEntry* e = entry(names[i]);
        ASSERT_NE(e, nullptr) << names[i];
        EXPECT_STREQ(e->name->c_str(), names[i]);
        EXPECT_EQ(e->offset, 4 * i);
        EXPECT_EQ(e->set, &set_float_field);
        EXPECT_EQ(e->push, &push_float_field);
    }

    // A derived class copies every entry, each sharing its name.
    LuaClassDescriptor derived;
    const int32_t before = uses(entry("m3")->name);
    LuaClassBuilder from_base(nullptr, &derived, &d);
    EXPECT_EQ(derived.members.fields.count, 17);
    EXPECT_EQ(derived.members.find_member(key_of("m3"))->name, entry("m3")->name);
    EXPECT_EQ(uses(entry("m3")->name), before + 1);
    EXPECT_EQ(derived.members.find_member(key_of("m16"))->set, nullptr);

    // A base without members gives a derived class nothing and stays as it was.
    LuaClassDescriptor empty_base, derived_b;
    LuaClassBuilder nothing(nullptr, &derived_b, &empty_base);
    EXPECT_EQ(derived_b.members.fields.count, 0);
    EXPECT_EQ(empty_base.members.fields.capacity, 21);
}

TEST_F(MemberAdders, DestroyingADescriptorGivesBackOneUseOfEachMemberNameInlineOrOnTheHeap) {
    b.add_float_field("kept", 0);
    NameHandle* kept = entry("kept")->name;
    const int32_t held = uses(kept);
    for (int32_t members : {1, 17}) {  // the inline area, then the heap block
        {
            LuaClassDescriptor other;
            LuaClassBuilder add(nullptr, &other, nullptr);
            add.add_float_field("kept", 0);
            for (int32_t i = 1; i < members; ++i) add.add_int32_field(("n" + std::to_string(i)).c_str(), 4 * i);
            EXPECT_EQ(other.members.uses_inline_storage(), members <= kLuaMemberInitialLimit);
            EXPECT_EQ(uses(kept), held + 1);
        }
        EXPECT_EQ(uses(kept), held) << members << " members";
    }
}

// --- arrays ------------------------------------------------------------------------------------

TEST(DynArrayInsert, RefusesIndicesOutsideTheElementsAndFullFixedArrays) {
    DynArray4 a;
    a.init(-1);
    EXPECT_EQ(a.insert_at(1), nullptr);
    EXPECT_EQ(a.insert_at(-1), nullptr);
    EXPECT_EQ(a.capacity, 0);
    ASSERT_NE(a.insert_at(0), nullptr);  // room for exactly one
    EXPECT_EQ(a.capacity, 1);

    const int32_t values[] = {10, 20, 30};
    EXPECT_TRUE(collect_value_cb(&a, &values[0]));
    EXPECT_TRUE(insert_value_cb(&a, &values[1], 0));
    EXPECT_TRUE(insert_value_cb(&a, &values[2], 3));  // at the end
    EXPECT_FALSE(insert_value_cb(&a, &values[2], 5));
    EXPECT_FALSE(insert_value_cb(&a, &values[2], -1));
    ASSERT_EQ(a.count, 4);
    EXPECT_EQ(a.as<int32_t>(0), 20);
    EXPECT_EQ(a.as<int32_t>(2), 10);
    EXPECT_EQ(a.as<int32_t>(3), 30);

    // A fixed array at capacity refuses and stays as it was.
    a.grow_step = 0;
    a.capacity = a.count;
    EXPECT_FALSE(collect_value_cb(&a, &values[0]));
    EXPECT_FALSE(insert_value_cb(&a, &values[0], 0));
    EXPECT_EQ(a.count, 4);
    EXPECT_EQ(a.as<int32_t>(0), 20);
    a.release();
}

TEST(RecordArrays, Array32GrowsShrinksAndReleasesOnlyTheDroppedNames) {
    NameHandle* tag = StringPool::instance().intern("array32 tag");
    const int32_t base = uses(tag);
    Array32 a;
    a.init(-1);
    ASSERT_TRUE(a.resize(3));
    EXPECT_EQ(a.capacity, 3);  // exactly n reserved
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(a.name_at(i), g_empty_name);
        const unsigned char* rest = a.at(i) + 8;
        EXPECT_EQ(std::memcmp(rest, "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 24), 0);
        name_release(a.name_at(i));
        a.name_at(i) = name_add_ref(tag);
    }
    EXPECT_EQ(uses(tag), base + 3);
    void* storage = a.data;
    ASSERT_TRUE(a.resize(3));  // same count: nothing changes
    EXPECT_EQ(uses(tag), base + 3);
    ASSERT_TRUE(a.resize(1));
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(uses(tag), base + 1);
    EXPECT_EQ(a.data, storage);

    // Doubling from the capacity when full; a fixed array stops.
    ASSERT_NE(a.append_empty(), nullptr);
    ASSERT_NE(a.append_empty(), nullptr);
    ASSERT_NE(a.append_empty(), nullptr);
    EXPECT_EQ(a.capacity, 6);
    a.grow_step = 0;
    a.capacity = a.count;
    EXPECT_EQ(a.append_empty(), nullptr);
    EXPECT_EQ(a.count, 4);
    a.capacity = 6;

    a.release_names();
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, 6);
    EXPECT_EQ(uses(tag), base);
    a.destroy();
    EXPECT_EQ(a.data, nullptr);
    name_release(tag);
}

TEST(RecordArrays, Array16AndNamedListReleaseEveryNameAndKeepTheirStorage) {
    NameHandle* tag = StringPool::instance().intern("named list tag");
    const int32_t base = uses(tag);

    Array16 lines;
    lines.init(-1);
    lines.release_names();  // empty: only the count
    EXPECT_EQ(lines.count, 0);
    for (int i = 0; i < 2; ++i) {
        auto* slot = static_cast<NameHandle**>(lines.insert_at(lines.count));
        ASSERT_NE(slot, nullptr);
        *slot = name_add_ref(tag);
    }
    lines.release_names();
    EXPECT_EQ(lines.count, 0);
    EXPECT_NE(lines.data, nullptr);
    EXPECT_EQ(*reinterpret_cast<NameHandle**>(lines.at(1)), nullptr);
    lines.release();

    NamedList list;
    list.init(-1);
    for (int i = 0; i < 3; ++i) {
        NamedEntry40* e = list.append();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->name_a, g_empty_name);
        EXPECT_EQ(e->items.grow_step, -1);
        name_release(e->name_b);
        e->name_b = name_add_ref(tag);
        const int32_t sprite = 40 + i;
        EXPECT_TRUE(collect_value_cb(&e->items, &sprite));
    }
    EXPECT_EQ(uses(tag), base + 3);
    list.clear();
    EXPECT_EQ(list.count, 0);
    EXPECT_GE(list.capacity, 3);
    EXPECT_EQ(uses(tag), base);
    EXPECT_EQ(list.entry(0).items.data, nullptr);
    EXPECT_EQ(list.entry(0).items.capacity, 0);
    list.release();
    name_release(tag);
}

}  // namespace
