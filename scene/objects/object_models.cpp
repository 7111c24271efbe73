// What the objects do when their models arrive: marker objects at the model's named points
// (footprints, connection points, anchors), placed items' names and colours, the group root's
// anchors, handles, tags and layer textures, and the zone's outline.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "anim/model_instance.h"
#include "game/bindings/setup_item.h"
#include "game/records/graphs/setup_graph.h"
#include "game/sim/geom/model_markers.h"
#include "render/material.h"
#include "render/render_context.h"
#include "render/render_device.h"
#include "scene/objects/object_types.h"
#include "scene/objects/part_styles.h"
#include "scene/objects/record_accessors.h"
#include "scene/records/name_constants.h"
#include "scene/records/part_keys.h"
#include "scene/script/interactive_assets.h"

namespace {

// The new object shares the owner's context pointers except for the assets, which the caller
// picks. It is returned with no parent: spawn_marker_objects links it through a parent pointer and
// a marker list, spawn_anchor through attach_child, and that decides who has to free it later.
InteractiveObject* new_marker(InteractiveObject& owner, const std::array<float, 4>& p, InteractiveObjectType type,
                              InteractiveAssets* assets) {
    ObjectContext c = ObjectContext::of(owner);
    c.assets = assets;
    auto* o = new PlainObject(c, type);
    o->local_transform.set_position(p.data());
    o->on_transform_changed(1);
    return o;
}

// Compares addresses only, so two markers at the same point are still different entries.
bool listed(const PointerArray& list, const void* p) {
    for (int32_t i = 0; i < list.count; ++i)
        if (list.pointer(i) == p) return true;
    return false;
}

// Without a device or its immediate context nothing is sent, and the caller's constants_changed
// mark stays as it was set.
void upload(MaterialInstance& m) {
    RenderDevice* device = g_render_system.device;
    if (device && device->immediate) m.upload_dirty(*device->immediate);
}

// No texts means no restriction, so the result is true. A material without a name is searched as
// an empty text.
bool name_contains_any(const MaterialInstance& m, std::initializer_list<const char*> texts) {
    if (texts.size() == 0) return true;
    const char* name = m.name ? m.name->c_str() : "";
    for (const char* t : texts)
        if (std::strstr(name, t)) return true;
    return false;
}

// The materials of the model whose name contains one of `texts` (every material for none) take
// the texture in their slot of that name; every material is marked changed and uploaded.
void bind_layer(ModelInstance* model, const char* slot, uint16_t texture, std::initializer_list<const char*> texts = {}) {
    for (const ModelInstanceMaterial& e : model->materials) {
        if (!e.material) continue;
        e.material->constants_changed = 1;
        if (name_contains_any(*e.material, texts)) e.material->set_texture(slot, TextureHandle(texture));
        upload(*e.material);
    }
}

}  // namespace

// The objects go into `list` and not into the owner's children, so walks over the children do not
// reach them and drop_marker_objects has to free them. New points are added to those already in
// the list; a caller that reloads a model must drop the old ones first.
void spawn_marker_objects(InteractiveObject& owner, const std::vector<std::array<float, 4>>& points,
                          InteractiveObjectType type, PointerArray& list, InteractiveAssets* assets) {
    for (const auto& p : points) {
        InteractiveObject* o = new_marker(owner, p, type, assets);
        if (listed(list, o)) continue;
        o->parent = &owner;
        // new_marker already made this call, but before the object had a parent. It is repeated
        // now that the link to the owner is in place.
        o->on_transform_changed(1);
        list.push(static_cast<void*>(o));
    }
}

// The list must hold the only owning pointers to these objects. Just the count goes back to 0, so
// the same list can be filled again, and an empty list passes through unchanged.
void drop_marker_objects(PointerArray& list) {
    for (int32_t i = list.count - 1; i >= 0; --i) delete static_cast<InteractiveObject*>(list.pointer(i));
    list.count = 0;
}

void spawn_numbered_footprint(InteractiveObject& owner, ModelInstance* model, const char* base, int32_t number,
                              InteractiveAssets* assets) {
    // A null model leaves the markers already in the list alone. This lets the parents' handlers
    // pass on a child's model without testing it.
    if (!model) return;
    std::vector<MarkerPosition> points;
    ModelMarkers::find_numbered(points, model->pose, base, number);
    spawn_marker_objects(owner, points, InteractiveObjectType::kFootprintMarker, owner.footprint_markers, assets);
}

InteractiveObject* spawn_anchor(InteractiveObject& owner, ModelInstance* model, const char* text, InteractiveAssets* assets) {
    if (!model) return nullptr;
    std::vector<MarkerPosition> points;
    ModelMarkers::find_containing(points, model->pose, text);
    // No matching point gives null, which callers store as "no anchor yet" and may try again with
    // a later model.
    if (points.empty()) return nullptr;
    InteractiveObject* o = new_marker(owner, points[0], InteractiveObjectType::kFootprintMarker, assets);
    // The anchor becomes a child of the owner, although its type is the footprint marker's.
    // Whoever keeps the returned pointer must take it out of the children before deleting it, as
    // the load_parts methods of SlotHolder and GroupRoot do.
    owner.attach_child(o);
    return o;
}

// ---- PlacedItem ----

void PlacedItem::load_parts() {
    PathString name;
    name.init();
    name.append(g_item_model_prefix->c_str());
    const ItemCatalogueEntry* entry = nullptr;
    // The search stops at the first entry whose key equals the item's id, so a later duplicate key
    // has no effect. Without assets or without an item the loop does not run and entry stays null.
    for (int32_t i = 0; assets && item && i < assets->item_catalogue.count && !entry; ++i)
        if (assets->item_at(i)->key == item->id) entry = assets->item_at(i);
    // An entry named "lamp" adds "lamp_model" after the prefix.
    if (entry && entry->name) {
        PathString tail;
        tail.init();
        tail.format(kModelPattern, entry->name->c_str());
        name.append(tail.data);
    }
    request_model(model_loader, job_queue, model_context, NameArg(name.data), this);
}

void PlacedItem::apply_model_style(ModelInstance* m) { spawn_numbered_footprint(*this, m, g_item_footprint_name->c_str(), -1, assets); }

void PlacedItem::on_model_loaded(ModelInstance* m) {
    // set_model also receives a null model; the steps after the test need a pose and materials, so
    // they are skipped then.
    set_model(m);
    if (!m) return;
    // A reload (the same name again completes at once) replaces the points of the last model.
    drop_marker_objects(footprint_markers);
    drop_marker_objects(attachments);
    if (part_flag_1) apply_model_style(m);
    if (item && item->flag) {
        std::vector<MarkerPosition> points;
        ModelMarkers::find_prefixed(points, m->pose);
        spawn_marker_objects(*this, points, InteractiveObjectType::kConnectionPoint, attachments, assets);
    }
    // Without a record the footprint is still in place, but the materials keep the colours they
    // came with.
    if (!item) return;
    // Triple k feeds colour parameter k, so this order must match kItemColourParams. Each byte is
    // scaled to a float and the fourth component is fixed at 1.
    const uint8_t* colours[4] = {item->triple_a, item->triple_b, item->triple_c, item->triple_d};
    for (const ModelInstanceMaterial& e : m->materials) {
        if (!e.material) continue;
        e.material->constants_changed = 1;
        for (int k = 0; k < 4; ++k) {
            const float c[4] = {colours[k][0] * part_styles::kByteToUnit, colours[k][1] * part_styles::kByteToUnit,
                                colours[k][2] * part_styles::kByteToUnit, 1.0f};
            part_styles::write_colour(*e.material, part_styles::kItemColourParams[k], c);
        }
        // Uploading after the inner loop sends all four colours of a material together.
        upload(*e.material);
    }
}

// ---- slot holder and composite ----

void SlotHolder::apply_model_style(ModelInstance* m) {
    // The description is null when the slot is outside 0 to 19 or has no array behind it. The
    // number then falls back to -1, which searches for points without a number.
    const InteractiveObjectDesc* d = slot_ref.current();
    spawn_numbered_footprint(*this, m, g_slot_footprint_name->c_str(), d ? d->part_count : -1, assets);
}

// Only the child with part_flag_1 supplies the footprint and the marker. The marker is made once
// and kept until load_parts removes it. The parent gets one count for each call, whichever child
// it was, because the root waits for two parts from every holder.
void SlotHolder::child_model_changed(InteractiveObject* child) {
    if (child && child->part_flag_1) {
        apply_model_style(child->model);
        if (!marker) marker = spawn_anchor(*this, child->model, g_holder_marker_text->c_str(), assets);
    }
    if (parent) parent->on_parts_loaded(1);
}

void SlotComposite::apply_model_style(ModelInstance* m) {
    const InteractiveObjectDesc* d = slot_ref.current();
    spawn_numbered_footprint(*this, m, g_slot_footprint_name->c_str(), d ? d->part_count : -1, composite_assets);
}

// ---- group root ----

void GroupRoot::apply_model_style(ModelInstance* m) { spawn_numbered_footprint(*this, m, g_group_footprint_name->c_str(), -1, assets); }

// Only empty entries are filled. load_parts empties them before it requests a new first part, so
// anchors of the old model are not kept for the new one.
void GroupRoot::place_anchors(ModelInstance* m) {
    const NameHandle* const texts[2] = {g_group_anchor_text_a, g_group_anchor_text_b};
    for (int k = 0; k < 2; ++k)
        if (!anchors[k]) anchors[k] = spawn_anchor(*this, m, texts[k]->c_str(), assets);
}

void GroupRoot::place_handles() {
    for (int k = 0; k < 2; ++k) {
        GroupHandle* h = handles[k];
        // Index 0 goes with level_a and index 1 with level_b, matching the order of handles and
        // anchors. A root without a group reads both as 0, so both handles are cleared, and that
        // happens even when there is no anchor.
        const int32_t v = group ? (k == 0 ? group->level_a : group->level_b) : 0;
        if (!h) continue;
        if (v == 0) {
            h->clear();
            continue;
        }
        const InteractiveObject* anchor = anchors[k];
        if (!anchor) continue;  // no point to stand on: unplaced and unrequested
        PathString name, tail;
        name.init();
        name.append(g_item_model_prefix->c_str());
        tail.init();
        // Level 2 on the handle named HandA gives "fitting_round_HandA" after the prefix. A level
        // outside 1 to 4 puts an empty text in the variant's place, giving "fitting__HandA", and
        // the table is not read out of bounds.
        tail.format(kHandlePattern, v >= 1 && v <= 4 ? kVariantTexts[v - 1] : "", h->name ? h->name->c_str() : "");
        name.append(tail.data);
        request_model(model_loader, job_queue, model_context, NameArg(name.data), h);
        float q[4];
        // Anchor and handle are both children of this root, so the anchor's local transform can be
        // copied to the handle without conversion. The scale is set before the rotation because
        // the axis columns carry it.
        unit_rotation_of(anchor->local_transform, q);
        h->scale = anchor->scale;
        h->set_rotation(q);
        float position[4];
        anchor->local_transform.position(position);
        h->local_transform.set_position(position);
        h->on_transform_changed(1);
    }
}

void GroupRoot::child_model_changed(InteractiveObject* child) {
    if (!child) return;
    ModelInstance* m = child->model;
    // The order matters: place_handles skips a handle that has no anchor, so the anchors must
    // exist first. With a null model the first two calls do nothing, and the handles are still
    // brought in line with the group's levels.
    if (child->part_flag_1) {
        apply_model_style(m);
        place_anchors(m);
        place_handles();
    }
    if (!m) return;
    if (child->part_flag_2) {
        for (uint16_t t : kPartTagsA) m->add_tag(t);
    } else if (child->part_flag_3) {
        for (uint16_t t : kPartTagsB) m->add_tag(t);
        // Without name texts every material of the part takes layer 1. The handles and the top
        // part below limit their layers to materials with certain names.
        bind_layer(m, kLayerSlot, layer_textures[1]);
    } else if (child->type == InteractiveObjectType::kGroupHandle) {
        bind_layer(m, kLayerSlot, layer_textures[2], {kHandleLayerTexts[0], kHandleLayerTexts[1]});
    } else if (child->part_flag_4) {
        bind_layer(m, kLayerSlot, layer_textures[3], {kTopLayerText});
    }
}

// ---- zone ----

void ZoneObject::load_parts() {
    PathString name;
    name.init();
    name.append(g_zone_model_name->c_str());
    name.append(kModelSuffix);
    request_model(model_loader, job_queue, model_context, NameArg(name.data), this);
}

void ZoneObject::on_model_loaded(ModelInstance* m) { part_styles::apply_ground_style(*this, m); }

// ---- graph flag objects ----

void GraphFlagObject::load_parts() {
    const int32_t choice = graph ? graph->get_int_param(flag_index) : -1;
    // A missing graph counts as choice -1. Without assets there is nothing to build the name from,
    // so the object is cleared in that case too.
    if (choice == -1 || !assets) {
        clear();
        return;
    }
    PathString name;
    name.init();
    interactive_matching_name(*assets, flag_index, choice, name);
    name.append(kModelSuffix);
    request_model(model_loader, job_queue, model_context, NameArg(name.data), this);
}

void GraphFlagObject::update(SetupGraph* g, float dt) {
    if (graph) {
        // The quaternion takes half the angle, in the order x, y, z, w. For 90 degrees the angle
        // is 1.5708, the half 0.7854, and q becomes (0, 0.7071, 0, 0.7071).
        const float angle = graph->get_float_param(flag_index) * kAngleFactor;
        const float q[4] = {0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f)};
        set_rotation(q);
    }
    InteractiveObject::update(g, dt);
}
