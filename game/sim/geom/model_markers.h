#pragma once
// Marker joints: places a model marks on itself with specially named joints of its pose, found
// by a base name with numbered suffixes, by the marker prefix with a compass letter, or by any
// name containing a text; and the fixed-capacity script lists of 2-D vectors and joint handles.
#include <array>
#include <cstdint>
#include <vector>

#include "render/joint_handle.h"

struct Pose;
struct lua_State;

using MarkerPosition = std::array<float, 4>;  // the translation row of the joint's local transform

inline constexpr char kMarkerPrefix[] = "marker_point";  // 12 characters
static_assert(sizeof(kMarkerPrefix) == 13);
inline constexpr const char* kMarkerNumberFormat = "%d";
inline constexpr const char* kMarkerCounterFormat = "_%d";
inline constexpr const char* kMarkerCompassFormat = "_%s";
inline constexpr const char* kCompassLetters[4] = {"n", "s", "e", "w"};
inline constexpr int32_t kMarkerTextLimit = 261;

namespace ModelMarkers {
// Joints whose lower-cased names contain base + number (when above 0) + the running counter.
void find_numbered(std::vector<MarkerPosition>& out, Pose* pose, const char* base, int32_t number);
// One pass per compass letter n, s, e, w: joints containing the prefix and the letter.
void find_prefixed(std::vector<MarkerPosition>& out, Pose* pose);
// Joints whose names contain the text exactly (no case folding).
void find_containing(std::vector<MarkerPosition>& out, Pose* pose, const char* text);
}  // namespace ModelMarkers

// The Polygon4 script function: handles of the joints containing text + counter 0, 1, ... stored
// in the table after its current length.
int collect_numbered_joints_script(lua_State* L);

template <typename T, int N>
struct alignas(16) MarkerScriptList {
    int32_t count = 0;
    int32_t capacity = N;
    uint8_t reserved[8] = {};
    T items[N];
};
using Vec2ScriptList = MarkerScriptList<std::array<float, 2>, 32>;
using JointHandleScriptList = MarkerScriptList<JointHandle, 32>;
static_assert(sizeof(Vec2ScriptList) == 16 + 8 * 32 && sizeof(JointHandleScriptList) == 16 + 16 * 32);

struct LuaBoundClass;
extern LuaBoundClass g_vec2_script_list_class;
extern LuaBoundClass g_joint_handle_script_list_class;
