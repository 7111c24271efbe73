#pragma once
// What the setup scene needs of the code around it: render objects created by name through a
// scene context, the listener told when the scene has baked and the cell grid that receives the
// baked geometry. The render-object, context and grid classes of the program implement these
// (the layer graphics come from a GraphicSet25 and are drawn by the vector renderer).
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
