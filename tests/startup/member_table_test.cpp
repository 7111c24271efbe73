#include <gtest/gtest.h>

#include <new>
#include <string>

#include "script/binding/hash.h"
#include "script/binding/heap.h"
#include "script/binding/lua_class.h"

// A descriptor's member table as its initialiser leaves it, its growth off the inline area, and
// its teardown, observed in caller storage so the fields can be read after the destructor.
TEST(MemberTable, EmptyOnTheInlineAreaThenHeapAfterSixteenAndTornDownToNothing) {
    alignas(LuaClassDescriptor) unsigned char storage[sizeof(LuaClassDescriptor)];
    auto* d = new (storage) LuaClassDescriptor();
    LuaMemberTable& t = d->members;
    EXPECT_EQ(t.entries, t.inline_storage.data());
    EXPECT_EQ(t.fields.capacity, 21);
    EXPECT_EQ(t.fields.limit, 16);
    EXPECT_EQ(t.fields.count, 0);
    EXPECT_EQ(t.fields.grow_step, 16);
    EXPECT_EQ(t.fields.entry_size, 40);
    EXPECT_EQ(t.fields.empty_key, -1);
    for (int32_t i = 0; i < 21; ++i) {
        ASSERT_EQ(t.key_at(i), -1);
        ASSERT_EQ(t.entry_at(i)->name, nullptr);
    }

    Name shared("member_table_shared");
    const int64_t blocks_before = engine_heap().live_blocks();
    LuaClassBuilder builder(nullptr, d, nullptr);
    for (int i = 0; i < 16; ++i) builder.add_int32_field(("m" + std::to_string(i)).c_str(), i * 4);
    EXPECT_EQ(t.entries, t.inline_storage.data());
    const int64_t blocks_inline = engine_heap().live_blocks();  // the sixteen interned names
    builder.add_int32_field("member_table_shared", 64);  // the 17th member
    EXPECT_NE(t.entries, t.inline_storage.data());
    EXPECT_EQ(t.fields.capacity, 42);
    EXPECT_EQ(t.fields.limit, 32);
    EXPECT_EQ(engine_heap().live_blocks(), blocks_inline + 1);  // the 42-slot block
    EXPECT_EQ(shared.get()->count.load(), 2);
    EXPECT_EQ(t.find_member(static_cast<int32_t>(hash_name32("m3")))->offset, 12);

    d->~LuaClassDescriptor();
    EXPECT_EQ(shared.get()->count.load(), 1);
    EXPECT_EQ(engine_heap().live_blocks(), blocks_before);
    EXPECT_EQ(t.entries, nullptr);
    EXPECT_EQ(t.fields.capacity, 0);
    EXPECT_EQ(t.fields.limit, 0);
    EXPECT_EQ(t.fields.count, 0);
    EXPECT_EQ(t.fields.grow_step, 16);
    EXPECT_EQ(t.fields.entry_size, 40);
}
