/*
 * Keeps an editable copy of a setup graph together with the forest of interactive objects that
 * shows it. load_graph() copies the source into a working graph and a baseline, then builds roots
 * for the flags, the zone, the groups and the items. update() drops erased roots, advances the
 * others, handles input and steps the scene model, and commit() copies the working graph's nodes
 * into a target. Objects are built with pointers to the graph and the assets, so release() frees
 * the trees before either. A null graph means that nothing is loaded, and the editing methods then
 * do nothing.
 */
#include "scene/objects/setup_workspace.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "anim/scene_model.h"
#include "game/bindings/setup_item.h"
#include "game/records/graphs/graph_heap.h"
#include "game/records/graphs/setup_graph.h"
#include "render/job_queue.h"
#include "render/named_shader_constants.h"
#include "render/render_model.h"
#include "scene/objects/interaction_context.h"
#include "scene/objects/object_types.h"
#include "scene/objects/part_styles.h"
#include "scene/objects/record_accessors.h"
#include "scene/records/name_constants.h"
#include "scene/script/interactive_assets.h"
#include "script/binding/lcg31.h"
#include "script/binding/perf_time_base.h"

// Drives the switch at the end of SetupWorkspace::update(): 0 is idle, 1 hides the scene model, 2
// waits for one update and 3 rebuilds the geometry and returns to 0. Stage 1 lasts until the value
// is set from elsewhere.
int32_t g_interactive_rebuild_stage = 0;

namespace {

// Defaults of the seven graphic references of a loaded graph: {default id, largest id replaced}.
constexpr struct {
    // Rows follow the order of graphic_ref(). In the first row {23, 1}, ids 0 and 1 become 23 and
    // id 2 stays; in a row {1, 0} just id 0 is replaced, by 1.
    uint32_t id;
    uint32_t replace_up_to;
} kGraphicDefaults[SetupGraph::kGraphicRefCount] = {{23, 1}, {24, 1}, {25, 1}, {35, 1}, {1, 0}, {1, 0}, {23, 0}};

// Leaves out the flag of the object it is given, which the caller has to test itself. An object
// without children gives true.
bool all_valid_below(const InteractiveObject& o) {
    for (int32_t i = 0; i < o.children.count; ++i) {
        const InteractiveObject& c = *o.child_at(i);
        if (!all_valid_below(c) || !c.placement_valid) return false;
    }
    return true;
}

// The performance-counter time since the program's time base in microseconds (whole seconds,
// then the remainder scaled before the division so no precision is lost), low 32 bits.
int32_t microsecond_seed() {
    const PerfTimeBase& base = perf_time_base();
    const int64_t ticks = perf_elapsed_ticks();
    // The fallback to 1 keeps the divisions below defined when the time base has no frequency.
    const int64_t f = base.frequency > 0 ? base.frequency : 1;
    // With 10,000,000 ticks per second, 25,000,000 ticks give 2 * 1000000 from the whole seconds
    // plus 5000000 * 1000000 / 10000000 = 500000, so 2500000.
    const int64_t us = (ticks / f) * 1000000 + (ticks % f) * 1000000 / f;
    return static_cast<int32_t>(static_cast<uint32_t>(us));
}

}  // namespace

// The random state is seeded from the clock, so painted items differ between runs. No graph exists
// until load_graph() is called.
SetupWorkspace::SetupWorkspace(const Services& s)
    : random_state(microsecond_seed()),
      scene_model(s.scene_model),
      model_loader(s.model_loader),
      job_queue(s.job_queue),
      user_data(s.user_data),
      script_service_a(s.script_service_a),
      script_service_b(s.script_service_b),
      model_context(s.model_context),
      extra_a(s.extra_a),
      extra_b(s.extra_b),
      scene_model_data(s.scene_model ? s.scene_model->data : nullptr),
      registry(s.registry) {
    // The list has to be initialised before the context receives its address.
    roots.init(-1);
    context = new InteractionContext(&roots, s.colour_target, this, s.ui_context);
}

SetupWorkspace::~SetupWorkspace() {
    // The trees go first, because release_tree() still calls the context. The context holds the
    // address of roots, so it is deleted before the list is released.
    release();
    delete context;
    roots.release();
}

// Takes ownership of the object in either case: it is listed, or it is freed and the exception
// thrown, so the caller must not use it after a throw.
void SetupWorkspace::append_root(InteractiveObject* object) {
    if (!roots.push(static_cast<void*>(object))) {
        release_tree(object);  // the workspace owns its roots: one it cannot list is given back
        throw std::bad_alloc();
    }
}

// Takes ownership of assets_, which release() later deletes; null gives an empty set. As release()
// runs first, neither argument may belong to what the workspace already holds.
void SetupWorkspace::load_graph(const SetupGraph& source, InteractiveAssets* assets_) {
    // A second load replaces the first forest rather than leaking it.
    release();
    graph = graph_new<SetupGraph>(source);
    // Copied from the source before any default is filled in, so the baseline keeps the ids and
    // flags as they were given.
    baseline_graph = graph_new<SetupGraph>(source);
    assets = assets_ ? assets_ : new InteractiveAssets();
    context->assets = assets;

    for (int32_t i = 0; i < SetupGraph::kGraphicRefCount; ++i) {
        GraphicRef& ref = graph->graphic_ref(i);
        if (ref.id <= kGraphicDefaults[i].replace_up_to) ref.id = kGraphicDefaults[i].id;
    }

    // Built after the graph and the assets are replaced, because the objects made from it take
    // these pointers.
    const ObjectContext c{assets, model_loader, job_queue, user_data, model_context, graph};
    // The flag objects come first in the root list, then the zone, the groups and the items.
    // update() and commit() walk the list in that order.
    for (int32_t k = 0; k < 4; ++k) append_root(new GraphFlagObject(c, k));
    auto* zone = new ZoneObject(c);
    append_root(zone);
    context->zone_object = zone;
    g_named_shader_constants.set(g_group_origin_constant->c_str(), kUpAxis, 4);

    if (graph->group_count() == 0) {
        // The B text is passed first because add_group() prints its first argument in front, and
        // kGroupNameFormat expects the B text there.
        add_group(group_name_b(kDefaultNameB), group_name_a(kDefaultNameA));
    } else {
        for (int32_t i = 0; i < graph->group_count(); ++i) {
            SetupGroup* g = graph->group_at(i);
            g->flag = 1;
            build_group(g);
        }
    }
    for (int32_t i = 0; i < graph->item_count(); ++i) {
        SetupItem* item = graph->item_at(i);
        item->active = 1;
        build_item(item, false);
    }
}

// Builds one root with a holder and a frame for each description present. The transform and the
// group pointer come from the argument, while the descriptions come from the working graph's group
// at the same index.
void SetupWorkspace::build_group(SetupGroup* group) {
    if (!graph || !group) return;
    const int32_t g = group->index;
    // A group outside the working graph has no descriptions to show: nothing is built.
    if (g < 0 || g >= graph->group_count()) return;
    group->flag = 1;
    SetupGroup* shown = graph->group_at(g);
    auto* root = new GroupRoot(assets, model_loader, job_queue, user_data, model_context, graph, g,
                               static_cast<VectorScene*>(extra_a), static_cast<VectorRenderer*>(extra_b));
    place_from_record(*root, group->transforms[0]);
    root->group = group;
    // The handles made with the root need the group pointer as well as the root itself.
    for (GroupHandle* h : root->handles) h->group = group;

    const ObjectContext c{assets, model_loader, job_queue, user_data, model_context, graph};
    for (int32_t i = 0; i < SetupGroup::kDescriptionCount; ++i) {
        InteractiveObjectDesc* d = shown->descriptions[i];
        // Empty slots are skipped, but i stays the slot number, so the references below still name
        // the right description.
        if (!d) continue;
        const GroupSlotRef ref{i, shown->descriptions};
        d->param_index = d->kind;
        // Marks each part of the description as changed, as nothing has been built from it yet.
        for (uint8_t& b : d->dirty) b = 1;

        auto* holder = new SlotHolder(c);
        // Holder, frame and composite refer to the same slot: the first two through this
        // reference, the composite through i and g.
        holder->slot_ref = ref;
        holder->group_index = g;
        holder->movable = 0;
        holder->pickable = 1;
        holder->part_a = new PlainObject(c, InteractiveObjectType::kPlainPart);
        holder->attach_child(holder->part_a);
        holder->part_b = new PlainObject(c, InteractiveObjectType::kPlainPart);
        holder->attach_child(holder->part_b);
        holder->part_a->part_flag_1 = 1;

        auto* frame = new SlotFrame(c);
        frame->slot_ref = ref;
        frame->hoverable = 0;
        frame->plain_part = new PlainObject(c, InteractiveObjectType::kPlainPart);
        frame->attach_child(frame->plain_part);
        frame->link = new SlotLink(c, InteractiveObjectType::kSlotLink, frame->slot_ref, root);
        frame->attach_child(frame->link);

        auto* composite = new SlotComposite(assets, model_loader, job_queue, user_data, model_context, graph, i, g, root);

        static const float kZ[3] = {0.0f, 0.0f, 1.0f};
        // aux_offset becomes the slot's local z axis turned by its rotation; an identity rotation
        // leaves (0, 0, 1). The fourth component is 0 because this is a direction and not a point.
        QuatTransform::rotate(d->aux_offset, d->transforms[0].rotation, kZ);
        d->aux_offset[3] = 0.0f;

        holder->composite = composite;
        root->attach_child(holder);
        root->attach_child(frame);
        // The composite must be a child of a holder that is a child of the root, since
        // restyle_panels() looks for it on that path.
        holder->attach_child(composite);
    }
    append_root(root);
    // The group built last becomes the reference, and commit() writes its complete flag to that
    // one.
    context->reference_object = root;
}

// The item must already be in the working graph or about to stay valid as long as it, because the
// object refers to the record.
InteractiveObject* SetupWorkspace::build_item(SetupItem* item, bool select) {
    const ObjectContext c{assets, model_loader, job_queue, user_data, model_context, graph};
    auto* object = new PlacedItem(c, item);
    append_root(object);
    if (select) {
        context->set_overlay_sprite(InteractionContext::kIdleSprite);
        context->set_screen_opacity(1.0f);
        context->placing = 0;
        // The old selection goes before the new object is selected, and placing mode ends at the
        // same time.
        context->clear_selection();
        float position[4];
        object->world_transform.position(position);
        context->select(object, position);
    }
    // Painted items keep the scale they had before place_from_record(), and their rotation is then
    // set directly from the record. Other kinds keep what place_from_record() gave them.
    const float kept = object->scale;
    place_from_record(*object, item->transform);
    if (object->kind == PlacedItem::kPaintedKind) {
        object->scale = kept;
        object->set_rotation(item->transform.rotation);
    }
    return object;
}

// Makes a record at the last pointer position given to update(), adds it to the graph, then builds
// and selects its object. At kMaxItems nothing happens.
void SetupWorkspace::add_item(int32_t key, uint8_t kind, const float rotation[4]) {
    if (!graph || graph->item_count() >= kMaxItems) return;
    SetupItem* item = graph_new<SetupItem>();
    item->active = 1;
    item->id = key;
    item->item_kind = kind;
    std::memcpy(item->transform.rotation, rotation, 16);
    std::memcpy(item->transform.translation, context->pointer_position, 16);
    item->transform.set_uniform_scale(1.0f);
    uint8_t* colours[4] = {item->triple_a, item->triple_b, item->triple_c, item->triple_d};
    bool found = false;
    for (int32_t i = 0; i < assets->item_catalogue.count; ++i) {
        const ItemCatalogueEntry* e = assets->item_at(i);
        // Several entries may share a key. If entries 2 and 5 match and only 5 has connection
        // points, the value and colours come from 2 and the flag from 5, and the scan ends there.
        if (e->key != key) continue;
        if (!found) {
            found = true;
            item->value = e->catalogue_byte;
            for (int k = 0; k < 4; ++k) std::memcpy(colours[k], e->colours[k], 3);
        }
        if (e->connection_points) {
            item->flag = e->connection_points;
            break;
        }
    }
    // On success the graph owns the record. On failure it is still ours and must be deleted, and
    // no object may be built for it.
    if (!graph->add_item(item)) {
        graph_delete(item);
        return;
    }
    build_item(item, true);
}

// Tries to place one item at a random spot around the pointer. The key list is consumed: it is
// emptied and released on each path, even when nothing is placed.
void SetupWorkspace::paint_item(DynArray4& keys) {
    if (graph && graph->item_count() < kMaxItems) {
        PointerArray near;
        near.init(-1);
        context->collect_near_brush(near);
        const float* pointer = context->pointer_position;
        // The order of the draws settles which number feeds the radius, the scale, the angle and
        // the direction. Changing it gives other results for the same seed.
        const float radius = lcg31_next_unit(random_state) * context->brush_radius;
        const float s = lcg31_next_unit(random_state) * kPaintScaleRange + kPaintScaleBase;
        const float h = lcg31_next_unit(random_state) * kPaintAngleRange;
        const float r4 = lcg31_next_unit(random_state), r5 = lcg31_next_unit(random_state);
        // Maps two numbers from 0..1 to -1..1 on the ground plane. 0.75 and 0.5 give (0.5, 0, 0),
        // which is normalised to (1, 0, 0) below; 0.5 and 0.5 give length 0 and no item.
        float dir[3] = {2.0f * r4 - 1.0f, 0.0f, 2.0f * r5 - 1.0f};
        const float len = std::sqrt(dir[0] * dir[0] + dir[2] * dir[2]);
        // No direction to go (or no key to draw from): nothing is placed.
        bool place = len > 0.0f && keys.count > 0;
        if (place) {
            dir[0] /= len;
            dir[2] /= len;
        }
        // The candidate keeps the pointer's height and fourth component and moves sideways only.
        const float candidate[4] = {pointer[0] + dir[0] * radius, pointer[1], pointer[2] + dir[2] * radius, pointer[3]};
        auto distance = [](const float* a, const float* b) {
            float sq = 0.0f;
            for (int k = 0; k < 3; ++k) sq += (a[k] - b[k]) * (a[k] - b[k]);
            return sq <= 1e-12f ? 0.0f : std::sqrt(sq);
        };
        for (int32_t i = 0; place && i < near.count; ++i) {
            const auto* other = static_cast<const PlacedItem*>(near.pointer(i));
            float position[4];
            other->world_transform.position(position);
            // Only painted neighbours block the spot, and only while the candidate lies within the
            // brush radius. Items placed singly do not count.
            if (other->kind == PlacedItem::kPaintedKind && distance(candidate, position) < kPaintSpacing &&
                distance(candidate, pointer) < context->brush_radius)
                place = false;
        }
        near.release();
        if (place) {
            const int32_t state = lcg31_advance(random_state);
            // The remainder picks the entry: a state of 17 with 5 keys takes entry 2. The test for
            // keys.count > 0 above also rules out a division by zero.
            const int32_t key = keys.as<int32_t>(state % keys.count);
            SetupItem* item = graph_new<SetupItem>();
            item->active = 1;
            item->id = key;
            item->item_kind = PlacedItem::kPaintedKind;
            // A turn by h about the y axis, stored as x, y, z, w with half the angle: h = 0 gives
            // (0, 0, 0, 1).
            const float q[4] = {0.0f, std::sin(h / 2.0f), 0.0f, std::cos(h / 2.0f)};
            std::memcpy(item->transform.rotation, q, 16);
            std::memcpy(item->transform.translation, candidate, 16);
            item->transform.set_uniform_scale(s);
            if (graph->add_item(item))
                build_item(item, false);
            else
                graph_delete(item);
        }
    }
    keys.count = 0;
    keys.release();
}

// Looks up the joined name in the group catalogue and builds a group from the first entry that
// matches. A name without an entry leaves the graph without a group.
void SetupWorkspace::add_group(const char* name_a, const char* name_b) {
    if (!graph) return;
    // Only a graph without groups takes a new one: any other would have no index of its own.
    if (graph->group_count() > 0) return;
    char name[261];
    // The text is cut at 260 characters plus the terminator, so a longer name cannot overrun the
    // buffer.
    std::snprintf(name, sizeof name, kGroupNameFormat, name_a, name_b);
    const GroupCatalogueEntry* entry = nullptr;
    for (int32_t i = 0; i < assets->group_catalogue.count && !entry; ++i) {
        const GroupCatalogueEntry* e = assets->group_at(i);
        if (e->name && std::strcmp(e->name->c_str(), name) == 0) entry = e;
    }
    if (!entry) return;
    SetupGroup* group = SetupGroup::from_interactive({entry->name, entry->kind_a, entry->kind_b, &entry->descs});
    // Index 0 is right because the graph had no group, and build_group() uses it to find the group
    // again.
    group->index = 0;
    if (!graph->add_group(group)) {
        graph_delete(group);
        return;
    }
    build_group(group);
}

void SetupWorkspace::update(const float pointer_position[4], const InputPlayer* player, InputActions* input, float dt,
                            bool block_select, bool block_second) {
    if (!graph) return;
    // Stored before anything else, as add_item() and paint_item() read the pointer from the
    // context.
    std::memcpy(context->pointer_position, pointer_position, 16);
    // Erased roots leave the forest: out of the list, their records out of the graph, then freed.
    for (int32_t i = 0; i < roots.count;) {
        InteractiveObject* root = root_at(i);
        for (int32_t k = 0; k < root->children.count; ++k) root->child_at(k)->clear_erased();
        if (root->erase_mark) root->clear();
        // The mark is read again because clear() may have changed it; a root that is no longer
        // marked stays in the list.
        if (!root->erase_mark) {
            ++i;
            continue;
        }
        // With five roots and i = 2, two pointers (16 bytes) move down. i is not advanced, because
        // the next root now sits at this index.
        std::memmove(roots.at(i), roots.at(i + 1), static_cast<size_t>(roots.count - i - 1) * 8);
        roots.count -= 1;
        // Must come before release_tree(), which deletes the object that knows its record.
        root->remove_from_graph(graph);
        release_tree(root);
    }
    for (int32_t i = 0; i < roots.count; ++i) {
        InteractiveObject* root = root_at(i);
        // Called for each root on each update, so roots added since the last one are covered too.
        root->begin_load(model_loader, job_queue, user_data, model_context, graph);
        root->update(graph, dt);
        if (root->type == InteractiveObjectType::kGroupRoot) {
            // Both flags are cleared by the first group root that meets them, so a request is
            // served once; without a group root it stays pending.
            if (rebuild_geometry) {
                static_cast<GroupRoot*>(root)->rebuild_slot_geometry(assets);
                rebuild_geometry = 0;
            }
            if (refresh_layers) {
                static_cast<GroupRoot*>(root)->render_layers(graph);
                refresh_layers = 0;
            }
            restyle_panels(*root);
        }
    }
    // Runs after the root loops, so an object that input adds or marks for erasing is handled by
    // them in the next update.
    context->handle_input(pointer_position, player, input, dt, block_select, block_second);
    switch (g_interactive_rebuild_stage) {
        case 3:
            // The object geometry is cleared first; the scene model is then shown again and
            // rebuilt from the assets' buffer, or from null and size 0 when there is none.
            InteractiveObject::clear_geometry(*assets);
            if (scene_model) {
                scene_model->visible = 1;
                const ByteBufferRecord* geometry = assets->geometry_buffer;
                scene_model->rebuild(geometry ? geometry->data : nullptr, geometry ? geometry->size : 0, 1);
            }
            g_interactive_rebuild_stage = 0;
            break;
        // Puts one update between the request and the rebuild: stage 2 seen in this call is
        // rebuilt in the next.
        case 2: g_interactive_rebuild_stage = 3; break;
        case 1:
            if (scene_model) scene_model->visible = 0;
            break;
        default: break;
    }
    if (scene_model) scene_model->step(-1);
}

// Follows root, slot holder, composite and panel, and recolours the panels that have a model. It
// runs on each update, so colour changes in a description show without a separate signal.
void SetupWorkspace::restyle_panels(InteractiveObject& root) {
    auto* render_model = static_cast<RenderModel*>(model_context);
    // Without a render model the buffer is null; the colours are still written, but the materials
    // get instance index 0.
    InstanceStream* buffer = render_model ? &render_model->instance_stream : nullptr;
    for (int32_t i = 0; i < root.children.count; ++i) {
        InteractiveObject* holder = root.child_at(i);
        if (holder->type != InteractiveObjectType::kSlotHolder) continue;
        for (int32_t k = 0; k < holder->children.count; ++k) {
            InteractiveObject* c = holder->child_at(k);
            if (c->type != InteractiveObjectType::kSlotComposite) continue;
            auto* composite = static_cast<SlotComposite*>(c);
            for (int32_t p = 0; p < composite->children.count; ++p) {
                InteractiveObject* panel = composite->child_at(p);
                if (panel->type == InteractiveObjectType::kSlotPanel && panel->model)
                    part_styles::apply_part_colours(*composite, panel->model, buffer);
            }
        }
    }
}

void SetupWorkspace::commit(SetupGraph& target) {
    if (!graph) return;
    bool all_valid = true;
    for (int32_t i = 0; i < roots.count; ++i) {
        InteractiveObject* root = root_at(i);
        // Refreshed before its flag is read. The call stands apart from the && below, so the
        // remaining roots are refreshed even after one proved invalid.
        root->refresh_parts();
        all_valid = all_valid && root->placement_valid;
    }
    // Without a group root there is no group to mark.
    if (auto* ref = static_cast<GroupRoot*>(context->reference_object); ref && ref->group)
        ref->group->complete = all_valid ? 1 : 0;
    // Comes last so that the complete flag just written is part of the copy.
    target.copy_nodes_from(*graph);
}

// False before a graph is loaded, since there are no assets then; afterwards the assets and each
// root must be ready.
bool SetupWorkspace::is_ready() {
    if (!assets || !assets->is_loaded()) return false;
    for (int32_t i = 0; i < roots.count; ++i)
        if (!root_at(i)->is_ready()) return false;
    return true;
}

// Tests whole trees, unlike commit(), which reads just the roots' own flags. An empty forest gives
// true.
bool SetupWorkspace::all_placements_valid() const {
    for (int32_t i = 0; i < roots.count; ++i) {
        const InteractiveObject& r = *root_at(i);
        if (!all_valid_below(r) || !r.placement_valid) return false;
    }
    return true;
}

// Turning placing on drops the selection; turning it off leaves the selection alone.
void SetupWorkspace::set_placing(bool on) {
    if (on) context->clear_selection();
    context->set_overlay_sprite(on ? InteractionContext::kPlacingSprite : InteractionContext::kIdleSprite);
    context->set_screen_opacity(1.0f);
    context->placing = on ? 1 : 0;
}

// Frees an object with its children, markers and attachments. The context and the job queue forget
// each one before it is deleted, so neither keeps a pointer to freed memory. The caller takes a
// root out of the list.
void SetupWorkspace::release_tree(InteractiveObject* object) {
    context->forget(object);
    // Waiting loads of a released object must never complete into it.
    if (object->job_queue) object->job_queue->forget(object);
    for (int32_t i = object->children.count - 1; i >= 0; --i) release_tree(object->child_at(i));
    // Children were deleted by the recursion, so the count is zeroed before clear() runs and could
    // meet dead pointers. The two lists below are treated alike.
    object->children.count = 0;
    for (int32_t i = object->footprint_markers.count - 1; i >= 0; --i) {
        auto* m = static_cast<InteractiveObject*>(object->footprint_markers.pointer(i));
        context->forget(m);
        if (m->job_queue) m->job_queue->forget(m);
        delete m;
    }
    object->footprint_markers.count = 0;
    // Connection points belong to their item alone.
    for (int32_t i = object->attachments.count - 1; i >= 0; --i) {
        auto* a = static_cast<InteractiveObject*>(object->attachments.pointer(i));
        context->forget(a);
        if (a->job_queue) a->job_queue->forget(a);
        delete a;
    }
    object->attachments.count = 0;
    object->clear();
    delete object;
}

void SetupWorkspace::release() {
    // A null graph means nothing is loaded, which makes a second call harmless, such as the one
    // from the destructor.
    if (!graph) return;
    for (int32_t i = roots.count - 1; i >= 0; --i) release_tree(root_at(i));
    roots.count = 0;
    context->clear_selection();
    // These pointers refer to objects just deleted, so they are reset along with the trees.
    context->hovered = context->reference_object = context->zone_object = nullptr;
    context->assets = nullptr;
    delete assets;
    assets = nullptr;
    graph_delete(baseline_graph);
    graph_delete(graph);
    baseline_graph = graph = nullptr;
    scene_model = nullptr;
}
