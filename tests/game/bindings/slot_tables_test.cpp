// Nine-slot tables made by scripts from a blob store.
#include <gtest/gtest.h>

#include "game/sim/anim/nine_slot_table.h"
#include "script/binding/blob_store.h"
#include "tests/support/choice_blob_writer.h"
#include "tests/support/script_fixture.h"

namespace {

class StoredSlots : public ScriptFixture {};

TEST_F(StoredSlots, RowsByNameAndTheDefaultRow) {
    run("store = BlobStore()");
    lua_getglobal(L, "store");
    auto* store = static_cast<BlobStore*>(LuaBinding::to_native(L, &g_blob_store_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    const std::string bytes = choice_blob::nine_slot_table({"left", "right"});
    ASSERT_TRUE(store->put("slots", 5, bytes.data(), bytes.size()));
    run("t = NineSlotTable(store, 'slots')");
    // Slot 9a + b of the row: the default row without a name or for an unknown one.
    EXPECT_EQ(number("t:slot_at(nil, 1, 2).translation.x"), 11);
    EXPECT_EQ(number("t:slot_at('right', 0, 4).translation.x"), 204);
    EXPECT_EQ(number("t:slot_at('nope', 0, 0).translation.x"), 0);
    EXPECT_TRUE(truth("t:contains('left') and not t:contains('nope')"));
    run("n = 0 for s in t:slots('left', 2) do n = n + 1 last = s.translation.x end");
    EXPECT_EQ(number("n"), 9);
    EXPECT_EQ(number("last"), 117);
    EXPECT_FALSE(run_error("t:slot_at(nil, 1000, 0)").empty());  // past the blob
    EXPECT_NE(run_error("NineSlotTable(store, 'absent')").find("no blob"), std::string::npos);
    // The table keeps its store and bytes alive.
    run("store = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(number("t:slot_at('left', 0, 1).translation.x"), 101);
}

}  // namespace
