#pragma once
// The setup scene: shows the first group of a setup graph as render objects (one object set per
// description slot, with its ring neighbours taken into account), objects for the graph's four
// parameter slots and its placed items; colours their materials from the colour triples, renders
// the four layer graphics into a 512 x 512 texture bound to some materials, positions everything
// and, once every object has loaded, bakes the part geometry into a cell grid and tells the
// listener once.
//
// Life: constructed -> load (objects requested) -> waiting -> built (one update positions,
// colours and draws) -> baked (the next update bakes and calls the listener) -> release.
#include <cstdint>

#include "game/records/graphs/scene_services.h"
#include "game/records/graphs/setup_graph.h"
#include "game/records/graphs/setup_scene_parts.h"
#include "script/modules/resource_status.h"
#include "script/binding/dyn_array.h"
#include "vector/graphics/graphic_sets.h"

struct ServiceRegistry;
class VectorRenderer;

// A fixed list of at most three objects.
struct SceneObjectList3 {
    int32_t count = 0;
    int32_t capacity = 3;
    SceneRenderObject* objects[3] = {nullptr, nullptr, nullptr};
    // False when full.
    bool append(SceneRenderObject* o) {
        if (count >= capacity) return false;
        objects[count++] = o;
        return true;
    }
};

// The objects of one description slot: lists A and B the panel pairs, C the linked part, D the
// extra part, E the attachment and F its fitting, G and H the side links, I the label.
struct ScenePartRecord {
    QuatTransform placement;  // the description's second transform
    SceneObjectList3 list_a;
    SceneObjectList3 list_b;
    SceneRenderObject* object_c = nullptr;
    SceneRenderObject* object_d = nullptr;
    SceneRenderObject* object_e = nullptr;
    QuatTransform transform_e;
    SceneRenderObject* object_f = nullptr;
    int32_t value_f = 0;
    SceneRenderObject* object_g = nullptr;
    int32_t value_g = 0;
    SceneRenderObject* object_h = nullptr;
    int32_t value_h = 0;
    SceneRenderObject* object_i = nullptr;
    QuatTransform transform_i;
    uint8_t colours[4][3][3];
};

struct SetupGroupEntry {
    int32_t group_number = 0;
    ScenePartRecord parts[SetupGroup::kDescriptionCount];
    int32_t part_count = 0;
    GraphicRef layer_refs[4];
    QuatTransform placement;
    SceneRenderObject* object_a = nullptr;
    QuatTransform transform_a;
    SceneRenderObject* object_b = nullptr;
    QuatTransform transform_b;
};

struct SceneSlot {
    SceneRenderObject* object = nullptr;
    float angle = 0.0f;
    int32_t id = -1;
    void* resource = nullptr;
    float matrix[16];
};

struct SceneItemObject {
    SceneRenderObject* object;
    QuatTransform transform;
    SetupItem* item;
};

class SetupScene : public ResourceStatus {
public:
    static constexpr uint32_t kTextureSize = 512;
    static constexpr uint32_t kTextureFlags = 0x40007;
    static constexpr uint32_t kTextureFormat = 0;  // 8-bit RGBA
    static constexpr const char* kTextureName = "setup_scene_layers";
    static constexpr const char* kRendererService = "vg_renderer";          // 11 characters
    static constexpr const char* kResourceName = "setup_scene_shared_resources";  // 29 characters
    static constexpr const char* kGlobalParameter = "setup_scene_ambient";          // 19 characters
    static constexpr const char* kBaseMain = "setup/main";
    static constexpr const char* kBaseGroup = "setup/group";
    static constexpr const char* kColourParams[5] = {"colour_main", "colour_a", "colour_b", "colour_c", "colour_d"};
    static constexpr const char* kColourChoices[3] = {"primary", "secondary", "trim"};
    static constexpr const char* kMarkerText = "tiled";
    static constexpr const char* kScreenTechnique = "emissive_screen";
    static constexpr const char* kEffectTechnique = "effect_screen";
    static constexpr const char* kScreenSlot = "screen";
    static constexpr const char* kScreenValueParam = "screen_value";
    static constexpr const char* kScreenScaleParam = "screen_scale";
    static constexpr float kColourFactor = 1.0f / 255.0f;
    static constexpr float kSlotAngleFactor = 0.0174532925f;  // degrees to radians
    // The layer graphics go into four horizontal bands of the texture, one per layer reference;
    // the screen materials read them with the same band count (kScreenScale).
    static constexpr float kRenderScale = 4.0f;
    static constexpr float kScreenScale = 4.0f;
    static constexpr int32_t kPoseJoint = 0;

    // part flags: bytes 1, 1, 0, 1; item flags: 1, 0, 0, 1. The texture is made on the render
    // system's device. The layer graphics are looked up in `graphics` (null: none). The scene
    // owns `parts`, its interactive part (not null; from the engine heap).
    SetupScene(SceneContext* context, GraphicSet25* graphics, SceneCellGrid* grid, SetupSceneParts* parts);
    ~SetupScene() override;
    SetupScene(const SetupScene&) = delete;
    SetupScene& operator=(const SetupScene&) = delete;

    // The vector renderer is the registry's kRendererService (missing: reported once, and the
    // layer graphics are not drawn). A load gives back what an earlier load placed first.
    void load(SceneContext* context, ServiceRegistry* registry, RenderModel* model, SetupGraph* graph);
    void update(SceneContext* context, SceneListener* listener);
    // True when every object made has loaded (sets the global render parameter first).
    bool is_ready() override;
    const char* status_name() const override { return kTextureName; }
    void update_transforms();
    void apply_part_colours();
    void apply_item_colours();
    void draw_layer_graphics();
    // Gives back what the loads placed and what the scene was made with (its interactive part, its
    // texture): a released scene is not loaded again.
    void release();

    // The objects scripts read.
    SceneRenderObject* main_object() const { return main_object_; }
    SceneRenderObject* object_a() const { return group_count_ ? group_.object_a : nullptr; }
    SceneRenderObject* object_b() const { return group_count_ ? group_.object_b : nullptr; }
    // The first A-list object of a part record, or null.
    SceneRenderObject* part_object(int32_t part) const;

    bool script_flag() const { return activated; }
    bool built() const { return built_; }
    bool baked() const { return baked_; }
    TextureHandle render_texture() const { return render_texture_; }
    int32_t group_entries() const { return group_count_; }
    const SetupGroupEntry& group_entry() const { return group_; }
    int32_t slot_count() const { return slot_count_; }
    const SceneSlot& slot(int32_t i) const { return slots_[i]; }
    int32_t item_object_count() const { return item_objects_.count; }
    const SceneItemObject& item_object(int32_t i) const { return item_objects_.as<SceneItemObject>(i); }
    SetupSceneParts* interactive_part() const { return interactive_; }
    // Set once the transforms have been computed; scripts read it.
    bool activated = false;
    // The render object scripts may set and read.
    SceneRenderObject* script_object = nullptr;

private:
    SceneRenderObject* create(const char* name, const uint8_t* flags, uint8_t deferral);
    void load_group(const SetupGroup& group);
    void apply_colours_to_object(SceneRenderObject* object, const uint8_t (*colours)[3]);
    void bind_render_texture(SceneRenderObject* object, int32_t value);
    void bake();
    // Gives back what the last load placed (its objects, slot resources and the shared resource).
    void release_loaded();

    bool built_ = false;
    bool baked_ = false;
    uint8_t* part_flags_ = nullptr;
    uint8_t* item_flags_ = nullptr;
    RenderModel* model_ = nullptr;
    VectorRenderer* renderer_ = nullptr;
    GraphicSet25* graphics_ = nullptr;
    SetupSceneParts* interactive_ = nullptr;
    void* named_resource_ = nullptr;
    SetupGraph* graph_ = nullptr;
    SceneCellGrid* grid_ = nullptr;
    SceneContext* context_ = nullptr;
    int32_t group_count_ = 0;  // 0 or 1
    SetupGroupEntry group_;
    DynArray<sizeof(SceneItemObject)> item_objects_;
    int32_t slot_count_ = 0;
    SceneSlot slots_[4];
    SceneRenderObject* main_object_ = nullptr;
    TextureHandle render_texture_ = kNoTexture;
};
