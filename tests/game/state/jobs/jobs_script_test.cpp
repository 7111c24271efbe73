/*
 * Runs short Lua scripts against the job classes and checks the outcome twice, through Lua
 * expressions and through the native objects behind them. The first two tests use script-made
 * objects alone and pin default values and error texts. The later ones use a fixture that owns the
 * component tables, the pose, the model and the job system, and publishes them as Lua globals.
 * Scripts assign those tables to a job, controller or channel object and start it, and the test
 * then reads the native tables directly. Work that was dispatched has to be waited for before such
 * a read.
 */
#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

using JobsScript = ScriptFixture;

TEST_F(JobsScript, TrailsStartWithARepositionRequestAndStatsAreReadOnly) {
    run("t = NodeTrail()");
    EXPECT_TRUE(truth("t.reposition_pending"));
    // Stats can be created and read from a script, but writing a total raises an error that names
    // the member.
    run("s = NodeTrailStats()");
    EXPECT_EQ(number("s.total_8"), 0.0);
    EXPECT_NE(run_error("s.total_3 = 1").find("total_3"), std::string::npos);
    // The dot call passes s as the receiver, so a stats object stands where a trail is expected
    // and the error has to name the trail class.
    EXPECT_NE(run_error("NodeTrail.reposition(s)").find("NodeTrail"), std::string::npos);
}

TEST_F(JobsScript, WearValuesHaveTheirDefaultsAndAllTheirMembers) {
    run("p = WearParams()");
    EXPECT_FLOAT_EQ(static_cast<float>(number("p.max_3")), 0.99999988f);
    // 0.01 has no exact binary form, so the script number is narrowed to float before it is
    // compared with the float constant.
    EXPECT_FLOAT_EQ(static_cast<float>(number("p.gain_4")), 0.01f);
    EXPECT_EQ(number("p.gain_5"), 0.0);
    EXPECT_TRUE(truth("p.flag_0 == true and p.flag_1 == false"));
    // Lua needs no separator between statements. The values are exact in binary, so plain equality
    // works after the round trip.
    run("p.rate_2 = 0.5 p.flag_3 = true p.min_5 = 0.25");
    EXPECT_EQ(number("p.rate_2"), 0.5);
    EXPECT_TRUE(truth("p.flag_3"));
    EXPECT_EQ(number("p.min_5"), 0.25);
    run("l = WearLevels() l.level_5 = 0.75");
    EXPECT_EQ(number("l.level_5"), 0.75);
    // Writing level_5 must not spill into a neighbouring level.
    EXPECT_EQ(number("l.level_0"), 0.0);
}

}  // namespace

#include <vector>

#include "anim/model_link.h"
#include "game/state/jobs/contact_wear.h"
#include "game/state/jobs/node_trail.h"
#include "script/binding/lua_class.h"
#include "tests/game/state/jobs/jobs_test_support.h"
#include "script/hosting/component_table_script.h"

extern LuaBoundClass g_node_trail_stats_class;
extern LuaBoundClass g_node_trail_class;
extern LuaBoundClass g_node_index_set_class;
extern LuaBoundClass g_model_link_class;
extern LuaBoundClass g_wear_levels_class;
extern LuaBoundClass g_job_system_class;
extern LuaBoundClass g_wear_levels_writer_class;

namespace {

using namespace jobs_test;

// The smart pointers own everything the globals refer to. Members are destroyed in reverse order,
// so the job system, declared first, goes last, after the tables; a test must therefore wait for
// its jobs before it ends.
struct ScriptJobs : ScriptFixture {
    SystemPtr js{JobSystem::create(2)};
    TablePtr stats = make_table<NodeTrailStats>(4), nodes = make_table<NodeIndexSet>(4), trails = make_table<NodeTrail>(4),
             links = make_table<ModelLink>(4), levels = make_table<WearLevels>(4);
    PosePtr pose{Pose::create(8, 0)};
    ModelObject model{};

    void SetUp() override {
        // The base set-up comes first because the globals registered below need the Lua state L.
        ScriptFixture::SetUp();
        // Entities 1 and 2 get an element in each of the five tables. Both links point at the same
        // pose and model, so both entities see the same joints.
        for (int e : {1, 2}) {
            *static_cast<NodeTrailStats*>(stats->insert(e)) = NodeTrailStats{};
            *static_cast<NodeTrail*>(trails->insert(e)) = NodeTrail{};
            auto* j = static_cast<NodeIndexSet*>(nodes->insert(e));
            // Node k maps to joint k, which lets a test predict a trail point directly from the
            // pose.
            for (int k = 0; k < 8; ++k) j->joints[k] = static_cast<int16_t>(k);
            *static_cast<ModelLink*>(links->insert(e)) = ModelLink{pose.get(), &model};
            *static_cast<WearLevels*>(levels->insert(e)) = WearLevels{};
        }
        // Elements 12 and 13 hold the x and y translation of a joint. Joint k sits at x = 1 + k,
        // so joint 3 is at 4 and joint 7 at 8.
        for (int k = 0; k < 8; ++k) pose->world(k)[12] = 1.0f + k, pose->world(k)[13] = 0.05f;
        table_global("stats", g_node_trail_stats_class, stats.get());
        table_global("nodes", g_node_index_set_class, nodes.get());
        table_global("trails", g_node_trail_class, trails.get());
        table_global("links", g_model_link_class, links.get());
        table_global("levels", g_wear_levels_class, levels.get());
        global("system", g_job_system_class, js.get());
    }
    void global(const char* name, LuaBoundClass& c, void* object) {
        LuaBinding::push_object(L, &c.descriptor, object);
        lua_setglobal(L, name);
    }
    // The element class travels with the table, which is how assigning a table of another type can
    // be refused with a message naming the expected class.
    void table_global(const char* name, LuaBoundClass& c, ComponentTable* table) {
        push_table_of(L, table, &c.descriptor);
        lua_setglobal(L, name);
    }
    const NodeTrail& trail(int e) { return *static_cast<const NodeTrail*>(trails->element(e)); }
};

TEST_F(ScriptJobs, ScriptsDispatchNodeTrailsOverTheirTables) {
    run("jobs = NodeTrailJobs() jobs.stats_table = stats jobs.node_table = nodes jobs.trail_table = trails "
        "jobs.pose_table = links list = EntityList() list:append(1) list:append(2) list:append(nil)");
    // The appended nil counts as an entry and reads back as nil. Indices start at 1, and reading
    // past the end gives nil, not an error.
    EXPECT_EQ(number("list.count"), 3);
    EXPECT_TRUE(truth("list:get(3) == nil and list:get(1) == 1 and list:get(9) == nil"));
    EXPECT_FLOAT_EQ(static_cast<float>(number("jobs.params.height_1")), 0.15f);
    // A table property can be cleared with nil; it is set again before the dispatch, which needs
    // the links to find the pose.
    run("jobs.pose_table = nil");
    EXPECT_TRUE(truth("jobs.pose_table == nil"));
    run("jobs.pose_table = links");
    EXPECT_TRUE(truth("jobs.pose_table ~= nil"));
    // The list still holds its nil entry, so the dispatch has to cope with it. The wait ensures
    // the workers are done before the trails are read below.
    run("jobs:dispatch(list, 0.25, system) jobs:wait()");
    EXPECT_EQ(trail(1).points[3][0], 4.0f);  // a new owner snaps every trail onto its joints
    EXPECT_EQ(trail(2).points[7][0], 8.0f);
    EXPECT_NE(run_error("jobs.stats_table = trails").find("NodeTrailStats"), std::string::npos);
    EXPECT_NE(run_error("jobs:dispatch(list, 0.25, stats)").find("JobSystem"), std::string::npos);
    // The job object is released, dropped and collected here, while the tables and the system it
    // used are still alive.
    run("jobs:release() jobs = nil");
    collect();
}

TEST_F(ScriptJobs, ScriptsDriveTheWearController) {
    // The total is planted straight in the native table, standing in for what the trail jobs would
    // have accumulated.
    static_cast<NodeTrailStats*>(stats->element(1))->totals[4] = 10.0f;
    run("c = WearController() c.stats_table = stats c.levels_table = levels c.pose_table = links "
        "list = EntityList() list:append(1) c:update(list, 0.5)");
    EXPECT_FLOAT_EQ(static_cast<const WearLevels*>(levels->element(1))->level[0], 0.1f);
    // The level goes to the table and also to the model reached through the link. Entity 2 shares
    // that model, so this value comes from entity 1 alone.
    EXPECT_FLOAT_EQ(model.wear[0], 0.1f);
    EXPECT_EQ(static_cast<const NodeTrailStats*>(stats->element(1))->reset, 1);
    EXPECT_EQ(static_cast<const WearLevels*>(levels->element(2))->level[0], 0.0f);  // not listed
    EXPECT_EQ(number("c.weight"), 0.0);
    run("c.weight = 2");
    EXPECT_EQ(number("c.weight"), 2.0);
    EXPECT_FLOAT_EQ(static_cast<float>(number("c.current.max_0")), 0.99999988f);
    run("c:reset_level_5() c:blend()");
    EXPECT_NE(run_error("c.levels_table = stats").find("WearLevels"), std::string::npos);
}

TEST_F(ScriptJobs, FrameChannelsAreBuiltFromATargetAndAName) {
    // The writer takes a table as its target, while the reader takes the writer itself. Setting
    // the writer's pose table leaves the reader's unset.
    run("w = WearLevelsWriter(levels, 'wear') w.pose_table = links r = WearLevelsReader(w, 'wear back')");
    EXPECT_TRUE(truth("w.pose_table ~= nil and r.pose_table == nil"));
    lua_getglobal(L, "w");
    // The native pointer stays usable after the pop because the global w still refers to the
    // object; it is not used once w is set to nil.
    auto* w = static_cast<WearLevelsWriter*>(LuaBinding::to_native(L, &g_wear_levels_writer_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    EXPECT_EQ(w->target, levels.get());
    EXPECT_STREQ(w->name->c_str(), "wear");
    EXPECT_EQ(w->pose_table, links.get());
    EXPECT_EQ(w->list.count, 0);
    EXPECT_NE(run_error("WearLevelsWriter(5, 'x')").find("bound object"), std::string::npos);
    // The reader was built on the writer, so both references are dropped before one collection
    // finalizes them.
    run("w = nil r = nil");
    collect();
}

}  // namespace
