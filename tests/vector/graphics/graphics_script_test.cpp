// Script classes of graphics: item members and properties, table iteration, the store's
// functions, the sets and the id map, and the graphic-id module.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "script/binding/file_system.h"
#include "script/binding/name_handle.h"
#include "tests/support/script_fixture.h"
#include "vector/graphics/graphic_sets.h"
#include "vector/graphics/graphic_store.h"
#include "vector/graphics/graphics_script.h"

namespace {

// Runs Lua snippets against the script classes for graphics and compares the results with the
// native objects behind them. Objects reach a test in two ways: a native one is pushed and stored
// as a Lua global, or a script creates one and to_native fetches its pointer. Globals set by one
// run() call stay for the later calls of the same test, so the order of the snippets matters.
// Misuse is checked through run_error(), which hands back the message.
class GraphicsScript : public ScriptFixture {};

TEST_F(GraphicsScript, ItemHeaderIsAReadOnlyCopyOfTheLink) {
    GraphicItem item;
    item.header.init();
    item.header.document_id = 4242;
    item.header.ref_a = 3;
    g_graphic_item_class.descriptor.push(L, &g_graphic_item_class.descriptor, &item);
    lua_setglobal(L, "item");
    EXPECT_EQ(number("item.header.document_id"), 4242);
    EXPECT_EQ(number("item.header.ref_a"), 3);
    // Writing to the fetched header is allowed but reaches only the copy, so the native item keeps
    // 4242. Assigning the property itself is what raises an error.
    run("local h = item.header h.document_id = 5");
    EXPECT_EQ(item.header.document_id, 4242);
    EXPECT_FALSE(run_error("item.header = GraphicHeader()").empty());
}

TEST_F(GraphicsScript, ItemNameFlagsAndCategories) {
    run("item = GraphicItem()\n"
        "item.name = string.rep('n', 70)\n"
        "assert(not item.has_categories)\n"
        "item:set_category(GraphicCategory.C0, true)\n"
        "item.user = true\n"
        "item.id = 1500");
    EXPECT_EQ(text("#item.name"), "63");
    EXPECT_TRUE(truth("item.has_categories and item:has_category(0) and not item:has_category(1)"));
    EXPECT_TRUE(truth("item.user and not item.builtin and item.id == 1500"));
    EXPECT_EQ(number("GraphicItem.max_name_length"), 63);
    EXPECT_TRUE(truth("item:data() == nil"));
    // From a script, 16 is an error, whereas the native has_category() answers false for a
    // category it has no bit for.
    EXPECT_NE(run_error("item:has_category(16)").find("range"), std::string::npos);
    EXPECT_NE(run_error("item:copy_from(5, true)").find("GraphicItem"), std::string::npos);
    EXPECT_TRUE(truth("GraphicIds.is_builtin_graphic_id(0) and GraphicIds.is_user_graphic_id(1024) "
                      "and not GraphicIds.is_user_graphic_id(1023) and GraphicIds.graphic_id_user_base == 1024"));
}

// A file system that keeps names under a folder of its own, or gives whole paths itself.
class FolderFiles final : public FileSystem {
public:
    explicit FolderFiles(bool append) : append_(append) {}
    // The file operations are stubs, and a null handle means nothing is ever opened; the path
    // tests need folder_for() alone.
    FileHandle* open(const char*, int32_t, int32_t, int32_t) override { return nullptr; }
    int64_t read(FileHandle*, void*, int64_t) override { return 0; }
    int64_t write(FileHandle*, const void*, int64_t) override { return 0; }
    int64_t size(FileHandle*) override { return 0; }
    void close(FileHandle*) override {}
    // The return value tells the caller what it got: true means a folder to which the name must
    // still be added, false means the finished path. For "crest" that is "user/graphics/" with
    // true, or "fixed/c.gfx" with false.
    bool folder_for(const char* name, PathString& folder) override {
        folder.init();
        if (append_) folder.append("user/graphics/");
        else folder.format("fixed/%c.gfx", name[0]);
        return append_;
    }

private:
    bool append_;
};

TEST_F(GraphicsScript, FilePathAsksTheFileSystemForTheFolder) {
    FolderFiles appending(true), whole(false);
    // The cast hands over the address of the FileSystem base, the type this class descriptor is
    // used with, rather than that of FolderFiles.
    LuaBinding::push_object(L, &g_file_layer_class.descriptor, static_cast<FileSystem*>(&appending));
    lua_setglobal(L, "appending");
    LuaBinding::push_object(L, &g_file_layer_class.descriptor, static_cast<FileSystem*>(&whole));
    lua_setglobal(L, "whole");
    run("item = GraphicItem()\n"
        "item.name = 'crest'");
    EXPECT_EQ(text("item:file_path(appending)"), "user/graphics/crest");
    EXPECT_EQ(text("item:file_path(whole)"), "fixed/c.gfx");

    // A name that fills its whole field (no terminating zero) is read to the field's end.
    run("return item", 1);
    // The pointer outlives the pop below because the global item still refers to the object and
    // keeps it from being collected.
    auto* item = static_cast<GraphicItem*>(LuaBinding::to_native(L, &g_graphic_item_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    std::memset(item->name, 'z', sizeof item->name);
    EXPECT_EQ(item->file_path(appending).c_str(), "user/graphics/" + std::string(64, 'z'));
    // The default file system keeps names as they are.
    HostFileSystem host;
    item->set_name("plain");
    EXPECT_STREQ(item->file_path(host).c_str(), "plain");
    EXPECT_NE(run_error("item:file_path(5)").find("FileSystem"), std::string::npos);
}

TEST_F(GraphicsScript, TableIterationVisitsOnlyPresentSlots) {
    run("t = GraphicTable()");
    run("return t", 1);
    auto* t = static_cast<GraphicTable*>(LuaBinding::to_native(L, &g_graphic_table_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    // A slot counts as present through its bit, not its id, so both are set by hand here.
    t->slots[7].id = 7;
    t->present[0] = 1u << 7;
    run("n, last, id = 0, nil, nil\n"
        "for i, item in t:iterate() do n = n + 1; last = i; id = item.id end");
    EXPECT_EQ(number("n"), 1);
    // The loop variable is the slot number plus one, so slot 7 yields 8; the graphic's id has to
    // be read from the item.
    EXPECT_EQ(number("last"), 8);
    EXPECT_EQ(number("id"), 7);
    // A negative control starts at the first slot.
    run("local f, s = t:iterate() i, item = f(s, -5)");
    EXPECT_EQ(number("i"), 8);
    EXPECT_TRUE(truth("t:get(7) ~= nil and t:get(8) == nil and t:get(-1) == nil"));
}

TEST_F(GraphicsScript, StoreAddsCopiesAndReplacesData) {
    run("s = GraphicStore()\n"
        "a = s:add('first')\n"
        "b = s:duplicate(a)\n"
        "item = s:get(a)");
    EXPECT_EQ(number("a"), 1024);
    EXPECT_EQ(number("b"), 1025);
    EXPECT_EQ(number("s.count"), 2);
    // The store holds 3,072 graphics, and two are taken.
    EXPECT_EQ(number("s.free_slots"), 3070);
    EXPECT_EQ(text("s:get(b).name"), "first copy");
    EXPECT_EQ(number("item:data().length"), 7);
    // The doubled backslashes leave the escapes to Lua, which reads them as decimal: \19 is 0x13
    // and \136 is 0x88. A raw zero byte would end the C string early.
    EXPECT_EQ(text("item:data():bytes() == '\\0\\19\\136\\19\\136\\1\\1'"), "true");
    EXPECT_TRUE(truth("s:can_edit(item) and not s:is_writing() and s:has_id(a)"));
    EXPECT_TRUE(truth("s:set_data(s:get(b), item:data(), false)"));
    // A newly made item has no data block to replace, so the store refuses it.
    EXPECT_TRUE(truth("not s:set_data(GraphicItem(), item:data(), false)"));
    run("s:remove(a)");
    EXPECT_TRUE(truth("s:get(a) == nil and s.count == 1 and s:find_by_data_id(0x3FFFFF) == nil"));
    EXPECT_EQ(number("GraphicStore.arena_size"), 41000000);
    // The script drops its reference to the store and forces a collection while the global item
    // still exists; neither step may raise an error.
    run("s = nil collectgarbage()");
}

TEST_F(GraphicsScript, SetsAndIdMap) {
    auto set = std::make_unique<GraphicSet2>();
    // Capacity 4 and length 4, both little-endian, then the four stream bytes.
    uint8_t block[8 + 4] = {4, 0, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4};
    set->set(5, *reinterpret_cast<const GraphicData*>(block));
    LuaBinding::push_object(L, &g_graphic_set2_class.descriptor, set.get());
    lua_setglobal(L, "set");
    EXPECT_EQ(number("set:get(5).id"), 5);
    EXPECT_TRUE(truth("set:get(6) == nil"));
    // The source block lies in the same set that is being written to.
    run("set:set(2000, set:get(5):data())");
    EXPECT_TRUE(truth("set:get(2000).user"));
    // A third id does not end the program from a script: it is an error.
    EXPECT_NE(run_error("set:set(3000, set:get(5):data())").find("full"), std::string::npos);

    // The second set() on key 5 overwrites 9 with 11, so the count is 2, not 3. Negative keys such
    // as -3 are accepted, but -1 is refused below.
    run("m = VectorIdMap()\n"
        "assert(next(VectorIdMap.aux.to_table(m)) == nil)\n"
        "m:set(5, 9) m:set(5, 11) m:set(-3, 4)");
    EXPECT_EQ(number("m:get(5)"), 11);
    EXPECT_EQ(number("m.count"), 2);
    EXPECT_TRUE(truth("m:get(6) == nil and VectorIdMap.aux.to_table(m)[-3] == 4"));
    // The conversion lives in the auxiliary table, not among the methods.
    EXPECT_TRUE(truth("rawget(VectorIdMap, 'to_table') == nil"));
    EXPECT_NE(run_error("m:set(-1, 1)").find("-1"), std::string::npos);
    // Keys 1001 to 1663 join 5 and -3, which makes 665 entries. The map is then full, and the new
    // key 1 must raise an error.
    run("for k = 1, 663 do m:set(1000 + k, k) end");
    EXPECT_NE(run_error("m:set(1, 1)").find("665"), std::string::npos);
    run("m:clear()");
    EXPECT_EQ(number("m.count"), 0);
}

}  // namespace
