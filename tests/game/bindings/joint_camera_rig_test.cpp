/*
 * Checks the joint camera rig by calling its kernel directly on a hand-built world, and from Lua
 * through schedule and release on a job system. Attaching resolves joint names to indices; a run
 * then picks a target point, turns the head joint and its descendants toward it, and writes eye,
 * direction and view into one camera slot. The rig's state lasts from run to run, so earlier runs
 * decide whether smoothing is already seeded and whether camera values count as changed. Tests
 * about that state run one world repeatedly, while the target cases build a new one each time.
 */
#include "game/bindings/joint_camera_rig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

#include "game/state/jobs/job_record.h"
#include "game/state/jobs/job_system.h"
#include "game/state/jobs/job_system_script.h"
#include "render/pose.h"
#include "render/scene_view.h"
#include "script/binding/lua_class.h"
#include "script/hosting/component_table_script.h"
#include "script/hosting/pose_anchors.h"
#include "script/modules/follow_controller.h"
#include "tests/game/state/jobs/jobs_test_support.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_pose_class;

namespace {

using namespace jobs_test;

// Gives the exact bit pattern of a float, for checks where a nearly equal value must not pass.
uint32_t bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

// A small skeleton with every joint the rig's name map looks for. The head (rig joints 2 and 7)
// sits 0.6 above the root (rig joint 6), so the camera's base point is (0, 1.2, 0) while the head
// faces +z; the head's child lies 0.2 ahead of it.
constexpr const char* kJointNames[] = {"root", "pelvis", "chest_c", "spine_top", "neck_base", "head_front", "head_top"};
// Each entry is the parent's index in kJointNames. head_top (6) hangs from head_front (5), so
// turning the head must move those two and leave the other joints alone.
constexpr int16_t kParents[] = {-1, 0, 0, 0, 3, 4, 5};
constexpr float kPositions[][3] = {{0, 1, 0},   {0.2f, 1, 0},   {-0.2f, 1, 0}, {0, 1.4f, 0},
                                   {0, 1.5f, 0}, {0, 1.6f, 0}, {0, 1.6f, 0.2f}};
constexpr int kHead = 5, kHeadChild = 6;

// The element type of the positions table. Its 16 bytes and 16-byte alignment match a vector of
// four floats, the kind of element the kernel reads for a focus entity.
struct alignas(16) Position {
    float v[4];
};

// Everything one kernel run reads or writes, kept together so the pointers handed to the rig and
// the kernel stay valid. The pose is shared: the kernel turns its matrices in place, so later runs
// start from the already turned head.
struct RigWorld {
    PosePtr pose{Pose::create(NameArg("rig"), 7, kJointNames, kParents, nullptr, true)};
    std::unique_ptr<SceneViewRecord, void (*)(SceneViewRecord*)> view{SceneViewRecord::create(2), SceneViewRecord::free};
    ListItem32 fallback;
    TablePtr positions = make_table<Position>(8);
    FollowController follow;
    JointCameraRig rig;
    JointCameraInputs inputs;
    // Passed to the kernel as the entity and also the index of the camera it writes.
    int64_t slot = 3;

    RigWorld() {
        for (int j = 0; j < 7; ++j) {
            float* m = pose->world_matrix(j);
            // Elements 0, 5, 10 and 15 form the diagonal, so each joint starts unrotated. The copy
            // that follows fills elements 12 to 14 with the position and leaves the 1 in element
            // 15.
            for (int k = 0; k < 16; ++k) m[k] = k % 5 == 0 ? 1.0f : 0.0f;
            std::memcpy(m + 12, kPositions[j], 12);
        }
        JointCameraSettings settings;
        // Half a unit up and three units back along the view direction.
        settings.offset[1] = 0.5f, settings.offset[2] = -3.0f;
        const float none[4] = {0, 0, 0, 0};
        // The 0.25 is the share of the way from the follow point to the target that is used when
        // following is on. An all-zero last vector means no target override.
        rig.attach(&follow, pose.get(), settings, 0.25f, none);
        // Straight ahead at the height of the camera's base point, so by default the head has no
        // turn to make.
        set_fallback(0, 1.2f, 5);
    }
    void set_fallback(float x, float y, float z) {
        fallback.pos[0] = x, fallback.pos[1] = y, fallback.pos[2] = z, fallback.pos[3] = 1;
    }
    // Calls the kernel on the current thread with its six inputs in the fixed order it expects:
    // scene view, rig state, fallback, positions, flag, vector. An absent input is a null pointer
    // with size 0.
    void run(bool with_flag = true) {
        EntityContext context{kJointCameraJobType, slot};
        const ComponentRef in[6] = {{static_cast<int64_t>(view->byte_size()), view.get()},
                                    {sizeof rig.state, &rig.state},
                                    {32, &fallback},
                                    {static_cast<int64_t>(positions->byte_size()), positions.get()},
                                    {with_flag ? 1 : 0, with_flag ? &inputs.flag : nullptr},
                                    {16, inputs.vector}};
        joint_camera_kernel(0.0f, &context, in, nullptr, nullptr);
    }
    const float* target() const { return rig.state.tracked.point; }
    CameraSlot& camera() { return view->cameras[slot]; }
};

// Attaching turns the eight names of the map into joint indices; head_front appears in both rows
// and so resolves to 5 twice.
TEST(JointCameraRig, AttachResolvesTheNameMap) {
    RigWorld w;
    // The name map's two rows: spine_top, neck_base, head_front, head_top / pelvis, chest_c, root, head_front.
    const int16_t expected[8] = {3, 4, 5, 6, 1, 2, 0, 5};
    EXPECT_EQ(std::memcmp(w.rig.state.joints, expected, sizeof expected), 0);
    EXPECT_EQ(w.rig.state.focus_entity, kNoEntity);
    // These patterns are the lowest and the largest finite float, so the default clamp range
    // excludes no finite value.
    EXPECT_EQ(bits(w.rig.state.settings.clamp_min), 0xFF7FFFFFu);
    EXPECT_EQ(bits(w.rig.state.settings.clamp_max), 0x7F7FFFFFu);

    // A skeleton without neck_base keeps index 0 for it and resolves the rest.
    constexpr const char* names[] = {"root", "pelvis", "chest_c", "spine_top", "head_front", "head_top"};
    // Without neck_base the later joints move down by one, so head_front becomes 4 and head_top 5.
    // The 0 for the absent name is the same value that root gets, so the index alone does not tell
    // them apart.
    PosePtr partial{Pose::create(NameArg("rig"), 6, names, nullptr, nullptr, true)};
    JointCameraRig rig;
    const float none[4] = {};
    rig.attach(nullptr, partial.get(), JointCameraSettings(), 1.0f, none);
    const int16_t partial_expected[8] = {3, 0, 4, 5, 1, 2, 0, 4};
    EXPECT_EQ(std::memcmp(rig.state.joints, partial_expected, sizeof partial_expected), 0);
}

// The order of precedence is override, then the focus entity's position, then the fallback.
// Following then blends the result: x is 4 + 0.25 (0 - 4) = 3, y is 0.25 * 1.2 = 0.3 and z is 1 +
// 0.25 (5 - 1) = 2.
TEST(JointCameraRig, TargetComesFromFallbackFocusOverrideAndFollow) {
    struct Case {
        const char* name;
        int64_t focus;
        bool has_position;
        float override_x;
        bool follow;
        float expected[3];
    } cases[] = {
        {"fallback", -1, false, 0, false, {0, 1.2f, 5}},
        {"focus entity", 4, true, 0, false, {7, 8, 9}},
        {"focus entity without a position", 4, false, 0, false, {0, 1.2f, 5}},
        {"override wins", 4, true, 2, false, {2, 0, 0}},
        // p + 0.25 (target - p) with p = (4, 0, 1).
        {"follow blend", -1, false, 0, true, {3, 0.3f, 2}},
    };
    for (const Case& c : cases) {
        // A new world per case, since a rig seeded by the previous case would carry its state
        // over.
        RigWorld w;
        w.rig.set_focus(0.0f, c.focus);
        // The table hands out raw storage for entity 4, and the position is constructed in it.
        // Without this row the focus entity cannot supply a point and the fallback is used.
        if (c.has_position) new (w.positions->insert(4)) Position{{7, 8, 9, 1}};
        w.rig.state.target_override[0] = c.override_x;
        w.follow.blend = c.follow;
        w.follow.point[0] = 4, w.follow.point[2] = 1;
        w.run();
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(w.target()[k], c.expected[k], 1e-5f) << c.name << " " << k;
        EXPECT_EQ(w.rig.state.seeded, 1) << c.name;
    }
}

// Covers the camera's values on a first run, then how the change flags behave when runs repeat on
// the same slot.
TEST(JointCameraRig, CameraLooksAlongTheTargetAndProjectionChangesFlagOnce) {
    RigWorld w;
    w.run();
    CameraSlot& cam = w.camera();
    // Base (0, 1.2, 0), direction +z: eye = base - 3 d + 0.5 up.
    const float eye[3] = {0, 1.7f, -3};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(cam.eye[k], eye[k], 1e-5f) << k;
    EXPECT_NEAR(cam.direction[2], 1.0f, 1e-6f);
    EXPECT_NEAR(cam.view[13], -1.7f, 1e-5f);  // -eye . up
    EXPECT_NEAR(cam.view[14], 3.0f, 1e-5f);   // -eye . direction
    // As floats these three patterns are 60, 1500 and 0.025.
    EXPECT_EQ(bits(cam.field_of_view), 0x42700000u);
    EXPECT_EQ(bits(cam.far_distance), 0x44BB8000u);
    EXPECT_EQ(bits(cam.near_distance), 0x3CCCCCCDu);
    EXPECT_EQ(cam.flags, 0xFu);
    EXPECT_NEAR(w.rig.state.view_direction[2], 1.0f, 1e-6f);
    EXPECT_EQ(w.view->cameras[2].flags, 0u);  // other slots untouched

    // Bits outside the low four, chosen to show that the kernel neither clears nor replaces what
    // is already set.
    cam.flags = 0x30;
    w.run();
    EXPECT_EQ(cam.flags, 0x30u);  // values already in place: no change marked
    // One value that differs is enough to mark all four low bits: 0x30 becomes 0x3F, and the near
    // distance is written back.
    cam.near_distance = 0.5f;
    w.run();
    EXPECT_EQ(cam.flags, 0x3Fu);
    EXPECT_EQ(bits(cam.near_distance), 0x3CCCCCCDu);
}

TEST(JointCameraRig, TurnsTheJointSubtreeTowardTheTarget) {
    RigWorld w;
    w.set_fallback(5, 1.2f, 0);  // to the side: the head turns to face +x
    w.run();
    const float* head = w.pose->world_matrix(kHead);
    // The forward axis in elements 8 to 10 now points along +x and the side axis in 0 to 2 along
    // -z. The position (0, 1.6, 0) is unchanged, since the head turns about its own origin.
    const float turned[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1.6f, 0, 1};
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(head[k], turned[k], 1e-5f) << k;
    // The child 0.2 ahead of the head is carried along.
    const float* child = w.pose->world_matrix(kHeadChild) + 12;
    EXPECT_NEAR(child[0], 0.2f, 1e-5f);
    EXPECT_NEAR(child[2], 0.0f, 1e-5f);
    EXPECT_NEAR(w.camera().direction[0], 1.0f, 1e-5f);
    const float* root = w.pose->world_matrix(0) + 12;
    EXPECT_EQ(root[1], 1.0f);  // outside the subtree
}

// The first run has nothing to smooth from and takes the target as it is; later runs approach a
// moved target gradually. restart() brings back the first-run behavior, so the next run lands on
// the new target at once.
TEST(JointCameraRig, RestartSeedsTheSmoothingFromTheCurrentTarget) {
    RigWorld w;
    w.rig.state.settings.chain_params = JointChainParams{180, 5, 5, 0.5f};
    w.rig.set_focus(1.0f, -1);
    w.run();
    EXPECT_NEAR(w.target()[2], 5.0f, 1e-4f);  // seeded on the first run
    w.set_fallback(5, 1.2f, 0);
    w.run();
    // An unsmoothed run would give z = 0 here, so the bound of 1 separates the two cases clearly.
    EXPECT_GT(w.target()[2], 1.0f);  // smoothed: turned at most 5 degrees toward the new target
    w.rig.restart();
    w.run();
    EXPECT_NEAR(w.target()[0], 5.0f, 1e-4f);
    EXPECT_NEAR(w.target()[2], 0.0f, 1e-4f);
}

// With no skeleton the kernel leaves both the rig state and the camera untouched. Inputs of the
// wrong size are instead treated as fatal.
TEST(JointCameraRig, NothingHappensWithoutSkeletonAndSizesAreChecked) {
    RigWorld w;
    w.rig.state.skeleton = nullptr;
    w.run();
    EXPECT_EQ(w.rig.state.seeded, 0);
    EXPECT_EQ(w.camera().flags, 0u);

    // While this is in scope a fatal error is thrown as FatalThrown, which lets the checks below
    // catch it.
    FatalScope fatal;
    EntityContext context{kJointCameraJobType, 0};
    ComponentRef in[6] = {};
    in[1] = ComponentRef{200, &w.rig.state};
    EXPECT_THROW(joint_camera_kernel(0.0f, &context, in, nullptr, nullptr), FatalThrown);
    // Cleared so that only the scene view carries a wrong size in the second check.
    in[1] = ComponentRef{};
    in[0] = ComponentRef{16 * 1222, w.view.get()};  // a record of two entries is 16 x 1224 bytes
    EXPECT_THROW(joint_camera_kernel(0.0f, &context, in, nullptr, nullptr), FatalThrown);
}

class JointCameraRigScriptTest : public ScriptFixture {
protected:
    // Makes a native object reachable from scripts under a global name. lua_setglobal pops the
    // pushed value, so the stack is left as it was.
    void global(const char* name, LuaBoundClass& c, void* object) {
        LuaBinding::push_object(L, &c.descriptor, object);
        lua_setglobal(L, name);
    }
    // Looks up the native rig behind a script global. The pointer is good only while Lua still
    // holds the object, since the stack reference is popped before returning.
    JointCameraRigObject* rig(const char* name) {
        lua_getglobal(L, name);
        auto* r = static_cast<JointCameraRigObject*>(LuaBinding::to_native(L, &g_joint_camera_rig_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return r;
    }
};

TEST_F(JointCameraRigScriptTest, SettingsAndFocus) {
    run("s = JointCameraSettings()");
    EXPECT_EQ(number("s:instance_size()"), 80);
    EXPECT_EQ(number("s.weight"), 1.0);
    EXPECT_EQ(number("s.clamp_max"), 3.4028234663852886e38);
    run("s.limits_b = Float2ValueA(1, 2) s.offset = Float4ValueA(0, 1, 2, 0) c = JointChainParams() c.rateA = 7 s.chain_params = c");
    EXPECT_EQ(number("s.limits_b.y"), 2.0);
    EXPECT_EQ(number("s.chain_params.rateA"), 7.0);
    EXPECT_EQ(number("CameraRigMode.__count"), 4);
    EXPECT_TRUE(truth("CameraRigMode.None ~= nil and CameraRigMode.Free ~= nil"));

    run("r = JointCameraRig()");
    // An entity of 300 keeps its low eight bits, 300 - 256 = 44, while -1, nil and a missing
    // argument all store 128. The last case sets 7 first, to show that leaving the argument out
    // clears an earlier focus.
    struct {
        const char* call;
        int expected;
    } focus[] = {{"r:set_focus(0.5, 5)", 5}, {"r:set_focus(0.5, -1)", 128}, {"r:set_focus(0.5, 300)", 44},
                 {"r:set_focus(0.5, nil)", 128}, {"r:set_focus(0.5, 7) r:set_focus(0.5)", 128}};
    for (const auto& f : focus) {
        run(f.call);
        EXPECT_EQ(rig("r")->rig.state.focus_entity, f.expected) << f.call;
    }
    EXPECT_FLOAT_EQ(rig("r")->rig.state.focus_scale, 0.5f);
    EXPECT_NE(run_error("r:set_focus('x')").find("number"), std::string::npos);
}

// Runs the same world through a job: schedule starts a task, release gives it back, and collecting
// the rig must also release one that is still outstanding.
TEST_F(JointCameraRigScriptTest, ScheduleRunsTheJobAndReleaseHandsItBack) {
    SystemPtr js{JobSystem::create(1)};
    RigWorld w;
    // The 1 selects the camera entry the job writes, which is why cameras[1] is read below.
    SceneView scene{w.view.get(), 1};
    // Its elements are not plain vectors, so schedule must refuse it with an error naming Float4.
    TablePtr wrong = make_table<ListItem32>(4);
    global("js", g_job_system_class, js.get());
    global("scene", g_scene_view_class, &scene);
    global("pose", g_pose_class, w.pose.get());
    global("follow", g_follow_controller_class, &w.follow);
    global("fallback", g_list_item32_class, &w.fallback);
    global("positions", g_component_table_class, w.positions.get());
    global("wrong", g_component_table_class, wrong.get());
    run("s = JointCameraSettings() s.offset = Float4ValueA(0, 0.5, -3, 0) r = JointCameraRig() "
        "r:attach(follow, pose, s, 0.25, Float4ValueA(0, 0, 0, 0)) r:set_focus(0, -1)");
    EXPECT_TRUE(truth("r:task() == nil"));
    EXPECT_NE(run_error("r:schedule(js, scene, fallback, wrong, true, Float4ValueA(0, 0, 0, 0))").find("Float4"),
              std::string::npos);
    run("r:schedule(js, scene, fallback, positions, true, Float4ValueA(1, 2, 3, 4))");
    // A second schedule without release waits for and hands back the first task.
    run("r:schedule(js, scene, fallback, positions, true, Float4ValueA(1, 2, 3, 4))");
    JointCameraRigObject* r = rig("r");
    ASSERT_NE(r->rig.task, nullptr);
    // The job may still be running on a worker, so its results can be read only after this wait.
    js->wait_job(r->rig.task);
    EXPECT_TRUE(truth("r:task():done()"));
    EXPECT_EQ(r->inputs.vector[3], 4.0f);  // the job's copy of the vector
    EXPECT_EQ(r->rig.state.seeded, 1);
    EXPECT_NEAR(w.view->cameras[1].eye[1], 1.7f, 1e-5f);
    EXPECT_EQ(w.view->cameras[1].flags, 0xFu);
    run("r:release()");
    EXPECT_TRUE(truth("r:task() == nil"));
    EXPECT_EQ(r->rig.job_system, nullptr);
    // The fallback and positions may be nil. Dropping r with its task unreleased leaves the
    // cleanup to the collector.
    run("r:schedule(js, scene, nil, nil, false, Float4ValueA(0, 0, 0, 0)) r = nil");
    // Destruction releases the outstanding task (the task references read above keep the rig a
    // collection or two longer), before the job system and the world go.
    collect();
    collect();
    collect();
}

// The rig keeps the controller a script attached and then dropped: the rig and its task read it
// later, while blocks freed meanwhile would go to the controllers made after the collection.
TEST_F(JointCameraRigScriptTest, KeepsTheAttachedControllerTheScriptDropped) {
    RigWorld w;
    global("pose", g_pose_class, w.pose.get());
    // The controller is local to the do block, so once that ends the rig is the only thing that
    // can keep it alive.
    run("r = JointCameraRig() do local f = FollowController() f.point = Float4ValueA(9, 8, 7, 0) "
        "r:attach(f, pose, JointCameraSettings(), 0.25, Float4ValueA(0, 0, 0, 0)) end");
    // Lua finalizes an object in one cycle and frees its memory in a later one, so a single
    // collection might not release a dropped controller.
    collect();
    collect();
    // Zeroed controllers would overwrite the block if it had been freed, so reading 9 and 7
    // afterwards shows it was kept.
    run("for i = 1, 200 do local g = FollowController() g.point = Float4ValueA(0, 0, 0, 0) end");
    const FollowController* f = rig("r")->rig.state.follow;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->point[0], 9.0f);
    EXPECT_EQ(f->point[2], 7.0f);
    // Attaching another lets the first go.
    run("r:attach(nil, pose, JointCameraSettings(), 0.25, Float4ValueA(0, 0, 0, 0)) r = nil");
    collect();
}

}  // namespace
