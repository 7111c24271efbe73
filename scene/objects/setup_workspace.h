#pragma once
// The setup workspace: one setup graph presented as a forest of interactive objects. It keeps a
// working and a baseline copy of the loaded graph, builds a tree per group and an object per
// item, runs them every frame, adds items and groups, drops what was erased and writes the live
// state back into a graph.
#include <cstdint>

#include "scene/records/name_array_utilities.h"

class InteractionContext;
class InputActions;
struct InputPlayer;
class InteractiveObject;
class JobQueue;
class ResourceRegistry;
class SceneModel;
class SetupGraph;
struct InteractiveAssets;
struct SetupGroup;
struct SetupItem;

// Stage of the deferred geometry rebuild: 0 idle, 1 hide the scene model, 2 and 3 rebuild and show.
extern int32_t g_interactive_rebuild_stage;

class SetupWorkspace {
public:
    static constexpr int32_t kMaxItems = 512;
    // Default names of the group made for a graph without groups (group_name_b(4), group_name_a(3)).
    static constexpr uint32_t kDefaultNameB = 4;
    static constexpr uint32_t kDefaultNameA = 3;
    // What loading a graph stores in the group origin constant: the scene's z axis.
    static constexpr float kUpAxis[4] = {0.0f, 0.0f, 1.0f, 0.0f};

    struct Services {
        void* ui_context = nullptr;
        void* model_loader = nullptr;
        JobQueue* job_queue = nullptr;
        void* user_data = nullptr;
        void* script_service_a = nullptr;
        void* script_service_b = nullptr;
        void* model_context = nullptr;
        void* colour_target = nullptr;
        SceneModel* scene_model = nullptr;
        void* extra_a = nullptr;
        void* extra_b = nullptr;
        // user_data when it is the resource registry: the asset context's textures come from it.
        ResourceRegistry* registry = nullptr;
    };

    explicit SetupWorkspace(const Services& services);
    // A loaded workspace is released with it.
    ~SetupWorkspace();
    SetupWorkspace(const SetupWorkspace&) = delete;
    SetupWorkspace& operator=(const SetupWorkspace&) = delete;

    // Copies `source` twice, takes over `assets` (null: an empty asset context), makes the fixed
    // objects, then a tree per group (or one default group) and an object per item.
    void load_graph(const SetupGraph& source, InteractiveAssets* assets);
    bool loaded() const { return graph != nullptr; }

    void build_group(SetupGroup* group);
    InteractiveObject* build_item(SetupItem* item, bool select);

    // An item at the pointer; nothing when the graph holds kMaxItems items.
    void add_item(int32_t key, uint8_t kind, const float rotation[4]);
    // Placement painting: at most one painted item (kind 14) at a random point of the brush,
    // none when it would stand too close to another painted item. `keys` is emptied and freed.
    void paint_item(DynArray4& keys);
    static constexpr float kPaintScaleRange = 0.5f;
    static constexpr float kPaintScaleBase = 0.75f;
    static constexpr float kPaintAngleRange = 6.2831853f;
    static constexpr float kPaintSpacing = 1.0f;

    // A group from the template named "<name_a> <name_b>", into a graph without groups only.
    void add_group(const char* name_a, const char* name_b);

    // The per-frame step: erased roots leave, roots load and update, the rebuild stage advances.
    void update(const float pointer_position[4], float dt) { update(pointer_position, nullptr, nullptr, dt, false, false); }
    void update(const float pointer_position[4], const InputPlayer* player, InputActions* input, float dt, bool block_select,
                bool block_second);
    // Live transforms into the records, the reference group's complete flag, then a copy into target.
    void commit(SetupGraph& target);
    bool is_ready();
    bool all_placements_valid() const;
    void set_placing(bool on);
    // Frees everything load_graph built; a second call does nothing.
    void release();

    int32_t root_count() const { return roots.count; }
    InteractiveObject* root_at(int32_t i) const { return static_cast<InteractiveObject*>(roots.pointer(i)); }

    uint8_t rebuild_geometry = 0;
    uint8_t refresh_layers = 0;
    PointerArray roots;
    int32_t random_state = 0;
    SceneModel* scene_model;  // shows the assets' combined geometry; may be null
    InteractionContext* context;
    void* model_loader;
    JobQueue* job_queue;
    void* user_data;
    void* script_service_a;
    void* script_service_b;
    void* model_context;
    SetupGraph* graph = nullptr;
    SetupGraph* baseline_graph = nullptr;
    InteractiveAssets* assets = nullptr;
    uint8_t flag = 0;
    void* extra_a;
    void* extra_b;
    void* scene_model_data;  // the scene model's render data, read at construction
    ResourceRegistry* registry;

private:
    void release_tree(InteractiveObject* object);
    // The part colours of every slot panel with a model under a group root, renewed each update
    // (their instance records live for one frame of the instance buffer).
    void restyle_panels(InteractiveObject& root);
    void append_root(InteractiveObject* object);
};
