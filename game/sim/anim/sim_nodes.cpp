// Script classes of the sample clip node and the blend selectors.
#include "game/sim/anim/sim_nodes.h"

#include <memory>
#include <new>
#include <type_traits>

#include "game/bindings/script_args.h"
#include "game/sim/entity_object_map.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"
#include "script/binding/value_classes.h"
#include "script/hosting/entity_world.h"
#include "script/modules/clip_player.h"

LuaBoundClass g_sample_clip_node_class;
LuaBoundClass g_blend_selector1d_class;
LuaBoundClass g_blend_selector2d_class;
LuaBoundClass g_sample_weight_map_class;

namespace {

// The displacement F, then the set's lists from the node's sources.
void prepare(const CandidateNode& node, const CandidateQuery& q, int32_t samples, BlendCandidateSet& set,
             BlendDisplacementSamples& weights, float f[4]) {
    node.sample_displacement(q.time, q.key_source, samples, weights);
    blend_displacement(weights, q.scale, f);
    for (int k = 0; k < 2; ++k) set.lists[k].assign(node.sources.lists[k]);
}

}  // namespace

void BlendSelector1D::evaluate(BlendPick& pick, const CandidateQuery& q, BlendCandidateSet& set,
                               BlendDisplacementSamples& weights) {
    pick.clear();
    float f[4];
    prepare(*this, q, 3, set, weights, f);
    blend_evaluate_1d(axis & 3, pick, q.position, q.facing[0], q.facing[1], q.query, q.list, set, f, q.scale,
                      q.key_source);
}

void BlendSelector2D::evaluate(BlendPick& pick, const CandidateQuery& q, BlendCandidateSet& set,
                               BlendDisplacementSamples& weights) {
    pick.clear();
    float f[4];
    prepare(*this, q, 6, set, weights, f);
    blend_evaluate_2d(axis1 & 3, axis2 & 3, hull_mode, pick, q.position, q.facing[0], q.facing[1], q.query, q.list,
                      set, f, q.scale, q.key_source);
}

namespace {

// (name, context, third value): the new node.
int sample_create(lua_State* L) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    luaL_checkany(L, 2);
    luaL_checkany(L, 3);
    // The context: an object of any bound class, or the script table the node's weights come from
    // (kept as none), or nil.
    const void* context = lua_istable(L, 2) ? nullptr : LuaBinding::optional_any_native(L, 2);
    NameHandle* name = StringPool::instance().intern(text, static_cast<uint32_t>(length));
    void* storage = default_new_instance(L, &g_sample_clip_node_class.descriptor, sizeof(SampleClipNode), 0);
    auto* node = new (storage) SampleClipNode(name);
    node->context = context;
    return 1;
}
// (node, name, slot 0-9)
int sample_set_name(lua_State* L) {
    auto* node = lua_self<SampleClipNode>(L, g_sample_clip_node_class);
    const char* name = luaL_checkstring(L, 2);
    const lua_Integer slot = luaL_checkinteger(L, 3);
    if (slot < 0 || slot >= kSampleNameSlots || !node->layers.set_sample_name(name, static_cast<int32_t>(slot)))
        return luaL_argerror(L, 3, "sample slot 0 to 9 expected");
    return 0;
}
int sample_hash(lua_State* L) {
    auto* node = lua_self<SampleClipNode>(L, g_sample_clip_node_class);
    const lua_Integer slot = luaL_checkinteger(L, 2);
    if (slot < 0 || slot >= kSampleNameSlots) return luaL_argerror(L, 2, "sample slot 0 to 9 expected");
    lua_pushnumber(L, static_cast<double>(node->layers.sample_hashes[slot]));
    return 1;
}
// declare(node, 'index' or 'key'): the node's parameter record for that variant, emptied first.
int sample_declare(lua_State* L) {
    auto* node = lua_self<SampleClipNode>(L, g_sample_clip_node_class);
    const char* const kVariants[] = {"index", "key", nullptr};
    const int variant = luaL_checkoption(L, 2, nullptr, kVariants);
    node->params = LayerParamTable{};
    node->variant = variant == 0 ? SampleClipNode::kIndexVariant : SampleClipNode::kKeyVariant;
    if (variant == 0) SampleClipLayers::declare_index_params(node->params);
    else SampleClipLayers::declare_key_params(node->params);
    return 0;
}
// apply(node, context table): the weight map of the table's field into the record's pairs. A
// table without the map is a script error naming the node.
int sample_apply(lua_State* L) {
    auto* node = lua_self<SampleClipNode>(L, g_sample_clip_node_class);
    luaL_checktype(L, 2, LUA_TTABLE);
    if (node->variant == SampleClipNode::kNoVariant) return luaL_error(L, "SampleClipNode '%s': declare its parameters first", node->name->c_str());
    const LuaStackRef context{L, 2};
    const bool applied = node->variant == SampleClipNode::kIndexVariant
                             ? SampleClipLayers::apply_index_params(context, node->params, true)
                             : SampleClipLayers::apply_key_params(context, node->params, true);
    if (!applied)
        return luaL_error(L, "SampleClipNode '%s': the context has no '%s'", node->name->c_str(), kSampleWeightsField);
    return 0;
}
// push_layers(node, clip table) -> the number of layers pushed.
int sample_push_layers(lua_State* L) {
    auto* node = lua_self<SampleClipNode>(L, g_sample_clip_node_class);
    const auto* table = static_cast<const ClipTable*>(LuaBinding::to_native(L, &g_clip_table_class.descriptor, 2, nullptr));
    if (node->variant == SampleClipNode::kNoVariant) return luaL_error(L, "SampleClipNode '%s': declare its parameters first", node->name->c_str());
    lua_pushinteger(L, node->variant == SampleClipNode::kIndexVariant
                           ? node->layers.push_index_layers(table, node->params)
                           : SampleClipLayers::push_key_layers(table, node->params));
    return 1;
}
// layer(node, i) -> clip key and factor of layer i (1-based), or nil past the count.
int sample_layer(lua_State* L) {
    auto* node = lua_self<SampleClipNode>(L, g_sample_clip_node_class);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 1 || i > node->params.stack.used()) {
        lua_pushnil(L);
        return 1;
    }
    const auto& e = node->params.stack.entries.entries[i - 1];
    lua_pushnumber(L, static_cast<double>(static_cast<uint32_t>(e.clip_hash)));
    lua_pushnumber(L, e.weight);
    return 2;
}
int sample_type_key(lua_State* L) {
    lua_pushnumber(L, static_cast<double>(lua_self<SampleClipNode>(L, g_sample_clip_node_class)->type_id()));
    return 1;
}

// The axis names of the description table's entry `index`; a string that names no axis leaves it.
int32_t axis_entry(lua_State* L, int table, int index, int32_t current) {
    lua_rawgeti(L, table, index);
    if (lua_type(L, -1) != LUA_TSTRING) luaL_error(L, "blend selector description entry %d must be an axis name", index);
    const int32_t axis = blend_axis_from_name(lua_tostring(L, -1), current);
    lua_pop(L, 1);
    return axis;
}
// (entity, ClipLibrary, name, clip set name, EntityWorld, EntityObjectMap, description table),
// read in order the way the controller constructor reads them: a wrong argument is a script error
// naming the class expected and its position, raised before anything is made. The node keeps none
// of the six, so the two names read are given back (also when a later argument fails).
void check_create_args(lua_State* L) {
    ControllerCallArgs args{};
    struct Names {
        ControllerCallArgs& args;
        ~Names() {
            name_release(args.name3);
            name_release(args.name4);
        }
    } names{args};
    read_call_args_6(L, &args, &g_entity_world_class.descriptor, &g_entity_object_map_class.descriptor);
    luaL_checktype(L, args.rest.index, LUA_TTABLE);
}
int selector1d_create(lua_State* L) {
    check_create_args(L);
    const int32_t axis = axis_entry(L, 7, 1, 0);
    void* storage = default_new_instance(L, &g_blend_selector1d_class.descriptor, sizeof(BlendSelector1D), 0);
    new (storage) BlendSelector1D();
    static_cast<BlendSelector1D*>(storage)->axis = axis;
    return 1;
}
int selector2d_create(lua_State* L) {
    check_create_args(L);
    const int32_t a1 = axis_entry(L, 7, 1, 0), a2 = axis_entry(L, 7, 2, 2);
    void* storage = default_new_instance(L, &g_blend_selector2d_class.descriptor, sizeof(BlendSelector2D), 0);
    auto* s = new (storage) BlendSelector2D();
    s->axis1 = a1;
    s->axis2 = a2;
    return 1;
}
// A base node object returned as the class, or a script type error.
template <LuaBoundClass& C>
int cast(lua_State* L) {
    LuaBinding::to_native(L, &C.descriptor, 1, nullptr);
    lua_pushvalue(L, 1);
    return 1;
}
const float* vector_arg(lua_State* L, int arg) {
    return &static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, arg, nullptr))->x;
}
// evaluate(selector, list, position, facing, query, time, scale, key source) -> the three ids
// (-1 none) and the three weights. Position and facing are (x, z) and (sine, cosine) in the
// first two components of their vectors.
template <LuaBoundClass& C>
int evaluate(lua_State* L) {
    auto* node = static_cast<CandidateNode*>(LuaBinding::to_native(L, &C.descriptor, 1, nullptr));
    CandidateQuery q;
    const lua_Integer list = luaL_checkinteger(L, 2);
    if (list != 0 && list != 1) luaL_argerror(L, 2, "candidate list 0 or 1 expected");
    q.list = static_cast<int32_t>(list);
    const float* p = vector_arg(L, 3);
    const float* facing = vector_arg(L, 4);
    const float* query = vector_arg(L, 5);
    q.time = static_cast<float>(luaL_checknumber(L, 6));
    q.scale = static_cast<float>(luaL_checknumber(L, 7));
    const float* s = vector_arg(L, 8);
    for (int i = 0; i < 2; ++i) q.position[i] = p[i], q.facing[i] = facing[i];
    for (int i = 0; i < 3; ++i) q.query[i] = query[i], q.key_source[i] = s[i];
    auto set = std::make_unique<BlendCandidateSet>();
    BlendDisplacementSamples weights;
    BlendPick pick;
    node->evaluate(pick, q, *set, weights);
    for (int i = 0; i < 3; ++i) lua_pushinteger(L, pick.id[i]);
    for (int i = 0; i < 3; ++i) lua_pushnumber(L, pick.weight[i]);
    return 6;
}
int selector1d_axis(lua_State* L) {
    lua_pushinteger(L, lua_self<BlendSelector1D>(L, g_blend_selector1d_class)->axis & 3);
    return 1;
}
int selector2d_axes(lua_State* L) {
    auto* s = lua_self<BlendSelector2D>(L, g_blend_selector2d_class);
    lua_pushinteger(L, s->axis1 & 3);
    lua_pushinteger(L, s->axis2 & 3);
    return 2;
}
int hull_mode_get(lua_State* L) {
    const char* name = blend_hull_mode_name(lua_self<BlendSelector2D>(L, g_blend_selector2d_class)->hull_mode);
    if (name) lua_pushstring(L, name);
    else lua_pushnil(L);
    return 1;
}
// A string, or nil (which passes no name and leaves the mode).
int hull_mode_set(lua_State* L) {
    auto* s = lua_self<BlendSelector2D>(L, g_blend_selector2d_class);
    const char* name = lua_isnil(L, 2) ? nullptr : luaL_checkstring(L, 2);
    s->hull_mode = blend_hull_mode_from_name(name, s->hull_mode);
    return 0;
}

constexpr LuaMethod kSampleMethods[] = {{"create", sample_create},
                                        {"set_sample_name", sample_set_name},
                                        {"sample_hash", sample_hash},
                                        {"type_key", sample_type_key},
                                        {"declare", sample_declare},
                                        {"apply", sample_apply},
                                        {"push_layers", sample_push_layers},
                                        {"layer", sample_layer}};
constexpr LuaMethod kSelector1DMethods[] = {{"create", selector1d_create},
                                           {"cast", cast<g_blend_selector1d_class>},
                                           {"axis", selector1d_axis},
                                           {"evaluate", evaluate<g_blend_selector1d_class>}};
constexpr LuaMethod kSelector2DMethods[] = {{"create", selector2d_create},
                                           {"cast", cast<g_blend_selector2d_class>},
                                           {"axes", selector2d_axes},
                                           {"evaluate", evaluate<g_blend_selector2d_class>}};
constexpr LuaProperty kSelector2DProperties[] = {{"hull_mode", hull_mode_get, hull_mode_set}};

// The dynamic type of a node class (read from a probe built and destroyed on the spot): the
// registration enters it in the binding's type identities, so nodes pushed through a base class
// reach scripts as their own class.
template <typename Node>
uintptr_t node_identity() {
    alignas(Node) static unsigned char probe[sizeof(Node)];
    Node* node;
    if constexpr (std::is_same_v<Node, SampleClipNode>) node = new (probe) Node(name_add_ref(g_empty_name));
    else node = new (probe) Node();
    const uintptr_t identity = *reinterpret_cast<const uintptr_t*>(node);
    node->~Node();
    return identity;
}

template <typename Node>
constexpr LuaClassSpec node_class(const char* class_name, LuaBoundClass* bound, std::span<const LuaMethod> methods,
                                  int32_t alignment, LuaBoundClass* base) {
    return LuaClassSpec{.name = class_name,
                        .bound = bound,
                        .base = base,
                        .storage = kLuaStorageObject,
                        .alignment = alignment,
                        .size_of = lua_size_of<Node>,
                        .destruct = lua_destruct<Node>,
                        .identity = LuaTypeIdentity::kFromInstance,
                        .read_identity = node_identity<Node>,
                        .methods = methods};
}

const LuaClassSpec kSampleSpec = node_class<SampleClipNode>("SampleClipNode", &g_sample_clip_node_class, kSampleMethods, 8,
                                                     &g_anim_graph_node_class);
const LuaClassSpec kSelector1DSpec =
    node_class<BlendSelector1D>("BlendSelector1D", &g_blend_selector1d_class, kSelector1DMethods, 16, &g_candidate_node_class);
constexpr LuaClassSpec selector2d_class_desc() {
    LuaClassSpec s = node_class<BlendSelector2D>("BlendSelector2D", &g_blend_selector2d_class, kSelector2DMethods, 16, &g_candidate_node_class);
    s.properties = kSelector2DProperties;
    return s;
}
const LuaClassSpec kSelector2DSpec = selector2d_class_desc();
LUA_REGISTER_CLASS(kSampleSpec);

// The weight map a context table holds for a sample clip node: five {key, weight} entries.
SampleWeightMap* map_self(lua_State* L) { return lua_self<SampleWeightMap>(L, g_sample_weight_map_class); }
void construct_map(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* m = new (object) SampleWeightMap{};
    m->empty_key = -1;
    for (auto& e : m->entries) e = {-1, 0.0f};
}
// set(map, key, weight) -> false when all five entries are taken by other keys.
int map_set(lua_State* L) {
    SampleWeightMap* m = map_self(L);
    const lua_Integer key = luaL_checkinteger(L, 2);
    const float weight = static_cast<float>(luaL_checknumber(L, 3));
    if (key < INT32_MIN || key > INT32_MAX || key == m->empty_key) luaL_argerror(L, 2, "32-bit key other than the empty key expected");
    SampleWeightMap::Entry* free_entry = nullptr;
    for (auto& e : m->entries) {
        if (e.key == key) {
            e.weight = weight;
            lua_pushboolean(L, 1);
            return 1;
        }
        if (e.key == m->empty_key && !free_entry) free_entry = &e;
    }
    if (free_entry) {
        *free_entry = {static_cast<int32_t>(key), weight};
        ++m->count;
    }
    lua_pushboolean(L, free_entry != nullptr);
    return 1;
}
// remove(map, key): its entry becomes empty.
int map_remove(lua_State* L) {
    SampleWeightMap* m = map_self(L);
    const lua_Integer key = luaL_checkinteger(L, 2);
    for (auto& e : m->entries)
        if (e.key == key && key != m->empty_key) {
            e = {m->empty_key, 0.0f};
            --m->count;
        }
    return 0;
}
int map_count(lua_State* L) {
    lua_pushinteger(L, map_self(L)->count);
    return 1;
}
constexpr LuaMethod kMapMethods[] = {{"set", map_set}, {"remove", map_remove}, {"count", map_count}};
const LuaClassSpec kMapSpec{.name = "SampleWeightMap",
                            .bound = &g_sample_weight_map_class,
                            .storage = kLuaStorageObject,
                            .alignment = 4,
                            .size_of = lua_size_of<SampleWeightMap>,
                            .construct = construct_map,
                            .methods = kMapMethods,
                            .size_method = true};
LUA_REGISTER_CLASS(kMapSpec);
LUA_REGISTER_CLASS(kSelector1DSpec);
LUA_REGISTER_CLASS(kSelector2DSpec);

}  // namespace
