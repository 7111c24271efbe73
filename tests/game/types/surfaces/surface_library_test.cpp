// The surface library: settings and samples from scripts, builds on the job system per scale
// key, and the surface value classes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "game/state/jobs/job_system.h"
#include "game/state/jobs/job_system_script.h"
#include "game/types/surfaces/surface_library.h"
#include "script/hosting/component_table_script.h"
#include "tests/support/script_fixture.h"
#include "tests/support/size_refusing_heap.h"

namespace {

// Drives the surface library from scripts and directly from C++: samples and settings go in, a
// build fits a group set and a mesh set per scale, and lookups by scale return them. The fixture
// prepares a library with two groups of four samples, indices 0 to 3 flat at height 1 and 4 to 7
// tilted, and leaves it in the script global "lib". The library runs its builds on a job system
// made beside it, which must outlive it. Other tests cover limits, script values, agreement
// between worker counts, and recovery after refused memory.
class SurfaceLibraryScript : public ScriptFixture {
protected:
    JobSystem* jobs = nullptr;
    // The base fixture goes first because it provides the script state that the job system is
    // pushed into. The script can create the library only once the global "jobs" exists.
    void SetUp() override {
        ScriptFixture::SetUp();
        jobs = JobSystem::create(2);
        g_job_system_class.descriptor.push(L, &g_job_system_class.descriptor, jobs);
        lua_setglobal(L, "jobs");
        // Two groups: a flat one at height 1 and a tilted one, four points each.
        run(R"(
            lib = SurfaceLibrary(jobs)
            local s = lib:settings("flat")
            s.extent_factor = 1; s.extent_margin = 0.25; s.minimum_extent = 0; s.priority = 4
            s.flags = {bit_b = true}
            s.live_only = true
            local pts = {flat = {{0,1,0},{2,1,0},{0,1,2},{2,1,2}}, tilt = {{0,0,0},{1,1,0},{0,0,1},{1,1,1}}}
            for _, g in ipairs({"flat", "tilt"}) do
                for _, p in ipairs(pts[g]) do
                    local i, smp = lib:add_sample()
                    smp.group_name = g
                    smp.position = Float4ValueA(p[1], p[2], p[3], 0)
                    smp.normal_hint = Float4ValueA(0, 1, 0, 0)
                end
            end
        )");
    }
    // The order matters: the library is dropped and collected, then the script state goes, and
    // only then is the job system destroyed, so no script object is left that could still use it.
    void TearDown() override {
        run("lib = nil");
        collect();
        ScriptFixture::TearDown();
        JobSystem::destroy(jobs);
    }
};

TEST_F(SurfaceLibraryScript, BuildFitsOneSetPerScaleKey) {
    EXPECT_TRUE(truth("lib:group_set(1) == nil"));
    // The second scale is within about 1e-7 of the first. After the build, looking up 1 must still
    // give a set whose scale is exactly 1.
    run("lib:build({1, 1.0000001, 2}, 17)");
    EXPECT_EQ(number("lib:group_set(1).scale"), 1);
    EXPECT_TRUE(truth("lib:group_set(3) == nil"));
    run("g = lib:group_set(2):groups()");
    EXPECT_NEAR(number("g.flat.centre.y"), 2.0, 1e-5) << "positions times the scale";
    EXPECT_NEAR(number("g.flat.normal.y"), 1.0, 1e-5);
    EXPECT_EQ(number("g.flat.priority"), 4);
    EXPECT_TRUE(truth("g.flat.live_only and not g.flat.skip_if_quiet"));
    // At scale 2 the flat group spans 0 to 4 in x and z, so a corner is sqrt(2 x 2 + 2 x 2) =
    // sqrt(8) from the centre. Factor 1 gives about 2.83 and the margin of 0.25 gives 3.08, the
    // larger of the two.
    EXPECT_NEAR(number("g.flat.extent"), std::sqrt(8.0) + 0.25, 1e-4);
    EXPECT_EQ(number("#g.tilt.points"), 4);
    // Script arrays start at 1 while sample indices start at 0. The third tilted point is sample 4
    // + 2 = 6.
    EXPECT_EQ(number("g.tilt.points[3].sample_index"), 6);
    // The tilted points lie on the plane y = x, whose upward unit normal is (-0.707, 0.707, 0).
    EXPECT_NEAR(number("g.tilt.normal.y"), std::sqrt(0.5), 1e-4);
    EXPECT_NEAR(number("g.tilt.normal.x"), -std::sqrt(0.5), 1e-4);
    // One mesh per group over its points' plane coordinates.
    EXPECT_TRUE(truth("lib:mesh_set(3) == nil"));
    // The meshes are keyed by name, so they are counted with pairs(); the length operator would
    // not count string keys.
    run("m = lib:mesh_set(2):meshes(); n = 0; for k in pairs(m) do n = n + 1 end");
    EXPECT_EQ(number("n"), 2);
    run("t = {}; m.flat:triangles(t)");
    EXPECT_EQ(number("#t"), 2) << "four plane points make two triangles";
    // A point near the plane origin lies in a triangle of the tilted group, a far point in none.
    EXPECT_GE(number("m.tilt:locate(Vec2(0.5, 0.5))"), 0);
    EXPECT_EQ(number("m.flat:locate(Vec2(100, 100))"), -1);
    EXPECT_EQ(number("lib:mesh_set(2).scale"), 2);
    // A later build with no scales refits the sets made before.
    run("lib:sample(0).position = Float4ValueA(0, 5, 0, 0); lib:build({}, 17)");
    // One flat corner now sits at height 5 and the other three at 1, so even their mean is 2. A
    // centre still at 1 would mean the set had not been refitted.
    EXPECT_GT(number("lib:group_set(1):groups().flat.centre.y"), 1.0);
}

TEST_F(SurfaceLibraryScript, BuildTakesScalesFromAComponentTable) {
    ComponentTable* scales = ComponentTable::create(16, 16, 4);
    // The first float of an element is its scale. The values 9, 7 and 1 are decoys that must not
    // produce sets, and the scale 3 appears twice to cover a duplicate.
    const float elements[3][4] = {{3, 9, 9, 9}, {0.5f, 7, 7, 7}, {3, 1, 1, 1}};
    for (int e = 0; e < 3; ++e) std::memcpy(scales->insert(static_cast<uint32_t>(10 + e)), elements[e], 16);
    // Elements of 32 bytes do not fit the 16 bytes a scale element must have, so this table has to
    // be refused by an error that names the size.
    ComponentTable* wide = ComponentTable::create(16, 32, 4);
    LuaBinding::push_object(L, &g_component_table_class.descriptor, scales);
    lua_setglobal(L, "scales");
    LuaBinding::push_object(L, &g_component_table_class.descriptor, wide);
    lua_setglobal(L, "wide");
    run("lib:build(scales, 5)");
    EXPECT_EQ(number("lib:group_set(3).scale"), 3);
    EXPECT_EQ(number("lib:group_set(0.5).scale"), 0.5);
    EXPECT_TRUE(truth("lib:group_set(9) == nil")) << "only the first float of an element is a scale";
    EXPECT_NE(run_error("lib:build(wide, 5)").find("16 bytes"), std::string::npos);
    EXPECT_NE(run_error("lib:build(7, 5)").find("ComponentTable"), std::string::npos);
    // The script variables are cleared and collected before the tables are destroyed below, so no
    // script value keeps referring to freed memory.
    run("scales = nil; wide = nil");
    collect();
    ComponentTable::destroy(scales);
    ComponentTable::destroy(wide);
}

// Asking again for the settings of a known name resets its priority, flags and switches but leaves
// the float fields as they were. The fixture gave "flat" priority 4 and margin 0.25, and only the
// margin survives.
TEST_F(SurfaceLibraryScript, SettingsResetKeepsFloats) {
    run("s = lib:settings('flat')");
    EXPECT_EQ(number("s.priority"), -1);
    EXPECT_EQ(number("s.extent_margin"), 0.25);
    EXPECT_FALSE(truth("s.flags.bit_b or s.live_only"));
    EXPECT_TRUE(truth("lib:settings(nil) ~= nil"));
}

TEST_F(SurfaceLibraryScript, ScriptLimitsRaiseBeforeAnyJob) {
    run("for i = 1, 29 do lib:settings('n' .. i) end");  // 30 names with "flat"
    EXPECT_NE(run_error("lib:settings('one_more')").find("30"), std::string::npos);
    run("lib:settings('n1')");  // an existing name is still found
    // One scale more than the limit of 22. The list must be refused as a whole, which the missing
    // set for scale 1 confirms.
    run("scales = {}; for i = 1, 23 do scales[i] = i end");
    EXPECT_NE(run_error("lib:build(scales, 1)").find("22"), std::string::npos);
    EXPECT_TRUE(truth("lib:group_set(1) == nil")) << "nothing was built";
    // Removing the last entry leaves exactly 22 scales, the largest list accepted.
    run("scales[23] = nil; lib:build(scales, 1)");
    EXPECT_TRUE(truth("lib:group_set(22) ~= nil"));
    // The fixture added eight samples, so the valid indices are 0 to 7.
    run_error("lib:sample(8)");
    run_error("lib:sample(-1)");
}

class SurfaceValuesScript : public ScriptFixture {};

TEST_F(SurfaceValuesScript, SampleSettingsAndFlags) {
    run("smp = SurfaceSample()");
    // A new sample starts with the same 13-character name for group and tag, not with nil; nil has
    // to be assigned.
    EXPECT_EQ(text("smp.group_name"), text("smp.tag_name"));
    EXPECT_EQ(text("smp.group_name").size(), 13u);
    run("smp.tag_name = nil");
    EXPECT_TRUE(truth("smp.tag_name == nil"));
    run("st = SurfaceGroupSettings()");
    EXPECT_EQ(number("st.priority"), -1);
    EXPECT_FALSE(truth("st.flags.bit_a or st.flags.bit_f or st.flag_six"));
    // Keys that merely resemble a flag name, and non-string keys, are ignored without an error.
    run("st.flags = {bit_b = true, bit_f = true, bit_cx = true, bit = true, [1] = true}");
    EXPECT_TRUE(truth("st.flags.bit_b and st.flags.bit_f and not st.flags.bit_c and not st.flags.bit_a"));
    run("st.flags = {bit_b = false, bit_a = true}");
    EXPECT_TRUE(truth("st.flags.bit_b and st.flags.bit_a")) << "false clears nothing";
}

TEST(SurfaceLibrary, BuildsAgreeAcrossWorkerCounts) {
    // The same samples and seed give the same sets on one worker and on four.
    auto run_build = [](int32_t workers, SurfaceGroupSet* out) {
        JobSystem* jobs = JobSystem::create(workers);
        {
            // The inner scope destroys the library before its job system.
            SurfaceLibrary lib(jobs);
            const char* names[3] = {"a", "b", "c"};
            for (int g = 0; g < 3; ++g)
                for (int p = 0; p < 12; ++p) {
                    SurfaceSample* s = lib.add_sample(nullptr);
                    s->group = StringPool::instance().intern(names[g]);
                    s->position[0] = static_cast<float>(p % 4);
                    // The factor 5 modulo 7 scatters the heights between 0 and 0.6, so different
                    // triples give different normals. For p = 3 it is 15 % 7 = 1, or 0.1 above the
                    // group's base height g.
                    s->position[1] = static_cast<float>((p * 5) % 7) * 0.1f + static_cast<float>(g);
                    s->position[2] = static_cast<float>(p / 4);
                    s->normal_hint[1] = 1.0f;
                }
            const float scales[3] = {1.0f, 2.0f, 3.0f};
            lib.build(scales, 3, 99);
            EXPECT_EQ(lib.group_set_count(), 3);
            // The library ends with this scope, so the set is copied out as raw bytes. The copy is
            // only compared and read for plain fields.
            std::memcpy(static_cast<void*>(out), lib.group_set(3.0f), sizeof *out);
        }
        JobSystem::destroy(jobs);
    };
    auto one = std::make_unique<SurfaceGroupSet>(), four = std::make_unique<SurfaceGroupSet>();
    run_build(1, one.get());
    run_build(4, four.get());
    // Comparing all bytes includes the name handles; they match because both runs intern the same
    // text in one pool.
    EXPECT_EQ(std::memcmp(one.get(), four.get(), sizeof *one), 0);
    EXPECT_EQ(one->groups.count, 3);
    EXPECT_EQ(one->scale, 3.0f);
}

// A build whose mesh sets cannot be had (1.5 MB each, refused) or whose group set cannot be had
// (43 KB, refused) is false; the group sets built so far stay, no set keeps the meshes of an
// earlier build, and the next build makes everything.
TEST(SurfaceLibrary, ABuildWhoseSetsCannotBeHadIsFalseAndCanRunAgain) {
    JobSystem* jobs = JobSystem::create(2);
    {
        SurfaceLibrary lib(jobs);
        const float scales[2] = {1.0f, 2.0f};
        ASSERT_TRUE(lib.build(scales, 2, 5));
        ASSERT_NE(lib.mesh_set(2.0f), nullptr);
        SizeRefusingHeap heap;
        // The refusing heap forwards to the real one except for requests of the refused size,
        // which picks out a single kind of set.
        heap.rest = engine_context().heap;
        heap.refused = sizeof(SurfaceMeshSet);
        engine_context().heap = &heap;
        const bool built = lib.build(scales, 2, 5);
        // The real heap is put back before any check, so only the build itself runs under the
        // refusal.
        engine_context().heap = heap.rest;
        EXPECT_FALSE(built);
        EXPECT_EQ(lib.group_set_count(), 2);
        EXPECT_EQ(lib.mesh_set(1.0f), nullptr);
        // Both mesh sets came from the successful build above. After a failed rebuild they must be
        // gone, so that no mesh is paired with groups it was not built from.
        EXPECT_EQ(lib.mesh_set(2.0f), nullptr);

        const float more[1] = {3.0f};
        heap.refused = sizeof(SurfaceGroupSet);
        engine_context().heap = &heap;
        const bool grown = lib.build(more, 1, 5);
        engine_context().heap = heap.rest;
        EXPECT_FALSE(grown);
        // The set for scale 3 could not be allocated, so the count stays at two and no empty entry
        // is left behind.
        EXPECT_EQ(lib.group_set_count(), 2);

        EXPECT_TRUE(lib.build(more, 1, 5));
        EXPECT_EQ(lib.group_set_count(), 3);
        // The last build names only scale 3, yet the meshes for 1 and 2 must return too, since a
        // build also refits the sets that already exist.
        for (float scale : {1.0f, 2.0f, 3.0f}) EXPECT_NE(lib.mesh_set(scale), nullptr) << scale;
    }
    JobSystem::destroy(jobs);
}

}  // namespace
