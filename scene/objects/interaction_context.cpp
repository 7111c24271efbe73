#include "scene/objects/interaction_context.h"

#include <cmath>
#include <cstring>

#include "game/sim/geom/polygon_overlap.h"

#include "scene/objects/interactive_object.h"
#include "scene/objects/object_types.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_state.h"

const float g_highlight_none[4] = {0, 0, 0, 0};
const float g_highlight_hover[4] = {1.0f, 0.8f, 0.2f, 0};
const float g_highlight_selected[4] = {0, 1, 0, 0};
const float g_highlight_blocked_hover[4] = {1, 0, 0, 0};

namespace {
constexpr float kZeroDistanceSquared = 1e-12f;
}  // namespace

InteractionContext::InteractionContext(PointerArray* roots_, void* colour_target_, SetupWorkspace* owner_, void* ui_context_)
    : roots(roots_), colour_target(colour_target_), owner(owner_), ui_context(ui_context_) {
    selection.init(-1);
    if (colour_target) std::memcpy(colour_target, g_highlight_hover, 16);
}

InteractionContext::~InteractionContext() {
#define INTERACTION_HANDLER_RELEASE(name) \
    if (name != -1 && g_script_state) LuaBinding::release_ref(g_script_state, &name);
    INTERACTION_HANDLER_FIELDS(INTERACTION_HANDLER_RELEASE)
#undef INTERACTION_HANDLER_RELEASE
    selection.release();
    name_release_and_clear(placing_name);
}

void InteractionContext::clear_selection() {
    for (int32_t i = 0; i < selection.count; ++i) apply_highlight(selected_at(i), false, g_highlight_none);
    selection.count = 0;
}

void InteractionContext::apply_highlight(InteractiveObject* object, bool on, const float colour[4]) {
    object->highlight_applied = on ? 1 : 0;
    if (colour_target) std::memcpy(colour_target, colour, 16);
}

float InteractionContext::distance_to(const InteractiveObject& o) const {
    float sq = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float d = pointer_position[k] - o.world_transform.row[3][k];
        sq += d * d;
    }
    return sq <= kZeroDistanceSquared ? 0.0f : std::sqrt(sq);
}

void InteractionContext::footprint_of(const InteractiveObject& o, DynArray8& out) {
    out.count = 0;
    for (int32_t i = 0; i < o.footprint_markers.count; ++i) {
        const auto* m = static_cast<const InteractiveObject*>(o.footprint_markers.pointer(i));
        const float p[2] = {m->world_transform.row[3][0], m->world_transform.row[3][2]};
        if (!out.push(p)) fatal_error();
    }
}

void InteractionContext::pick_hover() {
    for (int c = 0; c < 4; ++c) {
        pointer_footprint[c][0] = pointer_position[0] + kFootprintCorners[c][0];
        pointer_footprint[c][1] = pointer_position[2] + kFootprintCorners[c][1];
    }
    hovered = nullptr;
    hovered_distance = kFarAway;
    if (roots)
        for (int32_t i = 0; i < roots->count; ++i) {
            auto* root = static_cast<InteractiveObject*>(roots->pointer(i));
            if (root->hoverable) update_hover(root);
        }
    previous_hovered = hovered;
}

void InteractionContext::update_hover(InteractiveObject* object) {
    if (object->pickable) {
        const float d = distance_to(*object);
        DynArray8 polygon;
        polygon.init(-1);
        footprint_of(*object, polygon);
        const auto* points = static_cast<const float*>(polygon.data);
        const InteractiveObject* first = selection.count > 0 ? selected_at(0) : nullptr;
        const bool candidate = object->hoverable &&
                               (!first || (first->type == object->type && object->type != InteractiveObjectType::kPlacedItem));
        if (candidate && d < hovered_distance && !placing &&
            polygons_overlap(&pointer_footprint[0][0], 4, points, polygon.count)) {
            if (hovered && hovered->placement_valid) apply_highlight(hovered, false, g_highlight_none);
            hovered_distance = d;
            hovered = object;
            if (object->placement_valid)
                apply_highlight(object, true, is_selected(object) ? g_highlight_selected : g_highlight_hover);
        }
        if (object->type == InteractiveObjectType::kPlacedItem && reference_object) {
            DynArray8 reference;
            reference.init(-1);
            footprint_of(*reference_object, reference);
            const bool overlaps =
                polygons_overlap(points, polygon.count, static_cast<const float*>(reference.data), reference.count);
            object->placement_valid = !(overlaps && object != reference_object);
            reference.release();
        }
        polygon.release();
    }
    for (int32_t i = 0; i < object->children.count; ++i) {
        update_hover(object->child_at(i));
        if (hovered) break;
    }
}

void InteractionContext::collect_near_brush(PointerArray& out) const {
    if (!roots) return;
    for (int32_t i = 0; i < roots->count; ++i) {
        auto* root = static_cast<InteractiveObject*>(roots->pointer(i));
        if (root->type != InteractiveObjectType::kPlacedItem) continue;
        if (static_cast<PlacedItem*>(root)->kind != PlacedItem::kPaintedKind) continue;
        if (distance_to(*root) < brush_radius && !out.push(static_cast<void*>(root))) fatal_error();
    }
}

bool InteractionContext::is_selected(const InteractiveObject* object) const {
    for (int32_t i = 0; i < selection.count; ++i)
        if (selection.pointer(i) == object) return true;
    return false;
}

void InteractionContext::select(InteractiveObject* object, const float pointer[4]) {
    if (!object || is_selected(object)) return;
    if (selection.count > 0 && selected_at(0)->type != object->type) return;
    for (int k = 0; k < 3; ++k) object->drag_offset[k] = object->world_transform.row[3][k] - pointer[k];
    object->drag_offset[3] = 0.0f;
    apply_highlight(object, true, g_highlight_selected);
    if (!selection.push(static_cast<void*>(object))) fatal_error();
}

void InteractionContext::forget(const InteractiveObject* object) {
    for (int32_t i = selection.count - 1; i >= 0; --i) {
        if (selection.pointer(i) != object) continue;
        std::memmove(selection.at(i), selection.at(i + 1), static_cast<size_t>(selection.count - i - 1) * 8);
        selection.count -= 1;
    }
    if (hovered == object) hovered = nullptr;
    if (previous_hovered == object) previous_hovered = nullptr;
    if (reference_object == object) reference_object = nullptr;
    if (zone_object == object) zone_object = nullptr;
}

void InteractionContext::call_handler(int32_t ref) {
    lua_State* L = g_script_state;
    if (ref == -1 || !L) return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (!lua_isfunction(L, -1)) luaL_error(L, "function expected as handler, got %s", luaL_typename(L, -1));
    lua_call(L, 0, 0);
}
