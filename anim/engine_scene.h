#pragma once
// The engine's 3-D scene: one render model on the render device, the camera slots of its views,
// the nodes its host makes and the models placed in it. Models are model files of the game's data
// opened through the asset service; each becomes a skinned model (its meshes' buffers on the
// device and its skeleton pose) and one render object with a group per mesh. Each frame the
// poses follow their instances' world matrices (the animation step), and the scene frame
// rebuilds changed objects' cached draws, culls every object against the main view on the job
// system's workers, uploads their constants and runs the main pass over the back buffer.
#include <cstdint>
#include <vector>

#include "anim/model_instance.h"
#include "anim/skinning/skinning.h"
#include "render/render_model.h"
#include "render/scene_camera.h"
#include "render/scene_container.h"
#include "render/scene_context.h"
#include "render/scene_view.h"

class JobSystem;
class MaterialInstance;
class ResourceRegistry;
struct JobRecord;
struct SkinnedModel;

class EngineScene final : public SceneContext,
                          public SceneHost,
                          public ModelInstanceFactory,
                          public ModelInstanceOwner {
public:
    static constexpr const char* kUser = "3-D scene";
    // The largest model file placed: a model of the game is a few megabytes.
    static constexpr int64_t kLargestModelFile = int64_t{256} << 20;
    // The techniques of the engine's shader library that placed models are drawn with: rigid
    // meshes, and meshes skinned on the processor.
    static constexpr const char* kModelTechnique = "model";
    static constexpr const char* kSkinnedModelTechnique = "skinned_model";
    static constexpr int32_t kParameterVectors = 4096;
    static constexpr int32_t kUploadCapacity = 4096;

    explicit EngineScene(RenderDevice* device);
    ~EngineScene() override;
    EngineScene(const EngineScene&) = delete;
    EngineScene& operator=(const EngineScene&) = delete;

    // ModelInstanceFactory: the model of the named file, or null (reported with its path) when it
    // cannot be read or is not a model file.
    ModelInstance* create(SceneContext* scene, const char* name, EntityObject* entity, uintptr_t options) override;
    // ModelInstanceOwner.
    void destroy(ModelInstance* instance) override;

    // SceneHost.
    SceneNode* create_node(const char* name, RenderModel* world, const SceneNodeOptions& options, int32_t kind,
                           uint8_t layer, uint8_t flags) override;
    void destroy_node(SceneNode* node) override;

    // SceneContext.
    SceneRenderObject* create_object(const char* name, RenderModel* model, const uint8_t* flags, uint16_t value,
                                     uint8_t marker, uint8_t deferral) override;
    void release_object(SceneRenderObject* object) override;
    // The named resource of the scene's resource registry (the engine's named textures: the DDS
    // file of the name), found or made with one reference for the caller; null without a name or
    // a registry.
    void* find_resource(const char* name) override;
    void release_resource(void* resource) override;
    float* global_parameter(const char* name) override;
    void mark_parameter(const char*) override {}
    // What loads models by name for the scene's users (interactive objects, the setup scene's
    // interactive part) and the registry their textures come from; set by the scene's service.
    ModelLoader* model_loader() override { return model_loader_; }
    ResourceRegistry* resource_registry() override { return resources_; }
    void set_loading(ModelLoader* loader, ResourceRegistry* resources) {
        model_loader_ = loader;
        resources_ = resources;
    }

    // The animation step: every placed model's root starts from its own transform (begin_poses),
    // the frame's animation writes the skeletons' local matrices, and each root then follows its
    // instance's or node's world matrix and the world matrices are made (finish_poses).
    void begin_poses();
    void finish_poses();
    void update_poses();
    // The scene frame on the job system (see the header comment).
    void run_frame(JobSystem* jobs, float dt = 1.0f / 60.0f);
    // Gives back every model, node and object still placed (the stop).
    void release_all();

    struct Stats {
        int32_t models;
        int32_t objects;
        int32_t frames;
        int32_t seen_last_frame;  // objects in the main view
        int64_t seen_total;
        int32_t draws_last_frame;
        int64_t draws_total;
        int32_t models_refused;
        int64_t vertices_skinned;
    };
    Stats stats() const;
    SceneView* main_view() { return &main_view_; }
    // The main view's camera (what draws in the main view from outside the scene is handed).
    SceneCamera* main_camera() { return &main_camera_; }
    // The main camera follows slot 0 of the main view at the back buffer's aspect.
    void follow_main_view();

private:
    class PlacedModel;
    class PlacedObject;
    PlacedModel* load(const char* name);

    ModelLoader* model_loader_ = nullptr;
    ResourceRegistry* resources_ = nullptr;
    SceneView main_view_{};
    SceneCamera main_camera_{};
    std::vector<PlacedModel*> models_;
    std::vector<PlacedObject*> objects_;
    std::vector<SceneNode*> nodes_;
    struct Parameter {
        NameHandle* name;
        float value[4];
    };
    std::vector<Parameter> parameters_;
    SkinningContext skinning_{};
    int64_t skinned_bytes_ = 0;
    ConstantUploadBatch* uploads_ = nullptr;
    CullingTable* culling_ = nullptr;
    JobRecord* jobs_ = nullptr;
    JobSystem* jobs_owner_ = nullptr;
    int32_t forced_lod_ = -1;
    int32_t frames_ = 0;
    int32_t seen_last_ = 0;
    int64_t seen_total_ = 0;
    int32_t draws_last_ = 0;
    int64_t draws_total_ = 0;
    int32_t refused_ = 0;
};

// The running scene's resource registry (its named textures and file requests); null before the
// scene's boot and after its stop.
ResourceRegistry* engine_scene_resources();
