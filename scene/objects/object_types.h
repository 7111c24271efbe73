#pragma once
// The derived interactive objects by type code, and the routines that build them into trees:
// the group subtree (a group root over twenty slot holders and frames), the slot composite with
// its twelve parts, the placed item of a setup item and the fixed flag and zone objects.
//
// Every object is built with the six context pointers of its workspace (assets, model loader,
// job queue, user data, model context, working graph). The destructors free only the object's
// own lists; the nodes in them are released by the workspace's tree walk.
#include <array>
#include <cstdint>
#include <vector>

#include "scene/objects/interactive_object.h"

struct SetupGroup;
struct SetupItem;
struct GraphicData;
struct VgPoint2;
class GroupRoot;
class VectorScene;
class VectorRenderer;
class RenderDevice;

// The six context pointers every object of one forest shares, in constructor order.
struct ObjectContext {
    InteractiveAssets* assets = nullptr;
    void* model_loader = nullptr;
    JobQueue* job_queue = nullptr;
    void* user_data = nullptr;
    void* model_context = nullptr;
    SetupGraph* graph = nullptr;

    static ObjectContext of(const InteractiveObject& o) {
        return {o.assets, o.model_loader, o.job_queue, o.user_data, o.model_context, o.graph};
    }
};

// A slot of a group: its index (0 to 19) and the group's array of twenty descriptions. The
// neighbours wrap around (slot 0 follows 19).
struct GroupSlotRef {
    int32_t slot = -1;
    InteractiveObjectDesc** descs = nullptr;

    InteractiveObjectDesc* current() const { return descs && slot >= 0 && slot < 20 ? descs[slot] : nullptr; }
    InteractiveObjectDesc* previous() const { return descs && slot >= 0 && slot < 20 ? descs[(slot + 19) % 20] : nullptr; }
    InteractiveObjectDesc* next() const { return descs && slot >= 0 && slot < 20 ? descs[(slot + 1) % 20] : nullptr; }
};

// Objects without behaviour of their own (types 0, 1, 2 and 6).
class PlainObject : public InteractiveObject {
public:
    PlainObject(const ObjectContext& c, InteractiveObjectType t)
        : InteractiveObject(c.assets, c.model_loader, c.job_queue, c.user_data, c.model_context, c.graph, t) {}
};

class SlotPanel : public InteractiveObject {
public:
    explicit SlotPanel(const ObjectContext& c)
        : InteractiveObject(c.assets, c.model_loader, c.job_queue, c.user_data, c.model_context, c.graph,
                            InteractiveObjectType::kSlotPanel) {}
};

// The live form of one setup item. Kind 14 (painted) starts at scale 0.01 and grows to its
// target scale.
class PlacedItem : public InteractiveObject {
public:
    static constexpr uint8_t kPaintedKind = 14;
    static constexpr float kPaintedStartScale = 0.01f;
    static constexpr float kGrowRate = 2.0f;  // scale per second while growing
    // Bounds of a growing scale; the last step may pass the target scale, never kGrowHigh.
    static constexpr float kGrowLow = kPaintedStartScale;
    static constexpr float kGrowHigh = 8.0f;

    PlacedItem(const ObjectContext& c, SetupItem* item);

    void remove_from_graph(SetupGraph* g) override;
    bool needs_loading() override;
    void finish_loading(int32_t value) override;
    void refresh_parts() override;
    void update(SetupGraph* g, float dt) override;
    // The item record as a script table, and back.
    void write_to_table(LuaTableRef& out) override;
    void read_from_table(const LuaTableRef& table) override;
    // Requests the model named from the item's catalogue entry (the prefix alone without one).
    void load_parts() override;
    // Footprint markers at the model's numbered footprint points.
    void apply_model_style(ModelInstance* model) override;
    // The model, its footprint, connection points when the item asks for them, the item colours.
    void on_model_loaded(ModelInstance* model) override;

    static constexpr const char* kModelPattern = "%s_model";

    uint8_t snapped = 0;
    SetupItem* item;
    uint8_t kind;
    int32_t key;
};

// A per-slot link under a frame (type 13) or at a composite's side (type 14).
class SlotLink : public InteractiveObject {
public:
    SlotLink(const ObjectContext& c, InteractiveObjectType t, const GroupSlotRef& ref, GroupRoot* root);
    // The model, then the root's first layer texture and the slot's value in the matching
    // materials (param_d for type 13, param_e for type 14).
    void on_model_loaded(ModelInstance* model) override;

    static constexpr const char* kTextA = "_layered";
    static constexpr const char* kTextB = "_layer_only";
    static constexpr const char* kSlotT = "layer_texture";
    static constexpr const char* kParamP1 = "link_value";
    static constexpr const char* kParamP2 = "link_bands";
    GroupSlotRef slot_ref;
    GroupRoot* root;
};

class SlotFrame : public InteractiveObject {
public:
    explicit SlotFrame(const ObjectContext& c);
    bool needs_loading() override;
    void finish_loading(int32_t value) override;
    // The attachment part and its fitting link, each only when the description asks for it.
    void load_parts() override;

    InteractiveObject* plain_part = nullptr;
    SlotLink* link = nullptr;
    GroupSlotRef slot_ref;
};

class SlotLabel : public InteractiveObject {
public:
    SlotLabel(const ObjectContext& c, const GroupSlotRef& ref);
    bool needs_loading() override;
    void finish_loading(int32_t value) override;
    void refresh_parts() override;
    // Without a finish: cleared. Otherwise aligned with the composite's anchor (when it has one,
    // standing on y 0) and the finish's model requested.
    void load_parts() override;

    GroupSlotRef slot_ref;
};

// One description slot of a group shown with twelve parts: six panels, two side links, two
// plain parts and a label, attached in that order.
class SlotComposite : public InteractiveObject {
public:
    SlotComposite(InteractiveAssets* assets, void* model_loader, JobQueue* job_queue, void* user_data, void* model_context,
                  SetupGraph* graph, int32_t slot, int32_t group_index, GroupRoot* root);

    bool needs_loading() override;
    // Stores the byte in dirty[0] and in transform_changed.
    void finish_loading(int32_t value) override;
    // Counts eight parts (six panels, two plain parts); without a change they count at once.
    void begin_load(void* model_loader, JobQueue* job_queue, void* user_data, void* model_context, SetupGraph* graph) override;
    // The last awaited parts start the label's load.
    void on_parts_loaded(int32_t count) override;
    // Requests the parts the description asks for; parts it does not ask for are cleared and
    // count as arrived.
    void load_parts() override;
    void refresh_parts() override;
    // Part colours of the arrived model, then the count (not for the label or side links).
    void child_model_changed(InteractiveObject* child) override;
    // The description as a script table: plain, or with the fitting's name.
    void write_to_table(LuaTableRef& out) override;
    LuaTableRef& write_record_to_table(LuaTableRef& out) override;
    // Fills the description; a changed slot or frame marks both neighbours changed too.
    void read_from_table(const LuaTableRef& table) override;

    static constexpr int32_t kCountedParts = 8;
    void apply_model_style(ModelInstance* model) override;

    SlotPanel* panels[6] = {};
    SlotLink* side_links[2] = {};
    InteractiveObject* plain_parts[2] = {};
    SlotLabel* label = nullptr;
    InteractiveObject* anchor = nullptr;
    InteractiveAssets* composite_assets;
    int32_t load_state = 0;
    int32_t group_index;
    GroupSlotRef slot_ref;
};

class SlotHolder : public InteractiveObject {
public:
    explicit SlotHolder(const ObjectContext& c);
    bool needs_loading() override;
    void finish_loading(int32_t value) override;
    void refresh_parts() override;
    void clear() override;
    // The main part shows a loaded model, the slot is unchanged and no job is pending.
    bool is_ready() override;
    // Drops the old marker points, places the holder from its description (transform 0 less the
    // step offset times the step count) and, for a slot without a mode, clears both parts and
    // reports them to the root at once.
    void load_parts() override;
    // Every arrived part model counts one part to the root.
    void child_model_changed(InteractiveObject* child) override;
    void write_to_table(LuaTableRef& out) override;
    // Fills the description; a changed holder marks both neighbours' slot and holder changed.
    void read_from_table(const LuaTableRef& table) override;
    // Loads when the slot changed; otherwise its two parts count as reported at once.
    void begin_load(void* model_loader, JobQueue* job_queue, void* user_data, void* model_context, SetupGraph* graph) override;

    static constexpr float kStepLength = 1.0f;
    // Footprint markers at the numbered points of the description's part count.
    void apply_model_style(ModelInstance* model) override;
    int32_t group_index = -1;
    SlotComposite* composite = nullptr;
    InteractiveObject* part_a = nullptr;
    InteractiveObject* part_b = nullptr;
    InteractiveObject* marker = nullptr;
    GroupSlotRef slot_ref;
};

// A named fitting handle of a group root: name A writes group transform 1, name B transform 2.
class GroupHandle : public InteractiveObject {
public:
    static constexpr const char* kNameA = "HandA";
    static constexpr const char* kNameB = "HandB";

    // Takes over the holder's name reference and clears the holder.
    GroupHandle(const ObjectContext& c, NameHandle*& name_holder, SetupGroup* group);
    ~GroupHandle() override;
    void refresh_parts() override;

    SetupGroup* group;
    NameHandle* name;
};

// The root of the tree of one setup group.
class GroupRoot : public InteractiveObject {
public:
    GroupRoot(InteractiveAssets* assets, void* model_loader, JobQueue* job_queue, void* user_data, void* model_context,
              SetupGraph* graph, int32_t group_index, VectorScene* vector_scene, VectorRenderer* vector_renderer);

    ~GroupRoot() override;
    void remove_from_graph(SetupGraph* g) override;
    bool is_ready() override;
    // Clears every child, drops the model and destroys the layer textures.
    void clear() override;
    bool needs_loading() override;
    void finish_loading(int32_t value) override;
    void refresh_parts() override;
    // Counts 40 slot-holder parts (two per holder), loads the children, then itself when the
    // group changed.
    void begin_load(void* model_loader, JobQueue* job_queue, void* user_data, void* model_context, SetupGraph* graph) override;
    // The last awaited parts start every slot composite's load.
    void on_parts_loaded(int32_t count) override;
    // Drops the anchors and the footprint markers of the previous first-part model, then requests
    // the four part models.
    void load_parts() override;
    // A moved root rebuilds the slot geometry and sets its origin constant, once.
    void update(SetupGraph* graph, float dt) override;
    // Footprint markers at the model's numbered root points.
    void apply_model_style(ModelInstance* model) override;
    // The first part's model places the footprint, the anchors and the handles; the other parts
    // take their render tags and layer textures.
    void child_model_changed(InteractiveObject* child) override;
    void place_anchors(ModelInstance* model);
    // The group's name, index, two choices, two handle variants and layout as a script table;
    // a root without its group writes an empty table and reads nothing.
    void write_to_table(LuaTableRef& out) override;
    void read_from_table(const LuaTableRef& table) override;
    // A handle whose variant is 0 is cleared; one without its anchor stays unplaced, unrequested.
    void place_handles();

    // The shader constant a moved root sets to (world x, world z, x and z of world row 0).
    static constexpr const char* kBasePattern = "%s_base";
    static constexpr const char* kTopPattern = "%s_top";
    static constexpr const char* kSharedPattern = "part_%s";
    static constexpr const char* kHandlePattern = "fitting_%s_%s";
    static constexpr const char* kVariantTexts[4] = {"plain", "round", "square", "double"};
    // The slot the layer textures go into; a handle's materials take layer 2 when their name
    // contains one of the two handle texts, the top part's take layer 3 with the top text.
    static constexpr const char* kLayerSlot = "layer_texture";
    static constexpr const char* kHandleLayerTexts[2] = {"_badge", "_emblem"};
    static constexpr const char* kTopLayerText = "_crest";
    static constexpr uint16_t kPartTagsA[4] = {0x31, 0x32, 0x33, 0x34};
    static constexpr uint16_t kPartTagsB[4] = {0x31, 0x32, 0x35, 0x36};
    // Every composite's slot instances placed by its world transform; starts the rebuild stage 2.
    void rebuild_slot_geometry(InteractiveAssets* assets);

    // ---- layer textures: four 512 x 512 targets filled from the graph's graphic refs ----
    // Creates the four textures on the render system's device (none without a device), then
    // renders layers 0 to 3.
    void create_layer_textures(const SetupGraph* setup);
    // Layer 0: refs 0 to 3 (ids 2 and up); layers 1, 2, 3: refs 4, 5, 6 (any non-zero id).
    // A layer whose texture is missing renders nothing.
    void render_layer(int32_t layer, const SetupGraph* setup);
    void render_layers(const SetupGraph* setup);
    // Destroys the four textures, in order, and zeroes their handles.
    void destroy_layer_textures();

    static constexpr int32_t kLayerCount = 4;
    static constexpr uint32_t kLayerTextureSize = 512;
    static constexpr uint32_t kLayerTextureFlags = 0x40007;
    static constexpr float kLayer0Factor = 4.0f;   // four bands, one per ref
    static constexpr float kStripScaleY = 0.25f;   // the y scale of layers 1 and 2
    static constexpr const char* kLayerTextureNames[kLayerCount] = {"setup_layer_0", "setup_layer_1", "setup_layer_2",
                                                                    "setup_layer_3"};

    static constexpr int32_t kAwaitedParts = 40;
    int32_t group_index;
    SetupGroup* group = nullptr;
    InteractiveObject* parts[4] = {};
    GroupHandle* handles[2] = {};
    InteractiveObject* anchors[2] = {};
    uint16_t layer_textures[kLayerCount] = {};
    RenderDevice* layer_device = nullptr;  // the device the textures were made on
    VectorScene* vector_scene;
    VectorRenderer* vector_renderer;
    int32_t load_state = 0;
};

// What the layers render through: the renderer's render_scene by default. Tests install a
// recorder; null restores the default.
using LayerSceneRenderer = bool (*)(VectorRenderer* renderer, RenderDevice* device, const GraphicData* const* graphics,
                                    const VgPoint2* offsets, const float* values, const VgPoint2* scales, int32_t count,
                                    float factor, const float clear_colour[4], uint16_t target);
void set_layer_scene_renderer(LayerSceneRenderer fn);

// One of four fixed objects tied to a flag byte of the working graph.
class GraphFlagObject : public InteractiveObject {
public:
    GraphFlagObject(const ObjectContext& c, int32_t flag_index);
    bool needs_loading() override;
    void finish_loading(int32_t value) override;
    // Cleared while the graph's choice for the flag is -1; otherwise the matching asset model.
    void load_parts() override;
    // Turned about the vertical axis by the graph's angle for the flag, then the base update.
    void update(SetupGraph* graph, float dt) override;

    static constexpr const char* kModelSuffix = "_model";
    static constexpr float kAngleFactor = 0.017453292f;  // the graph stores degrees
    int32_t flag_index;
};

// The zone that group roots must stay inside.
class ZoneObject : public InteractiveObject {
public:
    explicit ZoneObject(const ObjectContext& c);
    bool needs_loading() override { return zone_flag != 0; }
    void finish_loading(int32_t value) override { zone_flag = static_cast<uint8_t>(value); }
    void load_parts() override;
    // The ground style: the model, the ground constants, the texture style of every material and
    // the zone's footprint markers at its numbered outline points.
    void on_model_loaded(ModelInstance* model) override;

    static constexpr const char* kModelSuffix = "_model";
    uint8_t zone_flag = 1;
};

// Objects of `type` (0 or 1) with the owner's context pointers (their asset context `assets`) at
// the points, each placed, then appended to `list` with the owner as parent.
void spawn_marker_objects(InteractiveObject& owner, const std::vector<std::array<float, 4>>& points,
                          InteractiveObjectType type, PointerArray& list, InteractiveAssets* assets);
// Destroys the marker objects of the list, last first, and empties it.
void drop_marker_objects(PointerArray& list);
// Footprint markers at the model's points named `base` plus the number (-1: none) and a counter.
void spawn_numbered_footprint(InteractiveObject& owner, ModelInstance* model, const char* base, int32_t number,
                              InteractiveAssets* assets);
// A type-0 child at the first of the model's points whose name contains `text`, or null.
InteractiveObject* spawn_anchor(InteractiveObject& owner, ModelInstance* model, const char* text, InteractiveAssets* assets);

// The rotation quaternion of the axis columns 0 to 2 made unit length (a zero-length column
// counts as its unit axis).
void unit_rotation_of(const Mat4& m, float q[4]);
// Rotation quaternion of the axis columns, position (the last column, w included) and scale of a
// transform.
void world_parts(const InteractiveObject& o, QuatTransform& out);
void local_parts(const InteractiveObject& o, QuatTransform& out);
// Scale (x of the record's scale), rotation and position, then on_transform_changed(1).
void place_from_record(InteractiveObject& o, const QuatTransform& record);
