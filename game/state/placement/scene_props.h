#pragma once
// Scene prop lists: named objects of the 3-D scene placed relative to an entity placement set, that
// stand at an offset, follow a joint of an entity, play a clip on their own node or sample one track
// of a clip. A list is loaded from a script table of prop descriptions (two description forms),
// started once, advanced every frame and released.
#include <cstdint>

extern "C" {
#include <lua.h>
}

#include "game/state/placement/placement_set.h"
#include "render/scene_container.h"
#include "script/binding/name_handle.h"
#include "script/binding/transforms.h"

constexpr int32_t kScenePropNone = 0, kScenePropNode = 1, kScenePropReserved = 2;
constexpr int32_t kMotionNone = 0, kMotionClip = 1, kMotionFollow = 2, kMotionTrack = 3, kMotionFixed = 4;

// The prop name that makes no node (it can be attached to an entity later).
constexpr const char* kReservedPropName = "attach_point";
// The condition name under which a form B prop gets its node.
constexpr const char* kDefaultConditionName = "default";
// The angle scale of the rotation keys: the placements' heading factor.
constexpr float kPropAngleScale = state_constants::kHeadingFactor;
// The display-name prefix given to the asset service (36 characters).
constexpr const char* kPropAssetDisplayPrefix = "scene prop clip bank from asset at: ";
constexpr const char* kPropAssetPathFormat = "%s";

class AssetService;
struct AssetHandle;
class ClipBank;
class ClipBankPlayer;
class RenderModel;

// The engine services the props call: scene nodes through the SceneHost given to a load (a node
// keeps its owner, visible byte, readiness and render object), pose-copy jobs of the render model
// given as the render world, assets through the AssetService given, the clip bank of the animation
// services (g_clip_bank_maker) with its players, and attach through the roster's record 0.

// The four names of a prop are interned; each slot owns one reference (null: none).
struct SceneProp {
    int32_t mode;
    int32_t motion;
    int64_t end_tick;
    NameHandle* label;
    SceneNode* node;
    ClipBankPlayer* player;
    EntityIndex entity;
    NameHandle* joint;
    QuatTransform base;
    NameHandle* clip;
    NameHandle* track;
    QuatTransform offset;
    bool borrowed_node;
    float appear_at;
};

struct ScenePropList {
    SceneProp* props = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t grow_step = -1;  // negative: doubling; 0: fixed
    int64_t start_tick = -1;
    AssetHandle* asset = nullptr;
    ClipBank* clip_bank = nullptr;
    // The render world whose pose-job slots the last start filled for following props (null: none).
    RenderModel* follow_world = nullptr;
    // Whether a prop holds a node of another list's (or of this list's own): the list is then
    // among those a node's destruction is told to (forget_borrowed).
    bool borrows = false;

    ScenePropList() = default;
    ~ScenePropList();
    ScenePropList(const ScenePropList&) = delete;
    ScenePropList& operator=(const ScenePropList&) = delete;

    // A new prop at the end; null when the array cannot grow.
    SceneProp* append_prop();
    // Gives back the props' names; the list then holds none.
    void clear_props();

    // Both loads raise a script error when the prop array cannot grow (the load stops there). The
    // host, render world and asset service may be null: no nodes are made, no clip bank is opened.
    // Tables are given by stack index (0: none). A load first gives back what the list's earlier
    // load placed (release_placed), and reads each description whole before the list changes: a
    // description's fields may run script code that loads, starts or releases the list again.
    void load_form_a(lua_State* L, const EntityPlacementSet& set, int props_table, SceneHost* host, RenderModel* world,
                     AssetService* assets, const char* path);
    void load_form_b(lua_State* L, const EntityPlacementSet& set, int props_table, SceneHost* host, RenderModel* world,
                     AssetService* assets, const char* path, int node_table);
    // Form A reads the poses from the ComponentTable under `poses` of its table (elements holding
    // a pose pointer in their second word); form B from its table of Pose values by entity index.
    void start_form_a(lua_State* L, int64_t now, int pose_source, RenderModel* world);
    void start_form_b(lua_State* L, int64_t now, RenderModel* world, int poses);
    // `roster` is the stack index of the roster argument (0: none).
    void advance(lua_State* L, int64_t now, int roster, bool has_threshold, float threshold);
    // The asset and clip bank are given back only with the asset service that opened them; without
    // one they stay held.
    void release(RenderModel* world, AssetService* assets);
    // Gives back what the props placed (players, pose-job slots of `world` and of follow_world, the
    // nodes the list made, which leave every list that borrowed them) and then the props' names; the
    // clip bank stays. Both loads begin with it.
    void release_placed(RenderModel* world);
    // The node is being destroyed: the props that borrowed it drop it with their players and slots.
    void forget_borrowed(SceneNode* node);
    // The list holds a borrowed node from now on (until release_placed or its end).
    void note_borrowing();
    bool is_ready() const;
    bool same_nodes(const ScenePropList& other) const;
    float time_remaining(int64_t now) const;
    void set_visible(bool visible);
    SceneNode* find_node(const char* label) const;
    void attach_reserved(lua_State* L, int roster, EntityIndex entity, const char* joint);
};

// The text of a prop's name ("" for none).
inline const char* prop_name_text(const NameHandle* name) { return name ? name->c_str() : ""; }

// The 3-D transform that places the same point and heading as a planar transform.
QuatTransform planar_to_3d(const Transform2D& t);
// The row-major matrix of a transform, its first three rows scaled by the scale.
void quat_transform_matrix(const QuatTransform& t, float out[16]);
uint32_t fnv1a_signed_bytes(const char* text);

// The normalised time between the samples of one link in a set's ground extent.
constexpr float kLinkBoundsStep = 1.0f / 7.0f;
// The lower bound of a cosine before its arc cosine, and the factor of an angle in a rotation
// about the vertical axis (half angles of a quaternion).
constexpr float kLiftCosineLow = -1.0f;
constexpr float kLiftAngleFactor = 0.5f;

struct LinkSample {
    QuatTransform transform;
    bool valid;
};
// The transform of a link's joint at normalised time t of its clip, placed with the link's entity
// (or the set's origin for a link without one). `models` is the stack index of the table of the
// entities' animation objects (0: none).
LinkSample sample_link(const EntityPlacementSet& set, int32_t link, float t, const ScenePropList* props, lua_State* L,
                       int models);
// The ground extent of a set: its rows with three motion samples each, and eight samples per link
// (up to the first invalid one). Returns (min x, min z, max x, max z).
void placement_bounds(const EntityPlacementSet& set, lua_State* L, int models, const ScenePropList* props, float out[4]);

struct LuaBoundClass;
extern LuaBoundClass g_scene_prop_list_class;
