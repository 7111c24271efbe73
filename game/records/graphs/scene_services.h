#pragma once
// What the setup scene needs of the code around it: render objects created by name through a
// scene context, the listener told when the scene has baked, the cell grid that receives the
// baked geometry, the set of layer graphics and the renderer that draws them into a texture.
// The render-object, context, grid and graphics classes of the program implement these.
#include <cstdint>

#include "render/render_device.h"
#include "render/scene_context.h"

class MaterialInstance;
class ModelLoader;
struct Pose;
class RenderModel;
class ResourceRegistry;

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
