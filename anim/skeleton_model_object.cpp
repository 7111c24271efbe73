#include "anim/skeleton_model_object.h"

#include <cstring>

bool SkeletonModelObject::set_material(NameHandle* name, MaterialInstance* instance) {
    bool found = false;
    const int32_t s = materials.find_or_insert(NameArg(name), &found);
    if (s < 0) return false;
    if (!found) materials.key_at(s) = name_add_ref(name);
    std::memcpy(materials.value_at(s), &instance, sizeof instance);
    return true;
}

MaterialInstance* SkeletonModelObject::material(const char* name) const {
    const int32_t s = materials.find(NameArg(name));
    if (s >= materials.capacity) return nullptr;
    MaterialInstance* m;
    std::memcpy(&m, materials.value_at(s), sizeof m);
    return m;
}
