#pragma once
// The skeleton-bound model object as markers use it: a name map from instance name to material
// instance, and its render object with the material entries (instance, node index, material
// index; one extra word per further level of detail), the node transforms, one visibility byte
// per material, the shown flags, the private-materials mark and the owner's list of render
// objects with private materials.
#include <cstddef>
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/binding/name_hash_map.h"

class MaterialInstance;

struct ModelMaterialEntry {
    MaterialInstance* instance;
    uint16_t node_index;
    uint16_t material_index;
    uint32_t pad;
};
static_assert(sizeof(ModelMaterialEntry) == 16);

struct SkeletonRenderObject {
    static constexpr uint32_t kPrivateMaterials = 1;

    unsigned char* entries = nullptr;  // entry_count entries of entry_stride() bytes
    int32_t entry_count = 0;
    int32_t level_count = 1;
    float* node_transforms = nullptr;  // 16 floats per node, from node_base
    int32_t node_base = 0;
    int32_t node_count = 0;
    uint8_t* visibility = nullptr;  // one byte per material index
    int32_t material_count = 0;
    uint8_t render_state_shown = 0;
    uint32_t flags = 0;
    DynArray8* owner_private_list = nullptr;  // SkeletonRenderObject*

    size_t entry_stride() const { return sizeof(ModelMaterialEntry) + 8 * static_cast<size_t>(level_count > 1 ? level_count - 1 : 0); }
    ModelMaterialEntry& entry(int32_t i) {
        return *reinterpret_cast<ModelMaterialEntry*>(entries + static_cast<size_t>(i) * entry_stride());
    }
    float* node_matrix(int32_t node) { return node_transforms + 16 * (node_base + node); }
};

struct SkeletonModelObject {
    NameHashMap materials;  // {instance name, MaterialInstance*}
    SkeletonRenderObject* render = nullptr;
    uint8_t shown = 0;

    void init() { materials.init(16, -1); }
    // Adds the instance under the name, or replaces the value of an existing key.
    bool set_material(NameHandle* name, MaterialInstance* instance);
    MaterialInstance* material(const char* name) const;
};

struct LuaBoundClass;
extern LuaBoundClass g_skeleton_model_class;
