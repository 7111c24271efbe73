/*
 * Drives instanced model sets and clip name lists through the Lua bindings, with native checks
 * where a script cannot see the state. The fixture installs model resources and a file lookup as
 * shared services, then runs a script that leaves a `setup` table behind. A test that needs files
 * puts them in the `files` map before its script constructs a set, since loading looks them up
 * there. Script variables keep the native objects alive, so the tests that check leftovers drop
 * the variable and collect first.
 */
#include <gtest/gtest.h>

#include "anim/models/baked_clips.h"
#include "anim/models/instance_blob.h"
#include "anim/models/model_set_script.h"
#include "anim/scene_model.h"
#include "host/testing/thread_control.h"
#include "model_test_support.h"
#include "tests/support/script_fixture.h"

namespace {

// Owns what the shared services point at, so the pointers it installs in SetUp are good only for
// the life of one test.
class ModelSetScriptTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // Full resource paths are registered here, while the setup table gives short names:
        // "base_a" there becomes "models/crowd/base_a" when read.
        for (const char* n : {"models/crowd/base_a", "models/crowd/body", "models/crowd/hat"}) res.add_model(n);
        ModelSetServices s;
        s.resources = &res;
        // The map arrives through the context pointer, not a capture. The returned pointer refers
        // to the vector inside the map: adding other files leaves it good, but erasing or
        // overwriting that entry does not.
        s.find_file = [](void* ctx, const char* path) -> const std::vector<unsigned char>* {
            auto* files = static_cast<std::map<std::string, std::vector<unsigned char>>*>(ctx);
            auto it = files->find(path);
            return it == files->end() ? nullptr : &it->second;
        };
        s.file_context = &files;
        set_model_set_services(s);
        // The entries vary on purpose: variants keyed by name or by position, one or two texture
        // sets, and a mode that is absent, "alt" or "main".
        run(R"(
            setup = { kinds = {
                base = { { name = "alpha", model = "base_a", width = 128, height = 64,
                           variants = { red = { "ar1", "ar2", "ar3" } } } },
                body = { { name = "b1", model = "body", choices = { 0, 1 }, flag = true,
                           set_a = { colour = "ca", normal = "na", textures = { "a1", "a2", "a3" }, pairing = { 1, 0, 1 } },
                           set_b = { textures = { "b1", "b2" } } },
                         { name = "b2", model = "body", mode = "alt", choices = { 0 } } },
                headwear = { { name = "h", model = "hat", mode = "main", variants = { { "x", "y", "z" } } } },
            } }
        )");
    }
    // The base teardown runs while the services are still installed. Clearing them afterwards
    // keeps the shared state from pointing at `res` and `files` once the fixture is destroyed.
    void TearDown() override {
        ScriptFixture::TearDown();
        set_model_set_services(ModelSetServices{});
    }
    MemoryModelResources res;
    // File contents by full path; a path not in the map reads as a missing file.
    std::map<std::string, std::vector<unsigned char>> files;
};

}  // namespace

TEST_F(ModelSetScriptTest, SetupTableIsReadIntoGroupsAndVariants) {
    // The second argument leaves one result on the Lua stack, which is why the table is read at -1
    // and then popped.
    run("return setup", 1);
    const ModelSetDesc d = read_model_set_desc(L, -1);
    lua_pop(L, 1);
    // Script keys land in fixed slots: base in 0, body in 1, headwear in 3. Slot 2 has no key in
    // this table and must stay empty.
    ASSERT_EQ(d.kinds[0].size(), 1u);
    const ModelEntryDesc& base = d.kinds[0][0];
    EXPECT_EQ(base.model_name, "models/crowd/base_a");
    EXPECT_EQ(base.variant_names, (std::vector<std::string>{"red"}));
    // A variant's triple is spread over the texture lists with a suffix: the first name goes to
    // list 0 as "_c", the third to list 3 as "_s".
    EXPECT_EQ(base.texture_names[0], (std::vector<std::string>{"ar1_c"}));
    EXPECT_EQ(base.texture_names[3], (std::vector<std::string>{"ar3_s"}));
    // `groups` is a bit mask: no mode gives 3 (both groups), "alt" gives 2 and "main" gives 1.
    EXPECT_EQ(base.groups, 3);
    ASSERT_EQ(d.kinds[1].size(), 2u);
    const ModelEntryDesc& body = d.kinds[1][0];
    EXPECT_EQ(body.variant_count_a, 3);
    EXPECT_EQ(body.variant_count_b, 2);
    EXPECT_EQ(body.texture_names[0].size(), 5u);  // the first set's textures before the second's
    // Index 3 is where the second set starts, because the first set contributes three textures (0
    // to 2).
    EXPECT_EQ(body.texture_names[0][3], "b1_c");
    EXPECT_EQ(body.pairing, (std::vector<int32_t>{1, 0, 1}));
    EXPECT_EQ(body.choices, (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(body.flag);
    EXPECT_EQ(d.kinds[1][1].groups, 2);
    EXPECT_EQ(d.kinds[1][1].texture_width, 256);  // kept from the entry before
    EXPECT_EQ(d.kinds[3][0].groups, 1);
    EXPECT_TRUE(d.kinds[2].empty());
    // Without the sub-table everything reads as empty.
    run("return {}", 1);
    const ModelSetDesc empty = read_model_set_desc(L, -1);
    lua_pop(L, 1);
    for (const auto& k : empty.kinds) EXPECT_TRUE(k.empty());
    // A numeric name is refused outright, although Lua would convert a number to a string, as the
    // name list's append does with 5.
    EXPECT_NE(run_error("InstancedModelSet(nil, nil, nil, nil, nil, 'nofile', { kinds = { base = { { name = 3, model = 'm' } } } }, 3, false)")
                  .find("'name' must be a string"), std::string::npos);
}

TEST_F(ModelSetScriptTest, ScriptSetLoadsLevelsAndTint) {
    files[kModelAnimationFile] = write_animation_file(AnimationFile{{"root"}, {{"walk", 0, 2, 1}}, std::vector<BakedElement>(2, kBakedDefault), {}, {}, {}});
    // The set is constructed with 'town', which resolves to this path under the crowd folder.
    files["models/crowd/town.instances"] = write_instance_file({"crowd"}, {make_instance_record(10, 0, 0, "alpha", "red", 0, 0)});
    run("s = InstancedModelSet(nil, nil, nil, nil, nil, 'town', setup, 2, false)");
    EXPECT_TRUE(truth("s:finish_loading()"));
    // Asking again after loading has finished must still answer true.
    EXPECT_TRUE(truth("s:finish_loading()"));
    // The second argument selects a ceiling, and the lower of request and ceiling wins: ceiling 1
    // allows 25, so 80 becomes 25. Negative requests become 0.
    run("s:set_level_capped(80, 1)");
    EXPECT_EQ(number("s:get_level()"), 25);
    run("s:set_level_capped(-5, 3)");
    EXPECT_EQ(number("s:get_level()"), 0);
    run("s:set_level(150)");
    EXPECT_EQ(number("s:get_level()"), 100);
    // Adding works on a starting value of 1, hence 1 + 0.5 = 1.5. Component 3 is accepted and 4 is
    // refused.
    run("s:add_tint(3, 0.5)");
    EXPECT_EQ(number("s:get_tint(3)"), 1.5);
    EXPECT_NE(run_error("s:add_tint(4, 1)").find("tint component"), std::string::npos);
    // Two toggles cancel out, so this also shows that the set started visible.
    run("s:toggle_visible() s:toggle_visible()");
    EXPECT_TRUE(truth("s:is_visible()"));
    // Setting the scaled value must leave the stored scale itself at 2.
    run("s.scale = 2 s:set_scaled_value(3)");
    EXPECT_EQ(number("s.scale"), 2);
    run("a = ClipNameList() a:append('WALK') b = ClipNameList() s:assign_clips(a, b, true)");
    EXPECT_NE(run_error("s:assign_clips(1, b, true)").find("ClipNameList"), std::string::npos);
    // The GPU side is released by hand before the collector destroys the set. Destruction must not
    // give the same references back again, or the model count would end below 0.
    run("s:release_gpu() s = nil");
    collect();
    EXPECT_EQ(res.model_refs, 0);
    EXPECT_EQ(res.live_texture_refs(), 0);
}

TEST_F(ModelSetScriptTest, ClipNameListOperationsAndLimits) {
    // The first loop walks an empty list and must add nothing. Insert takes the name first and the
    // position second, so "b" at 2 pushes "c" to 3. The set to "d" comes after the second loop, so
    // `seen` still ends in 3c while t[3] is "d".
    run(R"(
        l = ClipNameList()
        seen = {}
        for i, n in l:each() do seen[#seen + 1] = n end
        l:append("a") l:append("c") l:insert("b", 2)
        for i, n in l:each() do seen[#seen + 1] = i .. n end
        l:set(3, "d")
        t = l:to_table()
    )");
    EXPECT_EQ(text("table.concat(seen, ',')"), "1a,2b,3c");
    EXPECT_EQ(text("t[3]"), "d");
    EXPECT_EQ(number("l:count()"), 3);
    EXPECT_EQ(text("l:at(2)"), "b");
    EXPECT_NE(run_error("l:get(4)").find("index outside"), std::string::npos);
    EXPECT_NE(run_error("l:get(0)").find("index outside"), std::string::npos);
    // The list holds three names here; 21 more bring it to the limit of 24.
    run("for i = 4, 24 do l:append('n' .. i) end");
    EXPECT_NE(run_error("l:append('x')").find("full"), std::string::npos);
    EXPECT_NE(run_error("l:insert('x', 1)").find("full"), std::string::npos);
    run("l:clear()");
    EXPECT_EQ(number("l:count()"), 0);
    EXPECT_EQ(number("l:instance_size()"), 208);
}

// The first line of a script error: the message, without the stack traceback.
std::string first_line(const std::string& error) { return error.substr(0, error.find('\n')); }

// The clip name list's errors: positions are argument errors, checked before the name is read;
// a full list refuses append and insert before reading any argument; the step past the end gives
// no values.
TEST_F(ModelSetScriptTest, ClipNameListPositionsErrorsAndIteration) {
    // `l` holds "a" and the number 5 stored as "5"; `f` is filled to its 24 names so that its
    // calls hit the limit.
    run("l = ClipNameList() l:append('a') l:append(5) f = ClipNameList() for i = 1, 24 do f:append('n' .. i) end");
    // Argument numbers leave out the list when the call uses a colon, so the position in l:get(3)
    // is #1. With a plain dot call the list itself is #1. The iterator is called without a name,
    // which Lua reports as '?'. Rows with two bad arguments pin down which check comes first.
    const struct {
        const char* code;
        const char* error;
    } cases[] = {
        {"l:get(3)", "test:1: bad argument #1 to 'get' (index outside the list)"},
        {"l:at(0)", "test:1: bad argument #1 to 'at' (index outside the list)"},
        {"l:get('x')", "test:1: bad argument #1 to 'get' (number expected, got string)"},
        {"l:set(3, {})", "test:1: bad argument #1 to 'set' (index outside the list)"},
        {"l:set(1, {})", "test:1: bad argument #2 to 'set' (string expected, got table)"},
        {"l:insert({}, 4)", "test:1: bad argument #2 to 'insert' (index outside the list)"},
        {"l:insert({}, 1)", "test:1: bad argument #1 to 'insert' (string expected, got table)"},
        {"l:append({})", "test:1: bad argument #1 to 'append' (string expected, got table)"},
        {"f:append({})", "test:1: name list is full (24 names)"},
        {"f:insert({}, 99)", "test:1: name list is full (24 names)"},
        {"f:insert('x', 1)", "test:1: name list is full (24 names)"},
        {"ClipNameList.get(5, 1)", "test:1: bad argument #1 to 'get' (ClipNameList expected, got number)"},
        {"select(1, l:each())(l)", "test:1: bad argument #2 to '?' (number expected, got no value)"},
    };
    for (const auto& k : cases) EXPECT_EQ(first_line(run_error(k.code)), k.error) << k.code;
    // Row order matters, because the later rows change `l`. Append makes a,5,b; insert at 4 is
    // allowed as count + 1; set then replaces that name with d. The iterator keeps no state: given
    // position 0 it returns 1 and "a", and given 2, the last, it returns nothing.
    const struct {
        const char* expression;
        const char* value;
    } values[] = {
        {"l:count()", "2"},
        {"l:get(2)", "5"},
        {"#l:to_table()", "2"},
        {"type(l.count)", "function"},
        {"type(l.to_table)", "function"},
        {"select('#', select(1, l:each())(l, 2))", "0"},
        {"select('#', select(1, l:each())(l, -1))", "0"},
        {"select(1, l:each())(l, 1)", "2"},
        {"select(2, select(1, l:each())(l, 0))", "a"},
        {"l:append('b')", "true"},
        {"select('#', l:insert('c', 4))", "0"},
        {"select('#', l:set(4, 'd'))", "0"},
        {"table.concat(l:to_table(), ',')", "a,5,b,d"},
        {"f:count()", "24"},
        {"type(l.iterate)", "nil"},
    };
    for (const auto& v : values) EXPECT_EQ(text(v.expression), v.value) << v.expression;
}

// Every stored name holds one reference; failed and replaced stores leave none behind.
TEST_F(ModelSetScriptTest, ClipNameListHoldsOneReferencePerStoredName) {
    // Interning takes a reference for the test itself. It is part of the baseline below and is
    // given back at the end.
    NameHandle* probe = StringPool::instance().intern("probe");
    const int32_t base = probe->count.load();
    const auto refs = [&] { return probe->count.load() - base; };
    run("l = ClipNameList() l:append('probe') l:append('x')");
    EXPECT_EQ(refs(), 1);
    // The rows run in order on one list, starting as probe,x. Storing a name over itself must stay
    // at 1. After the insert there are three names, so 21 appends fill the list and the next two
    // stores fail without gaining a reference. Lua frees an object with a finalizer one cycle
    // after running it, hence the two collections in the last row.
    const struct {
        const char* code;
        bool fails;
        int32_t refs;
    } steps[] = {
        {"l:set(1, 'probe')", false, 1},
        {"l:set(2, 'probe')", false, 2},
        {"l:set(3, 'probe')", true, 2},
        {"l:insert('probe', 9)", true, 2},
        {"l:insert('probe', 1)", false, 3},
        {"l:set(1, 'y')", false, 2},
        {"for i = 1, 21 do l:append('z') end", false, 2},
        {"l:append('probe')", true, 2},
        {"l:insert('probe', 1)", true, 2},
        {"l:clear()", false, 0},
        {"l:append('probe') l = nil collectgarbage() collectgarbage()", false, 0},
    };
    for (const auto& s : steps) {
        if (s.fails) run_error(s.code);
        else run(s.code);
        EXPECT_EQ(refs(), s.refs) << s.code;
    }
    name_release(probe);
}

TEST_F(ModelSetScriptTest, VirtualClockSeedPlacesIdentically) {
    files[kModelAnimationFile] = write_animation_file(AnimationFile{{"root"}, {{"walk", 0, 4, 1}}, std::vector<BakedElement>(4, kBakedDefault), {}, {}, {}});
    std::vector<InstanceRecord> recs;
    for (int i = 0; i < 30; ++i) recs.push_back(make_instance_record(static_cast<float>(i) - 15, 0, 3, "alpha", "red", 0, 0.5f));
    files["models/crowd/town.instances"] = write_instance_file({"crowd"}, recs);
    // 12,345,678.9 ms of virtual time: 12,345,678,901 microseconds, low 32 bits.
    host::testing::use_virtual_clock(123456789012);
    // Both sets are constructed while the virtual clock stands still, so they take the same seed
    // from it.
    run("s1 = InstancedModelSet(nil, nil, nil, nil, nil, 'town', setup, 3, true) s2 = InstancedModelSet(nil, nil, nil, nil, nil, 'town', setup, 3, true)");
    host::testing::use_real_clock();
    run("return s1, s2", 2);
    // The raw pointers outlive the pop because the globals s1 and s2 still hold the sets.
    auto* a = model_set_arg(L, -2);
    auto* b = model_set_arg(L, -1);
    lua_pop(L, 2);
    // Checked before loading finishes, since placement advances the state. The value is
    // 12345678901 - 2 x 2^32 = 3755744309, which is negative as a signed 32-bit number, so both
    // sides are compared unsigned.
    EXPECT_EQ(static_cast<uint32_t>(a->random_state), static_cast<uint32_t>(12345678901ull));
    EXPECT_TRUE(truth("s1:finish_loading() and s2:finish_loading()"));
    ASSERT_EQ(a->instances.size(), 30u);
    EXPECT_EQ(a->packed_instance_values, b->packed_instance_values);
    EXPECT_EQ(a->random_state, b->random_state);
    for (size_t i = 0; i < 30; ++i) EXPECT_EQ(a->instances[i].delay, b->instances[i].delay);
    EXPECT_TRUE(a->clip_buffer_built);
    run("l = ClipNameList() l:append('walk') s1:assign_clips(l, l, true)");
    a->run_frame_jobs_inline(0.1f);
    std::vector<ModelDrawCommand> cmds;
    a->draw(cmds);
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds[0].part->kind, 0);
    // All 30 records name alpha, and one draw command carries them together.
    EXPECT_EQ(cmds[0].instance_count, 30);
}

// A script's set is the scene model the setup workspace shows placements through: converted as a
// scene model, its rebuild places a supplied blob's instances, and while its visible byte is clear
// the engine's frame leaves it undrawn.
TEST_F(ModelSetScriptTest, ASetIsASceneModelThatPlacesSuppliedBlobs) {
    files[kModelAnimationFile] = write_animation_file(AnimationFile{{"root"}, {{"walk", 0, 2, 1}}, std::vector<BakedElement>(2, kBakedDefault), {}, {}, {}});
    // No file exists under this name, so the set finishes loading with no instances and waits for
    // a blob.
    run("s = InstancedModelSet(nil, nil, nil, nil, nil, 'nofile', setup, 3, false)");
    EXPECT_TRUE(truth("s:finish_loading()"));
    run("return s", 1);
    // The same stack value is converted twice, as a scene model and as a set; the global `s` keeps
    // both pointers good after the pop.
    auto* scene = static_cast<SceneModel*>(LuaBinding::to_native(L, &g_scene_model_class.descriptor, -1, nullptr));
    InstancedModelSet* set = model_set_arg(L, -1);
    lua_pop(L, 1);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(set->instances.empty());
    const std::vector<unsigned char> blob = write_instance_blob(
        {make_instance_record(1, 0, 2, "alpha", "red", 0, 0), make_instance_record(3, 0, 4, "alpha", "red", 0, 0)});
    // Hidden before the rebuild, which must place the instances all the same.
    scene->visible = 0;
    scene->rebuild(blob.data(), static_cast<int32_t>(blob.size()), 1);
    std::vector<bool> shown;
    // The context pointer collects one flag per live set, so the single expected entry also proves
    // that no other set is alive.
    for_each_live_model_set([](InstancedModelSet*, bool s, void* out) { static_cast<std::vector<bool>*>(out)->push_back(s); }, &shown);
    EXPECT_EQ(shown, std::vector<bool>{false});
    scene->visible = 1;
    ASSERT_EQ(set->instances.size(), 2u);
    // Positions take four floats per instance, so index 4 is the second instance's x.
    EXPECT_FLOAT_EQ(set->instance_positions[4], 3.0f);
    run("s = nil");
    collect();
    EXPECT_EQ(live_model_set_count(), 0);
}
