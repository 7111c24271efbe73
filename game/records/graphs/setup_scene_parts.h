#pragma once
// The setup scene's interactive part: the asset context its five script tables build (item
// catalogue, style table, name lists, level tables and group templates), from which the scene
// names the resources of a group's slots (the part keys of the slot objects) and into whose
// twenty slot buffers and geometry buffer it bakes the group's instance geometry.
#include <cstdint>
#include <cstring>

#include "scene/objects/interactive_object.h"
#include "scene/records/part_keys.h"
#include "scene/script/interactive_assets.h"

class SetupSceneParts {
public:
    // Takes the asset context (null: an empty one without an instance file).
    SetupSceneParts(void* context, void* second_context, InteractiveAssets* assets)
        : context_(context), second_(second_context), assets_(assets ? assets : new InteractiveAssets()) {}
    ~SetupSceneParts() { delete assets_; }
    SetupSceneParts(const SetupSceneParts&) = delete;
    SetupSceneParts& operator=(const SetupSceneParts&) = delete;

    void* context() const { return context_; }
    void* second_context() const { return second_; }
    InteractiveAssets& assets() const { return *assets_; }

    // True once the instance file has arrived (or none was asked for) while the geometry buffer
    // is still held: after the bake frees it the part no longer reports loaded.
    bool is_loaded() {
        if (!assets_->geometry_buffer) return false;
        return assets_->instance_file_absent() || assets_->is_loaded();
    }

    // The matching name of resource slot `slot` for the graph's choice `wanted` (lower case).
    void matching_name(int32_t slot, int32_t wanted, PathString& out) const {
        interactive_matching_name(*assets_, slot, wanted, out);
    }
    // The item catalogue's name of an item id, or null.
    const char* item_name(int32_t id) const {
        const NameHandle* n = assets_->item_name(id);
        return n ? n->c_str() : nullptr;
    }

    // Rebuilds slot buffer `part` from the description's part runs placed by `placement`.
    void build_part_geometry(const QuatTransform& placement, const InteractiveObjectDesc& d, int32_t part) {
        InteractiveObject::build_part_geometry(*assets_, placement, d, part);
    }
    // Gathers the twenty slot buffers into the geometry buffer.
    void clear_geometry() { InteractiveObject::clear_geometry(*assets_); }
    // The geometry blob: a record count, then the gathered 60-byte records (null once freed).
    const uint8_t* geometry() const { return assets_->geometry_buffer ? assets_->geometry_buffer->data : nullptr; }
    uint32_t geometry_size() const {
        const uint8_t* g = geometry();
        if (!g) return 0;
        int32_t count;
        std::memcpy(&count, g, 4);
        if (count < 0) count = 0;
        return 4 + static_cast<uint32_t>(count) * InteractiveAssets::kRecordBytes;
    }
    bool part_buffer_held(int32_t part) const {
        return part >= 0 && part < InteractiveAssets::kSlotCount && assets_->slot_buffers[part] != nullptr;
    }

    // Frees the geometry buffer and the twenty slot buffers.
    void free_buffers() { assets_->free_geometry_buffers(); }
    // Gives back the instance file, textures, names and buffers the asset context holds.
    void release_resources() { assets_->release(); }

private:
    void* context_;
    void* second_;
    InteractiveAssets* assets_;
};
