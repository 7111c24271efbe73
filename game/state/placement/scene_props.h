#pragma once
// Scene prop lists: named objects of the 3-D scene placed relative to an entity placement set, that
// stand at an offset, follow a joint of an entity, play a clip on their own node or sample one track
// of a clip. A list is loaded from a script table of prop descriptions (two description forms),
// started once, advanced every frame and released. The scene, asset, clip and roster work goes
// through one services interface.
#include <cstdint>

extern "C" {
#include <lua.h>
}

#include "game/state/placement/placement_set.h"
#include "render/scene_container.h"
#include "script/binding/name_handle.h"
#include "game/state/transforms.h"

constexpr int32_t kScenePropNone = 0, kScenePropNode = 1, kScenePropReserved = 2;
constexpr int32_t kMotionNone = 0, kMotionClip = 1, kMotionFollow = 2, kMotionTrack = 3, kMotionFixed = 4;

// The prop name that makes no node (it can be attached to an entity later).
constexpr const char* kReservedPropName = "attach_point";
// The condition name under which a form B prop gets its node.
constexpr const char* kDefaultConditionName = "default";
// Degrees to radians, for the rotation keys.
constexpr float kPropAngleScale = 0.017453292519943295f;
// The display-name prefix given to the asset service (36 characters).
constexpr const char* kPropAssetDisplayPrefix = "scene prop clip bank from asset at: ";
constexpr const char* kPropAssetPathFormat = "%s";

struct SceneNodeOptions {
    uint16_t version;
    uint8_t flag;
    uint8_t one;
};

// What the props call of the engine outside this module: scene nodes, the asset service, clip
// banks, clip players, pose-copy jobs and the roster's attach. Nodes are scene nodes (scripts see
// them through the SceneNode class); assets, banks and players are opaque handles of the services.
class SceneServices {
public:
    virtual ~SceneServices() = default;
    virtual SceneNode* create_node(const char* name, const SceneNodeOptions& options) = 0;
    virtual void destroy_node(SceneNode* node) = 0;
    virtual void set_node_matrix(SceneNode* node, const float matrix[16]) = 0;
    virtual bool node_visible(SceneNode* node) = 0;
    virtual void set_node_visible(SceneNode* node, bool visible) = 0;  // the node and its render object
    virtual int32_t node_readiness(SceneNode* node) = 0;                // 3 or more: ready
    virtual const void* node_model(SceneNode* node) = 0;
    virtual void* open_asset(const char* path, const char* display_name) = 0;
    virtual bool asset_loaded(void* asset) = 0;
    virtual void release_asset(void* asset) = 0;
    virtual void* create_clip_bank(void* asset) = 0;
    virtual void destroy_clip_bank(void* bank, void* asset) = 0;
    virtual bool clip_bank_ready(void* bank) = 0;
    virtual void advance_clip_bank(void* bank, int64_t now) = 0;
    // The clip's duration in seconds, null when the bank has no such clip.
    virtual const float* clip_duration(void* bank, const char* clip) = 0;
    virtual QuatTransform sample_track(void* bank, const char* clip, uint32_t track_hash, float seconds) = 0;
    virtual void* start_player(SceneNode* node, const char* clip, float x, float z, const float heading[2], int64_t now) = 0;
    virtual void advance_player(void* player, int64_t now) = 0;
    virtual void destroy_player(void* player) = 0;
    // A per-frame copy of a joint of the entity's pose to the node; false when the entity has no pose.
    virtual bool add_pose_copy(EntityIndex entity, const char* joint, SceneNode* node, const QuatTransform& offset,
                               bool flag_a, bool flag_b) = 0;
    virtual void remove_pose_copy(SceneNode* node) = 0;
    virtual void attach(EntityIndex entity, const char* joint) = 0;
};
// The services that script-driven lists use; null until the engine (or a test) installs them, in
// which case loading makes no nodes and opens no assets.
extern SceneServices* g_scene_services;

// The four names of a prop are interned; each slot owns one reference (null: none).
struct SceneProp {
    int32_t mode;
    int32_t motion;
    int64_t end_tick;
    NameHandle* label;
    SceneNode* node;
    void* player;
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
    void* asset = nullptr;
    void* clip_bank = nullptr;

    ScenePropList() = default;
    ~ScenePropList();
    ScenePropList(const ScenePropList&) = delete;
    ScenePropList& operator=(const ScenePropList&) = delete;

    // A new prop at the end; null when the array cannot grow.
    SceneProp* append_prop();
    // Gives back the props' names; the list then holds none.
    void clear_props();

    // Both loads raise a script error when the prop array cannot grow (the load stops there).
    void load_form_a(lua_State* L, const EntityPlacementSet& set, int props_table, const char* path);
    void load_form_b(lua_State* L, const EntityPlacementSet& set, int props_table, const char* path, int node_table);
    void start_form_a(int64_t now);
    void start_form_b(int64_t now);
    void advance(int64_t now, bool has_threshold, float threshold);
    void release();
    bool is_ready() const;
    bool same_nodes(const ScenePropList& other) const;
    float time_remaining(int64_t now) const;
    void set_visible(bool visible);
    SceneNode* find_node(const char* label) const;
    void attach_reserved(EntityIndex entity, const char* joint);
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
