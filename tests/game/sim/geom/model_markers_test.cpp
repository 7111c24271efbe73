// Marker joint searches, the numbered-joint collector and the script lists.
#include "game/sim/geom/model_markers.h"

#include <gtest/gtest.h>

#include <string>

#include "render/pose.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_pose_class;

namespace {

// Poses come from Pose::create and have to go back through Pose::free, so the default delete of
// unique_ptr will not do.
struct PoseFree {
    void operator()(Pose* p) const { Pose::free(p); }
};
using PoseOwner = std::unique_ptr<Pose, PoseFree>;

// Joint j sits at x = j in its local transform.
PoseOwner named_pose(std::vector<const char*> names) {
    // The vector's size is the joint count, and a null entry makes a joint without a name.
    PoseOwner p(Pose::create(NameArg("model"), static_cast<int32_t>(names.size()), names.data(), nullptr, nullptr, false));
    for (int32_t j = 0; j < p->joint_count; ++j) p->local_matrix(j)[12] = static_cast<float>(j);
    // The local matrices have just been changed by hand, so the world transforms are marked stale;
    // otherwise a search could report positions from before the change.
    p->world_dirty = 1;
    return p;
}
// Turns positions back into joint indices by reading x, which works because named_pose places
// joint j at x = j.
std::vector<int> joints_of(const std::vector<MarkerPosition>& found) {
    std::vector<int> out;
    for (const auto& m : found) out.push_back(static_cast<int>(m[0]));
    return out;
}

TEST(ModelMarkers, SearchesByNumberCompassAndText) {
    PoseOwner pose = named_pose({"root", "flag_0", "flag_1", "marker_point_w", "marker_point_n", "x_marker_point_s",
                                 "slot2_0", "slot_0", "marker_point_e", "a_1", "a_0", nullptr});
    std::vector<MarkerPosition> found;
    // The expected order is n, s, e, w rather than joint order. Joint 5 shows that the marker text
    // may also stand after other characters in the name.
    ModelMarkers::find_prefixed(found, pose.get());
    EXPECT_EQ(joints_of(found), (std::vector<int>{4, 5, 8, 3}));
    // Each search replaces the contents of found, so the four markers from the call above must not
    // appear again.
    ModelMarkers::find_numbered(found, pose.get(), "FLAG", 0);  // folded
    EXPECT_EQ(joints_of(found), (std::vector<int>{1, 2}));
    // A positive number goes between the base and the counter: slot with 2 looks for slot2_0,
    // which is joint 6, and passes over slot_0.
    ModelMarkers::find_numbered(found, pose.get(), "slot", 2);
    EXPECT_EQ(joints_of(found), (std::vector<int>{6}));
    for (int number : {0, -3}) {  // nothing between the base and the counter
        ModelMarkers::find_numbered(found, pose.get(), "slot", number);
        EXPECT_EQ(joints_of(found), (std::vector<int>{7})) << number;
    }
    // Joints are visited in order while the counter waits for 0: joint 9 carries 1 and does not
    // match, joint 10 matches, and no later joint carries 1.
    ModelMarkers::find_numbered(found, pose.get(), "a", 0);  // a_1 comes before a_0 and is skipped
    EXPECT_EQ(joints_of(found), (std::vector<int>{10}));
    // Unlike the numbered search, this one is case-sensitive, so the capitals match nothing.
    ModelMarkers::find_containing(found, pose.get(), "FLAG");
    EXPECT_TRUE(found.empty());
    ModelMarkers::find_containing(found, pose.get(), "flag_");
    EXPECT_EQ(joints_of(found), (std::vector<int>{1, 2}));
    // The count of 12 includes the last joint, which has no name at all.
    ModelMarkers::find_containing(found, pose.get(), "");  // the empty text matches every joint
    EXPECT_EQ(found.size(), 12u);
    // found still holds 12 entries here, so this also shows that a null pose clears the result.
    ModelMarkers::find_containing(found, nullptr, "x");
    EXPECT_TRUE(found.empty());
}

class ModelMarkersScript : public ScriptFixture {};

TEST_F(ModelMarkersScript, CollectorAndLists) {
    // hold_2 stands before hold_1, so a single pass in joint order would miss it. The collector
    // must still deliver all three.
    PoseOwner pose = named_pose({"root", "hold_0", "hold_2", "hold_1"});
    // The pose stays owned by the PoseOwner, so the Lua global is usable only until this test
    // returns.
    LuaBinding::push_object(L, &g_pose_class.descriptor, pose.get());
    lua_setglobal(L, "pose");
    run("q = Polygon4() t = {'kept'} q:collect_numbered_joints(pose, 'hold', t)");
    EXPECT_EQ(number("#t"), 4);  // 0, 1 and 2, after the existing entry
    // A nil pose is no error and leaves the table as it was.
    run("q:collect_numbered_joints(nil, 'hold', t)");
    EXPECT_EQ(number("#t"), 4);

    // Starts at 2 because t[1] is the string that was there before; the joint handles follow it.
    run("h = JointHandleList() for i = 2, 4 do assert(h:push(t[i])) end");
    EXPECT_EQ(number("h:length()"), 3);
    run("v = Vec2List() P = Float2ValueA assert(v:push(P(1, 2))) assert(v:push(P(3, 4)))");
    // Inserting at 1 shifts the others up, giving (0, 0), (1, 2), (3, 4). After set replaces the
    // second with (9, 9), the x values add up to 0 + 9 + 3 = 12, as the loop below expects.
    run("assert(v:insert(P(0, 0), 1)) assert(v:get(1).x == 0 and v:at(3).x == 3) v:set(2, P(9, 9))");
    run("s = 0 for k, p in v:iterate() do s = s + p.x end assert(s == 12)");
    run("tt = v:to_table() assert(#tt == 3 and tt[2].y == 9)");
    // With three elements, get and set accept 1 to 3, while insert also accepts 4, one past the
    // end. That is why its failing case uses 5.
    for (const char* bad : {"v:get(0)", "v:get(4)", "v:set(4, P(1, 1))", "v:insert(P(1, 1), 5)", "h:get(-1)"})
        EXPECT_NE(run_error(bad).find("outside"), std::string::npos) << bad;
    run("v:clear() for i = 1, 32 do assert(v:push(P(i, i))) end");
    run("assert(v:push(P(0, 0)) == false) assert(v:insert(P(0, 0), 1) == false) assert(v:length() == 32)");
    // Position 33 is one past the end of a full list and therefore valid, so the refusal is false
    // and not an error; 34 would raise one.
    run("assert(v:insert(P(0, 0), 33) == false)");
    // The quad's table test reads any list with an iterate method.
    run("v:clear() v:push(P(0, 0)) v:push(P(1, 0)) v:push(P(1, 1)) assert(q:overlaps(v, {P(0.5, 0.5), P(2, 0.5), P(2, 2)}))");
}

// The first line of a script error: the message, without the stack traceback.
std::string first_line(const std::string& error) { return error.substr(0, error.find('\n')); }

// The lists' vocabulary: the length and the table are methods; positions are argument errors;
// the element is read before the position in insert and after it in set; a full list refuses
// push and insert with false; the step past the end gives no values.
TEST_F(ModelMarkersScript, ListPositionsErrorsAndIteration) {
    // The limits in the cases below follow from these lengths: v holds two elements, h is empty,
    // and f is filled to its capacity of 32.
    run("P = Float2ValueA v = Vec2List() v:push(P(1, 2)) v:push(P(3, 4)) h = JointHandleList()");
    run("f = Vec2List() for i = 1, 32 do f:push(P(i, 0)) end");
    // Some rows are wrong in two ways to fix which error wins: v:set(3, 5) reports the position,
    // and v:insert(5, 9) the element. The iterator's step function is called directly, without a
    // name, so Lua reports it as '?'.
    const struct {
        const char* code;
        const char* error;
    } cases[] = {
        {"v:get(3)", "test:1: bad argument #1 to 'get' (index outside the list)"},
        {"v:at(0)", "test:1: bad argument #1 to 'at' (index outside the list)"},
        {"v:get('x')", "test:1: bad argument #1 to 'get' (number expected, got string)"},
        {"v:set(3, P(0, 0))", "test:1: bad argument #1 to 'set' (index outside the list)"},
        {"v:set(3, 5)", "test:1: bad argument #1 to 'set' (index outside the list)"},
        {"v:set(1, 5)", "test:1: bad argument #2 to 'set' (Float2ValueA expected, got number)"},
        {"v:insert(P(0, 0), 4)", "test:1: bad argument #2 to 'insert' (index outside the list)"},
        {"v:insert(5, 9)", "test:1: bad argument #1 to 'insert' (Float2ValueA expected, got number)"},
        {"f:insert(P(0, 0), 34)", "test:1: bad argument #2 to 'insert' (index outside the list)"},
        {"f:push(5)", "test:1: bad argument #1 to 'push' (Float2ValueA expected, got number)"},
        {"h:push(P(0, 0))", "test:1: bad argument #1 to 'push' (JointHandle expected, got Float2ValueA)"},
        {"h:get(1)", "test:1: bad argument #1 to 'get' (index outside the list)"},
        {"Vec2List.get(h, 1)", "test:1: bad argument #1 to 'get' (Vec2List expected, got JointHandleList)"},
        {"select(1, v:iterate())(v)", "test:1: bad argument #2 to '?' (number expected, got no value)"},
    };
    for (const auto& k : cases) EXPECT_EQ(first_line(run_error(k.code)), k.error) << k.code;
    // The rows run in order on the same lists, so they cannot be rearranged freely: the insert at
    // 3 appends (7, 7), set turns it into (8, 8), and clear empties v before the last length.
    // select('#', ...) counts returned values, so "0" means that a call returned nothing, not even
    // nil.
    const struct {
        const char* expression;
        const char* value;
    } values[] = {
        {"v:length()", "2"},
        {"#v:to_table()", "2"},
        {"v:to_table()[2].y", "4"},
        {"type(v.length)", "function"},
        {"type(v.to_table)", "function"},
        {"v:instance_size()", "272"},
        {"f:push(P(0, 0))", "false"},
        {"f:insert(P(0, 0), 33)", "false"},
        {"f:length()", "32"},
        {"select('#', select(1, v:iterate())(v, 2))", "0"},
        {"select('#', select(1, v:iterate())(v, -1))", "0"},
        {"select(1, v:iterate())(v, 1)", "2"},
        {"select(2, select(1, v:iterate())(v, 1)).x", "3"},
        {"v:insert(P(7, 7), 3)", "true"},
        {"v:at(3).y", "7"},
        {"select('#', v:set(3, P(8, 8)))", "0"},
        {"v:get(3).x", "8"},
        {"select('#', v:clear())", "0"},
        {"v:length()", "0"},
    };
    for (const auto& v : values) EXPECT_EQ(text(v.expression), v.value) << v.expression;
}

}  // namespace
