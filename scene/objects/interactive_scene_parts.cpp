/*
 * Connects the setup scene to the interactive objects' asset context. During static initialisation
 * a maker function is installed in g_setup_scene_parts_maker; when called, it checks five Lua
 * tables, builds the assets from them and wraps these in a part. The part owns the assets and
 * forwards text and geometry calls to static functions of InteractiveObject. Geometry passes
 * through shared state: single slot buffers are built first, clear_geometry then fills the joint
 * buffer from them, and geometry and geometry_size read that.
 */
#include "scene/objects/interactive_scene_parts.h"

#include <cstring>

#include "game/records/graphs/graph_heap.h"
#include "render/scene_context.h"
#include "scene/objects/interactive_object.h"
#include "scene/records/part_keys.h"
#include "scene/script/interactive_assets.h"
#include "script/binding/stack_ref.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

class InteractiveSceneParts final : public SetupSceneParts {
public:
    // Takes ownership of `assets`, which must come from plain new because the destructor uses
    // delete. Null is replaced by an empty context, so the other methods use assets_ without a
    // check.
    InteractiveSceneParts(void* context, void* second_context, InteractiveAssets* assets)
        : SetupSceneParts(context, second_context), assets_(assets ? assets : new InteractiveAssets()) {}
    ~InteractiveSceneParts() override { delete assets_; }

    // The geometry buffer is required in either case; the instance file is waited for only when
    // there is one.
    bool is_loaded() override {
        if (!assets_->geometry_buffer) return false;
        return assets_->instance_file_absent() || assets_->is_loaded();
    }
    void matching_name(int32_t slot, int32_t wanted, PathString& out) const override {
        interactive_matching_name(*assets_, slot, wanted, out);
    }
    // The text belongs to the name handle and is not copied; an id without a name gives null.
    const char* item_name(int32_t id) const override {
        const NameHandle* n = assets_->item_name(id);
        return n ? n->c_str() : nullptr;
    }
    void part_text(SetupPartText which, const InteractiveObjectDesc& d, const InteractiveObjectDesc& p,
                   const InteractiveObjectDesc& n, int32_t part, PathString& out) const override {
        // Only the two panel keys and the side link use `part`; the extra, fitting and label keys
        // depend on the slot's own record alone. A value outside the cases leaves `out` untouched.
        switch (which) {
            case SetupPartText::kPanel: InteractiveObject::write_part_text(*assets_, d, p, n, part, out); return;
            case SetupPartText::kPanelB: InteractiveObject::write_part_text_b(*assets_, d, p, n, part, out); return;
            case SetupPartText::kSideLink: InteractiveObject::write_fitting_part_text(d, part, out); return;
            case SetupPartText::kLinked: InteractiveObject::write_linked_part_text(d, p, n, out); return;
            case SetupPartText::kExtra: InteractiveObject::write_extra_part_text(d, out); return;
            case SetupPartText::kAttachment: InteractiveObject::write_attachment_text(d, p, n, out); return;
            case SetupPartText::kFitting: InteractiveObject::write_fitting_text(d, out); return;
            case SetupPartText::kLabel: InteractiveObject::write_label_text(d, out); return;
        }
    }

    // `part` is passed on as the index of the slot buffer to rebuild, not as a part within the
    // slot.
    void build_part_geometry(const QuatTransform& placement, const InteractiveObjectDesc& d, int32_t part) override {
        InteractiveObject::build_part_geometry(*assets_, placement, d, part);
    }
    void clear_geometry() override { InteractiveObject::clear_geometry(*assets_); }
    const uint8_t* geometry() const override {
        return assets_->geometry_buffer ? assets_->geometry_buffer->data : nullptr;
    }
    // The buffer starts with a 4-byte record count, followed by the records: a count of 3 gives 4
    // + 3 * kRecordBytes. A negative count is taken as 0, leaving just the 4 bytes, and no buffer
    // gives 0.
    uint32_t geometry_size() const override {
        const uint8_t* g = geometry();
        if (!g) return 0;
        int32_t count;
        std::memcpy(&count, g, 4);
        if (count < 0) count = 0;
        return 4 + static_cast<uint32_t>(count) * InteractiveAssets::kRecordBytes;
    }
    bool part_buffer_held(int32_t part) const override {
        // The range tests come first so that an index outside the array is never read.
        return part >= 0 && part < InteractiveAssets::kSlotCount && assets_->slot_buffers[part] != nullptr;
    }

    void free_buffers() override { assets_->free_geometry_buffers(); }
    void release_resources() override { assets_->release(); }

private:
    InteractiveAssets* assets_;
};

// The asset context from the part's five tables: the item table, the style table, the name lists,
// the level tables and the group templates. All five nil give an empty context.
InteractiveAssets* part_assets(lua_State* L, SceneContext* context, int first) {
    bool any = false;
    for (int i = 0; i < 5; ++i) any = any || !lua_isnoneornil(L, first + i);
    if (!any) return nullptr;
    // Once one table is given, all five are required. luaL_checktype raises a Lua error and does
    // not return, so the checks stand before the allocation.
    for (int i = 0; i < 5; ++i) luaL_checktype(L, first + i, LUA_TTABLE);
    const LuaTableRef t[5] = {{L, first}, {L, first + 1}, {L, first + 2}, {L, first + 3}, {L, first + 4}};
    return new InteractiveAssets(context ? context->model_loader() : nullptr, context ? context->resource_registry() : nullptr,
                                 t[0], t[1], t[2], t[3], t[4]);
}

// Two contexts play different roles: `loading` supplies the model loader and resource registry for
// the assets, while `context` is only handed to the part.
SetupSceneParts* parts_from_tables(lua_State* L, int first, SceneContext* context, void* second_context,
                                   SceneContext* loading) {
    return make_interactive_scene_parts(context, second_context, part_assets(L, loading, first));
}

// The initialiser exists for its side effect, the installed maker; the bool just gives it
// something to initialise.
[[maybe_unused]] const bool g_installed = [] {
    g_setup_scene_parts_maker = parts_from_tables;
    return true;
}();

}  // namespace

SetupSceneParts* make_interactive_scene_parts(void* context, void* second_context, InteractiveAssets* assets) {
    return graph_new<InteractiveSceneParts>(context, second_context, assets);
}
