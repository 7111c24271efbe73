// Construction of the derived interactive objects and the overrides that tie them to their
// records: change flags, live transforms written back, removal from the graph.
#include "scene/objects/object_types.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/model_instance.h"
#include "game/bindings/setup_item.h"
#include "game/records/graphs/graph_heap.h"
#include "game/records/graphs/setup_graph.h"
#include "render/job_queue.h"
#include "render/named_shader_constants.h"
#include "scene/objects/record_accessors.h"
#include "scene/objects/setup_workspace.h"
#include "scene/records/name_constants.h"
#include "scene/script/interactive_assets.h"
#include "script/binding/stack_ref.h"
#include "script/binding/vector_math.h"

// Outside the anonymous namespace: the model handlers use it too.
// The rotation is read from the axis columns made unit length: columns that carry a scale would
// give a quaternion of the wrong length and angle. The matrix's row-vector layout has column i,
// the image of axis i, as row i, which is what the decomposition reads; a zero-length column
// keeps its unit axis.
void unit_rotation_of(const Mat4& m, float q[4]) {
    float rows[16];
    from_mat4(m, rows);
    // Only the four rotation floats are kept. A matrix with columns (2,0,0), (0,2,0) and (0,0,2)
    // gives (0, 0, 0, 1), the same as the unit matrix, so callers must carry the scale themselves.
    std::memcpy(q, QuatTransform::from_matrix(rows).rotation, 16);
}

namespace {

InteractiveObject* new_plain(const ObjectContext& c, InteractiveObjectType t = InteractiveObjectType::kPlainPart) {
    return new PlainObject(c, t);
}

// The descriptions array of group g of the graph, or null when g is outside its group list.
InteractiveObjectDesc** descs_of(SetupGraph* graph, int32_t g) {
    if (!graph || g < 0 || g >= graph->group_count()) return nullptr;
    return graph->group_at(g)->descriptions;
}


// The scale written is the one passed in, not one measured from the columns. Any length the
// columns have is dropped by unit_rotation_of.
void parts_of(const Mat4& m, float scale, QuatTransform& out) {
    unit_rotation_of(m, out.rotation);
    m.position(out.translation);
    out.set_uniform_scale(scale);
}

}  // namespace

void world_parts(const InteractiveObject& o, QuatTransform& out) { parts_of(o.world_transform, o.scale, out); }
void local_parts(const InteractiveObject& o, QuatTransform& out) { parts_of(o.local_transform, o.scale, out); }

void place_from_record(InteractiveObject& o, const QuatTransform& record) {
    // Must come before set_rotation, which rebuilds the axis columns with the current scale in
    // them.
    o.scale = record.scale[0];  // objects keep one scale for all axes
    o.set_rotation(record.rotation);
    o.local_transform.set_position(record.translation);
    o.on_transform_changed(1);
}

// ---- PlacedItem ----

PlacedItem::PlacedItem(const ObjectContext& c, SetupItem* item_)
    : InteractiveObject(c.assets, c.model_loader, c.job_queue, c.user_data, c.model_context, c.graph,
                        InteractiveObjectType::kPlacedItem),
      item(item_),
      kind(item_->item_kind),
      key(item_->id) {
    // The initialisers above have already read kind and key from the record, so item_ must not be
    // null.
    if (kind == kPaintedKind) scale = kPaintedStartScale;
    part_flag_1 = 1;
    pickable = 1;
    counts_model_size = 1;
    // Growth in update depends only on scale being below this value, not on the kind, so other
    // items that start below their target grow as well.
    target_scale = item_->transform.scale[0];
}

void PlacedItem::remove_from_graph(SetupGraph* g) {
    // The record leaves the graph with its object; nothing else refers to it.
    if (item && g && g->remove_item(item)) {
        // The record is freed only after remove_item reports success, so the graph is not left
        // with a pointer to freed memory. Clearing the pointer makes a second call do nothing, and
        // the other methods test it before they touch the record.
        graph_delete(item);
        item = nullptr;
    }
}

// The record's active byte serves as the change flag that finish_loading(0) clears. An item
// without a record reports that it needs loading.
bool PlacedItem::needs_loading() { return !item || item->active != 0; }

void PlacedItem::finish_loading(int32_t value) {
    if (item) item->active = static_cast<uint8_t>(value);
}

void PlacedItem::refresh_parts() {
    if (!item) return;
    unit_rotation_of(world_transform, item->transform.rotation);
    world_transform.position(item->transform.translation);
    // The live scale is not stored: a painted item saved while still at 0.01 leaves 1 in its
    // record, not the passing small value. Rotation and position are the world ones, with the
    // parents' part included.
    item->transform.set_uniform_scale(1.0f);
}

void PlacedItem::update(SetupGraph* g, float dt) {
    if (scale < target_scale) {
        // With dt 0.1 each step adds 0.2. From 0.01 towards a target of 1 the scale passes 0.21,
        // 0.41, 0.61 and 0.81 and stops at 1.01, because the test is made before the step and the
        // result is not cut to the target.
        scale = std::max(kGrowLow, std::min(kGrowHigh, scale + dt * kGrowRate));
        // The axis columns carry the scale: rebuild them from the current rotation.
        float q[4];
        unit_rotation_of(local_transform, q);
        set_rotation(q);
    }
    InteractiveObject::update(g, dt);
}

void PlacedItem::write_to_table(LuaTableRef& out) {
    if (!item) {
        InteractiveObject::write_to_table(out);
        return;
    }
    item->push_table(out);
}

void PlacedItem::read_from_table(const LuaTableRef& table) {
    // Only the record is filled. The object's own kind, key and target_scale keep the values
    // copied in the constructor.
    if (item) item->from_table(table);
}

// ---- slot objects ----

SlotLink::SlotLink(const ObjectContext& c, InteractiveObjectType t, const GroupSlotRef& ref, GroupRoot* root_)
    : InteractiveObject(c.assets, c.model_loader, c.job_queue, c.user_data, c.model_context, c.graph, t),
      slot_ref(ref),
      root(root_) {
    // slot_ref is a copy of the index and the array pointer, not of the description, so later
    // changes to the slot's description are seen through it.
    hoverable = 0;
}

SlotFrame::SlotFrame(const ObjectContext& c)
    : InteractiveObject(c.assets, c.model_loader, c.job_queue, c.user_data, c.model_context, c.graph,
                        InteractiveObjectType::kSlotFrame) {}

// The parts of a slot each have their own byte in the description's dirty array: 0 for the
// composite, 1 for the frame, 2 for the label and 3 for the holder. One of them can therefore be
// reloaded without the others.
bool SlotFrame::needs_loading() {
    const InteractiveObjectDesc* d = slot_ref.current();
    return d && d->dirty[1] != 0;
}
void SlotFrame::finish_loading(int32_t value) {
    if (InteractiveObjectDesc* d = slot_ref.current()) d->dirty[1] = static_cast<uint8_t>(value);
}

SlotLabel::SlotLabel(const ObjectContext& c, const GroupSlotRef& ref)
    : InteractiveObject(c.assets, c.model_loader, c.job_queue, c.user_data, c.model_context, c.graph,
                        InteractiveObjectType::kSlotLabel),
      slot_ref(ref) {}

// The label also follows the composite's byte 0, so a changed composite reloads it. finish_loading
// writes byte 2 only; byte 0 is the composite's to clear.
bool SlotLabel::needs_loading() {
    const InteractiveObjectDesc* d = slot_ref.current();
    return d && (d->dirty[2] != 0 || d->dirty[0] != 0);
}
void SlotLabel::finish_loading(int32_t value) {
    if (InteractiveObjectDesc* d = slot_ref.current()) d->dirty[2] = static_cast<uint8_t>(value);
}
void SlotLabel::refresh_parts() {
    // Of the description's transforms, 0 is the placement the holder reads in load_parts, 1
    // receives the holder's world transform and 2 the label's.
    if (InteractiveObjectDesc* d = slot_ref.current()) world_parts(*this, d->transforms[2]);
}

SlotComposite::SlotComposite(InteractiveAssets* assets_, void* model_loader_, JobQueue* job_queue_, void* user_data_,
                             void* model_context_, SetupGraph* graph_, int32_t slot, int32_t group_index_, GroupRoot* root)
    : InteractiveObject(assets_, model_loader_, job_queue_, user_data_, model_context_, graph_,
                        InteractiveObjectType::kSlotComposite),
      composite_assets(assets_),
      group_index(group_index_) {
    // Must be set before the side links and the label are built, since they copy it. A group index
    // outside the graph gives a null array; current() then returns null and the slot behaves as
    // one without a description.
    slot_ref = {slot, descs_of(graph_, group_index_)};
    movable = 0;
    pickable = 1;
    const ObjectContext c = ObjectContext::of(*this);
    // Pair k: panels[k] then panels[k + 3], each attached as soon as it exists.
    for (int k = 0; k < 3; ++k) {
        // The panels therefore stand in the child list as 0, 3, 1, 4, 2, 5, which differs from
        // their order in the array.
        panels[k] = new SlotPanel(c);
        attach_child(panels[k]);
        panels[k + 3] = new SlotPanel(c);
        attach_child(panels[k + 3]);
    }
    panels[0]->part_flag_1 = 1;
    for (SlotLink*& link : side_links) {
        link = new SlotLink(c, InteractiveObjectType::kSlotLinkB, slot_ref, root);
        attach_child(link);
    }
    for (InteractiveObject*& part : plain_parts) {
        part = new_plain(c);
        attach_child(part);
    }
    label = new SlotLabel(c, slot_ref);
    attach_child(label);
}

SlotHolder::SlotHolder(const ObjectContext& c)
    : InteractiveObject(c.assets, c.model_loader, c.job_queue, c.user_data, c.model_context, c.graph,
                        InteractiveObjectType::kSlotHolder) {}

bool SlotHolder::needs_loading() {
    const InteractiveObjectDesc* d = slot_ref.current();
    return d && d->dirty[3] != 0;
}
void SlotHolder::finish_loading(int32_t value) {
    if (InteractiveObjectDesc* d = slot_ref.current()) d->dirty[3] = static_cast<uint8_t>(value);
}
void SlotHolder::refresh_parts() {
    // The holder's own transform needs a description, but the children are refreshed either way.
    if (InteractiveObjectDesc* d = slot_ref.current()) world_parts(*this, d->transforms[1]);
    for (int32_t i = 0; i < children.count; ++i) child_at(i)->refresh_parts();
}
// Only part_a's model is looked at, not part_b's. A holder without a job queue counts as having no
// pending jobs.
bool SlotHolder::is_ready() {
    return part_a && part_a->model && part_a->model->load_state > 2 && !needs_loading() &&
           (!job_queue || job_queue->pending() == 0);
}

// The children stay attached and only their content is dropped, so the same tree can be loaded
// again.
void SlotHolder::clear() {
    for (int32_t i = 0; i < children.count; ++i) child_at(i)->clear();
    release_model();
}

void SlotHolder::load_parts() {
    if (marker) {
        // The marker is also in the child list. It has to leave that list before it is deleted, or
        // the next walk in clear or refresh_parts would follow a freed pointer. With the member
        // null, child_model_changed makes a new marker for the next model.
        children.remove_pointer(marker);
        delete marker;
        marker = nullptr;
    }
    drop_marker_objects(footprint_markers);
    const InteractiveObjectDesc* d = slot_ref.current();
    // begin_load does not come here without a description, because needs_loading is false then and
    // it reports the two parts itself.
    if (!d) return;
    const QuatTransform& t = d->transforms[0];
    scale = t.scale[0];
    set_rotation(t.rotation);
    // Column 3 of the matrix holds the position. With translation 5, step offset 0.5 and step
    // count 4 on one axis, the result is 5 - 0.5 * 4 * 1 = 3.
    for (int k = 0; k < 3; ++k)
        local_transform.m[k][3] = t.translation[k] - d->step_offset[k] * static_cast<float>(d->step_count) * kStepLength;
    on_transform_changed(1);
    // Mode 0 has no parts to wait for, so both are reported now; otherwise the root's count would
    // not reach 0. The return also leaves hoverable unchanged.
    if (d->mode == 0) {
        if (part_a) part_a->clear();
        if (part_b) part_b->clear();
        if (parent) parent->on_parts_loaded(2);
        return;
    }
    // The part names depend on both neighbours as well as the slot itself. The ring closes, so
    // slot 0 has slot 19 before it: (0 + 19) % 20 = 19.
    const InteractiveObjectDesc* p = slot_ref.previous();
    const InteractiveObjectDesc* n = slot_ref.next();
    if (assets && p && n && part_a && part_b) {
        PathString name;
        name.init();
        InteractiveObject::write_mode_part_text(*assets, *d, *p, *n, name);
        request_model(model_loader, job_queue, model_context, NameArg(name.data), part_a);
        // The buffer is started afresh so that part_b's name does not follow part_a's text. Each
        // arriving model then reports one part through child_model_changed.
        name.init();
        InteractiveObject::write_mode_part_text_b(*assets, *d, *p, *n, name);
        request_model(model_loader, job_queue, model_context, NameArg(name.data), part_b);
    } else if (parent) {
        parent->on_parts_loaded(2);  // nothing to name the parts with: they count as arrived
    }
    hoverable = 1;
}

// The arguments are ignored in favour of the object's own context pointers. Both branches lead to
// two reported parts, at once or as the models arrive, which is what the root's count relies on.
void SlotHolder::begin_load(void*, JobQueue*, void*, void*, SetupGraph*) {
    if (needs_loading()) {
        load_parts();
        // Cleared as soon as the requests are out, not when the models arrive. This is why
        // is_ready also checks part_a's model and the job queue.
        finish_loading(0);
    } else if (parent) {
        parent->on_parts_loaded(2);
    }
}

// ---- group root and handles ----

GroupHandle::GroupHandle(const ObjectContext& c, NameHandle*& name_holder, SetupGroup* group_)
    : InteractiveObject(c.assets, c.model_loader, c.job_queue, c.user_data, c.model_context, c.graph,
                        InteractiveObjectType::kGroupHandle),
      group(group_),
      name(name_holder) {
    // The handle now holds the reference and releases it in its destructor; clearing the caller's
    // pointer prevents a second release.
    name_holder = nullptr;
}

GroupHandle::~GroupHandle() { name_release_and_clear(name); }

void GroupHandle::refresh_parts() {
    // GroupRoot::remove_from_graph sets this pointer to null when it frees the group, so the
    // handle stops writing from then on.
    if (!group) return;
    // Anything not named HandA, a handle without a name included, writes transform 2.
    const bool is_a = name && std::strcmp(name->c_str(), kNameA) == 0;
    world_parts(*this, group->transforms[is_a ? 1 : 2]);
}

GroupRoot::GroupRoot(InteractiveAssets* assets_, void* model_loader_, JobQueue* job_queue_, void* user_data_,
                     void* model_context_, SetupGraph* graph_, int32_t group_index_, VectorScene* vector_scene_,
                     VectorRenderer* vector_renderer_)
    : InteractiveObject(assets_, model_loader_, job_queue_, user_data_, model_context_, graph_,
                        InteractiveObjectType::kGroupRoot),
      group_index(group_index_),
      vector_scene(vector_scene_),
      vector_renderer(vector_renderer_) {
    pickable = 1;
    // An index outside the graph leaves group null, and the methods that use it test for that.
    if (graph_ && group_index_ >= 0 && group_index_ < graph_->group_count()) group = graph_->group_at(group_index_);
    const ObjectContext c = ObjectContext::of(*this);
    for (InteractiveObject*& part : parts) {
        part = new_plain(c);
        attach_child(part);
    }
    // The flag numbers do not follow the array order: parts[1] carries part_flag_3 and takes layer
    // 1, while parts[2] carries part_flag_2 and takes only render tags. child_model_changed
    // chooses by flag, load_parts by index, so both must agree with these lines.
    parts[0]->part_flag_1 = 1;
    parts[0]->highlightable = 0;
    parts[1]->part_flag_3 = 1;
    parts[2]->part_flag_2 = 1;
    parts[3]->part_flag_4 = 1;
    parts[3]->highlightable = 0;
    const char* names[2] = {GroupHandle::kNameA, GroupHandle::kNameB};
    for (int k = 0; k < 2; ++k) {
        NameHandle* holder = nullptr;
        name_handle_from_text(NameArg(names[k]), &holder);
        // The constructor takes over the reference in holder and sets it to null. Handle 0 is
        // HandA and handle 1 HandB, the order place_handles expects.
        handles[k] = new GroupHandle(c, holder, group);
        attach_child(handles[k]);
        handles[k]->highlightable = 0;
    }
    create_layer_textures(graph_);
}

// clear may have destroyed the textures already. Their handles are zero after that, so the second
// call finds none left.
GroupRoot::~GroupRoot() { destroy_layer_textures(); }

void GroupRoot::begin_load(void* loader, JobQueue* queue, void* data, void* context, SetupGraph* g) {
    // A load still waiting for parts is not started again; the call is dropped until the count is
    // back at 0.
    if (load_state != 0) return;
    // Set before the loop because a holder with nothing to load reports its two parts from inside
    // its begin_load. Setting it afterwards would overwrite those reports and the count would not
    // come down to 0.
    load_state = kAwaitedParts;
    for (int32_t i = 0; i < children.count; ++i) child_at(i)->begin_load(loader, queue, data, context, g);
    // The root's own four part models are not in the count of 40, so the composites do not wait
    // for them.
    if (needs_loading()) {
        load_parts();
        finish_loading(0);
    }
}

void GroupRoot::on_parts_loaded(int32_t count) {
    const int32_t before = load_state;
    load_state -= count;
    // Only a report that brings the count to exactly 0 goes on: with 2 awaited, a report of 2
    // starts the composites, while with 3 awaited it leaves 1 and starts nothing.
    if (count != before) return;
    for (int32_t i = 0; i < children.count; ++i) {
        InteractiveObject* c = child_at(i);
        if (c->type != InteractiveObjectType::kSlotHolder) continue;
        auto* holder = static_cast<SlotHolder*>(c);
        if (holder->composite)
            holder->composite->begin_load(holder->model_loader, holder->job_queue, holder->user_data,
                                          holder->model_context, holder->graph);
    }
}

void GroupRoot::load_parts() {
    for (InteractiveObject*& anchor : anchors) {
        if (!anchor) continue;
        // Anchors are children too, so they leave the child list before they are deleted. The null
        // entries make place_anchors search the new first part.
        children.remove_pointer(anchor);
        delete anchor;
        anchor = nullptr;
    }
    drop_marker_objects(footprint_markers);
    // The first part, the fourth-role, the third-role and the second-role part, in that order.
    const char* kind = group_name_a(group ? group->choice_a : 0);
    // The first two names change with the group's choice_a, and a root without a group uses choice
    // 0. The last two are fixed: "part_frame" and "part_panel" after the prefix.
    const struct {
        InteractiveObject* part;
        const char* pattern;
        const char* text;
    } requests[4] = {{parts[0], kBasePattern, kind}, {parts[3], kTopPattern, kind}, {parts[1], kSharedPattern, "frame"},
                     {parts[2], kSharedPattern, "panel"}};
    for (const auto& r : requests) {
        PathString name, tail;
        name.init();
        name.append(g_group_part_prefix->c_str());
        tail.init();
        tail.format(r.pattern, r.text);
        name.append(tail.data);
        request_model(model_loader, job_queue, model_context, NameArg(name.data), r.part);
    }
}

void GroupRoot::update(SetupGraph* g, float dt) {
    InteractiveObject::update(g, dt);
    if (textures_dirty()) {
        rebuild_slot_geometry(assets);
        // The position's x and z, then the x axis's image's x and z.
        const float origin[4] = {world_transform.m[0][3], world_transform.m[2][3], world_transform.m[0][0],
                                 world_transform.m[2][0]};
        g_named_shader_constants.set(g_group_origin_constant->c_str(), origin, 4);
        // Taking the change mark back comes last, so that the work above is done once for a move
        // and not in every update.
        on_transform_changed(0);
    }
}

void GroupRoot::rebuild_slot_geometry(InteractiveAssets* a) {
    g_interactive_rebuild_stage = 2;
    if (!a) return;
    // Counts composites in child order and rises even for one without a description. If the sixth
    // has none, slot 5 is left unbuilt and the seventh still gets slot 6. Numbers from kSlotCount
    // on are passed over.
    int32_t slot = 0;
    for (int32_t i = 0; i < children.count; ++i) {
        InteractiveObject* h = child_at(i);
        if (h->type != InteractiveObjectType::kSlotHolder) continue;
        for (int32_t k = 0; k < h->children.count; ++k) {
            InteractiveObject* c = h->child_at(k);
            if (c->type != InteractiveObjectType::kSlotComposite) continue;
            const InteractiveObjectDesc* d = static_cast<SlotComposite*>(c)->slot_ref.current();
            if (d && slot < InteractiveAssets::kSlotCount) {
                QuatTransform record;
                world_parts(*c, record);
                InteractiveObject::build_part_geometry(*a, record, *d, slot);
            }
            ++slot;
        }
    }
}

void GroupRoot::remove_from_graph(SetupGraph* g) {
    if (group && g && g->remove_group(group)) {
        graph_delete(group);
        group = nullptr;
        // The handles hold their own copies of the group pointer, and without this their
        // refresh_parts would write into the freed group.
        for (GroupHandle* h : handles) h->group = nullptr;
    }
}

// The part models themselves are not examined; an unchanged group and an empty or absent job queue
// are enough.
bool GroupRoot::is_ready() { return !needs_loading() && (!job_queue || job_queue->pending() == 0); }

void GroupRoot::clear() {
    // The children are cleared before the textures go, because bind_layer has put the texture
    // handles into their models' materials.
    for (int32_t i = 0; i < children.count; ++i) child_at(i)->clear();
    release_model();
    destroy_layer_textures();
}

bool GroupRoot::needs_loading() { return group && group->flag != 0; }

void GroupRoot::finish_loading(int32_t value) {
    if (group) group->flag = static_cast<uint8_t>(value);
}

void GroupRoot::refresh_parts() {
    if (group) {
        QuatTransform t;
        world_parts(*this, t);
        group->set_transform(t);
    }
    // The children come after the root's own transform, so the handles write group transforms 1
    // and 2 last.
    for (int32_t i = 0; i < children.count; ++i) child_at(i)->refresh_parts();
}

// ---- fixed objects ----

GraphFlagObject::GraphFlagObject(const ObjectContext& c, int32_t flag_index_)
    : InteractiveObject(c.assets, c.model_loader, c.job_queue, c.user_data, c.model_context, c.graph,
                        InteractiveObjectType::kGraphFlagObject),
      flag_index(flag_index_) {
    hoverable = 0;
}

// The same flag_index selects the change byte here, the model choice in load_parts and the angle
// in update. Without a graph the object does not ask to be loaded.
bool GraphFlagObject::needs_loading() { return graph && graph->get_flag_byte(flag_index) != 0; }

void GraphFlagObject::finish_loading(int32_t value) {
    if (graph) graph->set_flag_byte(flag_index, static_cast<uint8_t>(value));
}

ZoneObject::ZoneObject(const ObjectContext& c)
    : InteractiveObject(c.assets, c.model_loader, c.job_queue, c.user_data, c.model_context, c.graph,
                        InteractiveObjectType::kZoneObject) {
    // The zone has no record in the graph. Its change flag is its own zone_flag, which starts at
    // 1, so a new zone asks for its model once.
    movable = 0;
    hoverable = 0;
    highlightable = 0;
    part_flag_1 = 1;
}
