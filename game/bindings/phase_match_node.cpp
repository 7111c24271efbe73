// The phase match node, its script class and the phase alignment.
#include "game/bindings/phase_match_node.h"

#include <cstring>
#include <new>

#include "anim/clip_library.h"
#include "anim/clip_services.h"
#include "game/bindings/blend_nodes.h"
#include "game/sim/anim/anim_controller.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/stack_ref.h"
#include "script/modules/anim_graph.h"

LuaBoundClass g_phase_match_node_class;

namespace {

constexpr char kVectorAField[] = "vector_a";
constexpr char kVectorBField[] = "vector_b";
constexpr char kVariantNameField[] = "variant_name";
constexpr char kMirrorField[] = "mirror";
constexpr char kDefaultAField[] = "default_a";
constexpr char kDefaultBField[] = "default_b";
constexpr char kCheckFirstField[] = "check_first";

// What a node's and its controller's script values keep (keys of the values' own).
constexpr int32_t kNodeOfControllerKey = LuaBinding::kOwnKeys - 1;
constexpr int32_t kLibraryKey = LuaBinding::kOwnKeys - 2;
constexpr int32_t kControllerLibraryKey = LuaBinding::kOwnKeys - 3;

float clamp_to(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void align_phase(const ClipLibrary* library, int32_t target_clip, const PhaseSource* source, PhaseTarget* target) {
    target->weight = 1.0f;
    if (!source || !library) return;
    const ClipRecord* s = library->clip_record(source->clip_id);
    const ClipRecord* t = library->clip_record(target_clip);
    if (!s || !t || !(s->flags & 1) || !(t->flags & 1)) return;
    MarkerSet sm, tm;
    s->markers(&sm);
    t->markers(&tm);
    MarkerSet::Interval a{}, b{};
    const float ts = clamp_to(select_scaled_value(*source), 0.0f, s->length);
    const float tt = clamp_to(target->time, 0.0f, t->length);
    if (!sm.interval_at(0, ts, s->length, &a) || !tm.interval_at(0, tt, t->length, &b)) return;
    // An empty marker interval has no position to match.
    if (!(a.end - a.start != 0.0f) || !(b.end - b.start != 0.0f)) return;
    const float x = target->time - ((tt - b.start) / (b.end - b.start) - (ts - a.start) / (a.end - a.start)) * t->length;
    target->time = x < 0.0f ? x + t->length : (x > t->length ? x - t->length : x);
}

PhaseMatchNode::PhaseMatchNode(NameHandle* n, const ClipLibrary* lib, AnimController* c)
    : AnimGraphNode(kTypeId), name(n), controller(c), library(lib) {
    name_map.init(-1, 0, 16);
    name_map.reserve(12);
}

PhaseMatchNode::~PhaseMatchNode() {
    for (int32_t i = 0; i < clip_names.count; ++i) name_release(clip_names.slots[i]);
    for (int32_t i = 0; i < name_map.capacity(); ++i)
        if (name_map.is_live(i)) {
            NameHandle* held;
            std::memcpy(&held, name_map.slot(i) + 8, sizeof held);
            name_release(held);
        }
    name_map.release();
    delete controller;
    name_release(name);
}

bool PhaseMatchNode::add_name(const char* text, bool mirror) {
    if (clip_names.count < 0 || clip_names.count >= kMaxNames) return false;
    toggle_variant = mirror ? 1 : 0;
    char buffer[261];
    const char* chosen = text;
    if (mirror) {
        size_t n = std::strlen(text);
        if (n > 260) n = 260;
        std::memcpy(buffer, text, n);
        buffer[n] = 0;
        if (n >= 2 && std::memcmp(buffer + n - 2, kVariantSuffix, 2) == 0) buffer[n - 2] = 0;
        else append_variant_suffix(text, buffer);
        chosen = buffer;
    }
    clip_names.slots[clip_names.count++] = StringPool::instance().intern(chosen);
    ++names_added;
    return true;
}

bool PhaseMatchNode::set_clip(const char* text) {
    const ClipRecord* r = library ? library->clip_record(clip_id_of(library, text)) : nullptr;
    if (!r) return false;
    clip_length = r->length;
    return true;
}

void PhaseMatchNode::prepare() {
    if (!controller) return;
    for (int32_t i = 0; i < clip_names.count; ++i) controller->request(clip_names.slots[i]->c_str(), true);
    if (check_first && clip_names.count > 0) {
        const int32_t id = clip_id_of(controller->library, clip_names.slots[0]->c_str());
        first_is_queued = !controller->holds_active(id) && controller->holds_queued(id) ? 1 : 0;
    }
}

void PhaseMatchNode::declare_parameters(BlendContext* context) {
    declare_parameter_keys(context, kKeys);
    for (int i = 0; i < 3; ++i) {
        context->parameters.set(kKeys[i], default_a[i]);
        context->parameters.set(kKeys[3 + i], default_b[i]);
    }
}

void PhaseMatchNode::write_parameters(const EvaluationRecord* instance, BlendContext* context, const LuaStackRef* description) {
    SortedKeyFloatTable& p = context->parameters;
    if (instance) p.set(kKeys[6], instance->phase);
    if (!description) return;
    float a[4], b[4] = {0, 0, 0, 0};
    read_required_float4(description, kVectorAField, "PhaseMatchNode", name, a);
    lua_State* L = description->state;
    const int t = lua_absindex_compat(L, description->index);
    lua_getfield(L, t, kVectorBField);
    const bool has_b = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (has_b) read_required_float4(description, kVectorBField, "PhaseMatchNode", name, b);
    lua_getfield(L, t, kVariantNameField);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        fatal_description_error("PhaseMatchNode", name, kVariantNameField);
    }
    if (lua_type(L, -1) != LUA_TSTRING) {
        lua_pop(L, 1);
        luaL_error(L, "PhaseMatchNode '%s': field '%s' must be a string", name->c_str(), kVariantNameField);
    }
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    NameHandle* variant = StringPool::instance().intern(text, static_cast<uint32_t>(length));
    lua_pop(L, 1);
    for (int i = 0; i < 3; ++i) {
        p.set(kKeys[i], a[i]);
        p.set(kKeys[3 + i], b[i]);
    }
    p.set(kKeys[7], std::strcmp(variant->c_str(), kDefaultVariantName) == 0 ? 0.0f : 1.0f);
    name_release(variant);
}

// ---------------------------------------------------------------------------------------------
namespace {

PhaseMatchNode* self_of(lua_State* L) { return lua_self<PhaseMatchNode>(L, g_phase_match_node_class); }

// Elements 1, 2, 3 of an optional array field (missing elements read 0).
void read_array3(lua_State* L, int table, const char* field, float out[4]) {
    lua_getfield(L, table, field);
    if (!lua_isnil(L, -1)) {
        luaL_checktype(L, -1, LUA_TTABLE);
        for (int i = 0; i < 3; ++i) {
            lua_rawgeti(L, -1, i + 1);
            out[i] = static_cast<float>(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

// create(name, library, graph, controller, description): the node owns the controller, so a
// controller that another node already owns is refused.
int phase_create(lua_State* L) {
    luaL_checklstring(L, 1, nullptr);
    LuaBinding::to_native(L, &g_clip_library_class.descriptor, 2, nullptr);
    LuaBinding::to_native(L, &g_anim_graph_class.descriptor, 3, nullptr);
    LuaBinding::to_native(L, &g_anim_controller_class.descriptor, 4, nullptr);
    float a[4] = {}, b[4] = {};
    bool check_first = false;
    if (!lua_isnoneornil(L, 5)) {
        luaL_checktype(L, 5, LUA_TTABLE);
        read_array3(L, 5, kDefaultAField, a);
        read_array3(L, 5, kDefaultBField, b);
        lua_getfield(L, 5, kCheckFirstField);
        check_first = lua_toboolean(L, -1);
        lua_pop(L, 1);
    }
    // The description's script code may have handed the controller to another node or destroyed
    // what the arguments refer to: both are looked up, and the controller's owner checked, after it.
    const auto* library = static_cast<const ClipLibrary*>(LuaBinding::to_native(L, &g_clip_library_class.descriptor, 2, nullptr));
    auto* controller = static_cast<AnimController*>(LuaBinding::to_native(L, &g_anim_controller_class.descriptor, 4, nullptr));
    if (controller->owned) return luaL_argerror(L, 4, "the controller already belongs to a node");
    // A controller made by a script's constructor call belongs to its script value: the node takes
    // it over (the node destroys it), and from here the value refers to the node's controller and
    // keeps the node alive. An engine-made controller, which its script value only refers to, is
    // handed over as it is.
    const bool taken = LuaBinding::take_owned(L, &g_anim_controller_class.descriptor, 4) != nullptr;
    void* storage = default_new_instance(L, &g_phase_match_node_class.descriptor, sizeof(PhaseMatchNode), 0);
    const int node_value = lua_gettop(L);
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    auto* node = new (storage) PhaseMatchNode(StringPool::instance().intern(text, static_cast<uint32_t>(length)), library, controller);
    controller->owned = true;
    if (taken) LuaBinding::keep_with_owner(L, 4, kNodeOfControllerKey, node_value);
    // The node reads its library and its controller's library for as long as it lives.
    LuaBinding::keep_with_owner(L, node_value, kLibraryKey, 2);
    LuaBinding::push_kept_value(L, 4, LuaBinding::kConstructorArgumentKey - kAnimControllerLibraryArgument);
    LuaBinding::keep_with_owner(L, node_value, kControllerLibraryKey, lua_gettop(L));
    lua_settop(L, node_value);
    std::memcpy(node->default_a, a, sizeof a);
    std::memcpy(node->default_b, b, sizeof b);
    node->check_first = check_first ? 1 : 0;
    return 1;
}
int phase_cast(lua_State* L) {
    LuaBinding::to_native(L, &g_phase_match_node_class.descriptor, 1, nullptr);
    lua_pushvalue(L, 1);
    return 1;
}
int phase_name(lua_State* L) {
    const PhaseMatchNode* self = self_of(L);
    lua_pushlstring(L, self->name->c_str(), self->name->length());
    return 1;
}
int phase_add(lua_State* L) {
    PhaseMatchNode* self = self_of(L);
    const char* text = luaL_checkstring(L, 2);
    bool mirror = false;
    if (!lua_isnoneornil(L, 4)) {
        luaL_checktype(L, 4, LUA_TTABLE);
        lua_getfield(L, 4, kMirrorField);
        mirror = lua_toboolean(L, -1);
        lua_pop(L, 1);
    }
    if (!self->add_name(text, mirror))
        return luaL_error(L, "PhaseMatchNode '%s': it holds %d names", self->name->c_str(), PhaseMatchNode::kMaxNames);
    return 0;
}
int phase_set_clip(lua_State* L) {
    PhaseMatchNode* self = self_of(L);
    const char* text = luaL_checkstring(L, 2);
    if (!self->set_clip(text)) return luaL_error(L, "PhaseMatchNode '%s': no clip '%s'", self->name->c_str(), text);
    return 0;
}
int phase_controller(lua_State* L) {
    PhaseMatchNode* self = self_of(L);
    if (!self->controller) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_anim_controller_class.descriptor, self->controller);
}

constexpr LuaMethod kPhaseMethods[] = {{"create", phase_create},     {"cast", phase_cast}, {"name", phase_name},
                                       {"add", phase_add},           {"set_clip", phase_set_clip},
                                       {"controller", phase_controller}};
LuaBoundClass* const kPhasePrerequisites[] = {&g_anim_controller_class};
const LuaClassSpec kPhaseMatchSpec{.name = "PhaseMatchNode",
                                   .bound = &g_phase_match_node_class,
                                   .base = &g_anim_graph_node_class,
                                   .storage = kLuaStorageObject,
                                   .alignment = 16,
                                   .size_of = lua_size_of<PhaseMatchNode>,
                                   .destruct = lua_destruct<PhaseMatchNode>,
                                   .methods = kPhaseMethods,
                                   .prerequisites = kPhasePrerequisites};
LUA_REGISTER_CLASS(kPhaseMatchSpec);

}  // namespace
