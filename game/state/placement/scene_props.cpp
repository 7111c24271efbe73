// Scene prop lists: loading in both description forms, start, advance, queries, release and the
// script class.
#include "game/state/placement/scene_props.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

extern "C" {
#include <lauxlib.h>
}

#include "anim/clip_bank.h"
#include "game/state/jobs/model_pose_ref.h"
#include "game/state/placement/placement_roster.h"
#include "game/types/services/asset_service.h"
#include "render/pose.h"
#include "render/pose_jobs.h"
#include "render/render_model.h"
#include "render/render_object.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/stack_ref.h"
#include "script/binding/tick_time.h"
#include "script/binding/value_classes.h"
#include "script/binding/vector_math.h"
#include "script/hosting/component_table_script.h"

LuaBoundClass g_scene_prop_list_class;

namespace {
constexpr double kPropTickPeriod = kSecondsPerTick;

// Replaces the name in a slot: the old reference is given back, a text is interned (null or empty: none).
void set_name(NameHandle*& slot, const char* text) {
    name_release_and_clear(slot);
    if (text && *text) slot = StringPool::instance().intern(text);
}
int absolute(lua_State* L, int index) { return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1; }
bool optional_number(lua_State* L, int table, const char* key, float* out) {
    lua_getfield(L, table, key);
    const bool present = !lua_isnil(L, -1);
    if (present) *out = static_cast<float>(luaL_checknumber(L, -1));
    lua_pop(L, 1);
    return present;
}
// Three numbers {x, y, z} under key.
bool optional_triple(lua_State* L, int table, const char* key, float out[3]) {
    lua_getfield(L, table, key);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    luaL_checktype(L, -1, LUA_TTABLE);
    for (int i = 0; i < 3; ++i) {
        lua_rawgeti(L, -1, i + 1);
        out[i] = static_cast<float>(luaL_checknumber(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return true;
}
// The rotation of three angles given in the description's unit.
void euler_rotation(float out[4], const float r[3]) {
    const float angles[4] = {r[0] * kPropAngleScale, r[1] * kPropAngleScale, r[2] * kPropAngleScale, 0.0f};
    quat_from_euler(out, angles);
}
QuatTransform default_offset() { return QuatTransform::identity(); }
bool unit_scale(const QuatTransform& t) { return t.scale[0] == 1.0f && t.scale[1] == 1.0f && t.scale[2] == 1.0f; }
void read_rotation(lua_State* L, int table, QuatTransform& offset) {
    float r[3];
    if (optional_triple(L, table, "rotation", r))
        euler_rotation(offset.rotation, r);
}
void set_matrix(SceneNode* node, const QuatTransform& t) {
    float m[16];
    quat_transform_matrix(t, m);
    node->set_world_matrix(m);
}
// The behaviour record stored in every node a prop list makes.
const SceneNodeBehaviour kScenePropNodeBehaviour{"scene prop"};
}  // namespace

QuatTransform planar_to_3d(const Transform2D& t) {
    QuatTransform r = QuatTransform::identity();
    // The heading angle with sine s and cosine c turns +z to (s, 0, c): a rotation about y.
    const float angle = std::atan2(t.sin, t.cos);
    r.rotation[1] = std::sin(angle * 0.5f);
    r.rotation[3] = std::cos(angle * 0.5f);
    r.translation[0] = t.x;
    r.translation[2] = t.y;
    return r;
}

void quat_transform_matrix(const QuatTransform& t, float m[16]) {
    const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        float r[3];
        QuatTransform::rotate(r, t.rotation, axes[i]);
        for (int k = 0; k < 3; ++k) m[i * 4 + k] = r[k] * t.scale[i];
        m[i * 4 + 3] = 0.0f;
    }
    for (int k = 0; k < 3; ++k) m[12 + k] = t.translation[k];
    m[15] = 1.0f;
}

uint32_t fnv1a_signed_bytes(const char* text) {
    uint32_t h = 0x811C9DC5u;
    for (const char* p = text; *p; ++p) {
        h ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        h *= 0x01000193u;
    }
    return h;
}

void ScenePropList::clear_props() {
    for (int32_t i = 0; i < count; ++i) {
        SceneProp& p = props[i];
        name_release_and_clear(p.label);
        name_release_and_clear(p.joint);
        name_release_and_clear(p.clip);
        name_release_and_clear(p.track);
    }
    count = 0;
}

namespace {
// The lists holding a borrowed node (made and dropped on the thread that runs their script state).
std::vector<ScenePropList*>& borrowing_lists() {
    static std::vector<ScenePropList*>* lists = new std::vector<ScenePropList*>();  // lives to the process's end
    return *lists;
}
void stop_borrowing(ScenePropList* list) {
    if (!list->borrows) return;
    std::vector<ScenePropList*>& lists = borrowing_lists();
    lists.erase(std::remove(lists.begin(), lists.end(), list), lists.end());
    list->borrows = false;
}
}  // namespace

void ScenePropList::note_borrowing() {
    if (borrows) return;
    borrowing_lists().push_back(this);
    borrows = true;
}

ScenePropList::~ScenePropList() {
    stop_borrowing(this);
    // Players and the clip bank are the list's own; nodes and the asset belong to the scene and the
    // asset service, which only a release is given.
    for (int32_t i = 0; i < count; ++i) delete props[i].player;
    if (clip_bank) {
        if (asset) clip_bank->unbind(asset);
        delete clip_bank;
    }
    clear_props();
    std::free(props);
}

SceneProp* ScenePropList::append_prop() {
    if (count == capacity) {
        if (grow_step == 0) return nullptr;
        const int32_t next = grow_step < 0 ? (capacity ? capacity * 2 : 1) : capacity + grow_step;
        auto* grown = static_cast<SceneProp*>(std::realloc(props, sizeof(SceneProp) * static_cast<size_t>(next)));
        if (!grown) return nullptr;
        props = grown;
        capacity = next;
    }
    SceneProp* p = &props[count++];
    std::memset(static_cast<void*>(p), 0, sizeof *p);
    p->end_tick = INT64_MAX;
    p->entity = kNoEntity;
    p->base = QuatTransform::identity();
    p->offset = QuatTransform::identity();
    return p;
}

namespace {

// Gives back the clip bank and its asset through the service that opened them.
void drop_clip_bank(ScenePropList& list, AssetService* assets) {
    if (!list.asset || !assets) return;
    if (list.clip_bank) list.clip_bank->unbind(list.asset);
    assets->release_object(list.asset);
    delete list.clip_bank;
    list.asset = nullptr;
    list.clip_bank = nullptr;
}

void open_clip_bank(ScenePropList& list, AssetService* assets, const char* path) {
    if (!path || !*path || !assets) return;
    // A bank held from an earlier load is given back before the new one replaces it.
    drop_clip_bank(list, assets);
    char formatted[261];
    std::snprintf(formatted, sizeof formatted, kPropAssetPathFormat, path);
    char display[513];
    std::snprintf(display, sizeof display, "%s%s", kPropAssetDisplayPrefix, formatted);
    list.asset = assets->open(formatted, 0, 0, display);
    if (!list.asset) return;
    list.clip_bank = g_clip_bank_maker ? g_clip_bank_maker(assets) : nullptr;
    if (list.clip_bank) list.clip_bank->bind(list.asset, 1, nullptr);
}

SceneProp* append_or_fail(lua_State* L, ScenePropList& list) {
    SceneProp* p = list.append_prop();
    if (!p) luaL_error(L, "scene props: the prop list cannot grow (%d props loaded)", list.count);
    return p;
}

// A following prop's pose-job slot leaves the worlds it may be in.
void drop_follow_slot(const SceneProp& p, RenderModel* world, RenderModel* follow_world) {
    if (p.mode != kScenePropNode || p.motion != kMotionFollow || !p.node || !p.node->render_object) return;
    for (RenderModel* w : {world, follow_world})
        if (w) w->pose_jobs.remove(p.node->render_object->pose);
}

// A node from the host (none without a host) with its render object in `world`.
void make_node(SceneHost* host, RenderModel* world, SceneProp& p, const char* name, bool node_flag) {
    p.mode = kScenePropNode;
    if (!host) return;
    const SceneNodeOptions options{1, static_cast<uint8_t>(node_flag ? 1 : 0), 1};
    p.node = host->create_node(name, world, options, 4, 255, 0);
    if (!p.node) return;
    p.node->behaviour = &kScenePropNodeBehaviour;
    set_matrix(p.node, p.base);
    if (p.node->visible) p.node->set_visible(false);
}

// A string field read into a name: present when the field is not nil, the name none for an empty
// string. A field its table's metatable computes is a string no table keeps, which the next read
// may collect: it is interned at once.
struct FieldText {
    bool present = false;
    Name name;
    const char* c_str() const { return name.c_str(); }
};
FieldText optional_text(lua_State* L, int table, const char* key) {
    FieldText t;
    lua_getfield(L, table, key);
    if (!lua_isnil(L, -1)) {
        t.present = true;
        const char* text = luaL_checkstring(L, -1);
        if (*text) t.name = Name(text);
    }
    lua_pop(L, 1);
    return t;
}
// A slot takes a reference of the name (none: the slot holds none).
void put_name(NameHandle*& slot, const Name& name) {
    name_release_and_clear(slot);
    slot = name_add_ref(name.get());
}

// One prop's description, read whole before the list changes: reading a field may run script code
// (its table's metatable), which may load, start or release this list, or release the list a
// borrowed node comes from, so nothing of the list is held while the fields are read.
struct PropDescription {
    Name name;   // the node's model file
    Name label;
    int32_t mode = kScenePropNone;
    bool node_flag = false;
    SceneNode* borrowed = nullptr;  // form B: a node of the node table
    int32_t motion = kMotionNone;
    EntityIndex entity = kNoEntity;
    Name joint, clip, track;
    QuatTransform offset = QuatTransform::identity();
    bool offset_places_node = false;  // form A, following with a rotation: the node stands at base x offset
    float appear_at = 0.0f;
};

void read_attach(lua_State* L, int table, int attach, const EntityPlacementSet& set, PropDescription& d, bool form_b) {
    const FieldText follow = optional_text(L, attach, "name");
    if (follow.present) {
        d.motion = kMotionFollow;
        d.offset = default_offset();
        d.entity = set.entities.find_entity_by_name(follow.c_str());
        d.joint = optional_text(L, attach, "joint").name;
        if (form_b) {
            float s;
            if (optional_number(L, table, "scale", &s)) d.offset.set_uniform_scale(s);
            float t[3];
            if (optional_triple(L, table, "offset", t))
                for (int k = 0; k < 3; ++k) d.offset.translation[k] = t[k];
        } else {
            float r[3];
            if (optional_triple(L, table, "rotation", r)) {
                euler_rotation(d.offset.rotation, r);
                d.offset_places_node = true;
            }
        }
        return;
    }
    const FieldText clip = optional_text(L, attach, "asset");
    if (clip.present) {
        d.clip = clip.name;
        const FieldText track = optional_text(L, attach, "joint");
        d.track = track.name;
        d.motion = track.present ? kMotionTrack : kMotionClip;
    }
}

void read_motion(lua_State* L, int table, const EntityPlacementSet& set, PropDescription& d, bool form_b) {
    lua_getfield(L, table, "attach");
    if (!lua_isnil(L, -1)) {
        luaL_checktype(L, -1, LUA_TTABLE);
        read_attach(L, table, lua_gettop(L), set, d, form_b);
        lua_pop(L, 1);
        return;
    }
    lua_pop(L, 1);
    float position[3];
    if (optional_triple(L, table, "position", position)) {
        d.motion = kMotionFixed;
        d.offset = default_offset();
        for (int k = 0; k < 3; ++k) d.offset.translation[k] = position[k];
        float s;
        if (form_b && optional_number(L, table, "scale", &s)) d.offset.set_uniform_scale(s);
        read_rotation(L, table, d.offset);
    }
}

bool read_node_flag(lua_State* L, int table) {
    lua_getfield(L, table, "node_flag");
    const bool flag = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return flag;
}

// The node of the node-table entry whose name is the prop's (first match), or null. The entry's
// node value stays on the stack while the rest of the table is walked, and is taken only then: a
// node whose list the walk's script code released reads as destroyed (a script error).
SceneNode* find_borrowable(lua_State* L, int node_table, const char* name) {
    if (node_table == 0 || lua_isnoneornil(L, node_table)) return nullptr;
    lua_pushnil(L);
    const int found = lua_gettop(L);
    bool seen = false;
    lua_for_each_pair(L, node_table, [&](int, int entry) {
        if (seen || !lua_istable(L, entry)) return;
        const FieldText entry_name = optional_text(L, entry, "name");
        if (!entry_name.present || std::strcmp(entry_name.c_str(), name) != 0) return;
        lua_getfield(L, entry, "node");
        if (lua_isnil(L, -1)) return;
        // A node that is not a SceneNode is a script type error.
        LuaBinding::to_native(L, &g_scene_node_class.descriptor, lua_gettop(L), nullptr);
        lua_replace(L, found);
        seen = true;
    });
    SceneNode* node = seen ? static_cast<SceneNode*>(LuaBinding::to_native(L, &g_scene_node_class.descriptor, found, nullptr)) : nullptr;
    lua_pop(L, 1);
    return node;
}

// The description read, a prop is appended and filled, and its node made: no script code runs
// from here on.
void place_prop(lua_State* L, ScenePropList& list, const EntityPlacementSet& set, SceneHost* host, RenderModel* world,
                const PropDescription& d) {
    SceneProp* p = append_or_fail(L, list);
    put_name(p->label, d.label);
    p->base = planar_to_3d(set.origin);
    p->mode = d.mode;
    if (d.borrowed) {
        p->node = d.borrowed;
        p->borrowed_node = true;
        list.note_borrowing();
    } else if (d.mode == kScenePropNode) {
        make_node(host, world, *p, d.name.c_str(), d.node_flag);
    }
    p->motion = d.motion;
    p->entity = d.entity;
    put_name(p->joint, d.joint);
    put_name(p->clip, d.clip);
    put_name(p->track, d.track);
    p->offset = d.offset;
    if (d.offset_places_node && p->node) set_matrix(p->node, QuatTransform::compose(p->base, p->offset));
    p->appear_at = d.appear_at;
}

}  // namespace

void ScenePropList::load_form_a(lua_State* L, const EntityPlacementSet& set, int props_table, SceneHost* host,
                                RenderModel* world, AssetService* assets, const char* path) {
    props_table = absolute(L, props_table);
    // What an earlier load placed goes first: a list shows the props of its last load alone.
    release_placed(world);
    open_clip_bank(*this, assets, path);
    lua_for_each_pair(L, props_table, [&](int, int table) {
        luaL_checktype(L, table, LUA_TTABLE);
        PropDescription d;
        FieldText name = optional_text(L, table, "name");
        if (!name.present) name = optional_text(L, table, "id");
        if (!name.present) luaL_error(L, "scene props: a prop needs a 'name' or 'id' string");
        d.name = name.name;
        const FieldText label = optional_text(L, table, "label");
        d.label = label.present ? label.name : name.name;
        if (placement_text_equal_folded(name.c_str(), kReservedPropName)) {
            d.mode = kScenePropReserved;
        } else {
            d.mode = kScenePropNode;
            d.node_flag = read_node_flag(L, table);
        }
        read_motion(L, table, set, d, false);
        optional_number(L, table, "appear_at", &d.appear_at);
        place_prop(L, *this, set, host, world, d);
    });
}

void ScenePropList::load_form_b(lua_State* L, const EntityPlacementSet& set, int props_table, SceneHost* host,
                                RenderModel* world, AssetService* assets, const char* path, int node_table) {
    props_table = absolute(L, props_table);
    node_table = node_table ? absolute(L, node_table) : 0;
    release_placed(world);
    open_clip_bank(*this, assets, path);
    lua_for_each_pair(L, props_table, [&](int, int table) {
        luaL_checktype(L, table, LUA_TTABLE);
        PropDescription d;
        lua_getfield(L, table, "name");
        if (const char* name = luaL_checkstring(L, -1); *name) d.name = Name(name);
        lua_pop(L, 1);
        const FieldText label = optional_text(L, table, "caption");
        d.label = label.present ? label.name : d.name;
        const FieldText condition = optional_text(L, table, "condition_name");
        const bool skip = placement_text_equal_folded(d.name.c_str(), kReservedPropName) ||
                          (condition.present && !placement_text_equal_folded(condition.c_str(), kDefaultConditionName));
        if (!skip) {
            d.mode = kScenePropNode;
            d.node_flag = read_node_flag(L, table);
        }
        read_motion(L, table, set, d, true);
        if (!skip) d.borrowed = find_borrowable(L, node_table, d.name.c_str());
        place_prop(L, *this, set, host, world, d);
    });
}

namespace {
// A clip length in ticks, truncated toward zero; lengths past the tick range (or not a number) last
// for ever.
int64_t clip_ticks(float seconds) {
    const float t = seconds * kTicksPerSecond;
    if (!(t > -9.2e18f && t < 9.2e18f)) return t < 0.0f ? 0 : INT64_MAX / 2;
    return static_cast<int64_t>(t);
}
// The pose of an entity for a form A start: the pose its element of the pose table refers to, or
// null (no table, no element, or elements too small to be pose references).
Pose* pose_from_table(const ComponentTable* table, EntityIndex entity) {
    if (!table || table->stride < static_cast<int32_t>(sizeof(ModelPoseRef))) return nullptr;
    const auto* element = static_cast<const ModelPoseRef*>(table->element(entity));
    return element ? element->pose : nullptr;
}
// The pose of an entity for a form B start: the Pose value under the entity's index (nil for none).
Pose* pose_from_map(lua_State* L, int poses, EntityIndex entity) {
    if (!poses || !lua_istable(L, poses) || entity == kNoEntity) return nullptr;
    lua_pushinteger(L, entity);
    lua_gettable(L, poses);
    Pose* pose = lua_optional_native<Pose>(L, g_pose_class, -1);
    lua_pop(L, 1);
    return pose;
}

// How a start finds an entity's pose.
struct PoseSource {
    lua_State* L;
    const ComponentTable* table;  // form A
    int poses;                    // form B: stack index of the table of poses (0: form A)
    Pose* pose_of(EntityIndex e) const { return poses ? pose_from_map(L, poses, e) : pose_from_table(table, e); }
};

void start_common(ScenePropList& list, int64_t now, const PoseSource& source, RenderModel* world, bool form_b) {
    list.start_tick = now;
    // The following props' slots are of one world: a start into another takes them out of the last.
    if (list.follow_world && list.follow_world != world)
        for (int32_t i = 0; i < list.count; ++i) drop_follow_slot(list.props[i], nullptr, list.follow_world);
    list.follow_world = world;
    // By index, and the prop and the bank read again after a pose is looked up: form B's table of
    // poses may run script code (its metatable) that loads, starts or releases this list.
    for (int32_t i = 0; i < list.count; ++i) {
        if (list.props[i].motion == kMotionFollow) {
            list.props[i].end_tick = -1;
            const SceneProp& q = list.props[i];
            if (q.mode != kScenePropNode || !q.node || !q.node->render_object || !world) continue;
            Pose* pose = source.pose_of(q.entity);
            // A start the look-up ran meanwhile (into another world) took the list over.
            if (i >= list.count || list.follow_world != world) break;
            const SceneProp& p = list.props[i];
            if (p.motion != kMotionFollow || p.mode != kScenePropNode || !p.node || !p.node->render_object) continue;
            const int16_t joint = pose ? pose->find_joint(prop_name_text(p.joint)) : kInvalidJoint;
            if (joint != kInvalidJoint)
                world->pose_jobs.add(p.node->render_object->pose, pose, joint, p.offset, form_b ? unit_scale(p.offset) : true, true);
            continue;
        }
        SceneProp& p = list.props[i];
        ClipBank* bank = list.clip_bank;
        const float* clip = bank && p.clip ? bank->find_clip(prop_name_text(p.clip)) : nullptr;
        const int64_t length = clip ? clip_ticks(*clip) : 0;
        if (p.motion == kMotionClip) {
            if (__builtin_add_overflow(now, length, &p.end_tick)) p.end_tick = INT64_MAX;
            if (bank && p.node && !p.player) {
                float heading[2];
                heading_from_quaternion(p.base.rotation, heading);
                p.player = bank->start_player(p.node, prop_name_text(p.clip), p.base.translation[0], p.base.translation[2], heading, now);
            }
        } else if (p.motion == kMotionTrack) {
            if (__builtin_add_overflow(now, length, &p.end_tick)) p.end_tick = INT64_MAX;
        }
    }
    for (int32_t i = 0; i < list.count; ++i) {
        SceneProp& p = list.props[i];
        if (p.mode != kScenePropNode || !p.node) continue;
        if (p.motion == kMotionFixed) set_matrix(p.node, QuatTransform::compose(p.base, p.offset));
        if (p.appear_at == 0.0f) p.node->set_visible(true);
    }
}
}  // namespace

void ScenePropList::start_form_a(lua_State* L, int64_t now, int pose_source, RenderModel* world) {
    const ComponentTable* table = nullptr;
    const int top = lua_gettop(L);
    if (pose_source && lua_istable(L, pose_source)) {
        // The table stays on the stack while the start reads it: a field computed by the source's
        // metatable is a value nothing else keeps.
        lua_getfield(L, pose_source, "poses");
        table = lua_optional_native<ComponentTable>(L, g_component_table_class, -1);
        // The elements' second words are the poses the start follows.
        check_table_elements_of(L, "ScenePropList:start's poses", table, &g_model_pose_ref_class.descriptor);
    }
    start_common(*this, now, PoseSource{L, table, 0}, world, false);
    lua_settop(L, top);
}
void ScenePropList::start_form_b(lua_State* L, int64_t now, RenderModel* world, int poses) {
    poses = poses ? absolute(L, poses) : 0;
    start_common(*this, now, PoseSource{L, nullptr, poses && lua_istable(L, poses) ? poses : 0}, world, true);
}

void ScenePropList::advance(lua_State* L, int64_t now, int roster, bool has_threshold, float threshold) {
    if (clip_bank) {
        clip_bank->advance(now);
        if (!clip_bank->ready()) return;
    }
    if (start_tick == -1) return;
    for (int32_t i = 0; i < count; ++i) {
        SceneProp& p = props[i];
        if (p.mode == kScenePropReserved && p.motion == kMotionFollow) {
            // The roster's attach may be script code that releases the list: the name is held.
            if (roster) {
                const Name joint = Name::share(p.joint);
                lua_roster_attach(L, roster, p.entity, joint.c_str());
            }
        } else if (p.mode == kScenePropNode && p.node) {
            if (has_threshold && !p.node->visible && p.appear_at <= threshold) p.node->set_visible(true);
            if (p.motion == kMotionClip && p.player) {
                p.player->advance(now);
            } else if (p.motion == kMotionTrack && clip_bank) {
                const float* clip = clip_bank->find_clip(prop_name_text(p.clip));
                const void* track = clip ? clip_bank->find_track(clip, fnv1a_signed_bytes(prop_name_text(p.track))) : nullptr;
                if (!track) continue;
                int64_t elapsed;
                if (__builtin_sub_overflow(now, start_tick, &elapsed)) elapsed = INT64_MAX;
                const float t = static_cast<float>(static_cast<double>(elapsed) * kPropTickPeriod);
                set_matrix(p.node, clip_bank->sample_track(clip, track, t));
            } else if (p.motion == kMotionFixed) {
                set_matrix(p.node, QuatTransform::compose(p.base, p.offset));
            }
        }
    }
}

void ScenePropList::forget_borrowed(SceneNode* node) {
    for (int32_t i = 0; i < count; ++i) {
        SceneProp& p = props[i];
        if (p.node != node || !p.borrowed_node) continue;
        delete p.player;  // it plays on the node's pose
        p.player = nullptr;
        drop_follow_slot(p, nullptr, follow_world);
        p.node = nullptr;
    }
}

void ScenePropList::release_placed(RenderModel* world) {
    // By index, re-reading the count: nothing here runs script code, but a node's destruction
    // reaches the props of every list that borrowed it, this one among them.
    for (int32_t i = 0; i < count; ++i) {
        SceneProp& p = props[i];
        delete p.player;
        p.player = nullptr;
        if (SceneNode* node = p.node) {
            drop_follow_slot(p, world, follow_world);
            p.node = nullptr;
            if (!p.borrowed_node && node->owner) {
                // By index: a list told may be this one, and nothing it does adds or drops a list.
                const std::vector<ScenePropList*>& lists = borrowing_lists();
                for (size_t k = 0; k < lists.size(); ++k) lists[k]->forget_borrowed(node);
                node->owner->destroy_node(node);
            }
        }
    }
    clear_props();
    stop_borrowing(this);
}

void ScenePropList::release(RenderModel* world, AssetService* assets) {
    release_placed(world);
    follow_world = nullptr;
    drop_clip_bank(*this, assets);
}

bool ScenePropList::is_ready() const {
    if (asset && !asset->loaded()) return false;
    for (int32_t i = 0; i < count; ++i)
        if (props[i].node && props[i].node->readiness < 3) return false;
    return true;
}

namespace {
// The model a prop node's render object shows (null without a render object or a model).
const void* node_model(const SceneNode* node) {
    return node->render_object ? node->render_object->attachments[0].model : nullptr;
}
}  // namespace

bool ScenePropList::same_nodes(const ScenePropList& other) const {
    for (int32_t i = 0; i < count; ++i) {
        if (!props[i].node) continue;
        const void* model = node_model(props[i].node);
        bool found = false;
        for (int32_t j = 0; j < other.count && !found; ++j)
            found = other.props[j].node && node_model(other.props[j].node) == model;
        if (!found) return false;
    }
    return true;
}

float ScenePropList::time_remaining(int64_t now) const {
    float best = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        if (props[i].motion == kMotionFixed) continue;
        // A difference past the 64-bit range counts as the largest remaining time.
        int64_t d;
        if (__builtin_sub_overflow(props[i].end_tick, now, &d)) d = INT64_MAX;
        const float t = static_cast<float>(static_cast<double>(d) * kPropTickPeriod);
        if (t > best) best = t;
    }
    return best;
}

void ScenePropList::set_visible(bool visible) {
    for (int32_t i = 0; i < count; ++i)
        if (props[i].node && (props[i].node->visible != 0) != visible) props[i].node->set_visible(visible);
}

SceneNode* ScenePropList::find_node(const char* label) const {
    for (int32_t i = 0; i < count; ++i)
        if (std::strcmp(prop_name_text(props[i].label), label) == 0) return props[i].node;
    return nullptr;
}

void ScenePropList::attach_reserved(lua_State* L, int roster, EntityIndex entity, const char* joint) {
    for (int32_t i = 0; i < count; ++i) {
        SceneProp& p = props[i];
        if (p.mode != kScenePropReserved) continue;
        p.entity = entity;
        set_name(p.joint, joint);
        if (roster) lua_roster_attach(L, roster, entity, joint);
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Link sampling and the ground extent of a set.

namespace {
const PlacedEntityAnimation& model_of(lua_State* L, int models, EntityIndex e) {
    const PlacedEntityAnimation* m = models ? g_placement_services->model_of_entity(L, models, e) : nullptr;
    return m ? *m : placement_still_model();
}
// A planar transform lifted to a rotation about the vertical axis and a ground translation.
QuatTransform lift(const Transform2D& c) {
    float cosine = c.cos < kLiftCosineLow ? kLiftCosineLow : (c.cos > 1.0f ? 1.0f : c.cos);
    float a = std::acos(cosine);
    if (c.sin < 0.0f) a = -a;
    QuatTransform r = QuatTransform::identity();
    r.rotation[1] = std::sin(a * kLiftAngleFactor);
    r.rotation[3] = std::cos(a * kLiftAngleFactor);
    r.translation[0] = c.x;
    r.translation[2] = c.y;
    return r;
}
Transform2D compose2(const Transform2D& a, const Transform2D& b) {
    Transform2D r;
    Transform2D::compose(r, a, b);
    return r;
}
}  // namespace

LinkSample sample_link(const EntityPlacementSet& set, int32_t k, float t, const ScenePropList* props, lua_State* L,
                       int models) {
    const EntityLink& link = set.links.rows[k];
    const int32_t j = link.entity_slot;
    const bool has_row = j >= 0 ? j < set.entities.count : set.entities.count > 0;
    const PlacedEntityAnimation& model =
        has_row ? model_of(L, models, set.entities.rows[j >= 0 ? j : 0].entity_index()) : placement_still_model();
    const ClipBank* bank = props && set.flag ? props->clip_bank : nullptr;
    if (bank && !bank->ready()) return {QuatTransform::identity(), false};
    const float* duration = bank ? bank->find_clip(link.name) : nullptr;
    const float* bank_clip = duration;
    if (!duration) duration = model.clip_duration(link.name);
    if (!duration) return {QuatTransform::identity(), true};
    const float tau = t * *duration;
    const uint32_t hash = fnv1a_signed_bytes(link.joint);
    QuatTransform joint = QuatTransform::identity();
    if (bank_clip) {
        // A clip of the bank without a track of the joint samples as the identity.
        if (const void* track = bank->find_track(bank_clip, hash)) joint = bank->sample_track(bank_clip, track, tau);
    } else {
        joint = model.sample_track(link.name, hash, tau);
    }
    if (j < 0) return {QuatTransform::compose(planar_to_3d(set.origin), joint), true};
    if (j >= set.entities.count) return {QuatTransform::identity(), false};
    const PlacedEntity& row = set.entities.rows[j];
    const Transform2D moved = sample_motion(row, tau, model);
    const Transform2D markers = model.blend_markers(row.footprint);
    const float reach = row.effective_reach();
    const float u = reach != 0.0f ? tau / reach : 0.0f;
    const Transform2D c = compose2(markers, placement_clip_motion(row, model, u, row.weight));
    QuatTransform x = QuatTransform::compose(quat_transform_inverse_unscaled(lift(c)), joint);
    for (float& v : x.translation) v *= row.weight;
    return {QuatTransform::compose(lift(moved), x), true};
}

void placement_bounds(const EntityPlacementSet& set, lua_State* L, int models, const ScenePropList* props, float out[4]) {
    float lo[2] = {kPlacementBoundsMin, kPlacementBoundsMin};
    float hi[2] = {kPlacementBoundsMax, kPlacementBoundsMax};
    auto include = [&](float x, float z) {
        lo[0] = std::fmin(lo[0], x);
        lo[1] = std::fmin(lo[1], z);
        hi[0] = std::fmax(hi[0], x);
        hi[1] = std::fmax(hi[1], z);
    };
    for (int32_t i = 0; i < set.entities.count; ++i) {
        const PlacedEntity& row = set.entities.rows[i];
        const PlacedEntityAnimation& model = model_of(L, models, row.entity_index());
        include(row.placement.x, row.placement.y);
        for (int k = 1; k <= 3; ++k) {
            const Transform2D s = sample_motion(row, k * kPlacementBoundsStep * row.effective_reach(), model);
            include(s.x, s.y);
        }
    }
    for (int32_t k = 0; k < set.links.count; ++k)
        for (int j = 0; j < 8; ++j) {
            const LinkSample s = sample_link(set, k, j * kLinkBoundsStep, props, L, models);
            if (!s.valid) break;
            include(s.transform.translation[0], s.transform.translation[2]);
        }
    out[0] = lo[0];
    out[1] = lo[1];
    out[2] = hi[0];
    out[3] = hi[1];
}

// ---------------------------------------------------------------------------------------------
// Script class. Nodes go to scripts through the SceneNode class; the clip bank, which has no script
// class, as light userdata.

namespace {

ScenePropList* list_self(lua_State* L) { return lua_self<ScenePropList>(L, g_scene_prop_list_class); }
const EntityPlacementSet& set_arg(lua_State* L, int arg) {
    return *static_cast<const EntityPlacementSet*>(
        LuaBinding::to_native(L, &g_entity_placement_set_class.descriptor, arg, nullptr));
}
// A prop's node through the SceneNode class (nil for none), handed out once: its scene detaches the
// value when it destroys the node (the list's release does), so a value kept past that reads as
// destroyed.
void push_node(lua_State* L, SceneNode* node) { LuaBinding::push_handed_out(L, g_scene_node_class, node); }

SceneHost* host_arg(lua_State* L, int arg) { return lua_optional_native<SceneHost>(L, g_scene_host_class, arg); }
RenderModel* world_arg(lua_State* L, int arg) { return lua_optional_native<RenderModel>(L, g_render_model_class, arg); }
AssetService* assets_arg(lua_State* L, int arg) { return lua_optional_native<AssetService>(L, g_asset_service_class, arg); }
// The roster argument's stack index, checked (0 for nil or none).
int roster_arg(lua_State* L, int arg) {
    lua_check_placement_roster(L, arg);
    return lua_isnoneornil(L, arg) ? 0 : arg;
}
// The stack index of an optional table argument (0 for nil or none); another value is a type error.
int table_arg(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) return 0;
    luaL_checktype(L, arg, LUA_TTABLE);
    return arg;
}

// load(set, props, table, match world, roster, host, world, assets, path)
int list_load(lua_State* L) {
    ScenePropList* list = list_self(L);
    const EntityPlacementSet& set = set_arg(L, 2);
    luaL_checktype(L, 3, LUA_TTABLE);
    roster_arg(L, 6);
    SceneHost* host = host_arg(L, 7);
    RenderModel* world = world_arg(L, 8);
    AssetService* assets = assets_arg(L, 9);
    const char* path = luaL_checkstring(L, 10);
    list->load_form_a(L, set, 3, host, world, assets, path);
    return 0;
}
int list_same_nodes(lua_State* L) {
    ScenePropList* list = list_self(L);
    const auto* other = static_cast<const ScenePropList*>(LuaBinding::to_native(L, &g_scene_prop_list_class.descriptor, 2, nullptr));
    lua_pushboolean(L, list->same_nodes(*other));
    return 1;
}
// load_b(set, props, host, world, assets, path, node table)
int list_load_b(lua_State* L) {
    ScenePropList* list = list_self(L);
    const EntityPlacementSet& set = set_arg(L, 2);
    luaL_checktype(L, 3, LUA_TTABLE);
    SceneHost* host = host_arg(L, 4);
    RenderModel* world = world_arg(L, 5);
    AssetService* assets = assets_arg(L, 6);
    const char* path = luaL_checkstring(L, 7);
    list->load_form_b(L, set, 3, host, world, assets, path, table_arg(L, 8));
    return 0;
}
// start(now, pose source table, world)
// The list keeps the world whose pose-job slots its start filled (follow_world) until its release.
int list_start(lua_State* L) {
    ScenePropList* list = list_self(L);
    const int64_t now = lua_check_int64(L, 2);
    RenderModel* world = world_arg(L, 4);
    list->start_form_a(L, now, table_arg(L, 3), world);
    // (A start the pose look-ups ran meanwhile keeps its own world.)
    if (list->follow_world == world) LuaBinding::keep_with_owner(L, 1, &list->follow_world, world ? 4 : 0);
    return 0;
}
// start_b(now, world, poses by entity)
int list_start_b(lua_State* L) {
    ScenePropList* list = list_self(L);
    const int64_t now = lua_check_int64(L, 2);
    RenderModel* world = world_arg(L, 3);
    list->start_form_b(L, now, world, table_arg(L, 4));
    if (list->follow_world == world) LuaBinding::keep_with_owner(L, 1, &list->follow_world, world ? 3 : 0);
    return 0;
}
// release(world, assets)
int list_release(lua_State* L) {
    ScenePropList* list = list_self(L);
    RenderModel* world = world_arg(L, 2);
    list->release(world, assets_arg(L, 3));
    LuaBinding::keep_with_owner(L, 1, &list->follow_world, 0);
    return 0;
}
int list_is_ready(lua_State* L) {
    lua_pushboolean(L, list_self(L)->is_ready());
    return 1;
}
int list_advance(lua_State* L) {
    ScenePropList* list = list_self(L);
    const int64_t now = lua_check_int64(L, 2);
    const int roster = roster_arg(L, 3);
    const bool has = !lua_isnoneornil(L, 4);
    list->advance(L, now, roster, has, has ? static_cast<float>(luaL_checknumber(L, 4)) : 0.0f);
    return 0;
}
int list_set_visible(lua_State* L) {
    list_self(L)->set_visible(lua_toboolean(L, 2) != 0);
    return 0;
}
int list_time_remaining(lua_State* L) {
    ScenePropList* list = list_self(L);
    lua_pushnumber(L, list->time_remaining(lua_check_int64(L, 2)));
    return 1;
}
int list_for_each_node(lua_State* L) {
    ScenePropList* list = list_self(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    for (int32_t i = 0; i < list->count; ++i) {
        if (!list->props[i].node) continue;
        lua_pushvalue(L, 2);
        push_node(L, list->props[i].node);
        lua_call(L, 1, 0);
    }
    return 0;
}
int list_find_node(lua_State* L) {
    ScenePropList* list = list_self(L);
    push_node(L, list->find_node(luaL_checkstring(L, 2)));
    return 1;
}
int list_node_at(lua_State* L) {
    ScenePropList* list = list_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || i >= list->count) luaL_argerror(L, 2, "prop index out of range");
    push_node(L, list->props[i].node);
    return 1;
}
int list_attach_reserved(lua_State* L) {
    ScenePropList* list = list_self(L);
    const int roster = roster_arg(L, 2);
    const EntityIndex e = read_entity_index(L, 3);
    list->attach_reserved(L, roster, e, luaL_checkstring(L, 4));
    return 0;
}
int list_clip_bank(lua_State* L) {
    // The bank belongs to the animation services: scripts only test it or hand it back.
    if (void* bank = list_self(L)->clip_bank) lua_pushlightuserdata(L, bank);
    else lua_pushnil(L);
    return 1;
}
int list_count(lua_State* L) {
    lua_pushinteger(L, list_self(L)->count);
    return 1;
}
// A prop as a plain table, for inspection.
int list_prop(lua_State* L) {
    ScenePropList* list = list_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || i >= list->count) luaL_argerror(L, 2, "prop index out of range");
    // A copy, its names held: a push may run the collector, whose finalisers may load the list
    // again (moving its array) or release it.
    const SceneProp p = list->props[i];
    const Name label = Name::share(p.label), joint = Name::share(p.joint), clip = Name::share(p.clip);
    lua_createtable(L, 0, 8);
    lua_pushinteger(L, p.mode);
    lua_setfield(L, -2, "mode");
    lua_pushinteger(L, p.motion);
    lua_setfield(L, -2, "motion");
    lua_pushstring(L, label.c_str());
    lua_setfield(L, -2, "label");
    lua_pushstring(L, joint.c_str());
    lua_setfield(L, -2, "joint");
    lua_pushstring(L, clip.c_str());
    lua_setfield(L, -2, "clip");
    if (p.entity != kNoEntity) {
        lua_pushinteger(L, p.entity);
        lua_setfield(L, -2, "entity");
    }
    lua_pushboolean(L, p.borrowed_node);
    lua_setfield(L, -2, "borrowed");
    lua_pushnumber(L, p.appear_at);
    lua_setfield(L, -2, "appear_at");
    lua_pushnumber(L, p.offset.translation[0]);
    lua_setfield(L, -2, "offset_x");
    lua_pushnumber(L, p.offset.scale[0]);
    lua_setfield(L, -2, "scale");
    return 1;
}

void construct_list(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) ScenePropList(); }
void destruct_list(LuaClassDescriptor*, void* object) { static_cast<ScenePropList*>(object)->~ScenePropList(); }

const LuaMethod kListMethods[] = {{"load", list_load},
                                  {"same_nodes", list_same_nodes},
                                  {"load_b", list_load_b},
                                  {"start", list_start},
                                  {"start_b", list_start_b},
                                  {"release", list_release},
                                  {"is_ready", list_is_ready},
                                  {"advance", list_advance},
                                  {"set_visible", list_set_visible},
                                  {"time_remaining", list_time_remaining},
                                  {"for_each_node", list_for_each_node},
                                  {"find_node", list_find_node},
                                  {"node_at", list_node_at},
                                  {"attach_reserved", list_attach_reserved},
                                  {"prop", list_prop}};
const LuaProperty kListProperties[] = {{"clip_bank", list_clip_bank, nullptr}, {"count", list_count, nullptr}};
LuaBoundClass* const kListPrerequisites[] = {&g_entity_placement_set_class, &g_int64_value_class};
const LuaClassSpec kListSpec{.name = "ScenePropList",
                             .bound = &g_scene_prop_list_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<ScenePropList>,
                             .construct = construct_list,
                             .destruct = destruct_list,
                             .methods = kListMethods,
                             .properties = kListProperties,
                             .prerequisites = kListPrerequisites};
LUA_REGISTER_CLASS(kListSpec);

}  // namespace
