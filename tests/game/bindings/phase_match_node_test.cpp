#include "game/bindings/phase_match_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/clip_library.h"
#include "anim/clip_services.h"
#include "game/bindings/blend_nodes.h"
#include "game/sim/anim/anim_controller.h"
#include "script/binding/fatal_error.h"
#include "script/binding/stack_ref.h"
#include "script/modules/anim_graph.h"
#include "tests/support/script_fixture.h"

namespace {

struct RecordLibrary : ClipLibrary {
    std::vector<std::string> names;
    std::vector<ClipRecord> records;
    ClipObject* clip_for(uint32_t) override { return nullptr; }
    int32_t resolve(uint32_t hash) const override {
        for (size_t i = 0; i < names.size(); ++i)
            if (hash_name_lower32(names[i].c_str()) == hash) return static_cast<int32_t>(i);
        return -1;
    }
    uint32_t clip_hash(int32_t id) const override { return hash_name_lower32(names.at(id).c_str()); }
    const ClipRecord* clip_record(int32_t id) const override {
        return id >= 0 && static_cast<size_t>(id) < records.size() ? &records[id] : nullptr;
    }
    int32_t add(const char* name, float length, bool loops, std::vector<float> markers) {
        ClipRecord r{};
        r.length = length;
        r.flags = loops ? 1 : 0;
        r.marker_set.count = static_cast<int32_t>(markers.size());
        for (size_t i = 0; i < markers.size(); ++i) r.marker_set.times[i] = markers[i];
        names.push_back(name);
        records.push_back(r);
        return static_cast<int32_t>(names.size() - 1);
    }
};

struct RecordingController : AnimController {
    std::vector<std::string>* requests;
    explicit RecordingController(const ClipLibrary* lib, std::vector<std::string>* log) : AnimController(lib), requests(log) {}
    void request(const char* name, bool load) override { requests->push_back(std::string(name) + (load ? "!" : "")); }
};

struct FatalCalled {};

TEST(PhaseAlignment, ShiftsTheTargetToTheSourcePositionWithinItsInterval) {
    RecordLibrary lib;
    const int32_t source_clip = lib.add("s", 2.0f, true, {0.0f, 1.0f});
    const int32_t target_clip = lib.add("t", 4.0f, true, {1.0f, 3.0f});
    const int32_t still = lib.add("still", 4.0f, false, {1.0f, 3.0f});
    const int32_t one_marker = lib.add("one", 4.0f, true, {1.0f});
    const int32_t empty = lib.add("empty", 0.0f, true, {0.0f, 0.0f});
    struct Case {
        int32_t source, target;
        float source_time, target_time, expected;
    } cases[] = {
        {source_clip, target_clip, 0.5f, 1.5f, 2.5f},   // 1.5 - (0.25 - 0.5) x 4
        {source_clip, target_clip, 0.5f, 3.5f, 0.5f},   // across the loop point, 4.5 wrapped
        {source_clip, target_clip, 1.0f, 1.5f, 0.5f},   // the source at a marker: phase 0
        {source_clip, target_clip, 0.25f, 0.5f, 2.5f},  // target in [-1, 1]: 0.5 - (0.75 - 0.25) x 4, wrapped
        {source_clip, still, 0.5f, 1.5f, 1.5f},
        {source_clip, one_marker, 0.5f, 1.5f, 1.5f},
        {empty, target_clip, 0.0f, 1.5f, 1.5f},
    };
    for (const Case& c : cases) {
        // The source's time is its timing record's scaled value: value_b x scale.
        PhaseSource source{c.source, 0, 99.0f, c.source_time * 0.5f, 2.0f};
        PhaseTarget target{0.25f, c.target_time};
        align_phase(&lib, c.target, &source, &target);
        EXPECT_FLOAT_EQ(target.time, c.expected) << c.source_time << " " << c.target_time;
        EXPECT_EQ(target.weight, 1.0f);
    }
    PhaseTarget target{0.0f, 1.5f};
    align_phase(&lib, target_clip, nullptr, &target);
    EXPECT_EQ(target.weight, 1.0f);
    EXPECT_EQ(target.time, 1.5f);
}

class PhaseMatchTest : public ScriptFixture {
protected:
    RecordLibrary library;
    AnimGraph graph;
    std::vector<std::string> requests;
    RecordingController* controller = nullptr;

    void SetUp() override {
        ScriptFixture::SetUp();
        library.add("walk", 1.25f, true, {0.0f, 0.5f});
        library.add("walk_v", 2.0f, true, {});
        library.add("run", 0.75f, true, {});
        LuaBinding::push_object(L, &g_clip_library_class.descriptor, &library);
        lua_setglobal(L, "lib");
        LuaBinding::push_object(L, &g_anim_graph_class.descriptor, &graph);
        lua_setglobal(L, "graph");
        controller = new RecordingController(&library, &requests);  // the node takes it over
        LuaBinding::push_object(L, &g_anim_controller_class.descriptor, controller);
        lua_setglobal(L, "controller");
    }
    void TearDown() override {
        g_fatal_error_hook = nullptr;
        ScriptFixture::TearDown();
    }
    PhaseMatchNode* node(const char* global) {
        lua_getglobal(L, global);
        auto* n = static_cast<PhaseMatchNode*>(LuaBinding::to_native(L, &g_phase_match_node_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return n;
    }
    void write(PhaseMatchNode* n, BlendContext* context, const EvaluationRecord* instance, const std::string& description) {
        run("return " + description, 1);
        LuaStackRef ref{L, lua_gettop(L)};
        n->write_parameters(instance, context, &ref);
        lua_settop(L, 0);
    }
};

TEST_F(PhaseMatchTest, ParametersFromDefaultsInstanceAndDescription) {
    run("p = PhaseMatchNode.create('feet', lib, graph, controller, {default_a = {1, 2, 3}, default_b = {4, 5, 6}})");
    PhaseMatchNode* p = node("p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(sizeof(PhaseMatchNode), 688u);
    BlendContext context;
    p->declare_parameters(&context);
    const SortedKeyFloatTable& t = context.parameters;
    ASSERT_EQ(t.count, 8);
    const uint32_t sorted[8] = {0x124E5F70, 0x16EF73E9, 0x27A82BAA, 0x3D5D0AEF, 0x83BD2B5D, 0xA7B6FFDC, 0xC4BA2F20, 0xD9B9C7A2};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t.keys[i], sorted[i]);
    EXPECT_EQ(t.get(0x27A82BAA), 1.0f);
    EXPECT_EQ(t.get(0x124E5F70), 3.0f);
    EXPECT_EQ(t.get(0xD9B9C7A2), 6.0f);

    EvaluationRecord instance;
    instance.phase = 0.625f;
    p->write_parameters(&instance, &context, nullptr);
    EXPECT_EQ(t.get(0x16EF73E9), 0.625f);
    EXPECT_EQ(t.get(0x27A82BAA), 1.0f);  // nothing else without a description

    write(p, &context, nullptr, "{vector_a = Float4ValueA(7, 8, 9, 0), variant_name = 'default'}");
    EXPECT_EQ(t.get(0x83BD2B5D), 8.0f);
    EXPECT_EQ(t.get(0xA7B6FFDC), 0.0f);  // vector b absent: zero
    EXPECT_EQ(t.get(0xC4BA2F20), 0.0f);
    write(p, &context, nullptr, "{vector_a = Float4ValueA(), vector_b = Float4ValueA(1, 2, 3, 4), variant_name = 'left'}");
    EXPECT_EQ(t.get(0x3D5D0AEF), 2.0f);
    EXPECT_EQ(t.get(0xC4BA2F20), 1.0f);

    g_fatal_error_hook = [](uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw FatalCalled(); };
    for (const char* missing : {"{variant_name = 'x'}", "{vector_a = Float4ValueA()}"}) {
        run(std::string("return ") + missing, 1);
        LuaStackRef ref{L, lua_gettop(L)};
        EXPECT_THROW(p->write_parameters(nullptr, &context, &ref), FatalCalled) << missing;
        lua_settop(L, 0);
    }
}

TEST_F(PhaseMatchTest, NamesClipLengthAndTheFirstQueuedClip) {
    run(R"(
        p = PhaseMatchNode.create('feet', lib, graph, controller, {check_first = true})
        p:add('walk', nil, {mirror = true})
        p:add('run_v', nil, {mirror = true})
        p:add('Idle', nil, {mirror = false})
        p:add('jump')
        p:set_clip('RUN')
    )");
    PhaseMatchNode* p = node("p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(text("p:name()"), "feet");
    EXPECT_EQ(p->names_added, 4);
    EXPECT_EQ(p->clip_length, 0.75f);
    EXPECT_NE(run_error("p:set_clip('nowhere')").find("nowhere"), std::string::npos);
    p->prepare();
    EXPECT_EQ(requests, (std::vector<std::string>{"walk_v!", "run!", "Idle!", "jump!"}));

    struct Case {
        bool active, queued;
        uint8_t expected;
    } cases[] = {{false, true, 1}, {true, true, 0}, {false, false, 0}};
    for (const Case& c : cases) {
        controller->active_count = c.active ? 1 : 0;
        controller->active[0].clip_id = 1;  // walk_v, the first name
        controller->queued_count = c.queued ? 1 : 0;
        controller->queued[0].clip_id = 1;
        p->first_is_queued = 7;
        p->prepare();
        EXPECT_EQ(p->first_is_queued, c.expected) << c.active << c.queued;
    }
    run("for i = 5, 32 do p:add('n' .. i) end");
    EXPECT_NE(run_error("p:add('too many')").find("32"), std::string::npos);
}

TEST_F(PhaseMatchTest, CastControllerAndOwnership) {
    run("p = PhaseMatchNode.create('feet', lib, graph, controller)");
    EXPECT_TRUE(truth("PhaseMatchNode.cast(p) == p"));
    EXPECT_TRUE(truth("p:controller() ~= nil"));
    run("s = SlotBlendNode.create('legs', lib, graph, {})");
    EXPECT_NE(run_error("PhaseMatchNode.cast(s)").find("PhaseMatchNode"), std::string::npos);
    EXPECT_NE(run_error("PhaseMatchNode.create('again', lib, graph, controller)").find("controller"), std::string::npos);
    run("p = nil");
    collect();  // the node destroys the controller
}

}  // namespace
