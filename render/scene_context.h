#pragma once
// The 3-D scene as what is placed in it sees it. The program makes one context and hands it to
// scripts: model objects and scene props are created with it, and the setup scene creates its
// render objects by name through it. Besides those operations it holds the device the scene's
// objects are drawn on, the render model their render objects go into, the scene's views (camera
// slots) and the host that makes named nodes.
#include <cstdint>

class MaterialInstance;
class ModelLoader;
struct Pose;
class RenderDevice;
class RenderModel;
class ResourceRegistry;
class SceneHost;
struct SceneViewRecord;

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
    // Whether the object is drawn, and the switch (an object that cannot be hidden stays shown).
    virtual bool shown() const { return true; }
    virtual void set_shown(bool) {}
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

    RenderDevice* device = nullptr;
    RenderModel* model = nullptr;
    SceneViewRecord* views = nullptr;
    SceneHost* host = nullptr;
};
