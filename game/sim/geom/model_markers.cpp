// Marker joint searches, the numbered-joint collector and the two script list classes.
#include "game/sim/geom/model_markers.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "render/pose.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_record_array.h"
#include "script/binding/value_classes.h"

namespace {

using Text = char[kMarkerTextLimit + 1];

// Folds only A to Z and leaves other bytes unchanged. A null source gives an empty text, and
// anything past 261 characters is cut, which leaves room for the terminator.
void lower_copy(const char* from, Text& to) {
    size_t i = 0;
    for (; from && from[i] && i < static_cast<size_t>(kMarkerTextLimit); ++i)
        to[i] = (from[i] >= 'A' && from[i] <= 'Z') ? static_cast<char>(from[i] + 32) : from[i];
    to[i] = 0;
}

// A joint without a name reads as empty text, so the strstr calls below get a valid string for it.
const char* joint_name(const Pose* pose, int32_t j) {
    const NameHandle* n = pose->joints()[j].name;
    return n ? n->c_str() : "";
}

void append(std::vector<MarkerPosition>& out, const Pose* pose, int32_t j) {
    const float* m = pose->local_matrix(j);
    out.push_back({m[12], m[13], m[14], m[15]});
}

}  // namespace

// Makes one pass over the joints and looks for one counter value at a time. With base "Door" and
// number 2 it looks for "door2_0" and, after a match, for "door2_1" from the next joint on.
// Numbered joints are therefore found only in rising order, and a missing number ends the finds.
void ModelMarkers::find_numbered(std::vector<MarkerPosition>& out, Pose* pose, const char* base, int32_t number) {
    out.clear();
    if (!pose) return;
    pose->update_world_transforms();
    Text base_lower;
    lower_copy(base, base_lower);
    int32_t counter = 0;
    for (int32_t j = 0; j < pose->joint_count; ++j) {
        Text name, search;
        lower_copy(joint_name(pose, j), name);
        int used = std::snprintf(search, sizeof search, "%s", base_lower);
        // A number of 0 or less is left out, giving "door_0". snprintf returns the full length
        // even when it cuts the text, so the test before the counter keeps the remaining size from
        // wrapping.
        if (number > 0 && used >= 0 && used < kMarkerTextLimit)
            used += std::snprintf(search + used, sizeof search - static_cast<size_t>(used), kMarkerNumberFormat, number);
        if (used >= 0 && used < kMarkerTextLimit)
            std::snprintf(search + used, sizeof search - static_cast<size_t>(used), kMarkerCounterFormat, counter);
        // The search may sit anywhere in the name, so "door2_1" also matches "left_door2_10".
        if (std::strstr(name, search)) {
            append(out, pose, j);
            ++counter;
        }
    }
}

// Positions come out grouped by letter, in pose order within a group. A letter may give none or
// several and nothing marks the groups, so an index in out does not tell the letter.
void ModelMarkers::find_prefixed(std::vector<MarkerPosition>& out, Pose* pose) {
    out.clear();
    if (!pose) return;
    pose->update_world_transforms();
    for (const char* letter : kCompassLetters) {
        Text search;
        const int used = std::snprintf(search, sizeof search, "%s", kMarkerPrefix);
        std::snprintf(search + used, sizeof search - static_cast<size_t>(used), kMarkerCompassFormat, letter);
        for (int32_t j = 0; j < pose->joint_count; ++j) {
            Text name;
            lower_copy(joint_name(pose, j), name);
            // "marker_point_north" also matches the n pass, and a name holding two of the searches
            // is added in both passes.
            if (std::strstr(name, search)) append(out, pose, j);
        }
    }
}

void ModelMarkers::find_containing(std::vector<MarkerPosition>& out, Pose* pose, const char* text) {
    out.clear();
    if (!pose) return;
    pose->update_world_transforms();
    // A null text becomes an empty search, which strstr finds in every name, so all joints are
    // returned.
    for (int32_t j = 0; j < pose->joint_count; ++j)
        if (std::strstr(joint_name(pose, j), text ? text : "")) append(out, pose, j);
}

LuaBoundClass g_vec2_script_list_class;
LuaBoundClass g_joint_handle_script_list_class;
extern LuaBoundClass g_pose_class;

// (quad, pose or nil, text, table)
int collect_numbered_joints_script(lua_State* L) {
    Pose* pose = lua_isnil(L, 2) ? nullptr : static_cast<Pose*>(LuaBinding::to_native(L, &g_pose_class.descriptor, 2, nullptr));
    const char* text = luaL_checkstring(L, 3);
    luaL_checktype(L, 4, LUA_TTABLE);
    if (!pose) return 0;  // a model without a pose has no markers
    // Each counter value searches the pose anew, so unlike in find_numbered the joint order does
    // not matter. The first number without a joint ends the loop: "wheel_0", "wheel_1" and
    // "wheel_3" give two handles for "wheel".
    for (int32_t n = 0;; ++n) {
        char search[kMarkerTextLimit + 1];
        const int used = std::snprintf(search, sizeof search, "%s", text);
        if (used < 0 || used >= kMarkerTextLimit) return 0;
        std::snprintf(search + used, sizeof search - static_cast<size_t>(used), kMarkerCounterFormat, n);
        const int16_t joint = pose->find_joint_containing(search);
        if (joint == kInvalidJoint) return 0;
        push_joint_handle(L, pose, joint, 2);  // keeps the pose value it was given
        // lua_rawseti pops the handle. With three entries already in the table, the first handle
        // goes to index 4.
        lua_rawseti(L, 4, static_cast<int>(lua_objlen(L, 4)) + 1);
    }
}

namespace {

// The two marker lists: what each pushes and reads, and its class.
template <typename List>
struct ListOps;
template <>
struct ListOps<Vec2ScriptList> {
    static constexpr const char* kName = "Vec2List";
    static LuaBoundClass& bound() { return g_vec2_script_list_class; }
    static void push_item(lua_State* L, const std::array<float, 2>& v) {
        const Float2ValueA value{v[0], v[1]};
        g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, &value);
    }
    static std::array<float, 2> take(lua_State* L, int arg) {
        const auto* p = static_cast<const float*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, arg, nullptr));
        return {p[0], p[1]};
    }
};
template <>
struct ListOps<JointHandleScriptList> {
    static constexpr const char* kName = "JointHandleList";
    static LuaBoundClass& bound() { return g_joint_handle_script_list_class; }
    static void push_item(lua_State* L, const JointHandle& h) {
        g_joint_handle_class.descriptor.push(L, &g_joint_handle_class.descriptor, &h);
    }
    // The list (stack index 1) keeps the pose value the handle keeps, under the pose's address: a
    // handle read back from the list is checked through the value handed out for its pose, which
    // then stays while the list does.
    static JointHandle take(lua_State* L, int arg) {
        const JointHandle h =
            *static_cast<const JointHandle*>(LuaBinding::to_native(L, &g_joint_handle_class.descriptor, arg, nullptr));
        // A script can hold a handle longer than its pose lives. luaL_argerror does not return, so
        // a dead handle never reaches the list.
        if (!joint_handle_pose_alive(L, arg, &h)) luaL_argerror(L, arg, "JointHandle: its Pose has been destroyed");
        if (h.pose) {
            LuaBinding::push_kept_value(L, arg, kJointHandlePoseKey);
            // Index 1 must be the list, so take can only serve calls made on the list itself. The
            // pop after this removes the pushed value, nil or not.
            if (!lua_isnil(L, -1)) LuaBinding::keep_with_owner(L, 1, static_cast<const void*>(h.pose), lua_gettop(L));
            lua_pop(L, 1);
        }
        return h;
    }
};

// The lists' vocabulary: the length and the table are methods; positions are argument errors;
// insert reads the element before its position; a full list refuses push and insert with false;
// the step past the end gives no values.
template <typename List>
struct MarkerListTraits : ListOps<List> {
    using View = List;
    using Element = std::remove_cvref_t<decltype(std::declval<List&>().items[0])>;
    static constexpr const char* kCountKey = "length";
    static constexpr const char* kTableKey = "to_table";
    static constexpr const char* kAppendKey = "push";
    static constexpr bool kInsertAnswers = true;
    static constexpr bool kTakesElementFirst = true;
    static constexpr bool kStepPastEndGivesNothing = true;
    static int32_t count(const View& l) { return l.count; }
    // Turns a script position from 1 to last into an index from 0. The range is checked before the
    // cast, so a huge value cannot wrap into range. With 5 elements, a last of 6 also admits the
    // place after them, index 5.
    static int32_t position(lua_State* L, int arg, int32_t last) {
        const lua_Integer i = luaL_checkinteger(L, arg);
        if (i < 1 || i > last) luaL_argerror(L, arg, "index outside the list");
        return static_cast<int32_t>(i - 1);
    }
    static void push(lua_State* L, const View& l, int32_t i) { ListOps<List>::push_item(L, l.items[i]); }
    // (value, i): before element i; i = count + 1 appends.
    static bool insert(View& l, int32_t i, const Element& v) {
        if (l.count < 0 || l.count >= l.capacity) return false;
        // Moves elements from the end down so that none is overwritten before it is copied. With
        // count 3 and i 1, item 2 goes to 3 and item 1 to 2, then v takes place 1. i must already
        // lie in 0 to count.
        for (int32_t k = l.count; k > i; --k) l.items[k] = l.items[k - 1];
        l.items[i] = v;
        ++l.count;
        return true;
    }
    static void set(View& l, int32_t i, const Element& v) { l.items[i] = v; }
    // Only the count is reset: old elements stay in items until overwritten, and pose values kept
    // by take are not released here.
    static void clear(View& l) { l.count = 0; }
};
template <typename List>
using MarkerListArray = ScriptRecordArray<MarkerListTraits<List>>;

template <typename List>
void construct_list(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // Builds the list in storage the binding supplies. items has no initialiser of its own, so the
    // parentheses matter: List() zeroes it first.
    new (object) List();
}

LuaBoundClass* const kVecPrerequisites[] = {&g_float2_value_class};
LuaBoundClass* const kHandlePrerequisites[] = {&g_joint_handle_class};

const LuaClassSpec kVecListSpec{.name = "Vec2List", .bound = &g_vec2_script_list_class, .storage = kLuaStorageObject,
                                .alignment = 16, .size_of = lua_size_of<Vec2ScriptList>,
                                .construct = construct_list<Vec2ScriptList>, .shared = true,
                                .methods = MarkerListArray<Vec2ScriptList>::kMethodsWithCountAndTable,
                                .prerequisites = kVecPrerequisites, .size_method = true};
const LuaClassSpec kHandleListSpec{.name = "JointHandleList", .bound = &g_joint_handle_script_list_class,
                                   .storage = kLuaStorageObject, .alignment = 16,
                                   .size_of = lua_size_of<JointHandleScriptList>,
                                   .construct = construct_list<JointHandleScriptList>, .shared = true,
                                   .methods = MarkerListArray<JointHandleScriptList>::kMethodsWithCountAndTable,
                                   .prerequisites = kHandlePrerequisites, .size_method = true};
LUA_REGISTER_CLASS(kVecListSpec);
LUA_REGISTER_CLASS(kHandleListSpec);

}  // namespace
