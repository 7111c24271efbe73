// The slot composite's load: which part models it asks for from its description and its two
// neighbours, the count of arrived parts that lets the label load, and the styling of arrivals.
#include <cstring>

#include "render/render_model.h"
#include "scene/objects/object_types.h"
#include "scene/objects/part_styles.h"
#include "scene/records/name_constants.h"
#include "scene/records/part_keys.h"
#include "scene/script/interactive_assets.h"

namespace {

// The owner supplies the loader, job queue and model context, while target is the child object the
// model is requested for.
void request(InteractiveObject& owner, InteractiveObject* target, const PathString& name) {
    InteractiveObject::request_model(owner.model_loader, owner.job_queue, owner.model_context, NameArg(name.data), target);
}

}  // namespace

bool SlotComposite::needs_loading() {
    const InteractiveObjectDesc* d = slot_ref.current();
    return d && d->dirty[0] != 0;
}

// Writes one value to both the record's dirty[0], which needs_loading reads, and
// transform_changed: 0 marks the load as done, a nonzero value asks for another.
void SlotComposite::finish_loading(int32_t value) {
    if (InteractiveObjectDesc* d = slot_ref.current()) d->dirty[0] = static_cast<uint8_t>(value);
    transform_changed = static_cast<uint8_t>(value);
}

void SlotComposite::begin_load(void*, JobQueue*, void*, void*, SetupGraph*) {
    if (load_state != 0) return;
    load_state = kCountedParts;
    // A clean record requests nothing, so the full count is reported at once; it equals load_state
    // and the label's load starts immediately.
    if (!needs_loading()) {
        on_parts_loaded(kCountedParts);
        return;
    }
    load_parts();
    finish_loading(0);
}

void SlotComposite::on_parts_loaded(int32_t count) {
    const int32_t before = load_state;
    load_state -= count;
    // True only for the report that brings load_state to exactly 0. With 3 pending, a report of 2
    // leaves 1 and the label waits; the next report of 1 matches and starts it.
    if (count == before && label) label->begin_load(model_loader, job_queue, user_data, model_context, graph);
}

void SlotComposite::load_parts() {
    if (anchor) {
        // The anchor leaves children before it is deleted, so the list never holds a dangling
        // pointer. Nulling it lets child_model_changed spawn a new one for the new models.
        children.remove_pointer(anchor);
        delete anchor;
        anchor = nullptr;
    }
    drop_marker_objects(footprint_markers);
    const InteractiveObjectDesc* d = slot_ref.current();
    const InteractiveObjectDesc* p = slot_ref.previous();
    const InteractiveObjectDesc* n = slot_ref.next();
    // Part names are composed from this record and both neighbours, so nothing is requested unless
    // all three exist.
    if (!d || !p || !n) return;
    PathString name;
    // Panels: pair i is requested while i is below the part count; without names (no asset
    // context) a pair counts as arrived.
    for (int32_t i = 0; i < 3; ++i) {
        if (i < d->part_count && composite_assets) {
            name.init();
            InteractiveObject::write_part_text(*composite_assets, *d, *p, *n, i, name);
            request(*this, panels[i], name);
            name.init();
            InteractiveObject::write_part_text_b(*composite_assets, *d, *p, *n, i, name);
            request(*this, panels[i + 3], name);
        } else {
            panels[i]->clear();
            panels[i + 3]->clear();
            on_parts_loaded(2);
        }
    }
    // Side links: only kinds 4 and 5 with a fitting style; link j - 1 while j is below the count.
    const bool links = d->fitting_style != 0 && (d->kind == 4 || d->kind == 5);
    for (int32_t j = 1; j <= 2; ++j) {
        // There is one link fewer than there are panel pairs: a part_count of 2 requests
        // side_links[0] and clears side_links[1]. A cleared link takes nothing off load_state,
        // unlike a cleared panel or plain part.
        if (links && j < d->part_count) {
            name.init();
            InteractiveObject::write_fitting_part_text(*d, j, name);
            request(*this, side_links[j - 1], name);
        } else {
            side_links[j - 1]->clear();
        }
    }
    if (d->extra_kind != 0) {
        name.init();
        InteractiveObject::write_extra_part_text(*d, name);
        request(*this, plain_parts[0], name);
    } else {
        plain_parts[0]->clear();
        on_parts_loaded(1);
    }
    // Both 0 and the default of -1 mean no linked part.
    if (d->link_index > 0) {
        name.init();
        InteractiveObject::write_linked_part_text(*d, *p, *n, name);
        request(*this, plain_parts[1], name);
    } else {
        plain_parts[1]->clear();
        on_parts_loaded(1);
    }
    hoverable = d->mode == 0 ? 1 : 0;
}

void SlotComposite::refresh_parts() {
    for (int32_t i = 0; i < children.count; ++i) child_at(i)->refresh_parts();
}

void SlotComposite::child_model_changed(InteractiveObject* child) {
    if (!child) return;
    auto* render_model = static_cast<RenderModel*>(model_context);
    part_styles::apply_part_colours(*this, child->model, render_model ? &render_model->instance_stream : nullptr);
    if (child->part_flag_1) {
        apply_model_style(child->model);
        // Only the first flagged arrival after a load makes the anchor; later ones find it set.
        if (!anchor) anchor = spawn_anchor(*this, child->model, g_composite_anchor_text->c_str(), composite_assets);
    }
    // Reported last, because the final report starts the label and SlotLabel::load_parts takes its
    // place from the anchor spawned above. The label itself is not counted, since it loads after
    // the count has run out.
    if (child->type != InteractiveObjectType::kSlotLabel && child->type != InteractiveObjectType::kSlotLinkB) on_parts_loaded(1);
}
