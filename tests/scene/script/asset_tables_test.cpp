// The asset context built from script tables: items, names, resources, level tables and group
// templates; the layout class; description records as script tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/records/graphs/setup_graph_script.h"
#include "render/model_loader.h"
#include "scene/records/interactive_desc.h"
#include "scene/objects/interactive_object.h"
#include "scene/records/part_keys.h"
#include "scene/script/asset_tables.h"
#include "scene/script/interactive_assets.h"
#include "script/binding/heap.h"
#include "script/binding/stack_ref.h"
#include "tests/scene/records/instance_file_writer.h"
#include "tests/support/script_fixture.h"
#include "tests/support/size_refusing_heap.h"

namespace {

// Slot lists of four lists of five slot entries: entry e(i) has variant i % 3, angle 10 i and
// key number 100 + i.
const char* kSlotLists =
    "local function e(i) return {variant = i % 3, angle = 10 * i, key_number = 100 + i} end "
    "slot_lists = {} for l = 0, 3 do local inner = {} for k = 1, 5 do inner[k] = e(l * 5 + k) end "
    "slot_lists[l + 1] = inner end ";
// Per-slot A and B tables for one template of kinds Row (A) and Choice2 (B).
const char* kTemplateTables =
    "local function colour(r, g, b) return {r = r, g = g, b = b} end "
    "local a, b = {}, {} for s = 1, 20 do "
    "a[s] = {key_number_b = 200 + s, position = {s, 2 * s, 3 * s}} "
    "b[s] = {kind = DescKind.stand, mode = 0, attachment_kind = 1, fitting_kind = DescFitting.rail, fitting_style = 3, "
    "extra_kind = 2, finish_kind = 1, part_count = 2, part_variants = {4, 5}, part_variants_b = {6, 7}, "
    "step_count = 1, step = Float4ValueA(1, 2, 3, 4), link_index = 3, attachment_variant = 8, param_d = 9, param_e = 10, "
    "param_a = 11, colours_0 = {colour(1, 2, 3), colour(4, 5, 6)}, colours_1 = {colour(7, 8, 9), colour(10, 11, 12)}, "
    "colours_2 = {colour(13, 14, 15), colour(16, 17, 300)}, colours_3 = {colour(19, 20, 21), colour(22, 23, 24)}} end "
    "templates = {slot_lists = slot_lists, a_tables = {Row = a}, b_tables = {Choice2 = b}, "
    "templates = {{kind_a = SetupGroupChoiceA.Row, kind_b = SetupGroupChoiceB.Choice2}}} ";

// Passes the loader into construct_assets and the built context out again, since a Lua C function
// receives nothing but its state. The assets pointer starts null and is written after the
// constructor has returned, so a construction that raised a script error leaves it null.
struct BuildArgs {
    InteractiveAssets* assets;
    ModelLoader* loader;
};
// Runs the constructor as a Lua C function so that build can call it through lua_pcall: a script
// error raised while the tables are read then unwinds to that call. Stack index 1 holds the
// BuildArgs pointer, and the five globals land above it at indices 2 to 6, items first and
// templates last.
int construct_assets(lua_State* S) {
    auto* a = static_cast<BuildArgs*>(lua_touserdata(S, 1));
    LuaTableRef refs[5];
    const char* names[5] = {"items", "style", "names", "levels", "templates"};
    for (int k = 0; k < 5; ++k) {
        lua_getglobal(S, names[k]);
        // A table reference is a state plus a stack index, so the pushed globals must stay on the
        // stack until the constructor has read them. Nothing is popped here; Lua discards the
        // whole frame when the function returns.
        refs[k].state = S;
        refs[k].index = lua_gettop(S);
    }
    a->assets = new InteractiveAssets(a->loader, nullptr, refs[0], refs[1], refs[2], refs[3], refs[4]);
    return 0;
}

class AssetTables : public ScriptFixture {
protected:
    LuaTableRef ref(const char* global) {
        lua_getglobal(L, global);
        LuaTableRef r;
        r.state = L;
        r.index = lua_gettop(L);
        return r;
    }
    // Builds assets from the globals items, style, names, levels, templates; false with the
    // script error in `error` when construction raised one.
    bool build(InteractiveAssets*& out, std::string* error = nullptr, ModelLoader* loader = nullptr) {
        // Both outcomes go through args. A success fills args.assets, and a failure leaves it
        // null, so callers can delete the result either way because deleting null does nothing.
        BuildArgs args{nullptr, loader};
        lua_pushcfunction(L, &construct_assets);
        lua_pushlightuserdata(L, &args);
        const bool ok = lua_pcall(L, 1, 0, 0) == 0;
        if (!ok) {
            // The message is copied into the std::string before the pop, because the text belongs
            // to the Lua value and may be collected once that leaves the stack. An error value
            // that is not a string or number has no text and gives an empty message.
            if (error) *error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
            lua_pop(L, 1);
        }
        out = args.assets;
        return ok;
    }
    void base_tables() {
        // The slot lists run first because the template tables store a reference to the global
        // slot_lists. The call replaces all the globals that construct_assets reads, so a test
        // that has altered them gets back to the same start by calling it again.
        run(std::string(kSlotLists) + kTemplateTables +
            "items = {{key = 7, name = 'bench'}, {key = 8, name = 'bin', catalogue_byte = 300, connection_points = 0, "
            "alt_name = 'bin2', colour_1 = {r = 1, g = 2, b = 258}}} "
            "style = {slots = {}, textures_a = {}, textures_b = {}} "
            "names = {{'a', 'b'}, {'c'}} "
            "levels = {[1] = {{{3, -1, 0}}}, [2] = {}, [3] = {}, [4] = {{{1}, {2, 3}}}} ");
    }
};

TEST_F(AssetTables, ItemsNamesAndLevelTables) {
    base_tables();
    InteractiveAssets* a = nullptr;
    ASSERT_TRUE(build(a));
    ASSERT_EQ(a->item_catalogue.count, 2);
    const ItemCatalogueEntry* bench = a->item_at(0);
    const ItemCatalogueEntry* bin = a->item_at(1);
    // The test does not rely on the order of the catalogue: if the first entry is not the one with
    // key 7, the two pointers are exchanged before the fields are compared.
    if (bench->key != 7) std::swap(bench, bin);
    EXPECT_STREQ(bench->name->c_str(), "bench");
    // The first item has no alt_name, and the field then holds the pool's own empty handle. The
    // comparison is of handles, not of text.
    EXPECT_EQ(bench->alt_name, StringPool::instance().empty());
    EXPECT_EQ(bench->catalogue_byte, 0);
    EXPECT_EQ(bench->connection_points, 0);
    // The script value 300 is kept as its low byte: 300 - 256 = 44.
    EXPECT_EQ(bin->catalogue_byte, 44);
    EXPECT_EQ(bin->connection_points, 1);  // 0 is true for scripts
    EXPECT_STREQ(bin->alt_name->c_str(), "bin2");
    EXPECT_EQ(bin->colours[1][2], 2);  // the low byte of 258

    ASSERT_EQ(a->name_list.count, 3);
    // The two script lists {'a', 'b'} and {'c'} are joined in order into one list, so indices 0, 1
    // and 2 hold a, b and c.
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(a->name_list.as<NameHandle*>(i)->c_str(), std::string(1, char('a' + i)).c_str());

    const LevelList* list = a->level_list(0, 0, 0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 2);  // negative levels are skipped
    EXPECT_EQ(list->as<int32_t>(0), 3);
    EXPECT_EQ(list->as<int32_t>(1), 0);
    // Script indices start at 1 and native ones at 0, so this reads levels[4][1][2], the list {2,
    // 3}, and its second element is 3.
    EXPECT_EQ(a->level_list(3, 0, 1)->as<int32_t>(1), 3);
    // levels[2] is an empty table, and a position that no list fills gives null, not a list with a
    // count of zero. Callers have to test the pointer first.
    EXPECT_EQ(a->level_list(1, 0, 0), nullptr);
    ASSERT_EQ(a->style_table.count, 1);
    delete a;
}

// Counts the instance-file requests it was asked for and those given back; serves `file` once
// `ready`.
struct CountingFileService : ModelFileService {
    int32_t started = 0, ended = 0;
    bool ready = false;
    std::vector<uint8_t> file;
    // Stores this service in the record as its request, which is how end_load later recognises a
    // record it gave out. The file name is ignored, so whatever is asked for gets the same bytes.
    FileLoadRecord load_file(const NameArg&) override {
        ++started;
        FileLoadRecord r;
        FileLoadRecord::clear(&r);
        r.request = this;
        return r;
    }
    // Returns 0 while the file is pending and 1 once it has arrived. A call made while ready is
    // set allocates a new copy on the engine heap and overwrites r.bytes, and end_load frees
    // nothing, so the bytes are left to whoever holds the record.
    int32_t load_state(FileLoadRecord& r) override {
        if (!ready) return 0;
        auto* data = static_cast<uint8_t*>(engine_heap().allocate(file.size()));
        std::memcpy(data, file.data(), file.size());
        r.bytes = ByteBufferRecord{data, static_cast<int32_t>(file.size()), static_cast<int32_t>(file.size()), 1};
        return 1;
    }
    // A record that did not come from this service adds 100 instead of 1, so the exact counts
    // expected in the tests fail on a mixed-up record as well as on a missing or repeated call.
    void end_load(FileLoadRecord& r) override { ended += r.request == this ? 1 : 100; }
};
struct ServiceLoader : ModelLoader {
    CountingFileService service;
    ModelFileService* file_service() override { return &service; }
    ModelInstance* load(const NameArg&, void*, const uint8_t*, int32_t, uint8_t, bool) override { return nullptr; }
};

TEST_F(AssetTables, TheInstanceFileIsAskedOfTheLoaderAndGivenBackOnReleaseOrRefusal) {
    base_tables();
    ServiceLoader loader;
    InteractiveAssets* a = nullptr;
    ASSERT_TRUE(build(a, nullptr, &loader));
    EXPECT_EQ(loader.service.started, 1);
    EXPECT_FALSE(a->is_loaded());
    delete a;
    EXPECT_EQ(loader.service.ended, 1);

    // Four parts are more than a description takes, so this build fails while the templates are
    // read. The counters then show that the request had been made before the refusal and was still
    // ended.
    run("templates.b_tables.Choice2[4].part_count = 4");
    std::string error;
    EXPECT_FALSE(build(a, &error, &loader));
    EXPECT_EQ(loader.service.started, 2);
    EXPECT_EQ(loader.service.ended, 2);  // the refused context gave its request back
    delete a;
}

TEST_F(AssetTables, ATemplatesPartKeysFindTheServedInstanceFileAndFillItsSlotWithStampedRecords) {
    base_tables();
    // Slot 6 of the template: kind stand, part variants {4, 5}, key numbers 107 and 207, extra
    // kind 2 on its last part (link index 3), colour 0 of set 3 (19, 20, 21).
    InstanceFileWriter w;
    // The run names follow from slot 6. Part numbers and variants are written one higher than
    // stored, so part 0 with variant 4 gives p1_v5 and part 1 with variant 5 gives p2_v6, with x2
    // for the extra kind on the last part. The first run covers records 0 and 1, the second record
    // 2. The third run ends in 208 and belongs to another slot; taking it as well would give six
    // records instead of three.
    w.run("stand_main_p1_v5_107_207", 0, 2).run("stand_main_p2_v6_x2_107_207", 2, 1).run("stand_main_p1_v5_107_208", 0, 3);
    // The second record alone has its lowest flag bit set, so the test can see that stamping keeps
    // a record's own bit.
    w.record(1, 2, 3, 0, 0).record(4, 5, 6, 0, 0x1).record(7, 8, 9, 0, 0);
    ServiceLoader loader;
    loader.service.file = w.bytes();
    InteractiveAssets* a = nullptr;
    ASSERT_TRUE(build(a, nullptr, &loader));
    EXPECT_FALSE(a->is_loaded());
    loader.service.ready = true;
    // This poll finds the file ready and also reads its runs, so part_runs is filled once it
    // returns true. The count of 3 covers all runs in the file, including the one that slot 6 does
    // not use.
    ASSERT_TRUE(a->is_loaded());
    ASSERT_EQ(a->part_runs.count, 3);

    const auto* d6 = static_cast<const InteractiveObjectDesc*>(a->group_at(0)->descs.pointer(6));
    InteractiveObject::build_part_geometry(*a, QuatTransform::identity(), *d6, 6);
    const ByteBufferRecord* b = a->slot_buffers[6];
    int32_t count;
    // The slot buffer is a 4-byte count followed by records of 60 bytes, each with its position at
    // offset 0 and its flags at offset 48. Record 1 therefore starts at byte 64 and its flags at
    // byte 112. Copying with memcpy avoids relying on the alignment of the byte buffer.
    std::memcpy(&count, b->data, 4);
    ASSERT_EQ(count, 3);
    // The colour fills the top three bytes, the slot number the seven bits below them, and bit 0
    // is left for the record's own flag. Colour (19, 20, 21) is 1250325; times 128 plus 6 is
    // 160041606, and doubled that is the stamp.
    const uint32_t stamp = 320083212u;  // ((19 * 65536 + 20 * 256 + 21) * 128 + 6) * 2
    const float expected[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    for (int i = 0; i < 3; ++i) {
        float pos[3];
        uint32_t flags;
        std::memcpy(pos, b->data + 4 + 60 * i, 12);
        std::memcpy(&flags, b->data + 4 + 60 * i + 48, 4);
        EXPECT_EQ(pos[0], expected[i][0]) << i;
        EXPECT_EQ(pos[2], expected[i][2]) << i;
        EXPECT_EQ(flags, stamp | (i == 1 ? 1u : 0u)) << i;
    }
    InteractiveObject::clear_geometry(*a);
    // After clear_geometry the context's shared geometry_buffer starts with a count of 3, the
    // number of records that slot buffer 6 held.
    std::memcpy(&count, a->geometry_buffer->data, 4);
    EXPECT_EQ(count, 3);
    delete a;
}

TEST_F(AssetTables, GroupTemplatesTakePerSlotListsAndTables) {
    base_tables();
    InteractiveAssets* a = nullptr;
    ASSERT_TRUE(build(a));
    ASSERT_EQ(a->group_catalogue.count, 1);
    const GroupCatalogueEntry* g = a->group_at(0);
    // The template's name joins the two kind names with the B kind first, although the script
    // table gives kind_a first.
    EXPECT_EQ(std::string(g->name->c_str()), "Choice2 Row");
    EXPECT_EQ(g->kind_a, 1);
    EXPECT_EQ(g->kind_b, 2);
    ASSERT_EQ(g->descs.count, 20);
    const auto* d6 = static_cast<const InteractiveObjectDesc*>(g->descs.pointer(6));
    // Slot index 6 takes slot entry e7.
    EXPECT_EQ(d6->slot_index, 6);
    EXPECT_EQ(d6->variant, 7 % 3);
    EXPECT_EQ(d6->key_number_a, 107);
    // A quaternion holds the sine and cosine of half the angle. Entry e7 has an angle of 70
    // degrees, so the y and w components are sin 35 and cos 35, about 0.574 and 0.819; dividing by
    // 360 instead of 180 does the halving.
    EXPECT_NEAR(d6->transforms[0].rotation[1], std::sin(70.0f * 3.14159265f / 360.0f), 1e-5f);
    EXPECT_NEAR(d6->transforms[0].rotation[3], std::cos(70.0f * 3.14159265f / 360.0f), 1e-5f);
    // Native slot 6 reads the seventh row of the A table, whose position is {7, 14, 21}; the same
    // row gives the key number 207 below.
    EXPECT_EQ(d6->transforms[0].translation[1], 14.0f);
    EXPECT_EQ(d6->key_number_b, 207);
    EXPECT_EQ(d6->kind, 2);
    EXPECT_EQ(d6->fitting_kind, 1);
    EXPECT_EQ(d6->fitting_style, 3);
    EXPECT_EQ(d6->part_variant[1], 5);
    EXPECT_EQ(d6->part_variant_b[0], 6);
    EXPECT_EQ(d6->part_variant[2], 0);  // beyond part_count: the start value
    EXPECT_EQ(d6->step_offset[2], 3.0f);
    EXPECT_EQ(d6->param_e, 10);
    // Colours of parts 0 and 1 from the lists; colour 2 keeps its start value.
    EXPECT_EQ(d6->colour_sets[2][1][2], 44);
    EXPECT_EQ(d6->colour_sets[3][0][0], 19);
    EXPECT_EQ(d6->colour_sets[0][2][0], 112);
    // The base offset turns with the slot's rotation.
    EXPECT_NEAR(d6->base_offset[0], std::sin(70.0f * 3.14159265f / 180.0f), 1e-5f);
    const auto* d0 = static_cast<const InteractiveObjectDesc*>(g->descs.pointer(0));
    EXPECT_EQ(d0->key_number_a, 101);
    delete a;
}

TEST_F(AssetTables, TemplatesBeyondTheLimitsAndBadValuesAreRefusedNamingTheField) {
    const struct {
        const char* change;
        const char* field;
    } cases[] = {
        {"templates.b_tables.Choice2[4].part_count = 4", "part_count"},
        {"templates.slot_lists[4] = nil", "slot_lists"},
        {"templates.a_tables.Row[20] = nil", "A table"},
        {"templates.b_tables.Choice2[1].colours_3 = {{r = 1, g = 1, b = 1}}", "colours_3"},
        {"templates.b_tables.Choice2[2].part_variants = {1}", "part_variants"},
        {"templates.b_tables.Choice2[2].kind = 'tall'", "DescKind"},
        {"items[1].key = 'seven'", "key"},
        {"style.slots = {[1] = 'tex'}", "string key"},
        {"names = {{'a', {}}}", "string"},
    };
    for (const auto& c : cases) {
        // The tables are rebuilt for each case, so the one bad value set by the next line is the
        // sole difference from tables that build, and an earlier case cannot cause the error.
        base_tables();
        run(c.change);
        InteractiveAssets* a = nullptr;
        std::string error;
        EXPECT_FALSE(build(a, &error)) << c.change;
        EXPECT_NE(error.find(c.field), std::string::npos) << c.change << ": " << error;
        delete a;  // never built
    }
}

// A list the script's tables make longer than the room that can be had: a script error naming the
// list, and the context made so far is released (the checked build's leak check sees anything
// left); the same tables build once the room is back.
TEST_F(AssetTables, AListWhoseRoomCannotBeHadIsAScriptErrorNamingIt) {
    // The refused size is that of the list's storage once it doubles to 32 KiB (24 KiB for the
    // 24-byte elements of level tables and columns).
    const struct {
        const char* change;
        // The sizes follow from capacities that double. 3000 name pointers do not fit in 2048
        // places, so the list grows to 4096 of 8 bytes, 32768. 5000 four-byte levels need 8192
        // places, again 32768. 1000 elements of 24 bytes need 1024 places, 24576. Changing an
        // element's size or the growth rule means working these numbers out again.
        size_t refused;
        const char* list;
    } cases[] = {
        {"names = {{}} for i = 1, 3000 do names[1][i] = 'n' end", 32768, "a name list"},
        {"local l = {} for i = 1, 5000 do l[i] = i % 4 end levels[1] = {{l}}", 32768, "a level list"},
        {"local c = {} for i = 1, 1000 do c[i] = {} end levels[1] = {c}", 24576, "a level column"},
        {"local t = {} for i = 1, 1000 do t[i] = {} end levels[1] = t", 24576, "a level table"},
        {"for i = 3, 3000 do items[i] = {key = i, name = 'item'} end", 32768, "the item catalogue"},
        {"for i = 1, 5000 do slot_lists[1][i] = {variant = 0, angle = i, key_number = i} end", 32768, "the variant lists"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        base_tables();
        run(c.change);
        InteractiveAssets* a = nullptr;
        std::string error;
        SizeRefusingHeap heap;
        heap.rest = engine_context().heap;
        heap.refused = c.refused;
        // The refusing heap is in place for the build alone and passes other sizes on to the real
        // one. It must be taken out before the loop body ends, because it is a local object; build
        // catches the script error itself, so the restoring line is reached on failure too.
        engine_context().heap = &heap;
        const bool built = build(a, &error);
        engine_context().heap = heap.rest;
        EXPECT_FALSE(built);
        EXPECT_NE(error.find(std::string("SetupWorkspace: not enough memory for ") + c.list), std::string::npos) << error;
        EXPECT_EQ(a, nullptr);
        // The script tables have not been touched since the refusal, so this success shows that
        // the missing room was the sole cause.
        ASSERT_TRUE(build(a, &error)) << error;
        delete a;
    }
}

TEST_F(AssetTables, LayoutClassDefaultsSettingsAndCorners) {
    run("l = InteractiveLayout()");
    EXPECT_TRUE(truth("l.enabled and l.setting_a == 8 and l.setting_b == 0 and l.setting_d == 0"));
    run("l.setting_b = 300");
    // The setter keeps the low byte of the number: 300 becomes 44, without an error.
    EXPECT_EQ(number("l.setting_b"), 44);
    EXPECT_NE(run_error("l.setting_c = 'x'").find("number"), std::string::npos);
    EXPECT_NEAR(number("l:world_corners()[1].x"), -21.9, 1e-5);
    EXPECT_NEAR(number("l:world_corners()[4].y"), -13.75, 1e-5);
    EXPECT_EQ(number("#l:world_corners()"), 4);
    EXPECT_EQ(number("l:rotation().w"), 1);
}

TEST_F(AssetTables, DescriptionTablesRoundTripAndTheVariantReadsBack) {
    InteractiveObjectDesc d;
    LuaTableRef t;
    // The table writers leave their table on the Lua stack and refer to it by index. Remembering
    // the top lets the test drop such tables with one lua_settop, but only after the last use of
    // t.
    const int top = lua_gettop(L);
    InteractiveObjectDesc::to_script_table(d, t);
    lua_pushvalue(L, t.index);
    lua_setglobal(L, "t");
    lua_settop(L, top);
    EXPECT_EQ(number("t.part_count"), 1);
    EXPECT_TRUE(truth("t.fitting_kind == DescFitting.seat"));
    EXPECT_EQ(number("t.key_number_b"), 100);
    EXPECT_EQ(number("t.link_index"), -1);
    // Scripts see param_index counted from 1 while the field counts from 0, so the start value 0
    // is written as 1. The slot_index below is written unchanged as 0.
    EXPECT_EQ(number("t.param_index"), 1);
    EXPECT_EQ(number("t.slot_index"), 0);
    EXPECT_EQ(number("t.colour_set_1[3].b"), 69);
    EXPECT_EQ(text("t.kind_name"), "none_main");

    InteractiveObjectDesc e;
    e.kind = 4;
    e.variant = 2;
    e.part_variant[2] = 9;
    e.colour_sets[2][1][0] = 77;
    e.transforms[0].translation[1] = 6.0f;
    e.param_e = 5;
    e.fitting_style = 1;
    e.dirty[0] = 1;
    InteractiveObjectDesc::to_script_table(e, t);
    // A new description holds start values, so the changed values found in it afterwards must have
    // come through the table.
    InteractiveObjectDesc back;
    InteractiveObjectDesc::from_script_table(back, t);
    lua_settop(L, top);
    EXPECT_EQ(back.kind, 4);
    EXPECT_EQ(back.variant, 2);
    EXPECT_EQ(back.part_variant[2], 9);
    EXPECT_EQ(back.colour_sets[2][1][0], 77);
    EXPECT_EQ(back.transforms[0].translation[1], 6.0f);
    EXPECT_EQ(back.param_e, 5);
    EXPECT_EQ(back.dirty[0], 0);  // the writer writes no flags

    InteractiveObjectDesc::to_script_table_with_fitting_name(e, t);
    lua_pushvalue(L, t.index);
    lua_setglobal(L, "v");
    EXPECT_EQ(text("v.fitting_name"), "seat_end");
    // This form of the table carries fitting_name in place of fitting_style and param_e, so
    // reading it back cannot restore those two.
    EXPECT_TRUE(truth("v.fitting_style == nil and v.param_e == nil"));
    InteractiveObjectDesc kept;
    kept.fitting_style = 3;
    kept.param_e = 12;
    InteractiveObjectDesc::from_script_table(kept, t);
    lua_settop(L, top);
    EXPECT_EQ(kept.fitting_style, 3);  // missing keys keep the field
    EXPECT_EQ(kept.param_e, 12);
    EXPECT_EQ(kept.kind, 4);

    run("t2 = {param_index = 1, dirty_2 = 0, colour_set_0 = {{r = 1, g = 2, b = 3}}, colour_set_1 = {{r = 4, g = 5, b = 6}}, "
        "colour_set_2 = {{r = 7, g = 8, b = 9}}, colour_set_3 = {{r = 10, g = 11, b = 12}}}");
    lua_getglobal(L, "t2");
    t.state = L;
    t.index = lua_gettop(L);
    InteractiveObjectDesc::from_script_table(back, t);
    lua_settop(L, top);
    EXPECT_EQ(back.param_index, 0);
    // The script gave dirty_2 = 0, and 0 counts as true in Lua, so the flag is set.
    EXPECT_EQ(back.dirty[2], 1);
    EXPECT_EQ(back.colour_sets[3][0][2], 12);  // named components count as three
}

TEST_F(AssetTables, SingleFieldReaders) {
    run("f = {on = 0, off = false, handler = function() return 5 end}");
    lua_getglobal(L, "f");
    LuaTableRef t;
    t.state = L;
    t.index = lua_gettop(L);
    // The value 7 is neither of the results a read can store, so an untouched flag can be told
    // from one set to false or true.
    uint8_t flag = 7;
    EXPECT_FALSE(script_read_bool_field(t, "missing", &flag));
    EXPECT_EQ(flag, 7);  // unchanged
    EXPECT_TRUE(script_read_bool_field(t, "on", &flag));
    EXPECT_EQ(flag, 1);  // 0 is true for scripts
    EXPECT_TRUE(script_read_bool_field(t, "off", &flag));
    EXPECT_EQ(flag, 0);

    int32_t ref = -1;
    table_get_ref_field(t, "handler", &ref);
    ASSERT_NE(ref, -1);
    // The reader leaves a registry reference, not a stack value. The function has to be fetched
    // from the registry before it can be called, and it stays reachable there until the reference
    // is released.
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_call(L, 0, 1);
    EXPECT_EQ(lua_tointeger(L, -1), 5);
    lua_pop(L, 1);
    table_get_ref_field(t, "missing", &ref);  // the old reference released, none taken
    EXPECT_EQ(ref, -1);
    lua_pop(L, 1);
}

}  // namespace
