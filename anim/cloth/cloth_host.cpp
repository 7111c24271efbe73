/*
 * Keeps a character's cloth components and pairs each with a definition in a map keyed by the
 * component's address. Attaching creates missing definitions and has each component load into its
 * own; clearing deletes owned components, then the definitions, then drops the view.
 */
#include "anim/cloth/cloth_host.h"

#include <cstring>
#include <new>

#include "anim/cloth/cloth_views.h"
#include "render/pose.h"
#include "scene/records/name_array_utilities.h"

namespace {
ClothDefinitionEntry* entry_at(const PtrHashMap& map, int32_t slot) {
    return reinterpret_cast<ClothDefinitionEntry*>(map.slot(slot));
}
}  // namespace

bool ClothHost::add(ClothSystem* component, bool owned) {
    if (!component) return false;
    if (count() >= kClothHostComponentCapacity) {
        // The adopting caller has already given up its pointer, so a full host has to delete the
        // component here or nobody would.
        if (owned) delete component;
        return false;
    }
    if (owned) owned_mask |= 1u << component_count;
    components[component_count++] = component;
    return true;
}

void ClothHost::clear() {
    for (int32_t i = 0; i < count(); ++i) {
        // Ownership is one bit per position in the array: the third component, if owned, sets bit
        // 2 (value 4).
        if (owned_mask & (1u << i)) delete components[i];
        components[i] = nullptr;
    }
    if (definitions) {
        for (int32_t i = 0; i < definitions->capacity; ++i)
            if (definitions->is_live(i)) entry_at(*definitions, i)->definition.release();
        definitions->release();
        delete definitions;
        definitions = nullptr;
    }
    cloth_host_drop_view(this);
    component_count = 0;
    owned_mask = 0;
    counter_a = counter_b = 0;
}

ClothDefinition* ClothHost::definition_of(const ClothSystem* component) const {
    if (!definitions) return nullptr;
    const int32_t slot = definitions->find(reinterpret_cast<uintptr_t>(component));
    return slot < 0 ? nullptr : &entry_at(*definitions, slot)->definition;
}

void ClothHost::attach_definitions(void* unused, const LuaStackRef& description, const MorphWeights* weights,
                                   const ClothPieceNames* pieces, Pose* model) {
    cloth_host_drop_view(this);
    if (!definitions) {
        definitions = new PtrHashMap;
        definitions->init(static_cast<int32_t>(sizeof(ClothDefinitionEntry)), 0, -1);
    }
    for (int32_t i = 0; i < count(); ++i) {
        ClothSystem* c = components[i];
        bool found = false;
        const int32_t slot = definitions->find_or_insert(reinterpret_cast<uintptr_t>(c), &found);
        ClothDefinitionEntry* e = entry_at(*definitions, slot);
        if (!found) {
            e->component = c;
            new (&e->definition) ClothDefinition();
            // The definition holds its own reference to the name, the pool's empty name when the
            // model has none, and gives it back in release.
            e->definition.name = name_add_ref(model && model->name ? model->name : StringPool::instance().empty());
        }
        // Growing the map moves its entries: every component is pointed at its own again.
        for (int32_t k = 0; k < i; ++k) components[k]->definition = definition_of(components[k]);
        // The component keeps this address, which is why the loop above renews the earlier ones
        // after each insertion.
        c->load_definition(unused, description, weights, pieces, &e->definition, model);
    }
    cloth_host_refresh_view(this, model);
}

bool ClothHost::collect_settle_pending(ObjectPtrArray& out) const {
    for (int32_t i = 0; i < count(); ++i)
        if (components[i]->is_settle_pending()) {
            void* slot = ObjectPtrArray::insert_at(out, out.count);
            if (!slot) break;
            ClothSystem* c = components[i];
            std::memcpy(slot, &c, sizeof c);
        }
    // Entries the array held before the call count too, so true does not prove that this host
    // added one.
    return out.count > 0;
}
