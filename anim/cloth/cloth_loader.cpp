// Reading a cloth description into a ClothSystem and its ClothDefinition: per piece its
// colliders, link presets, order lists, particles with their bones and morph offsets, the links
// between particles and the frames through which particles drive joints; and the morph update
// that re-reads the same description for new morph weights.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "anim/cloth/cloth_system.h"
#include "anim/rig/rig_math.h"
#include "render/pose.h"
#include "scene/records/name_array_utilities.h"
#include "script/binding/lua_class.h"
#include "script/binding/stack_ref.h"
#include "script/binding/value_classes.h"
#include "script/binding/vector_math.h"

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Compared with squared distances, so lengths up to 1e-6 count as zero.
constexpr float kRestEpsilon = 1.0e-12f;

// A negative index counts from the top and would shift with the next push. With five values on the
// stack, -1 becomes 5 + (-1) + 1 = 5; positive and pseudo-indices pass through.
int abs_index(lua_State* L, int i) { return (i > 0 || i <= LUA_REGISTRYINDEX) ? i : lua_gettop(L) + i + 1; }

// Pushes t[key]; its type.
int push_field(lua_State* L, int t, const char* key) {
    lua_getfield(L, t, key);
    return lua_type(L, -1);
}

// Only nil gives the fallback; a numeric string is an error, since the type is tested before any
// conversion. The present flag lets a caller tell a missing key from one that holds the fallback's
// value.
float opt_number(lua_State* L, int t, const char* key, float fallback, bool* present = nullptr) {
    const int type = push_field(L, t, key);
    float v = fallback;
    if (type == LUA_TNUMBER)
        v = static_cast<float>(lua_tonumber(L, -1));
    else if (type != LUA_TNIL)
        luaL_error(L, "cloth: '%s' must be a number", key);
    if (present) *present = type == LUA_TNUMBER;
    lua_pop(L, 1);
    return v;
}

float req_number(lua_State* L, int t, const char* key) {
    // luaL_error does not return, so the conversion below runs only on a number.
    if (push_field(L, t, key) != LUA_TNUMBER) luaL_error(L, "cloth: '%s' (a number) is required", key);
    const float v = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return v;
}

int32_t req_integer(lua_State* L, int t, const char* key) {
    if (push_field(L, t, key) != LUA_TNUMBER) luaL_error(L, "cloth: '%s' (an integer) is required", key);
    const int32_t v = lua_to_int32(L, -1, key);
    lua_pop(L, 1);
    return v;
}

bool opt_bool(lua_State* L, int t, const char* key) {
    const int type = push_field(L, t, key);
    if (type != LUA_TNIL && type != LUA_TBOOLEAN) luaL_error(L, "cloth: '%s' must be a boolean", key);
    // An absent key reads as false, because lua_toboolean gives 0 for nil.
    const bool v = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return v;
}

// The string value (valid while the table holds it), or null when absent.
const char* opt_string(lua_State* L, int t, const char* key, bool required) {
    // The type is tested before lua_tostring is called, since that call would turn a number into a
    // string in place.
    const int type = push_field(L, t, key);
    const char* s = nullptr;
    if (type == LUA_TSTRING)
        s = lua_tostring(L, -1);
    else if (type != LUA_TNIL || required)
        luaL_error(L, required ? "cloth: '%s' (a string) is required" : "cloth: '%s' must be a string", key);
    lua_pop(L, 1);
    return s;
}

// A required string value, copied: a string the table's `__index` made is held by nothing once
// it is popped, and the reads after this one may run the collector.
std::string required_text(lua_State* L, int t, const char* key) { return opt_string(L, t, key, true); }

// A four-float value; false (out unchanged) when absent.
bool read_vec4(lua_State* L, int t, const char* key, float out[4], bool required) {
    if (push_field(L, t, key) == LUA_TNIL) {
        lua_pop(L, 1);
        if (required) luaL_error(L, "cloth: '%s' (a 4-float value) is required", key);
        return false;
    }
    const auto* v = static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, -1, nullptr));
    out[0] = v->x, out[1] = v->y, out[2] = v->z, out[3] = v->w;
    lua_pop(L, 1);
    return true;
}

// Pushes t[key] when it is a table (true); nothing pushed otherwise.
bool push_table(lua_State* L, int t, const char* key) {
    // After true the caller has to remove the table, by a pop or by resetting the stack top. A
    // value of another type counts as absent and raises no error.
    if (push_field(L, t, key) == LUA_TTABLE) return true;
    lua_pop(L, 1);
    return false;
}

void transform_point(const float m[16], const float p[4], float out[4]) {
    // p is a row vector times m, so row 3 is added p[3] times: a w of 1 moves the point by the
    // translation and a w of 0 leaves the translation out.
    for (int k = 0; k < 4; ++k) out[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + p[3] * m[12 + k];
}

float distance_or_zero(const float* a, const float* b) {
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float sq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // Points 1e-7 apart have a squared distance of 1e-14 and give 0, while a difference of (3, 4,
    // 0) gives 5. A NaN fails the comparison and gives 0 as well.
    return sq > kRestEpsilon ? std::sqrt(sq) : 0.0f;
}

void translation(float out[16], const float offset[4]) {
    std::memcpy(out, kIdentity, 64);
    // The offset's fourth float is not used; element 15 stays 1 from the identity.
    out[12] = offset[0], out[13] = offset[1], out[14] = offset[2];
}

const float* root_world(const Pose* pose) {
    // Without a usable root joint the identity leaves described positions as they are.
    return pose && pose->valid_joint(kFirstJoint) ? pose->world_matrix(kFirstJoint) : kIdentity;
}

float root_axis_scale(const Pose* pose) {
    if (!pose || pose->joint_count <= 0) return 1.0f;
    float s[4];
    mat4_axis_scale(pose, s);
    // One factor stands for all axes: only the first lane is used, and it scales the particles'
    // collision radii.
    return s[0];
}

int32_t collider_type_of(const char* kind) {
    // A missing kind and one that matches no name both make a sphere, so neither is an error.
    if (!kind) return RigComponent::kSphere;
    if (std::strcmp(kind, kCapsuleKindName) == 0) return RigComponent::kCapsule;
    if (std::strcmp(kind, kMeshKindName) == 0) return RigComponent::kMeshCollider;
    if (std::strcmp(kind, kFixedKindName) == 0) return RigComponent::kDefinitionCollider;
    return RigComponent::kSphere;
}

// A preset list that releases its names however the load ends (a script error unwinds past it).
struct LocalPresets {
    ClothPresetList list;
    ~LocalPresets() { list.clear(); }
};

// An interned name that is released however the load ends.
struct HeldName {
    NameHandle* name;
    explicit HeldName(const char* text, size_t length)
        : name(StringPool::instance().intern(text, static_cast<uint32_t>(length))) {}
    ~HeldName() { name_release(name); }
    // A copy would release the same reference a second time.
    HeldName(const HeldName&) = delete;
    HeldName& operator=(const HeldName&) = delete;
};


// Each order name of the table gets its ids (an existing list emptied first).
void read_order_lists(lua_State* L, int order, NameHashMap& map) {
    lua_for_each_pair(L, order, [&](int k, int v) {
        // Keys are checked before they are read as text: lua_tolstring changes a number key in
        // place, which would upset a traversal of the table that is still going on.
        if (lua_type(L, k) != LUA_TSTRING) luaL_error(L, "cloth: order list names must be strings");
        if (lua_type(L, v) != LUA_TTABLE) luaL_error(L, "cloth: order list '%s' must be a list of ids", lua_tostring(L, k));
        size_t length = 0;
        const char* text = lua_tolstring(L, k, &length);
        HeldName name(text, length);
        bool found = false;
        const int32_t slot = map.find_or_insert(NameArg(name.name), &found);
        if (slot < 0) return;
        auto* ids = reinterpret_cast<DynArray4*>(map.value_at(slot));
        if (found) {
            ids->release();
        } else {
            // The map takes a reference of its own, since the held name gives its one back when
            // this callback ends.
            map.key_at(slot) = name_add_ref(name.name);
            ids->init(-1);
        }
        const int32_t n = static_cast<int32_t>(lua_objlen(L, v));
        for (int32_t i = 1; i <= n; ++i) {
            lua_rawgeti(L, v, i);
            if (lua_type(L, -1) != LUA_TNUMBER) luaL_error(L, "cloth: order list entries must be integers");
            ids->push(lua_to_int32(L, -1, "cloth: order list entry"));
            lua_pop(L, 1);
        }
    });
}

// Fills the list from a table of preset tables. Entries that are not tables are passed over before
// their key is looked at; a table under a key that is no string is an error.
void read_presets(lua_State* L, int table, ClothPresetList& list, ClothLoadReport& report) {
    lua_for_each_pair(L, table, [&](int k, int v) {
        if (lua_type(L, v) != LUA_TTABLE) return;
        if (lua_type(L, k) != LUA_TSTRING) luaL_error(L, "cloth: preset keys must be strings");
        // Presets beyond the list's capacity are counted and not read, so their required numbers
        // are not checked either.
        if (list.count >= kClothPresetCapacity) {
            ++report.dropped_presets;
            return;
        }
        size_t length = 0;
        const char* key = lua_tolstring(L, k, &length);
        // "stiff_2" and "stiff" both name the preset "stiff".
        const char* cut = static_cast<const char*>(std::memchr(key, '_', length));
        ClothLinkPreset p;
        // All values that can raise a script error are read before a name is interned: p has no
        // destructor, so an error after that point would leave its references held.
        p.stretch = req_number(L, v, "stretch");
        p.compress = req_number(L, v, "compress");
        p.extra4 = req_number(L, v, "extra4");
        p.extra1 = req_number(L, v, "extra1");
        p.extra2 = req_number(L, v, "extra2");
        p.extra5 = req_number(L, v, "extra5");
        p.extra3 = req_number(L, v, "extra3");
        p.stiffness = req_number(L, v, "stiffness");
        p.preset_value = req_integer(L, v, "level");
        const char* order = opt_string(L, v, "order", false);
        // The id is the preset's place in the list, so it follows the order in which the table's
        // pairs are visited, not the key's text.
        p.preset_id = list.count;
        // The name ends at the first underscore: for "stiff_2" cut - key is 5, which keeps
        // "stiff". A key without one is used whole.
        p.name = StringPool::instance().intern(key, static_cast<uint32_t>(cut ? cut - key : length));
        // A preset without an order list holds a reference to the empty name, so both names can be
        // released alike whichever way the preset was described.
        p.second_name = order ? StringPool::instance().intern(order) : name_add_ref(StringPool::instance().empty());
        *list.append() = p;
    });
}

// A particle's position: the described one plus, for every morph of its "morphs" list that the
// weights name, the weight times the morph's offset from it; w = 1.
void morphed_position(lua_State* L, int e, const MorphWeights* weights, const float read[4], float pos[4]) {
    // Offsets are measured from the described position, not from the running sum, so morphs add up
    // independently. With 1 described, a morph at 3 with weight 0.5 adds 1, and another at 0 with
    // weight 1 takes 1 away, which ends at 1.
    std::memcpy(pos, read, 16);
    if (push_table(L, e, "morphs")) {
        lua_for_each_pair(L, lua_gettop(L), [&](int, int m) {
            if (lua_type(L, m) != LUA_TTABLE) return;
            const char* morph = opt_string(L, m, "morph", true);
            float w = 0.0f, v[4];
            // A morph the weights do not name leaves the position alone, as does a load without
            // weights.
            if (!weights || !weights->find(NameArg(morph), &w)) return;
            if (read_vec4(L, m, "position", v, false))
                for (int k = 0; k < 4; ++k) pos[k] += w * (v[k] - read[k]);
        });
        lua_pop(L, 1);
    }
    // Set after the morphs, because their loop changes the fourth lane too and transform_point
    // needs a 1 there to apply the translation.
    pos[3] = 1.0f;
}

}  // namespace

// Ids are told apart only within a piece, so both numbers have to match. The scan returns the
// first match, and null is a normal answer for particles that were dropped or never described.
ClothParticle* ClothSystem::find_particle(int32_t piece, int32_t id) {
    for (int32_t i = 0; i < particle_count; ++i)
        if (particles[i].id == id && particles[i].piece == piece) return &particles[i];
    return nullptr;
}

// Makes one link per usable entry of the list, with this particle as the target. The anchor may be
// a particle that is read later, so only its id is kept here and bind_links finds both ends once
// all particles exist.
void ClothSystem::add_particle_links(lua_State* L, int list, ClothParticle* particle, int32_t id,
                                     const ClothPresetList& presets, int32_t piece) {
    // Made absolute because each round pushes values on top of the list.
    list = abs_index(L, list);
    const int32_t n = static_cast<int32_t>(lua_objlen(L, list));
    for (int32_t i = 1; i <= n; ++i) {
        const int top = lua_gettop(L);
        lua_rawgeti(L, list, i);
        const int e = lua_gettop(L);
        // The tests push as they go: when all succeed, the preset's name is at e + 1 and the
        // anchor's id at e + 2. An entry that fails one is skipped, and the settop below removes
        // however many values were pushed.
        if (lua_type(L, e) == LUA_TTABLE && push_field(L, e, "preset") == LUA_TSTRING && push_field(L, e, "anchor") == LUA_TNUMBER) {
            size_t length = 0;
            const char* text = lua_tolstring(L, e + 1, &length);
            const int32_t anchor_id = lua_to_int32(L, e + 2, "cloth: link anchor");
            HeldName name(text, length);
            // Presets are compared by handle, so the text has to be interned first. The text is
            // not cut here: an entry names "stiff", not "stiff_2".
            const ClothLinkPreset* p = presets.find(name.name);
            // An unknown preset, or one whose stiffness is not above zero, makes no link and is
            // not counted as dropped.
            if (p && p->stiffness > 0.0f) {
                ClothLink* l = add_link();
                if (!l) {
                    ++report.dropped_links;
                } else {
                    // A stand-by value until bind_links sets both ends. If it cannot find them,
                    // the link keeps this anchor, a null target and a rest length of 0.
                    l->anchor = particle->position;
                    l->target = nullptr;
                    l->rest_length = 0.0f;
                    l->compress = p->compress, l->stretch = p->stretch;
                    l->extra1 = p->extra1, l->extra2 = p->extra2, l->extra3 = p->extra3, l->extra4 = p->extra4;
                    l->stiffness = p->stiffness;
                    l->boost = kClothDefaultBoost;
                    l->boosted = false;
                    l->preset_value = p->preset_value;
                    l->preset_id = p->preset_id;
                    l->anchor_id = anchor_id;
                    l->target_id = id;
                    l->piece = piece;
                    // The link needs its own reference, since the preset list it was read from is
                    // released when the piece is done. order_links looks up the order list by this
                    // name.
                    l->preset_name = name_add_ref(p->second_name);
                }
            }
        }
        lua_settop(L, top);
    }
}

// Builds a collider, places it at its joint and files it in the group's slots. Null is returned
// for a group out of range, a full group or a missing joint; the last two are counted in the
// report.
RigComponent* ClothSystem::add_collider(const Pose* pose, int32_t type, const char* joint_name, float radius, float length,
                                        const float rotation[4], const float offset[4], int32_t group) {
    if (group < 0 || group >= kClothPieceCount) return nullptr;
    ClothColliderGroup& g = colliders[group];
    if (g.count >= g.capacity) {
        ++report.dropped_colliders;
        return nullptr;
    }
    const int16_t joint = pose && joint_name ? pose->find_joint(joint_name) : kInvalidJoint;
    const bool has_joint = pose && pose->valid_joint(joint);
    // Only a definition collider may go without a joint; the other types take their placement from
    // the joint's world matrix.
    if (!has_joint && type != RigComponent::kDefinitionCollider) {
        ++report.colliders_without_joint;
        return nullptr;
    }
    const float* w = has_joint ? pose->world_matrix(joint) : kIdentity;
    RigComponent* c = nullptr;
    switch (type) {
        case RigComponent::kCapsule: {
            auto* cap = new CapsuleCollider(length, radius);
            mat4_from_euler(cap->local, rotation);
            // The translation is written after mat4_from_euler has filled the matrix, so that it
            // is not overwritten.
            cap->local[12] = offset[0], cap->local[13] = offset[1], cap->local[14] = offset[2];
            c = cap;
            break;
        }
        case RigComponent::kDefinitionCollider:
            c = new ClothCollider240(radius);
            // The collider is also filed in its group below; this pointer names the one made last.
            extra_collider = c;
            break;
        case RigComponent::kMeshCollider:
            // The pose cannot be null here: a mesh collider without a valid joint has already been
            // turned away.
            c = new ClothMeshCollider(pose->joint_count);
            translation(c->local, offset);
            break;
        default:
            c = new SphereCollider(radius);
            translation(c->local, offset);
            break;
    }
    // The local placement is applied first and the joint's world matrix after it, in row-vector
    // order. place_morphed_collider uses the same order.
    if (type != RigComponent::kDefinitionCollider) mat4_product(c->world, c->local, w);
    c->index = group;
    ClothColliderSlot slot{};
    slot.collider = c;
    slot.joint = has_joint ? joint : kInvalidJoint;
    // Spheres go in at the front and all other types at the end, so slots 0 to sphere_count - 1
    // are spheres. Adding a capsule C, then spheres A and B, gives B, A, C with sphere_count 2.
    // place_morphed_collider searches by this split.
    if (c->type == RigComponent::kSphere) {
        g.insert_slot(slot, 0);
        ++g.sphere_count;
    } else {
        g.insert_slot(slot, g.count);
    }
    return c;
}

// Replaces the cloth's contents with what the description holds. The passes depend on each other:
// colliders, then each piece's particles and links, then the binding of links, then the frames. A
// script error can end the load between any of them, so names held in the meantime sit in objects
// with destructors.
void ClothSystem::load_definition(void*, const LuaStackRef& description, const MorphWeights* weights,
                                  const ClothPieceNames* pieces, ClothDefinition* def, Pose* model) {
    lua_State* L = description.state;
    const int desc = abs_index(L, description.index);
    const int base_top = lua_gettop(L);
    // Cleared first, since every later step adds to its counters.
    report = ClothLoadReport{};
    root_joint = model ? model->find_joint(kRootJointName) : kInvalidJoint;
    definition = def;
    model_pose = model;
    const int32_t n = pieces ? pieces->size() : 0;
    // A description that is no table is not an error: no piece can be pushed, and the cloth is
    // still emptied.
    const bool readable = lua_type(L, desc) == LUA_TTABLE;
    auto push_piece = [&](int32_t i) {
        // The names are read only for i below n, and n is 0 when there is no piece list.
        if (!readable || !pieces->names[i]) return false;
        return push_table(L, desc, pieces->names[i]->c_str());
    };

    // Colliders.
    destroy_colliders();
    for (int32_t i = 0; i < n; ++i) {
        if (!push_piece(i)) continue;
        const int piece = lua_gettop(L);
        if (push_table(L, piece, "colliders")) read_colliders(L, lua_gettop(L), weights, model, i);
        lua_settop(L, base_top);
    }

    // Links point at the positions stored in particles, so the two are cleared together.
    clear_particles();
    clear_links();
    // Pieces that do not give this value have to read 0 rather than what an earlier load left.
    std::fill(std::begin(piece_values_b), std::end(piece_values_b), 0.0f);

    const float axis_scale = root_axis_scale(model);
    for (int32_t i = 0; i < n; ++i) {
        if (!push_piece(i)) continue;
        const int piece = lua_gettop(L);
        // There is one factor for the whole cloth, so the last piece read decides it, with the
        // default if that piece has no such key.
        root_motion_factor = opt_number(L, piece, "root_motion_factor", kClothDefaultRootMotionFactor);
        ClothPieceScales s{};
        s.damping = opt_number(L, piece, "damping", 0.0f);
        s.gravity = opt_number(L, piece, "gravity_scale", kClothGravityScaleDefault);
        s.follow = opt_number(L, piece, "follow_scale", 1.0f);
        s.collision = opt_number(L, piece, "collision_scale", kClothCollisionScaleDefault);
        // Falls back to the piece's follow scale, which is why that one is read first.
        piece_values_a[i] = opt_number(L, piece, "piece_value_a", s.follow);
        bool has_b = false;
        const float b = opt_number(L, piece, "piece_value_b", 0.0f, &has_b);
        // The scale is applied only to a value the description gives; otherwise the 0 set above
        // stays.
        if (has_b) piece_values_b[i] = b * kClothCollisionScaleDefault;
        if (push_table(L, piece, "order")) {
            read_order_lists(L, lua_gettop(L), piece_names[i]);
            lua_pop(L, 1);
        }
        uint32_t flags = 0;
        if (opt_bool(L, piece, "self_collide")) flags |= kClothOptionSelfCollide;
        if (opt_bool(L, piece, "wind")) flags |= kClothOptionWind;
        if (opt_bool(L, piece, "hide_when_still")) flags |= kClothOptionHideWhenStill;
        if (opt_bool(L, piece, "editable")) flags |= kClothOptionEditable;
        if (def) {
            name_assign(def->pieces[i].name, pieces->names[i]);
            def->pieces[i].option_flags = flags;
        }

        // Lives to the end of this round, because read_particles looks up the links' presets in
        // it.
        LocalPresets local;
        if (push_table(L, piece, "presets")) {
            read_presets(L, lua_gettop(L), local.list, report);
            lua_pop(L, 1);
        }
        if (def) {
            ClothPresetList& kept = def->presets[i];
            kept.clear();
            for (int32_t k = 0; k < local.list.count; ++k) {
                // Never null: the list was just cleared and has the same capacity as the one it is
                // copied from.
                ClothLinkPreset* p = kept.append();
                *p = local.list.presets[k];
                // The assignment above copies bare pointers. Both lists release their names, so
                // the kept copy needs a reference of its own for each.
                name_add_ref(p->name);
                name_add_ref(p->second_name);
            }
        }
        if (push_table(L, piece, "particles")) {
            read_particles(L, lua_gettop(L), weights, model, local.list, s, axis_scale, i);
            lua_pop(L, 1);
        }
        lua_settop(L, base_top);
    }

    // Runs after every piece has been read and its links sorted: a link may name a particle
    // described later, and the definition's map is keyed by the links' addresses.
    bind_links(model, def);

    // A separate pass, because read_frames searches the particles of all pieces and so needs them
    // all in place.
    for (int32_t i = 0; i < n; ++i) {
        if (!push_piece(i)) continue;
        const int piece = lua_gettop(L);
        if (push_table(L, piece, "frames")) read_frames(L, lua_gettop(L), model, i);
        lua_settop(L, base_top);
    }
}

// Reads each collider entry, blends its described values with the morphs that have weights, and
// passes the result to add_collider, which decides whether the group can take it.
void ClothSystem::read_colliders(lua_State* L, int table, const MorphWeights* weights, const Pose* pose, int32_t group) {
    lua_for_each_pair(L, table, [&](int, int e) {
        if (lua_type(L, e) != LUA_TTABLE) return;
        const std::string bone = required_text(L, e, "bone");
        // The value is not kept; the call only insists that the label is there and is a string.
        opt_string(L, e, "label", true);
        const char* kind = opt_string(L, e, "kind", false);
        const int32_t type = collider_type_of(kind);
        const bool capsule = type == RigComponent::kCapsule;
        float radius = opt_number(L, e, "radius", 0.0f);
        float offset[4] = {0, 0, 0, 0}, rotation[4] = {0, 0, 0, 0};
        read_vec4(L, e, "offset", offset, false);
        float length = kClothCapsuleLengthDefault;
        if (capsule) {
            length = opt_number(L, e, "length", kClothCapsuleLengthDefault);
            read_vec4(L, e, "rotation", rotation, false);
        }
        // As with the label, only the presence of the string is checked.
        if (type == RigComponent::kMeshCollider) opt_string(L, e, "mesh_name", true);
        // Each morph of a known name adds base + w (value - base); the value is the mean.
        float radius_sum = radius, length_sum = length, offset_sum[4], rotation_sum[4];
        // Counts start at 1 for the described value itself. With a radius of 2 and a morph of 4 at
        // weight 0.5, the sum is 2 + (2 + 0.5 * 2) = 5 and the mean 5 / 2 = 2.5. Each quantity has
        // its own count, since a morph may give some and omit others.
        float radius_n = 1, length_n = 1, offset_n = 1, rotation_n = 1;
        std::memcpy(offset_sum, offset, 16);
        std::memcpy(rotation_sum, rotation, 16);
        if (push_table(L, e, "morphs")) {
            lua_for_each_pair(L, lua_gettop(L), [&](int, int m) {
                if (lua_type(L, m) != LUA_TTABLE) return;
                const char* morph = opt_string(L, m, "morph", true);
                float w = 0.0f;
                // A morph without a weight adds nothing to the sums or to the counts, so it does
                // not pull the mean towards the base.
                if (!weights || !weights->find(NameArg(morph), &w)) return;
                bool has = false;
                const float r = opt_number(L, m, "radius", 0.0f, &has);
                if (has) radius_sum += radius + w * (r - radius), ++radius_n;
                float v[4];
                if (read_vec4(L, m, "offset", v, false)) {
                    for (int k = 0; k < 4; ++k) offset_sum[k] += offset[k] + w * (v[k] - offset[k]);
                    ++offset_n;
                }
                // Length and rotation are used by capsules alone.
                if (!capsule) return;
                const float l = opt_number(L, m, "length", 0.0f, &has);
                if (has) length_sum += length + w * (l - length), ++length_n;
                if (read_vec4(L, m, "rotation", v, false)) {
                    for (int k = 0; k < 4; ++k) rotation_sum[k] += rotation[k] + w * (v[k] - rotation[k]);
                    ++rotation_n;
                }
            });
            lua_pop(L, 1);
        }
        radius = radius_sum / radius_n;
        length = length_sum / length_n;
        // The counts are at least 1, so the division is defined even without morphs.
        for (int k = 0; k < 4; ++k) offset[k] = offset_sum[k] / offset_n, rotation[k] = rotation_sum[k] / rotation_n;
        float angles[4] = {0, 0, 0, 0};
        if (capsule)
            for (int k = 0; k < 3; ++k) angles[k] = rotation[k] * kClothAngleScale;
        add_collider(pose, type, bone.c_str(), radius, length, angles, offset, group);
    });
}

void ClothSystem::read_particles(lua_State* L, int table, const MorphWeights* weights, const Pose* pose,
                                 const ClothPresetList& presets, const ClothPieceScales& s, float axis_scale, int32_t piece) {
    // Marks where this piece's links begin, so that the sort at the end leaves those of earlier
    // pieces in place.
    const int32_t first_link = link_count;
    lua_for_each_pair(L, table, [&](int, int e) {
        if (lua_type(L, e) != LUA_TTABLE) return;
        const int id_type = push_field(L, e, "id");
        if (id_type != LUA_TNIL && id_type != LUA_TNUMBER) luaL_error(L, "cloth: particle 'id' must be an integer");
        const int32_t id = lua_to_int32(L, -1, "cloth: particle id");
        lua_pop(L, 1);
        // An entry without an id is passed over before a particle is taken for it; an id of
        // another type has already raised an error.
        if (id_type == LUA_TNIL) return;
        ClothParticle* p = add_particle();
        if (!p) {
            // The particle store is full: the entry is counted and its links, bones and position
            // are not read.
            ++report.dropped_particles;
            return;
        }
        p->id = id;
        p->piece = piece;
        p->pinned = false;
        p->pinned_requested = opt_bool(L, e, "pinned");
        if (push_table(L, e, "links") && lua_objlen(L, -1) >= 1) {
            add_particle_links(L, lua_gettop(L), p, id, presets, piece);
            // A particle with a link list follows its "pinned" key, even if none of the list's
            // entries became a link. One without links is held by nothing and is pinned whatever
            // the key says; the request itself is kept apart in pinned_requested.
            p->pinned = p->pinned_requested;
        } else {
            p->pinned = true;
        }
        // An empty link table is still on the stack in the second branch, so the top is reset for
        // both.
        lua_settop(L, e);
        if (push_table(L, e, "bones")) {
            lua_for_each_pair(L, lua_gettop(L), [&](int, int inner) {
                if (lua_type(L, inner) != LUA_TTABLE) return;
                lua_for_each_pair(L, inner, [&](int name, int weight) {
                    if (lua_type(L, name) != LUA_TSTRING || lua_type(L, weight) != LUA_TNUMBER)
                        luaL_error(L, "cloth: bone influences map joint names to numbers");
                    const int16_t j = pose ? pose->find_joint(lua_tostring(L, name)) : kInvalidJoint;
                    // The inverse is taken from the joint's world matrix at this moment, so the
                    // pose's world matrices have to be up to date before a load.
                    float inverse[16];
                    // A joint the pose lacks carries nothing: skinning skips it.
                    if (pose && pose->valid_joint(j))
                        mat4_inverse(inverse, pose->world_matrix(j));
                    else
                        std::memcpy(inverse, kIdentity, 64);
                    // A joint the pose lacks still takes up one of the particle's influences,
                    // marked invalid; one that no longer fits is counted.
                    if (!p->add_influence(pose && pose->valid_joint(j) ? j : kInvalidJoint,
                                          static_cast<float>(lua_tonumber(L, weight)), inverse))
                        ++report.dropped_influences;
                });
            });
            lua_pop(L, 1);
        }
        // The particle's own factor multiplies the piece's: 0.5 on a particle in a piece with 0.8
        // gives 0.4. Gravity works the same way.
        p->follow = opt_number(L, e, "follow", 1.0f) * s.follow;
        p->gravity = opt_number(L, e, "gravity", 1.0f) * s.gravity;
        float read[4] = {0, 0, 0, 0};
        read_vec4(L, e, "position", read, false);
        float pos[4];
        morphed_position(L, e, weights, read, pos);
        // Described positions are relative to the root joint; from here on the particle holds
        // world coordinates.
        transform_point(root_world(pose), pos, p->position);
        std::memcpy(p->bind_position, p->position, 16);
        // With the previous position equal to the current one, the particle starts without any
        // displacement between steps.
        std::memcpy(p->previous, p->position, 16);
        p->scale_word = 1.0f;
        p->damping = s.damping;
        std::memcpy(p->collider.local, kIdentity, 64);
        // Needs the transformed position, so it comes after transform_point.
        translation(p->collider.world, p->position);
        p->collider.scale = 1.0f;
        p->collider.type = RigComponent::kSphere;
        p->collider.radius = opt_number(L, e, "collision_radius", 1.0f) * s.collision * axis_scale;
    });
    // Sorting moves the links, which is harmless only until bind_links records their addresses.
    order_links(first_link);
}

// Sorts the links from first onwards by preset value, then sorts each run of equal value by the
// piece's order list, if it has one. All these links were added by one read_particles call.
void ClothSystem::order_links(int32_t first) {
    if (first >= link_count) return;
    // The sort is stable, so links of equal value keep the order in which they were read; that
    // order decides which link comes first in a run and so names the run's order list.
    std::stable_sort(links + first, links + link_count,
                     [](const ClothLink& a, const ClothLink& b) { return a.preset_value < b.preset_value; });
    // The links from first onwards share one piece, so the first one stands for them all.
    const int32_t piece = links[first].piece;
    if (piece < 0 || piece >= kClothPieceCount) return;
    const NameHashMap& map = piece_names[piece];
    // Each level's links (a run of one preset value after the sort) are ordered among themselves
    // by the order list their first link's preset names; levels need not follow one another, and
    // a level above the piece's preset count is ordered like any other.
    for (int32_t begin = first; begin < link_count;) {
        int32_t end = begin + 1;
        while (end < link_count && links[end].preset_value == links[begin].preset_value) ++end;
        // A name without an order list gives no slot, and the run then keeps its reading order.
        const int32_t slot = NameIndexMap::index_of(map, links[begin].preset_name);
        if (slot >= 0 && slot < map.capacity) {
            DynArray4 ids;
            ids.init(-1);
            if (ids.assign(*reinterpret_cast<const DynArray4*>(map.value_at(slot)))) {
                // Gives a target's place in the list, or -1 when it is not listed. For the list 7,
                // 3 and targets 3, 5, 7 the keys are 1, -1 and 0, which gives the order 5, 7, 3.
                // If an id is listed twice, its first place counts.
                auto order_of = [&](int32_t target) {
                    for (int32_t i = 0; i < ids.count; ++i)
                        if (ids.as<int32_t>(i) == target) return i;
                    return -1;
                };
                // Links of particles the list does not name first, then the list's order.
                std::stable_sort(links + begin, links + end, [&](const ClothLink& a, const ClothLink& b) {
                    return order_of(a.target_id) < order_of(b.target_id);
                });
            }
            ids.release();
        }
        begin = end;
    }
}

// Turns the ids kept in each link into pointers to the particles' positions and measures the rest
// length between them. The pointers follow the particles as they move, so links and particles must
// stay where they are in memory afterwards.
void ClothSystem::bind_links(Pose*, ClothDefinition* def) {
    for (int32_t i = 0; i < link_count; ++i) {
        ClothLink& l = links[i];
        ClothParticle* a = find_particle(l.piece, l.anchor_id);
        ClothParticle* b = find_particle(l.piece, l.target_id);
        // An end that was dropped or never described leaves the link as it was made, with a null
        // target.
        if (!a || !b) continue;
        if (def) {
            bool found = false;
            // The link's address is the key. When it is already there, only the anchor behind it
            // is replaced.
            const int32_t slot = def->link_anchors.find_or_insert(reinterpret_cast<uintptr_t>(&l), &found);
            if (!found) def->link_anchors.set_key(slot, reinterpret_cast<uintptr_t>(&l));
            ClothParticle* anchor = a;
            // An entry is 16 bytes: the key takes the first 8 and the anchor's pointer the rest.
            std::memcpy(def->link_anchors.slot(slot) + 8, &anchor, sizeof anchor);
        }
        l.anchor = a->position;
        l.target = b->position;
        l.rest_length = distance_or_zero(a->position, b->position);
    }
}

// Gives particles the joint they drive, a parent, an axis and pairs of neighbours. The particles
// must all have been read, since every id is looked up among them.
void ClothSystem::read_frames(lua_State* L, int table, const Pose* pose, int32_t) {
    lua_for_each_pair(L, table, [&](int, int e) {
        if (lua_type(L, e) != LUA_TTABLE) return;
        const int32_t id = req_integer(L, e, "particle");
        const std::string joint = required_text(L, e, "joint");
        const int32_t parent_id = req_integer(L, e, "parent");
        float axis[4];
        read_vec4(L, e, "axis", axis, true);
        ClothParticle* p = nullptr;
        for (int32_t i = 0; i < particle_count && !p; ++i) {
            ClothParticle& c = particles[i];
            // An axis of exactly (0, 0, 1) is taken to mean that the particle has no frame yet.
            // Once a frame has given it another axis it is passed over, and a further frame with
            // the same id goes on to the next particle that has it, perhaps in another piece.
            if (c.id == id && c.frame_axis[0] == 0.0f && c.frame_axis[1] == 0.0f && c.frame_axis[2] == 1.0f) p = &c;
        }
        if (!p) {
            ++report.skipped_frames;
            return;
        }
        p->joint = pose ? pose->find_joint(joint.c_str()) : kInvalidJoint;
        // The parent is looked up in the particle's own piece. It may be null, in which case
        // snap_framed_particles leaves the particle alone.
        p->parent = find_particle(p->piece, parent_id);
        std::memcpy(p->frame_axis, axis, 16);
        if (!push_table(L, e, "pairs")) return;
        lua_for_each_pair(L, lua_gettop(L), [&](int, int pair) {
            if (lua_type(L, pair) != LUA_TTABLE) return;
            int32_t ids[2];
            for (int k = 0; k < 2; ++k) {
                lua_rawgeti(L, pair, k + 1);
                if (lua_type(L, -1) != LUA_TNUMBER) luaL_error(L, "cloth: a frame pair holds two particle ids");
                ids[k] = lua_to_int32(L, -1, "cloth: frame pair id");
                lua_pop(L, 1);
            }
            ClothParticle* a = find_particle(p->piece, ids[0]);
            ClothParticle* b = find_particle(p->piece, ids[1]);
            // A pair that names an unknown particle is left out without being counted; only pairs
            // that no longer fit are.
            if (!a || !b) return;
            if (!p->add_pair(a, b)) ++report.dropped_pairs;
        });
        lua_pop(L, 1);
    });
}

void ClothSystem::snap_framed_particles(const Pose* pose) {
    if (!pose) return;
    for (int32_t i = 0; i < particle_count; ++i) {
        ClothParticle& p = particles[i];
        if (!p.parent || !pose->valid_joint(p.joint)) continue;
        // Copies x, y and z from the translation row; the position's w keeps its value.
        std::memcpy(p.position, pose->world_matrix(p.joint) + 12, 12);
    }
}

// Re-reads the description for new weights without adding or removing anything, so the cloth must
// have been loaded from it before. Colliders, bind positions, inverse bind matrices, collision
// radii and rest lengths are renewed; pinning, presets and frames stay as loaded.
void ClothSystem::apply_morphs(const LuaStackRef& description, const MorphWeights* weights, const ClothPieceNames* pieces,
                               const ClothSavedPositions* saved, const ClothSavedMatrices* matrices, Pose* model) {
    lua_State* L = description.state;
    const int desc = abs_index(L, description.index);
    const int base_top = lua_gettop(L);
    model_pose = model;
    const float s = root_axis_scale(model);
    // A description that is no table gives no pieces, but the rest lengths at the end are still
    // worked out again.
    const int32_t n = pieces && lua_type(L, desc) == LUA_TTABLE ? pieces->size() : 0;
    for (int32_t i = 0; i < n; ++i) {
        if (!pieces->names[i] || !push_table(L, desc, pieces->names[i]->c_str())) continue;
        const int piece = lua_gettop(L);
        if (push_table(L, piece, "colliders")) {
            update_colliders_from(L, lua_gettop(L), weights, matrices, model, i);
            lua_pop(L, 1);
        }
        const float collision = opt_number(L, piece, "collision_scale", kClothCollisionScaleDefault);
        if (push_table(L, piece, "particles")) {
            lua_for_each_pair(L, lua_gettop(L), [&](int, int e) {
                if (lua_type(L, e) != LUA_TTABLE) return;
                const int32_t id = req_integer(L, e, "id");
                float read[4];
                // Required here, so an entry without a position raises an error and the array
                // never stays unset.
                read_vec4(L, e, "position", read, true);
                ClothParticle* p = find_particle(i, id);
                // Particles the load had no room for are still in the description and are passed
                // over here.
                if (!p) return;
                for (int32_t k = 0; k < p->influence_count; ++k) {
                    ClothInfluence& inf = p->influences[k];
                    // Renewed from the joint's present world matrix, since the new bind position
                    // below is placed with the present pose too.
                    if (model && model->valid_joint(inf.joint)) mat4_inverse(inf.inverse_bind, model->world_matrix(inf.joint));
                }
                float pos[4];
                morphed_position(L, e, weights, read, pos);
                // Only the bind position takes the morph; the simulated position changes only if a
                // saved one is found below.
                transform_point(root_world(model), pos, p->bind_position);
                // Without a saved position the particle keeps where it is.
                for (int32_t k = 0; saved && saved->entries && k < saved->count; ++k)
                    if (saved->entries[k].id == p->id && saved->entries[k].piece == p->piece) {
                        std::memcpy(p->position, saved->entries[k].position, 16);
                        // Both positions take the saved value, so the restored particle does not
                        // start with a displacement.
                        std::memcpy(p->previous, saved->entries[k].position, 16);
                        break;
                    }
                std::memcpy(p->collider.local, kIdentity, 64);
                // Follows the current position, so it has to come after the saved one has been put
                // back.
                translation(p->collider.world, p->position);
                p->collider.scale = 1.0f;
                p->collider.type = RigComponent::kSphere;
                p->collider.radius = opt_number(L, e, "collision_radius", 1.0f) * collision * s;
            });
            lua_pop(L, 1);
        }
        lua_settop(L, base_top);
    }
    for (int32_t i = 0; i < link_count; ++i) {
        ClothLink& l = links[i];
        const ClothParticle* a = find_particle(l.piece, l.anchor_id);
        const ClothParticle* b = find_particle(l.piece, l.target_id);
        // Measured between bind positions, because the current ones may be stretched or displaced
        // by the simulation.
        if (a && b) l.rest_length = distance_or_zero(a->bind_position, b->bind_position);
    }
}

void ClothSystem::update_colliders_from(lua_State* L, int table, const MorphWeights* weights,
                                        const ClothSavedMatrices* matrices, const Pose* pose, int32_t group) {
    ClothColliderGroup& g = colliders[group];
    lua_for_each_pair(L, table, [&](int, int e) {
        if (lua_type(L, e) != LUA_TTABLE) return;
        const std::string bone = required_text(L, e, "bone");
        // Optional as at load: an entry the load took as a sphere stays one.
        const char* kind = opt_string(L, e, "kind", false);
        const bool capsule = kind && std::strstr(kind, kCapsuleKindName) != nullptr;
        const float base_radius = opt_number(L, e, "radius", 0.0f);
        float base_offset[4] = {0, 0, 0, 0}, base_rotation[4] = {0, 0, 0, 0};
        read_vec4(L, e, "offset", base_offset, false);
        float base_length = 0.0f;
        if (capsule) {
            base_length = opt_number(L, e, "length", 0.0f);
            read_vec4(L, e, "rotation", base_rotation, false);
        }
        float radius = base_radius, length = base_length, offset[4], rotation[4];
        std::memcpy(offset, base_offset, 16);
        std::memcpy(rotation, base_rotation, 16);
        const int16_t joint = pose ? pose->find_joint(bone.c_str()) : kInvalidJoint;
        // A collider without morphs does not depend on the weights and is left untouched.
        if (!push_table(L, e, "morphs")) return;
        lua_for_each_pair(L, lua_gettop(L), [&](int, int m) {
            if (lua_type(L, m) != LUA_TTABLE) return;
            const char* morph = opt_string(L, m, "morph", true);
            float w = 0.0f;
            if (weights && weights->find(NameArg(morph), &w)) {
                bool has = false;
                const float r = opt_number(L, m, "radius", 0.0f, &has);
                // Averages the value so far with this morph's target. A base of 2 and a morph of 4
                // at weight 0.5 have the target 2 + 0.5 * 2 = 3, which gives (2 + 3) / 2 = 2.5.
                // From the second morph on, the order of the entries matters.
                if (has) radius = (radius + base_radius + w * (r - base_radius)) / 2;
                float v[4];
                if (read_vec4(L, m, "offset", v, false))
                    for (int k = 0; k < 4; ++k) offset[k] = (offset[k] + base_offset[k] + w * (v[k] - base_offset[k])) / 2;
                if (capsule) {
                    const float l = opt_number(L, m, "length", 0.0f, &has);
                    if (has) length = (length + base_length + w * (l - base_length)) / 2;
                    if (read_vec4(L, m, "rotation", v, false))
                        for (int k = 0; k < 4; ++k)
                            rotation[k] = (rotation[k] + base_rotation[k] + w * (v[k] - base_rotation[k])) / 2;
                }
            }
            // Called once per morph entry, also for one without a weight. Each call sets the
            // collider anew from the values so far, so the last one stands.
            place_morphed_collider(g, capsule, joint, pose, matrices, radius, length, rotation, offset);
        });
        lua_pop(L, 1);
    });
}

// Finds the loaded collider of this joint and gives it new dimensions and a new placement. It
// gives up without a change when the joint, the collider or the joint's saved matrix is missing.
void ClothSystem::place_morphed_collider(ClothColliderGroup& g, bool capsule, int16_t joint, const Pose* pose,
                                         const ClothSavedMatrices* matrices, float radius, float length,
                                         const float rotation[4], const float offset[4]) {
    if (!pose || !pose->valid_joint(joint)) return;
    int32_t at = -1;
    // Relies on add_collider's order: spheres fill the slots below sphere_count and everything
    // else follows. The first slot of the range with this joint is taken.
    const int32_t from = capsule ? g.sphere_count : 0;
    const int32_t to = capsule ? g.count : g.sphere_count;
    for (int32_t k = from; k < to && at < 0; ++k)
        if (g.slots[k].joint == joint && g.slots[k].collider) at = k;
    if (at < 0) return;
    RigComponent* c = g.slots[at].collider;
    // The range behind the spheres also holds mesh and definition colliders. This test leaves them
    // alone and makes the casts at the end valid.
    if (capsule != (c->type == RigComponent::kCapsule)) return;
    // The joint's saved matrix; none leaves the collider as it was.
    const SavedJointMatrix* saved = nullptr;
    for (int32_t k = 0; matrices && matrices->entries && k < matrices->count && !saved; ++k)
        if (static_cast<int16_t>(matrices->entries[k].joint) == joint) saved = &matrices->entries[k];
    if (!saved) return;
    const float* w = pose->world_matrix(joint);
    float scale[16];
    std::memcpy(scale, kIdentity, 64);
    for (int r = 0; r < 3; ++r) {
        const float sq = w[4 * r] * w[4 * r] + w[4 * r + 1] * w[4 * r + 1] + w[4 * r + 2] * w[4 * r + 2];
        // The length of each of the joint's three axis rows goes on the diagonal, at elements 0, 5
        // and 10: a row (0, 2, 0) gives 2.
        scale[5 * r] = sq > 0.0f ? std::sqrt(sq) : 0.0f;
    }
    float base[16];
    // The scale comes from the present pose and the rest of the placement from the saved matrix;
    // the scale is applied first.
    mat4_product(base, scale, saved->matrix);
    if (capsule) {
        float angles[4] = {rotation[0] * kClothAngleScale, rotation[1] * kClothAngleScale, rotation[2] * kClothAngleScale, 0};
        mat4_from_euler(c->local, angles);
        c->local[12] = offset[0], c->local[13] = offset[1], c->local[14] = offset[2];
    } else {
        translation(c->local, offset);
    }
    // Uses the local matrix written just above, so the new offset and rotation reach the world
    // placement at once.
    mat4_product(c->world, c->local, base);
    c->scale = 1.0f;
    if (capsule) {
        auto* cap = static_cast<CapsuleCollider*>(c);
        cap->length = length;
        cap->radius = radius;
    } else {
        static_cast<SphereCollider*>(c)->radius = radius;
    }
}
