/*
 * Turns pointer position and input actions into hover, selection, movement and highlight tints on
 * a forest of interactive objects, and calls script handlers as those change. handle_input drives
 * a frame in a fixed order: placement, hover and warnings, selecting and moving, the two modes,
 * then cloning or erasing. The steps talk through shared fields such as hovered, selection and
 * placing, so an earlier step decides what a later one sees. Objects are held as plain pointers,
 * so forget must be called before one is destroyed. A small overlay, a screen root with one
 * sprite, is owned here and faded as the modes change.
 */
#include "scene/objects/interaction_context.h"

#include "script/binding/vector_math.h"

#include <cmath>
#include <cstring>
#include <new>

#include "game/bindings/setup_item.h"
#include "game/sim/geom/polygon_overlap.h"
#include "platform/input/input_action_reads.h"
#include "scene/objects/setup_workspace.h"
#include "scene/script/interactive_assets.h"

#include "scene/objects/interactive_object.h"
#include "scene/objects/object_types.h"
#include "scene/objects/part_styles.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_state.h"
#include "render/render_device.h"
#include "ui/core/ui_context.h"
#include "ui/widgets/ui_screen_root.h"
#include "ui/widgets/ui_sprite.h"
#include "vector/draw_list_2d.h"

const float g_highlight_none[4] = {0, 0, 0, 0};
const float g_highlight_hover[4] = {1.0f, 0.8f, 0.2f, 0};
const float g_highlight_selected[4] = {0, 1, 0, 0};
const float g_highlight_blocked_hover[4] = {1, 0, 0, 0};

namespace {
// Squared, so it corresponds to a distance of 1e-6.
constexpr float kZeroDistanceSquared = 1e-12f;
}  // namespace

// The selection list is initialised before use, and the overlay nodes are built from an
// environment that lives just for this constructor. The colour target starts with the hover colour
// when there is one.
InteractionContext::InteractionContext(PointerArray* roots_, void* colour_target_, SetupWorkspace* owner_, void* ui_context_)
    : roots(roots_), colour_target(colour_target_), owner(owner_), ui_context(ui_context_) {
    selection.init(-1);
    if (colour_target) std::memcpy(colour_target, g_highlight_hover, 16);
    // The nodes take their drawing context from an environment that names it.
    UiEnvironment environment;
    environment.set(kUiContextName, ui_context);
    screen_root = new UiScreenRoot(&environment);
    set_screen_opacity(1.0f);
    sprite = new UiSprite(&environment);
    sprite->set_x(0.0f, kSpriteRect[0]);
    sprite->set_y(0.0f, kSpriteRect[1]);
    sprite->set_width(0.0f, kSpriteRect[2]);
    sprite->set_height(0.0f, kSpriteRect[3]);
    sprite->set_image(kIdleSprite);
    // The alpha is written directly rather than through a setter, so the node has to be
    // invalidated by hand when the value changes.
    if (sprite->alpha != 1.0f) {
        sprite->alpha = 1.0f;
        sprite->invalidate();
    }
    screen_root->add_child(sprite);
    sprite->release();  // the root's child list holds it from here
}

// Without a sprite the call does nothing, and overlay_sprite then reports kUiNoSprite.
void InteractionContext::set_overlay_sprite(int32_t index) {
    if (sprite) sprite->set_image(index);
}
void InteractionContext::set_screen_opacity(float opacity) {
    if (!screen_root || screen_root->alpha == opacity) return;
    screen_root->alpha = opacity;
    screen_root->invalidate();
}
int32_t InteractionContext::overlay_sprite() const { return sprite ? sprite->sprite : kUiNoSprite; }
float InteractionContext::screen_opacity() const { return screen_root ? screen_root->alpha : 0.0f; }

// The scissor stack is built from the render device for this one draw and ends with the call.
void InteractionContext::draw_overlay(DrawBuffer* buffer) {
    if (!screen_root || !buffer) return;
    ScissorStack scissor(g_render_system.device);
    screen_root->draw(&scissor, buffer);
}

// Gives back the script references, the list storage, the placing name and the overlay. Selected
// objects are not touched, so their tints stay as they were.
InteractionContext::~InteractionContext() {
#define INTERACTION_HANDLER_RELEASE(name) LuaBinding::release_ref(script_calling_state(), &name);
    INTERACTION_HANDLER_FIELDS(INTERACTION_HANDLER_RELEASE)
#undef INTERACTION_HANDLER_RELEASE
    selection.release();
    name_release_and_clear(placing_name);
    // Shut down, then destroyed with the sprite it holds.
    if (screen_root) {
        screen_root->dispose();
        screen_root->release();
    }
    screen_root = nullptr;
    // Just cleared, not released: the constructor already gave up its own reference to the sprite.
    sprite = nullptr;
}

// Tints are removed while the list can still be read. Setting the count to zero keeps the storage
// for later selections.
void InteractionContext::clear_selection() {
    for (int32_t i = 0; i < selection.count; ++i) apply_highlight(selected_at(i), false, g_highlight_none);
    selection.count = 0;
}

void InteractionContext::apply_highlight(InteractiveObject* object, bool on, const float colour[4]) {
    part_styles::apply_highlight(object, on, static_cast<float*>(colour_target), colour);
}

// Column 3 of the world matrix holds the translation, so this is the straight-line distance in x,
// y and z, height included.
float InteractionContext::distance_to(const InteractiveObject& o) const {
    float sq = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float d = pointer_position[k] - o.world_transform.m[k][3];
        sq += d * d;
    }
    return sq <= kZeroDistanceSquared ? 0.0f : std::sqrt(sq);
}

// The caller must have initialised the list and must release it. Earlier points are dropped, and
// an object without markers gives an empty polygon.
void InteractionContext::footprint_of(const InteractiveObject& o, DynArray8& out) {
    out.count = 0;
    for (int32_t i = 0; i < o.footprint_markers.count; ++i) {
        const auto* m = static_cast<const InteractiveObject*>(o.footprint_markers.pointer(i));
        const float p[2] = {m->world_transform.m[0][3], m->world_transform.m[2][3]};
        if (!out.push(p)) throw std::bad_alloc();  // the points so far stay in the caller's list
    }
}

// Does the hover part of handle_input alone, without clearing old tints or showing warnings. A
// pointer at x 10, z 4 gives corners from 9.75 to 10.25 in x and from 3.75 to 4.25 in z.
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
    // Set after the walk, so both fields name the same object once this returns.
    previous_hovered = hovered;
}

// Relies on the caller having reset hovered and hovered_distance and rebuilt the pointer
// footprint, since the best result so far is carried in those fields across roots and recursion
// levels.
void InteractionContext::update_hover(InteractiveObject* object) {
    if (object->pickable) {
        const float d = distance_to(*object);
        DynArray8 polygon;
        polygon.init(-1);
        footprint_of(*object, polygon);
        const auto* points = static_cast<const float*>(polygon.data);
        const InteractiveObject* first = selection.count > 0 ? selected_at(0) : nullptr;
        // With a selection, candidates must share the type of the first selected object and must
        // not be placed items. A selected placed item therefore blocks all hovering, which is why
        // handle_input has a separate way to drop a lone movable selection.
        const bool candidate = object->hoverable &&
                               (!first || (first->type == object->type && object->type != InteractiveObjectType::kPlacedItem));
        // The cheap distance and placing tests come first, so the polygon test is skipped for
        // objects that could not win anyway.
        if (candidate && d < hovered_distance && !placing &&
            polygons_overlap(&pointer_footprint[0][0], 4, points, polygon.count)) {
            // The object being replaced loses its tint, unless its placement is invalid;
            // handle_input gives hoverable roots in that state a warning tint instead.
            if (hovered && hovered->placement_valid) apply_highlight(hovered, false, g_highlight_none);
            hovered_distance = d;
            hovered = object;
            if (object->placement_valid)
                apply_highlight(object, true, is_selected(object) ? g_highlight_selected : g_highlight_hover);
        }
        // Runs after the hover test, so the tint choice above used the value from before this
        // walk. The reference object is exempt, because it would otherwise overlap itself and
        // become invalid.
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
        // Tested after each child, so the first child is walked even if something was hovered
        // before this loop began.
        if (hovered) break;
    }
}

// Appends to the caller's list without clearing it. Roots alone are looked at, not their children,
// and an item exactly at brush_radius is left out.
void InteractionContext::collect_near_brush(PointerArray& out) const {
    if (!roots) return;
    for (int32_t i = 0; i < roots->count; ++i) {
        auto* root = static_cast<InteractiveObject*>(roots->pointer(i));
        if (root->type != InteractiveObjectType::kPlacedItem) continue;
        if (static_cast<PlacedItem*>(root)->kind != PlacedItem::kPaintedKind) continue;
        if (distance_to(*root) < brush_radius && !out.push(static_cast<void*>(root))) throw std::bad_alloc();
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
    // The offset keeps the object from jumping when dragged. With the pointer at x 5 and the
    // object at x 3 it is 2, so moving the pointer to 6 puts the object at 4.
    for (int k = 0; k < 3; ++k) object->drag_offset[k] = pointer[k] - object->world_transform.m[k][3];
    object->drag_offset[3] = 0.0f;
    // Listed first: a selection that cannot grow throws std::bad_alloc with nothing highlighted.
    if (!selection.push(static_cast<void*>(object))) throw std::bad_alloc();
    apply_highlight(object, true, g_highlight_selected);
}

void InteractionContext::forget(const InteractiveObject* object) {
    // Walks backwards so that closing a gap does not shift entries still to be checked. With four
    // entries and a match at index 1, two pointers (16 bytes) move down.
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

// The call is unprotected, so a script error leaves through the caller and the remaining steps of
// that frame do not run. State that a handler should see must be set before calling it.
void InteractionContext::call_handler(const int32_t& handler) {
    lua_State* L = script_calling_state();
    if (handler == -1 || !L) return;
    LuaBinding::push_script_member(L, &handler);
    if (!lua_isfunction(L, -1)) luaL_error(L, "function expected as handler, got %s", luaL_typename(L, -1));
    lua_call(L, 0, 0);
}

namespace {

bool pressed(InputActions* in, const InputPlayer* player, int32_t a) { return in && in->was_pressed(player, a); }
bool down(InputActions* in, const InputPlayer* player, int32_t a) { return in && in->is_down(player, a); }
float axis(InputActions* in, const InputPlayer* player, int32_t a) { return in ? in->axis(player, a) : 0.0f; }



// Builds a quaternion (x, y, z, w) from half the angle about y and multiplies it onto the current
// world rotation. A quarter turn gives r as about (0, 0.707, 0, 0.707).
void turn_about_vertical(InteractiveObject* f, float angle) {
    float q[4], out[4];
    unit_rotation_of(f->world_transform, q);
    const float r[4] = {0.0f, std::sin(angle / 2.0f), 0.0f, std::cos(angle / 2.0f)};
    quat_mul(out, q, r);
    f->set_rotation(out);
}


}  // namespace

// Action states are sampled once at the top, so a press can take effect in several steps of the
// same frame. Script handlers run in between and may change the selection or hover, which is why
// later steps read those fields again.
void InteractionContext::handle_input(const float pointer[4], const InputPlayer* player, InputActions* in, float dt,
                                      bool block_select, bool block_second) {
    std::memcpy(pointer_position, pointer, 16);
    const bool p56 = !block_select && pressed(in, player, 56);
    const bool p57 = !block_second && pressed(in, player, 57);
    // Action 1 is ignored while the second mode is open; together with the mode_first test on
    // action 2 this keeps the two modes from being open together.
    const bool p1 = pressed(in, player, 1) && !mode_second && !block_second;
    const bool p2 = pressed(in, player, 2);
    const bool d13 = down(in, player, 13);
    const bool d15 = down(in, player, 15);
    const bool d56 = !block_select && down(in, player, 56);
    // Unlike action 56, the held state of 57 is not masked by its block flag, so brush erasing
    // still works when block_second is set.
    const bool d57 = down(in, player, 57);
    bool moving = false;
    for (int32_t a = 29; a <= 32; ++a) moving = axis(in, player, a) != 0.0f || moving;

    elapsed += dt;
    pointer_moving = moving ? 1 : 0;
    // Stage 1, set below when a group root moves, lasts until the next step begins. Continued
    // movement sets it back to 1 later in the same step.
    if (g_interactive_rebuild_stage == 1) g_interactive_rebuild_stage = 2;

    // Placement mode.
    if (placing) {
        // The state is fully reset before the handler runs, so the script sees placement as
        // closed. The press stays live for the later steps and can also clear a selection or close
        // a mode.
        if (p57) {
            name_release(placing_name);
            placing_name = nullptr;
            set_overlay_sprite(kIdleSprite);
            set_screen_opacity(1.0f);
            placing = 0;
            call_handler(on_placing_closed);
        }
        // Painting needs action 56 held in this step and the one before, so the first step of a
        // press paints nothing and each further held step paints.
        if (painting_enabled && d56 && prev_action_56_down && placing_name && placing_name->length() > 0 && owner) {
            DynArray4 keys;
            keys.init(-1);
            if (assets)
                for (int32_t i = 0; i < assets->item_catalogue.count; ++i) {
                    const ItemCatalogueEntry* e = assets->item_at(i);
                    // Collects the key of each catalogue entry whose alternative name matches, so
                    // one name can stand for several items. The list is released before a failed
                    // push throws.
                    if (e->alt_name && std::strcmp(e->alt_name->c_str(), placing_name->c_str()) == 0 && !keys.push(e->key)) {
                        keys.release();
                        throw std::bad_alloc();
                    }
                }
            owner->paint_item(keys);
        }
        // Holding 15 and 57 together erases under the brush, again from the second held step on.
        if (d15 && d57 && prev_action_57_down) {
            PointerArray near;
            near.init(-1);
            collect_near_brush(near);
            for (int32_t i = 0; i < near.count; ++i) static_cast<InteractiveObject*>(near.pointer(i))->mark_erased();
            near.release();
        }
    }

    // Hover and the warning highlights.
    for (int c = 0; c < 4; ++c) {
        pointer_footprint[c][0] = pointer_position[0] + kFootprintCorners[c][0];
        pointer_footprint[c][1] = pointer_position[2] + kFootprintCorners[c][1];
    }
    hovered = nullptr;
    hovered_distance = kFarAway;
    for (int32_t i = 0; roots && i < roots->count; ++i) {
        auto* root = static_cast<InteractiveObject*>(roots->pointer(i));
        if (!root->hoverable) continue;
        // Old tints are removed before the walk, because update_hover applies the new hover tint
        // and clearing afterwards would wipe it.
        apply_highlight(root, false, g_highlight_none);
        update_hover(root);
        if (!root->placement_valid) {
            float warning[4];
            // The wave moves green and blue between -0.5 and 0.5 while red stays at 1. At elapsed
            // 0 the colour is plain red, and at the peak it is (1, 0.5, 0.5, 0).
            const float wave = std::sin(flash_rate * elapsed);
            for (int k = 0; k < 4; ++k) warning[k] = (k == 0 ? 1.0f : 0.0f) + kWarningAmplitude[k] * wave;
            apply_highlight(root, true, root == hovered ? g_highlight_blocked_hover : warning);
        }
    }
    // Comes after the root pass because that pass has just cleared the tints of hoverable roots,
    // selected ones included.
    for (int32_t i = 0; i < selection.count; ++i)
        if (selected_at(i)->placement_valid) apply_highlight(selected_at(i), true, g_highlight_selected);

    // Selecting, turning and moving.
    if (!block_select && !mode_second && !placing) {
        if (p56) {
            // Action 56 has three outcomes: a selected hovered object is dropped, another hovered
            // object is added, and with nothing hovered a lone movable selection is dropped. The
            // tint of a dropped object is not reset here but by the root pass of a later step.
            if (hovered && is_selected(hovered)) {
                selection.remove_pointer(hovered);
                call_handler(on_deselected);
            } else if (hovered) {
                select(hovered, pointer_position);
                call_handler(on_selected);
            } else if (selection.count == 1 && selected_at(0)->movable) {
                selection.remove_pointer(selected_at(0));
                call_handler(on_deselected);
            }
        } else if (p57 && selection.count > 0) {
            clear_selection();
            call_handler(on_selection_cleared);
        }
        if (selection.count > 0 && selected_at(0)->movable) {
            InteractiveObject* f = selected_at(0);
            // The turn is one radian per unit of dt, and holding both actions cancels out.
            if (d13) turn_about_vertical(f, -dt);
            if (d15) turn_about_vertical(f, dt);
            if (moving) {
                // The offset is in world space but the result is written as the local translation,
                // so the two must agree, as they do for an object with no parent transform. The
                // matrix is written directly, so on_transform_changed has to follow.
                for (int k = 0; k < 3; ++k) f->local_transform.m[k][3] = pointer_position[k] - f->drag_offset[k];
                f->on_transform_changed(1);
            }
            if (f->type == InteractiveObjectType::kGroupRoot && (moving || d13 || d15)) {
                // Moving a group root tests whether the reference object's footprint lies inside
                // the zone's. Without a zone object the zone polygon is empty.
                if (reference_object) {
                    DynArray8 zone, reference;
                    zone.init(-1);
                    reference.init(-1);
                    if (zone_object) footprint_of(*zone_object, zone);
                    footprint_of(*reference_object, reference);
                    reference_object->placement_valid =
                        polygon_contains_polygon(static_cast<const float*>(zone.data), zone.count,
                                                 static_cast<const float*>(reference.data), reference.count);
                    zone.release();
                    reference.release();
                }
                g_interactive_rebuild_stage = 1;
            }
            // Movement clears the snapped mark, so snapping is tried once the item rests. If no
            // partner is near, the mark stays 0 and the search repeats on each resting step.
            if (f->type == InteractiveObjectType::kPlacedItem) {
                if (d13 || d15 || moving)
                    static_cast<PlacedItem*>(f)->snapped = 0;
                else
                    snap(f);
            }
        }
    }

    // Modes.
    if ((hovered || selection.count > 0) && p1 && !d15) {
        set_screen_opacity(mode_first ? 1.0f : 0.0f);
        mode_first = mode_first ? 0 : 1;
        call_handler(on_mode_first_toggled);
    }
    // Handled after action 1, so if both are pressed in one step the first mode's new value
    // decides whether this runs.
    if (!mode_first && p2) {
        set_screen_opacity(mode_second ? 1.0f : 0.0f);
        mode_second = mode_second ? 0 : 1;
        call_handler(on_mode_second_toggled);
    }
    if (p57) {
        if (mode_first) {
            mode_first = 0;
            call_handler(on_mode_first_closed);
        } else if (mode_second) {
            mode_second = 0;
            call_handler(on_mode_second_closed);
        }
        // Applied on each accepted press of 57, even when no mode was open.
        set_screen_opacity(1.0f);
    }

    // Cloning and erasing the hovered item.
    if (d15 && hovered) {
        InteractiveObject* h = hovered;
        if (p1) {
            if (h->type == InteractiveObjectType::kPlacedItem && owner) {
                float q[4];
                unit_rotation_of(h->local_transform, q);
                owner->add_item(static_cast<PlacedItem*>(h)->key, static_cast<PlacedItem*>(h)->kind, q);
            }
            // Called for any hovered type, though a copy is added just for placed items.
            call_handler(on_clone);
        } else if (p57) {
            if (h->type == InteractiveObjectType::kPlacedItem) h->mark_erased();
            call_handler(on_refresh_requested);
        }
    }

    last_pointer_ground[0] = pointer_position[0];
    last_pointer_ground[1] = 0.0f;
    last_pointer_ground[2] = pointer_position[2];
    last_pointer_ground[3] = 0.0f;
    // The history is stored last, so the tests above compare against the previous step. A step
    // with block_select set records 56 as up, which breaks a hold.
    previous_hovered = hovered;
    prev_action_56_down = d56 ? 1 : 0;
    prev_action_57_down = d57 ? 1 : 0;
}

// The argument must really be a placed item, as the cast is unchecked. The first pair found in
// root order, then own attachments, then the other's, wins, even if a later pair is closer.
void InteractionContext::snap(InteractiveObject* object) {
    auto* self = static_cast<PlacedItem*>(object);
    if (!self->item || !self->item->flag || self->snapped || !roots) return;
    auto position = [](const InteractiveObject* o, int k) { return o->world_transform.m[k][3]; };
    for (int32_t r = 0; r < roots->count; ++r) {
        auto* s = static_cast<InteractiveObject*>(roots->pointer(r));
        if (s == object || s->type != InteractiveObjectType::kPlacedItem) continue;
        const auto* other = static_cast<PlacedItem*>(s);
        if (!other->item || !other->item->flag) continue;
        for (int32_t i = 0; i < object->attachments.count; ++i) {
            const auto* a = static_cast<InteractiveObject*>(object->attachments.pointer(i));
            for (int32_t j = 0; j < s->attachments.count; ++j) {
                const auto* b = static_cast<InteractiveObject*>(s->attachments.pointer(j));
                float d[3], sq = 0.0f;
                for (int k = 0; k < 3; ++k) d[k] = position(a, k) - position(b, k), sq += d[k] * d[k];
                // The limit is strict, so points exactly 0.25 apart do not snap.
                if (std::sqrt(sq) >= kSnapDistance) continue;
                // u1: from a to the object's centre; u2: from b to the other's centre.
                float u1[3], u2[3];
                for (int k = 0; k < 3; ++k) {
                    u1[k] = position(object, k) - position(a, k);
                    u2[k] = position(s, k) - position(b, k);
                }
                auto normalise = [](float v[3]) {
                    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                    // A zero vector is left as it is, avoiding a division by zero when an
                    // attachment sits on its object's centre or u1 is vertical and n becomes zero.
                    if (l > 0.0f)
                        for (int k = 0; k < 3; ++k) v[k] /= l;
                };
                normalise(u1);
                normalise(u2);
                float n[3] = {-u1[2], 0.0f, u1[0]};  // u1 x (0, 1, 0)
                normalise(n);
                // The cosine between u1 and the reverse of u2. For u1 (1, 0, 0) and u2 (-1, 0, 0)
                // it is 1, so the angle is 0 and no turn is needed.
                float c = -(u1[0] * u2[0] + u1[1] * u2[1] + u1[2] * u2[2]);
                // Rounding can push the value slightly past 1 or -1, where acos would return NaN.
                c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
                float angle = std::acos(c);
                // The acos result has no direction, so n supplies the sign. With u1 (1, 0, 0) and
                // u2 (0, 0, 1), n is (0, 0, 1), the test gives -1 and the quarter turn stays
                // positive.
                if (-(u2[0] * n[0] + u2[1] * n[1] + u2[2] * n[2]) >= 0.0f) angle = -angle;
                float q[4], out[4];
                unit_rotation_of(object->world_transform, q);
                // The rotation with rows (cos, 0, -sin), (0, 1, 0), (sin, 0, cos): a turn by -angle
                // about y in this quaternion form.
                const float r[4] = {0.0f, std::sin(-angle / 2.0f), 0.0f, std::cos(-angle / 2.0f)};
                quat_mul(out, q, r);
                object->set_rotation(out);
                // a's local position through the new local transform.
                const Mat4& lt = object->local_transform;
                // Computed after set_rotation, because the turn has moved the attachment. Applying
                // just the object's local matrix assumes the attachment is its direct child.
                float la[4], p[3];
                a->local_transform.position(la);
                for (int k = 0; k < 3; ++k)
                    p[k] = la[0] * lt.m[k][0] + la[1] * lt.m[k][1] + la[2] * lt.m[k][2] + lt.m[k][3];
                float world[3];
                for (int k = 0; k < 3; ++k) world[k] = position(object, k);
                // Shifts the object by the gap left between the two points. With the object at x
                // 10, its attachment at 11 and the other at 11.2, it moves to 10.2 and the points
                // meet.
                for (int k = 0; k < 3; ++k) object->local_transform.m[k][3] = world[k] + (position(b, k) - p[k]);
                object->on_transform_changed(1);
                // Makes later calls return at once until handle_input clears the mark on the next
                // movement or turn.
                self->snapped = 1;
                return;
            }
        }
    }
}
