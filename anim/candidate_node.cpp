// The candidate node base: its source lists, the displacement sampler and its script class.
#include "anim/candidate_node.h"

#include <cstring>
#include <new>

#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_candidate_node_class;

CandidateNode::CandidateNode(uint32_t type_id) : AnimGraphNode(type_id) {
    // The capacities are written after the memset, which would otherwise zero them.
    std::memset(static_cast<void*>(&sources), 0, sizeof sources);
    for (PointList48& list : sources.lists) list.capacity = PointList48::kCapacity;
}

// Appends to list 0 or 1 and returns false, changing nothing, for another list number or a full
// list.
bool CandidateNode::add_candidate(int32_t list, int32_t id, const float rotation[4], const float offset[4]) {
    if (list != 0 && list != 1) return false;
    PointList48& l = sources.lists[list];
    if (l.count >= PointList48::kCapacity) return false;
    PointItem48& item = l.items[l.count++];
    // A slot may hold an older candidate, since clearing resets only the count; zeroing removes
    // what the copies below do not cover.
    std::memset(static_cast<void*>(&item), 0, sizeof item);
    // The id is stored as raw bits in the place of a float, not converted. A reader has to copy
    // the bits back, as the float value itself means nothing.
    std::memcpy(&item.v[0][0], &id, sizeof id);
    std::memcpy(item.v[1], rotation, sizeof item.v[1]);
    std::memcpy(item.v[2], offset, sizeof item.v[2]);
    return true;
}

// Only the count is reset; the old items stay in memory until add_candidate overwrites them.
bool CandidateNode::clear_candidates(int32_t list) {
    if (list != 0 && list != 1) return false;
    sources.lists[list].count = 0;
    return true;
}

bool CandidateNode::set_displacement(int32_t i, const float displacement[4], float weight) {
    if (i < 0 || i >= kMaxSamples) return false;
    std::memcpy(stored.samples[i], displacement, sizeof stored.samples[i]);
    stored.weights[i] = weight;
    stored.used[i] = 1;
    // The count is the highest index set plus one. Setting sample 3 first gives a count of 4, so
    // `used` has to tell which of the samples below it were really set.
    if (stored.count < i + 1) stored.count = i + 1;
    return true;
}

// Scales the stored displacement per second by `time`: (2, 0, 0, 0) at 0.5 gives (1, 0, 0, 0).
// Weights and used flags are copied unscaled.
void CandidateNode::sample_displacement(float time, const float*, int32_t max_samples,
                                        BlendDisplacementSamples& out) const {
    out = BlendDisplacementSamples{};
    const int32_t n = stored.count < max_samples ? stored.count : max_samples;
    // A negative max_samples gives an empty result instead of a negative count.
    out.count = n < 0 ? 0 : n;
    for (int32_t i = 0; i < out.count; ++i) {
        out.used[i] = stored.used[i];
        out.weights[i] = stored.weights[i];
        for (int k = 0; k < 4; ++k) out.samples[i][k] = stored.samples[i][k] * time;
    }
}

// The base node picks nothing and leaves its output arguments as they came.
void CandidateNode::evaluate(BlendPick&, const CandidateQuery&, BlendCandidateSet&, BlendDisplacementSamples&) {}

namespace {

CandidateNode* self(lua_State* L) { return lua_self<CandidateNode>(L, g_candidate_node_class); }
int32_t list_arg(lua_State* L, int arg) {
    const lua_Integer list = luaL_checkinteger(L, arg);
    // luaL_argerror does not return, so the cast below sees only 0 or 1. The methods that take a
    // list rely on this check.
    if (list != 0 && list != 1) luaL_argerror(L, arg, "candidate list 0 or 1 expected");
    return static_cast<int32_t>(list);
}
// The pointer leads into the script's own value, so it is good only while the argument stays on
// the stack. Callers read four floats from it.
const float* vector_arg(lua_State* L, int arg) {
    return &static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, arg, nullptr))->x;
}

// add_candidate(node, list, id, rotation, offset) -> false when the list is full.
int add_candidate(lua_State* L) {
    CandidateNode* node = self(L);
    const int32_t list = list_arg(L, 2);
    const lua_Integer id = luaL_checkinteger(L, 3);
    // Checked before the cast, so an id too wide for 32 bits raises an error instead of being cut
    // to another id.
    if (id < INT32_MIN || id > INT32_MAX) luaL_argerror(L, 3, "32-bit candidate id expected");
    const float* rotation = vector_arg(L, 4);
    const float* offset = vector_arg(L, 5);
    // The list number has already been checked, so false can only mean a full list.
    lua_pushboolean(L, node->add_candidate(list, static_cast<int32_t>(id), rotation, offset));
    return 1;
}
int clear_candidates(lua_State* L) {
    CandidateNode* node = self(L);
    node->clear_candidates(list_arg(L, 2));
    return 0;
}
int candidate_count(lua_State* L) {
    CandidateNode* node = self(L);
    lua_pushinteger(L, node->candidate_count(list_arg(L, 2)));
    return 1;
}
// set_displacement(node, sample 0-5, displacement per second, weight)
int set_displacement(lua_State* L) {
    CandidateNode* node = self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // Raises for a bad index, since the native method's false result is not passed on to the
    // script.
    if (i < 0 || i >= CandidateNode::kMaxSamples) luaL_argerror(L, 2, "displacement sample 0 to 5 expected");
    const float* v = vector_arg(L, 3);
    node->set_displacement(static_cast<int32_t>(i), v, static_cast<float>(luaL_checknumber(L, 4)));
    return 0;
}

constexpr LuaMethod kMethods[] = {{"add_candidate", add_candidate},
                                  {"clear_candidates", clear_candidates},
                                  {"candidate_count", candidate_count},
                                  {"set_displacement", set_displacement}};
// The methods here take Float4ValueA arguments, so that class is named as a prerequisite.
LuaBoundClass* const kFirst[] = {&g_float4_value_class};
// Entered in the binding's type identities, so a pushed node of a derived class whose own class is
// registered reaches scripts as that class.
uintptr_t candidate_identity() {
    // Builds a temporary node in a static aligned buffer and reads its first word, the virtual
    // table pointer in the usual ABIs. The value is copied out before the node is destroyed.
    alignas(CandidateNode) static unsigned char probe[sizeof(CandidateNode)];
    auto* node = new (probe) CandidateNode(0);
    const uintptr_t identity = *reinterpret_cast<const uintptr_t*>(node);
    node->~CandidateNode();
    return identity;
}

// kFromInstance goes with read_identity: the identity is taken from a live object by
// candidate_identity.
const LuaClassSpec kCandidateNodeSpec{.name = "CandidateNode",
                                      .bound = &g_candidate_node_class,
                                      .base = &g_anim_graph_node_class,
                                      .storage = kLuaStorageObject,
                                      .alignment = 16,
                                      .identity = LuaTypeIdentity::kFromInstance,
                                      .read_identity = candidate_identity,
                                      .methods = kMethods,
                                      .prerequisites = kFirst};
LUA_REGISTER_CLASS(kCandidateNodeSpec);

}  // namespace
