#pragma once
// Entity placement sets: up to 64 entities of the match world placed on the ground plane and up to
// 64 links (a clip and a joint of one of those entities), read from script description tables,
// placed relative to an origin and queried. Everything here runs on the script thread.
#include <cstddef>
#include <cstdint>

extern "C" {
#include <lua.h>
}

#include "anim/marker_table.h"
#include "anim/model_binding.h"
#include "game/state/constants.h"
#include "script/binding/transforms.h"
#include "script/hosting/component_table.h"
#include "script/modules/clip_player.h"
#include "script/modules/float_range.h"
#include "script/modules/marker_blend.h"

// The unit constant of the planar code (the complement base of interpolations, the unit weight).
constexpr float kPlacementUnit = 1.0f;
// The time factor applied to a placed entity's clip time before dividing by its reach.
constexpr float kPlacementTimeFactor = 1.0f;
// The heading factor: heading angles are turned into sines and cosines of angle x this.
constexpr float kPlacementHeadingFactor = state_constants::kHeadingFactor;
// The smallest squared distance from the ground origin for which origin mode 1 turns the heading.
constexpr float kPlacementFaceMinDistance2 = 1e-6f;
// The starting maximum and minimum of a set's ground extent.
constexpr float kPlacementBoundsMax = -1e30f;
constexpr float kPlacementBoundsMin = 1e30f;
// The fraction of the reach between the motion samples of one entity in the extent.
constexpr float kPlacementBoundsStep = 1.0f / 3.0f;
// The keyword that marks a root entity in the label field (as well as an empty label).
constexpr const char* kPlacementRootKeyword = "root";
// The name of an entity row that gives none.
constexpr const char* kPlacementDefaultName = "unnamed";

// The planar-heading reference axis and a few helpers of the planar transforms.
constexpr float kHeadingAxis[4] = {0.0f, 0.0f, 1.0f, 0.0f};

// At fraction t from a to b: positions linearly, headings by the shortest turn.
Transform2D transform2d_interpolate(float t, const Transform2D& a, const Transform2D& b);
// The unit planar direction (x, z) of the reference axis turned by q.
void heading_from_quaternion(const float q[4], float out[2]);
// The inverse that keeps the translation unscaled: conjugate rotation, the translation rotated
// back and negated, the refined reciprocal of the scale.
QuatTransform quat_transform_inverse_unscaled(const QuatTransform& a);
// min for v below min or NaN, max above max, else v.
float float_range_clamp(const FloatRange& range, float v);

struct PlacedEntity {
    int8_t entity;
    char name[32];
    uint64_t selector;
    char asset[64];
    MarkerBlend footprint;
    float reach_override;
    bool has_reach_override;
    float reach;
    uint8_t flags;
    Transform2D placement;
    float weight;
    char label[32];
    float value;
    uint8_t state;
    bool selected;
    int32_t tag;

    float effective_reach() const { return has_reach_override ? reach_override : reach; }
    EntityIndex entity_index() const { return static_cast<EntityIndex>(entity); }
    static void assign(PlacedEntity& destination, const PlacedEntity& source);
};
static_assert(offsetof(PlacedEntity, selector) == 40 && offsetof(PlacedEntity, footprint) == 112 &&
              offsetof(PlacedEntity, placement) == 228 && offsetof(PlacedEntity, tag) == 288);
static_assert(sizeof(PlacedEntity) == 296);

struct EntityLink {
    char name[64];
    char joint[32];
    int32_t entity_slot;
};
static_assert(sizeof(EntityLink) == 100);

constexpr int32_t kPlacementListCapacity = 64;

template <typename Row>
struct PlacementList {
    int32_t count;
    int32_t capacity;
    uint64_t reserved;
    Row rows[kPlacementListCapacity];

    void init() {
        count = 0;
        capacity = kPlacementListCapacity;
        reserved = 0;
    }
    // Null when full; else moves rows index.. up by one and returns the slot at index.
    Row* insert_at(int32_t index);
    // A copy of the row at the end; false when full. The row may live in this list.
    bool append_copy(const Row& row);
    // A copy of the row at index; nothing when full.
    void insert_copy(const Row& row, int32_t index);
};

struct PlacedEntityList : PlacementList<PlacedEntity> {
    PlacedEntity* append_new();
    void set_at(int32_t index, const PlacedEntity& row) { PlacedEntity::assign(rows[index], row); }
    static void assign(PlacedEntityList& destination, const PlacedEntityList& source);
    // The entity of the first row whose name equals the text folded to lower case; 128 when none.
    EntityIndex find_entity_by_name(const char* text) const;
};
static_assert(offsetof(PlacedEntityList, rows) == 16);

struct EntityLinkList : PlacementList<EntityLink> {
    void set_at(int32_t index, const EntityLink& row) { rows[index] = row; }
};

struct PlacementOptions;

// The measurement of an entity's clip: a fresh clip player (clip index -1 after hash 0, both
// parameter lists of capacity 12, rate 1, mode 2) that the clip fills. Copies its blend's entries,
// override flag, override (only when flagged), duration (the reach) and clip flag into the row.
void copy_clip_measurement(const ClipPlayer& state, PlacedEntity& row);

// What the builders and queries ask of the animation objects of one entity: its marker blend as a
// ground placement and the root motion of its clip. Absent objects place nothing and move nothing.
class PlacedEntityAnimation {
public:
    virtual ~PlacedEntityAnimation() = default;
    virtual Transform2D blend_markers(const MarkerBlend& footprint) const;
    // Displacement (x, z) and heading between two phases of the clip (fractions of its length).
    virtual void root_motion(const MarkerBlend& footprint, float from, float to, float extra, float out[2],
                             float* heading) const;
    // The duration in seconds of the entity's clip of that name, null when it has none.
    virtual const float* clip_duration(const char* clip) const;
    // The transform of the clip's track (by the 32-bit hash of its joint name) at a time in seconds.
    virtual QuatTransform sample_track(const char* clip, uint32_t track_hash, float seconds) const;
    // Starts the named clip by name at the weight (the rate) on the entity's clip library and lets
    // the clip fill the player; a clip the entity does not know leaves the player as it is.
    virtual void measure_clip(const char* clip, float weight, ClipPlayer& state) const;
};

// The engine services behind the builders: the animation objects of an entity given by the script
// value at `index` (a per-entity table entry), or of an entity of a component table.
class PlacementServices {
public:
    virtual ~PlacementServices() = default;
    virtual const PlacedEntityAnimation* model_from_value(lua_State* L, int index) const;
    // The animation objects of entity e in the table of animation objects at `table` (null: none).
    // By default: the objects over e's element of a component table of ModelBinding elements.
    virtual const PlacedEntityAnimation* model_of_entity(lua_State* L, int table, EntityIndex e) const;
};
// The services the builders call; never null (the default knows only ModelBinding tables).
extern const PlacementServices* g_placement_services;
// A binding's words are pointers the builders follow, and no script class makes one: a table of
// ModelBinding elements is one the engine filled and recorded as such (table_element_record).
struct EngineRecordClass;
extern EngineRecordClass g_model_binding_record;
// For a call given a table of animation objects at stack index `index` (its argument, or a field
// named `what`): a component table there must be a table of ModelBinding elements, which a script
// can only give empty (take_engine_record_table); any other value is left to the services.
void check_model_binding_table(lua_State* L, int index, const char* what);

struct EntityPlacementSet {
    PlacedEntityList entities;
    EntityLinkList links;
    Transform2D origin;
    uint8_t flag;

    void init();
    static void assign(EntityPlacementSet& destination, const EntityPlacementSet& source);

    void stamp_selectors(uint64_t selector);
    bool has_entity(EntityIndex e) const;
    void translate(float dx, float dz);
    Transform2D compute_origin(const PlacementOptions& options) const;
    // Places every row labelled with the parent's name, recursively; `depth` bounds label cycles.
    void attach_children(const PlacedEntity& parent, const PlacedEntityAnimation& parent_model,
                         const PlacedEntityAnimation& child_model, int depth = 0);

    // Builders (script tables on the stack at the given indices).
    void read_links_from_table(lua_State* L, int a, int b, const PlacementOptions& options, int e);
    void read_entities_from_table(lua_State* L, int a, int b, int c, int roster, const PlacementOptions& options,
                                  int e);
};

// Blends the marker poses of a marker blend into a ground placement: the first item's marker gives
// the position and rotation (its weight is not read); each further item slerps the rotation and
// lerps the position towards its marker by its weight; the heading is the reference axis turned by
// the rotation, as unit sine and cosine. Items whose marker the table lacks are left out; without
// a table or a first marker the result is the identity.
void blend_markers_to_transform2d(const MarkerBlend& blend, Transform2D& out, const MarkerTable* table);

// Animation objects whose markers come from a marker table (root motion and clips as the base).
class MarkerTableAnimation : public PlacedEntityAnimation {
public:
    explicit MarkerTableAnimation(const MarkerTable* table) : table_(table) {}
    Transform2D blend_markers(const MarkerBlend& footprint) const override;

private:
    const MarkerTable* table_;
};

// Animation objects over an entity's ModelBinding: markers from its marker table; a clip is measured
// by starting the player on it by name in the binding's library (variant 0, mode 2, the weight as
// the rate) and letting the clip attach to the binding's clip target, which fills the blend. Root
// motion blends the footprint's clips over the clip table that holds its first clip (found in the
// clip table registry by that clip's hash); without one the entity does not move.
class ModelBindingAnimation : public MarkerTableAnimation {
public:
    explicit ModelBindingAnimation(const ModelBinding& binding)
        : MarkerTableAnimation(binding.markers), binding_(binding) {}
    void measure_clip(const char* clip, float weight, ClipPlayer& state) const override;
    void root_motion(const MarkerBlend& footprint, float from, float to, float extra, float out[2],
                     float* heading) const override;

private:
    ModelBinding binding_;
};

// The ground placement of a row after t seconds of its clip.
Transform2D sample_motion(const PlacedEntity& row, float t, const PlacedEntityAnimation& model);
// The planar motion of a row's clip over [0, t]: displacement and heading as (sine, cosine).
Transform2D placement_clip_motion(const PlacedEntity& row, const PlacedEntityAnimation& model, float t, float extra);
// The animation objects that stand in when an entity has none: markers at the identity, no motion.
const PlacedEntityAnimation& placement_still_model();

// Script readers.
// nil or none gives 128; a non-number is a script argument error; negative gives 128; else low 8 bits.
EntityIndex read_entity_index(lua_State* L, int index);
// The bytes of the pending entities, in table order (through __pairs when the table has one).
struct PendingEntities {
    uint8_t bytes[256];
    int32_t count;

    void append(uint8_t b) {
        if (count < 256) bytes[count++] = b;
    }
    uint8_t take(int32_t position);
};
void read_index_list_from_table(lua_State* L, int table, PendingEntities& out);
// Appends one row per table row while entities are pending.
void read_placed_entities(lua_State* L, int table, PlacedEntityList& list, PendingEntities& pending,
                          const PlacementOptions& options);
void read_entity_links(lua_State* L, int table, EntityPlacementSet& set);

// The first `Size` bytes of each entity's element of a component table, as the table held them
// when a read began: the rows the read goes through run script code, which may drop and collect
// the table or change it.
template <size_t Size>
struct EntityElements {
    bool held[kMaxEntities];
    unsigned char bytes[kMaxEntities][Size];
    // Entity e's bytes; null for an entity without an element (or not an entity).
    const void* element(uint32_t e) const { return e < static_cast<uint32_t>(kMaxEntities) && held[e] ? bytes[e] : nullptr; }
};

// Role-matched rows: each row may name the kind of entity it wants; the first fitting pending
// entity is used.
struct RoleMatchContext {
    PlacedEntityList* list;
    PendingEntities* pending;
    lua_State* L;
    int roster;  // stack index of the roster: a PlacementRoster, a table entity -> {flags = class bits}, or nil
    // Component tables as the read began (null: none): the entity's Transform2D, its weight
    // (float) and its side (first byte).
    const EntityElements<sizeof(Transform2D)>* placements;
    const EntityElements<sizeof(float)>* weights;
    const EntityElements<1>* sides;
    const PlacementOptions* options;
    EntityIndex roles[13];
};
void read_role_fields(lua_State* L, int role_table, EntityIndex out[13]);
void read_role_matched_rows(RoleMatchContext& context, int table);

// The clip name of the third measuring pass: the asset, with the alternative suffix for an entity
// whose class bits hold both 0x02 and 0x04.
constexpr const char* kPlacementAltClipSuffix = "_x";
void third_pass_clip_name(const char* asset, uint8_t class_flags, char out[261]);

// Case-folded comparison (A to Z only).
bool placement_text_equal_folded(const char* a, const char* b);

extern struct LuaBoundClass g_entity_placement_set_class;
