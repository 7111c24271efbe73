#pragma once
// What the setup scene needs of the code around it: render objects created by name through a
// scene context, the listener told when the scene has baked, the cell grid that receives the
// baked geometry, the set of layer graphics and the renderer that draws them into a texture.
// The render-object, context, grid and graphics classes of the program implement these.
#include <cstdint>

#include "render/render_device.h"

class MaterialInstance;
class ModelLoader;
struct Pose;
class RenderModel;
class ResourceRegistry;

class SceneRenderObject {
public:
    virtual ~SceneRenderObject() = default;
    // True once the object's resources have loaded.
    virtual bool is_loaded() const = 0;
    // Stores the object's matrix (row-major, row vectors).
    virtual void set_matrix(const float* m) = 0;
    virtual const float* matrix() const = 0;
    // The matrix the object was authored with.
    virtual const float* base_matrix() const = 0;
    virtual int32_t material_count() const = 0;
    virtual MaterialInstance* material_at(int32_t i) = 0;
    // The skeleton the object is bound to (null: none) and its pose flag.
    virtual Pose* pose() { return nullptr; }
    virtual bool pose_flag() const { return false; }
};

class SceneContext {
public:
    virtual ~SceneContext() = default;
    // A render object for the resource name, or null when the context has no such resource.
    // flags: the four creation option bytes; deferral 1 for objects whose creation may wait.
    virtual SceneRenderObject* create_object(const char* name, RenderModel* model, const uint8_t* flags,
                                             uint16_t value, uint8_t marker, uint8_t deferral) = 0;
    virtual void release_object(SceneRenderObject* object) = 0;
    // A resource of the context's registry by name (null: none) and its release.
    virtual void* find_resource(const char* name) = 0;
    virtual void release_resource(void* resource) = 0;
    // The four floats of a global render parameter by name, or null; mark_parameter queues it for
    // upload.
    virtual float* global_parameter(const char* name) = 0;
    virtual void mark_parameter(const char* name) = 0;
    // The loader whose file service brings the interactive part's instance file and the registry
    // its style textures come from (null: none).
    virtual ModelLoader* model_loader() { return nullptr; }
    virtual ResourceRegistry* resource_registry() { return nullptr; }
};

class SceneListener {
public:
    virtual ~SceneListener() = default;
    virtual void scene_started(void* scene) { (void)scene; }
    // Called once, when the scene has baked its geometry.
    virtual void scene_baked(void* scene) = 0;
};

class SceneCellGrid {
public:
    virtual ~SceneCellGrid() = default;
    // Resets every cell and rebuilds the grid from a length-prefixed blob of vertex runs.
    virtual void rebuild(const uint8_t* blob, uint32_t size) = 0;
    uint8_t update_flag = 0;
};

// One layer graphic to draw: the graphic (null: nothing) and its placement.
struct SceneLayerGraphic {
    const void* graphic;
    float offset[2];
    float angle;
    float scale[2];
};

class SceneGraphicSet {
public:
    virtual ~SceneGraphicSet() = default;
    // The graphic of an id, or null when the set does not hold it.
    virtual const void* find(uint32_t id) const = 0;
};

class SceneLayerRenderer {
public:
    virtual ~SceneLayerRenderer() = default;
    // Renders the graphics, in order, into the texture.
    virtual void render_scene(const SceneLayerGraphic* graphics, int32_t count, TextureHandle target, float scale,
                              const float colour[4]) = 0;
};
