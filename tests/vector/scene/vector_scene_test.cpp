// The vector scene: ids resolved through the table and the active store, names, listings, the
// random choice, data resets and graphic sources; and a script that edits, undoes and imports
// shapes in the document, stores the drawing, moves it through a saved blob and draws templates.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "platform/services/service_registry.h"
#include "render/texture_resource.h"
#include "script/binding/script_state.h"
#include "tests/render/execution_fixture.h"
#include "tests/vector/support/memory_files.h"
#include "tests/vector/support/path_stream_writer.h"
#include "vector/renderer/vector_renderer.h"
#include "vector/scene/vector_scene.h"

extern LuaBoundClass g_vector_scene_class;

namespace {

// Built-in slots made present by hand.
void builtin(VectorScene& s, int32_t id, const char* name) {
    s.table.slots[id].id = id;
    s.table.slots[id].set_name(name);
    // Id n is marked present in word n / 32, bit n % 32: id 40 sets bit 8 of word 1, and id 1023
    // sets bit 31 of word 31. The unsigned literal keeps that top-bit shift well defined.
    s.table.present[id >> 5] |= 1u << (id & 31);
}

// Both stores number their items from 1024 on their own, so one id can name two different objects,
// and the active store decides which one is meant. Ids below 1024 belong to the table.
TEST(VectorScene, ResolvesIdsThroughTableAndActiveStore) {
    auto s = std::make_unique<VectorScene>();
    builtin(*s, 5, "five");
    builtin(*s, 1023, "last");
    const int32_t a = s->store_a.add("user a");
    const int32_t b = s->store_b.add("user b");
    ASSERT_EQ(a, 1024);
    ASSERT_EQ(b, 1024);
    s->store_a.item(0).id = -1;  // an odd id is still searched in the store
    s->store_a.add("second");
    EXPECT_EQ(s->object_by_id(0), nullptr);
    EXPECT_EQ(s->object_by_id(5), &s->table.slots[5]);
    EXPECT_EQ(s->object_by_id(6), nullptr);
    EXPECT_EQ(s->object_by_id(1023), &s->table.slots[1023]);
    EXPECT_EQ(s->object_by_id(-1), &s->store_a.item(0));
    EXPECT_EQ(s->object_by_id(1025), &s->store_a.item(1));
    EXPECT_EQ(s->object_by_id(1024), nullptr);
    // From here store a's ids and names no longer resolve, and 1024 means store b's first item.
    s->set_use_store_b(1);
    EXPECT_EQ(s->object_by_id(1024), &s->store_b.item(0));
    EXPECT_EQ(s->object_by_id(1025), nullptr);
    EXPECT_EQ(s->object_by_id(-1), nullptr);
    EXPECT_FALSE(s->find_id_by_name("second").found);
    EXPECT_EQ(s->find_id_by_name("user b").id, 1024);
}

// The store item matches the name but carries id 0, which the lookup does not accept as an answer,
// so it goes on to the table and gives 12. A failed lookup is told by the found flag, and a null
// name is simply not found.
TEST(VectorScene, NamesFallThroughToBuiltInsForIdZero) {
    auto s = std::make_unique<VectorScene>();
    builtin(*s, 12, "shared");
    s->store_a.add("shared");
    s->store_a.item(0).id = 0;
    const VectorScene::NameLookup r = s->find_id_by_name("shared");
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.id, 12);
    EXPECT_FALSE(s->find_id_by_name("nothing").found);
    EXPECT_FALSE(s->find_id_by_name(nullptr).found);
}

// Candidates stand in a fixed order, built-ins by rising id and then the store's items: 3, 9, 40,
// x, y. The state is advanced first and the new state modulo the count is the index, so remainder
// 2 gives 40 and remainder 3 gives x.
TEST(VectorScene, RandomIdPicksByTheAdvancedState) {
    auto s = std::make_unique<VectorScene>();
    int32_t none = 77;
    EXPECT_EQ(s->random_id(none), 0);
    EXPECT_EQ(none, lcg31_step(77));  // advanced even without candidates
    builtin(*s, 3, "a");
    builtin(*s, 9, "b");
    builtin(*s, 40, "c");
    const int32_t first = s->store_a.add("x");
    s->store_a.add("y");
    // Start states whose advanced states leave 2 and 3 modulo 5.
    auto start_for = [](int32_t remainder) {
        // Tries states from 1 upwards with no bound, so the remainder asked for must be one that
        // an advanced state can leave.
        for (int32_t st = 1;; ++st)
            if (lcg31_step(st) % 5 == remainder) return st;
    };
    int32_t st = start_for(2);
    EXPECT_EQ(s->random_id(st), 40);
    st = start_for(3);
    EXPECT_EQ(s->random_id(st), first);
}

TEST(VectorScene, ResetItemDataStoresTheEmptyGraphic) {
    auto s = std::make_unique<VectorScene>();
    const int32_t id = s->store_a.add("g");
    // A six-byte frame command, then 2 and 9 for an empty shape, then the end byte 1. With nine
    // bytes stored, a reset to the seven-byte empty graphic shows in the length.
    const uint8_t stream[] = {0x00, 0x13, 0x88, 0x13, 0x88, 0x01, 0x02, 0x09, 0x01};
    uint8_t block[8 + sizeof stream] = {sizeof stream, 0, 0, 0, sizeof stream, 0, 0, 0};
    std::memcpy(block + 8, stream, sizeof stream);
    ASSERT_TRUE(s->store_a.set_data(*s->store_a.find_by_id(id), *reinterpret_cast<const GraphicData*>(block)));
    EXPECT_TRUE(s->reset_item_data(id));
    const GraphicItem& it = *s->store_a.find_by_id(id);
    EXPECT_EQ(it.data, s->store_a.data_of(id));  // lives in the arena, saved with the store
    // The braces make a temporary copy, as EXPECT_EQ would otherwise bind a reference to the field
    // itself. Seven is the frame command's six bytes plus the end byte checked next.
    EXPECT_EQ(uint32_t{it.data->used}, 7u);
    EXPECT_EQ(it.data->bytes()[6], 0x01);
    EXPECT_FALSE(s->reset_item_data(4444));
    EXPECT_EQ(s->template_item(0), nullptr);
    EXPECT_EQ(s->template_item(-1), nullptr);
}

TEST(VectorScene, CollectsItemsAndSourcesAskOneSource) {
    auto s = std::make_unique<VectorScene>();
    builtin(*s, 2, "b");
    const int32_t a = s->store_a.add("a");
    s->store_a.add("b");
    // This value is what sets item a apart: the second collect_items call returns it and leaves
    // out the built-in and the other store item.
    s->store_a.find_by_id(a)->header.document_id = 0x400000;
    DynArray8 list;
    list.init(-1);
    s->collect_items(list, true, false);
    EXPECT_EQ(list.count, 3);
    list.count = 0;
    s->collect_items(list, false, true);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.as<GraphicItem*>(0)->id, a);
    list.release();

    auto large = std::make_unique<GraphicSet666>();
    const uint8_t block[8 + 7] = {7, 0, 0, 0, 7, 0, 0, 0, 0, 0x13, 0x88, 0x13, 0x88, 1, 1};
    large->set(a, *reinterpret_cast<const GraphicData*>(block));
    // With a large set given, the scene beside it is not consulted, and the answer points into the
    // set's own payload. With null in the first two fields, scene_only below does reach the scene.
    GraphicSource source{large.get(), nullptr, 0, s.get()};
    EXPECT_EQ(source.data_for_id(a), large->payloads[0].as_data());
    EXPECT_EQ(source.data_for_id(2), nullptr);  // only the large set is asked
    GraphicSource scene_only{nullptr, nullptr, 0, s.get()};
    EXPECT_EQ(scene_only.data_for_id(2), nullptr);  // slot 2's item has no data
    EXPECT_EQ(scene_only.data_for_id(a), s->store_a.find_by_id(a)->data);
}

// Runs Lua scripts against native services: the render device, the texture table and the in-memory
// files are registered in env_, which scripts see as the global env. Registry and files are
// fixture members, so they outlive the Lua state that TearDown closes.
class SceneScript : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        ShaderLibraryWriter w = test_library_writer();
        ShaderLibraryWriter::Technique t;
        t.name = kVgProgramName;
        t.passes = {{{0, 0}}};
        w.add_technique(t);
        ASSERT_EQ(load_library(w), 0);
        textures_ = std::make_unique<TextureResourceTable>(device_);
        env_.set(kVectorRenderDeviceName, device_);
        env_.set(kVectorTextureTableName, textures_.get());
        env_.set(GraphicTable::kFileSystemName, static_cast<FileSystem*>(&files_));
        const std::vector<uint8_t> square = StreamWriter().square(0, 0, 1000, 1000, 255, 0, 0, 255).end();
        // Two built-ins and three templates share one red square. The template kinds are 3, 1, 3,
        // and the render_templates check at the end of the test counts on that.
        files_.files[GraphicTable::kFilePath] = GraphicsFileWriter().build(
            {{3, "B", 0, square}, {7, "Stumps", 0, square}}, {{3, square}, {1, square}, {3, square}});
        ScriptState::reset_for_tests();
        L = ScriptState::create();
        ASSERT_NE(L, nullptr);
        ScriptState::bring_up(L);
        g_script_error_reporter = nullptr;
        LuaBinding::push_object(L, &g_service_registry_class.descriptor, &env_);
        lua_setglobal(L, "env");
    }
    void TearDown() override {
        // The state closes first, while the native objects its scripts refer to still exist. The
        // textures go next, before the base fixture takes down the device they were made with.
        ScriptState::close(L);
        textures_.reset();
        ExecutionTest::TearDown();
    }
    // On failure ASSERT_TRUE leaves only this helper, so the calling test carries on with the
    // failure recorded. The '=' makes Lua show the chunk name in messages as plain "test".
    void run(const std::string& code) { ASSERT_TRUE(script_run_string(L, code.c_str(), "=test", 0)) << last_script_error(); }
    // The value passes through the global result, since a chunk's locals end with it. Lua's truth
    // rules apply: nil and false are false, while 0 is true.
    bool truth(const std::string& expression) {
        run("result = " + expression);
        lua_getglobal(L, "result");
        const bool v = lua_toboolean(L, -1);
        lua_pop(L, 1);
        return v;
    }

    lua_State* L = nullptr;
    std::unique_ptr<TextureResourceTable> textures_;
    MemoryFiles files_;
    ServiceRegistry env_;
};

TEST_F(SceneScript, EditsUndoesImportsStoresAndDraws) {
    const std::string svg_path = ::testing::TempDir() + "scene_import.svg";
    {
        std::ofstream f(svg_path);
        f << "<svg width='100' height='100'><rect x='10' y='10' width='30' height='30' fill='#00ff00'/>"
             "<circle cx='70' cy='70' r='20' fill='#0000ff'/></svg>";
    }
    // Names without local are globals, kept for the later chunks, while p ends with this one. Two
    // history pushes leave the zero-based cursor at 1, so one undo goes back to one shape and one
    // redo returns to two. select_shape counts from 1 but source_index from 0, hence 2 against 1.
    run("scene = VectorScene() r = VectorRenderer(env)\n"
        "scene:load_builtin_file(env)\n"
        "doc = scene:document(env)\n"
        "doc.revision = 42 assert(scene:document(env).revision == 42)\n"
        "local p = doc.path\n"
        "p:move_to(Vec2(100, 100), 1) p:line_to(Vec2(400, 100), 1) p:line_to(Vec2(250, 400), 1)\n"
        "assert(doc:add_first_shape(env, r))\n"
        "doc:push_history(env, 10)\n"
        "p:move_to(Vec2(1000, 1000), 1) p:line_to(Vec2(1500, 1000), 1) p:line_to(Vec2(1200, 1600), 1)\n"
        "assert(doc:insert_shape(env, r, 1))\n"
        "doc:push_history(env, 20)\n"
        "assert(doc:shape_count() == 2 and doc:history_count() == 2 and doc:history_cursor() == 1)\n"
        "assert(doc:undo(env, r) and doc:shape_count() == 1)\n"
        "assert(doc:redo(env, r) and doc:shape_count() == 2)\n"
        "assert(doc:select_shape(2) and doc.path.source_index == 1)\n"
        "imported = doc:import_svg(env, r, '" + svg_path + "')\n"
        "assert(doc:thumbnail(1) ~= nil)\n"
        "drawn = doc:render(env, r)\n"
        "store = scene.store_a\n"
        "id = store:add('drawing')\n"
        "doc:store_into(store:get(id), store)\n"
        "length = store:get(id):data().length");
    EXPECT_TRUE(truth("imported == 2"));
    // Two drawn shapes and an import that reports 2 leave 3 shapes, not 4, so the return value of
    // import_svg is not the growth of the shape count.
    EXPECT_TRUE(truth("doc:shape_count() == 3"));
    EXPECT_TRUE(truth("drawn and not doc:is_dirty()"));
    EXPECT_TRUE(truth("length == doc:total_size() or length > 7"));

    // The drawing travels through a saved blob into the other store and back to a document.
    lua_getglobal(L, "scene");
    auto* scene = static_cast<VectorScene*>(LuaBinding::to_native(L, &g_vector_scene_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    ByteBuffer blob;
    blob.init();
    ASSERT_TRUE(scene->store_a.build_blob(blob));
    EXPECT_TRUE(scene->store_b.load(blob.data, blob.size));
    blob.release();
    // After the switch the same id resolves to the loaded copy, whose bytes are compared with the
    // original still in store a. The last line switches back, which the later lookups of id and
    // the listing depend on.
    run("scene:set_use_store_b(true)\n"
        "copy = scene:object_by_id(id)\n"
        "assert(copy and copy:data():bytes() == store:get(id):data():bytes())\n"
        "doc2 = VectorDocument()\n"
        "other = scene:document(env)\n"
        "other:open_item(env, copy, r)\n"
        "assert(other:shape_count() == 3)\n"
        "scene:set_use_store_b(false)");
    // The opened drawing lists itself into the registry's files and takes random shapes.
    run("other:export_text(env, 'drawing.txt') other:fill_random(env, r)");
    ASSERT_EQ(files_.files.count("drawing.txt"), 1u);
    const std::string listing(files_.files["drawing.txt"].begin(), files_.files["drawing.txt"].end());
    // rfind limited to position 0 is a prefix test. The listing opens with the frame command's
    // code and operands, followed by code 2, which begins the first shape.
    EXPECT_EQ(listing.rfind("0 5000 5000 1\n2\n", 0), 0u) << listing.substr(0, 40);
    // Guards the next line, where size() - 4 would wrap round for a shorter text.
    ASSERT_GT(listing.size(), 4u);
    EXPECT_EQ(listing.substr(listing.size() - 4), "9\n1\n");
    EXPECT_TRUE(truth("other:shape_count() > 3"));

    // Built-in and user ids, listings by name, templates of one kind drawn into targets.
    EXPECT_TRUE(truth("scene:object_by_id(3).name == 'B' and scene:object_by_id(id).name == 'drawing'"));
    EXPECT_TRUE(truth("scene:find_id_by_name('Stumps') == 7 and scene:find_id_by_name('none') == nil"));
    run("store:add('A') list = scene:list_graphics()");
    EXPECT_TRUE(truth("list[1].name == 'A' and list[2].name == 'B' and list[2].id == 3"));
    run("targets = {} made = scene:render_templates(env, 2, targets, r)");
    // No stored template carries the byte 2, but two carry 3, and two results are expected, each
    // with an entry in targets.
    EXPECT_TRUE(truth("#made == 2 and #targets == 2 and made[1][1] == 0 and made[2][3] == 2 and made[1][4] ~= nil"));
    EXPECT_TRUE(truth("scene:template_item(5) == nil and scene:template_item(1).id == 1"));
    EXPECT_TRUE(truth("VectorScene.is_builtin_id(1023) and not VectorScene.is_builtin_id(1024)"));
    std::remove(svg_path.c_str());
}

}  // namespace
