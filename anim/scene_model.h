#pragma once
// A model whose mesh is built at run time from a geometry buffer (the setup workspace shows its
// combined slot geometry through one). Its owner hides it while the geometry is being rebuilt,
// rebuilds it, shows it again, and steps it once per frame.
#include <cstdint>

#include "script/binding/lua_class.h"

class SceneModel {
public:
    virtual ~SceneModel() = default;
    // Rebuilds the mesh from `size` bytes at `data`; `replace` drops the previous mesh first.
    virtual void rebuild(const uint8_t* data, int32_t size, int32_t replace) = 0;
    // The per-frame step with pose `index` (-1: the default); nothing happens while the model is
    // pending or not enabled.
    virtual void step(int32_t index) = 0;

    uint8_t visible = 1;
    // The model's render data, which owners that show the model keep beside it (may be null).
    void* data = nullptr;
};

// "SceneModel": the abstract script class of scene models; scripts hand engine-made models on,
// and engine code converts them back (a model class of the renderer derives from it).
extern LuaBoundClass g_scene_model_class;
