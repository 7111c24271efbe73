/*
 * Shared behaviour of the nodes in the interactive object trees: attaching nodes, placing them,
 * and loading and dropping their models. A model request goes from request_model to the loader,
 * then either straight to on_model_loaded or through the job queue and model_load_completion,
 * which calls the same virtual; the base version ends in set_model, and that tells the parent. The
 * setters write the local transform, and update carries it down the tree into the world transforms
 * and the models. The size total on the shared assets has to follow each model change.
 */
#include "scene/objects/interactive_object.h"

#include <cmath>
#include <cstring>
#include <new>

#include "anim/model_instance.h"
#include "render/job_queue.h"
#include "render/model_loader.h"
#include "script/binding/heap.h"
#include "scene/script/interactive_assets.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/stack_ref.h"
#include "script/binding/timing_trace.h"


InteractiveObject::InteractiveObject(InteractiveAssets* assets_, void* model_loader_, JobQueue* job_queue_, void* user_data_,
                                     void* model_context_, SetupGraph* graph_, InteractiveObjectType type_)
    : type(type_),
      model_loader(model_loader_),
      job_queue(job_queue_),
      user_data(user_data_),
      model_context(model_context_),
      graph(graph_),
      assets(assets_) {
    children.init(-1);
    footprint_markers.init(-1);
    attachments.init(-1);
}

namespace {

// Model instances take their world matrix in the row-vector layout.
void give_world_matrix(ModelInstance* model, const Mat4& world) {
    float rows[16];
    from_mat4(world, rows);
    model->set_world_matrix(rows);
}

}  // namespace

// The value a script was handed for the object (the workspace hands objects out through
// push_handed_out) reads as destroyed from now on, whichever owner deletes it.
InteractiveObject::~InteractiveObject() {
    LuaBinding::detach_handed_out(this);
    if (ticket) engine_heap().free(ticket);
    name_release(requested_name);
    children.release();
    footprint_markers.release();
    attachments.release();
}

void InteractiveObject::remove_from_graph(SetupGraph*) {}

// Only `children` are asked; markers and attachments do not hold readiness back. After them, an
// object with a model answers from that model's load state, while one without waits for the
// queue's pending count to reach 0.
bool InteractiveObject::is_ready() {
    for (int32_t i = 0; i < children.count; ++i)
        if (!child_at(i)->is_ready()) return false;
    if (model_pending && !model) return false;
    if (model) return model->load_state == 3;
    return !job_queue || job_queue->pending() == 0;
}

// The new table stays on top of the Lua stack and `out` refers to it by absolute index, so it must
// remain there for as long as `out` is used. The 10 only presizes the hash part.
void InteractiveObject::write_to_table(LuaTableRef& out) {
    lua_State* L = script_calling_state();
    lua_createtable(L, 0, 10);
    out.state = L;
    out.index = lua_gettop(L);
}

LuaTableRef& InteractiveObject::write_record_to_table(LuaTableRef& out) {
    write_to_table(out);
    return out;
}

// needs_reload starts at 1, so the first call loads; finish_loading(0) then turns later calls into
// no-ops until finish_loading is given a nonzero value. The base form ignores its arguments.
void InteractiveObject::begin_load(void*, JobQueue*, void*, void*, SetupGraph*) {
    if (!needs_loading()) return;
    load_parts();
    finish_loading(0);
}

void InteractiveObject::on_parts_loaded(int32_t) {}
void InteractiveObject::clear() { release_model(); }
void InteractiveObject::finish_loading(int32_t value) { needs_reload = static_cast<uint8_t>(value); }
bool InteractiveObject::needs_loading() { return needs_reload != 0; }
// Only the low byte of the flag is kept: 1 marks a change, but 256 would be stored as 0.
void InteractiveObject::on_transform_changed(int32_t flag) { transform_changed = static_cast<uint8_t>(flag); }
bool InteractiveObject::textures_dirty() { return transform_changed != 0; }
void InteractiveObject::read_from_table(const LuaTableRef&) {}
void InteractiveObject::load_parts() {}
void InteractiveObject::apply_model_style(ModelInstance*) {}
void InteractiveObject::refresh_parts() {}
void InteractiveObject::on_model_loaded(ModelInstance* m) { set_model(m); }
void InteractiveObject::child_model_changed(InteractiveObject*) {}

// The world transform has to be computed before the recursion, because each listed node multiplies
// by its parent's. A node moved by a setter therefore keeps its old world transform until the next
// update reaches it.
void InteractiveObject::update(SetupGraph* g, float dt) {
    if (parent)
        mat4_mul(world_transform, parent->world_transform, local_transform);  // the local transform first
    else
        world_transform = local_transform;
    // Above 2 means loaded here, in line with the state 3 that is_ready and request_model test
    // for.
    if (model && model->load_state > 2) give_world_matrix(model, world_transform);
    for (PointerArray* list : {&children, &footprint_markers, &attachments})
        for (int32_t i = 0; i < list->count; ++i) static_cast<InteractiveObject*>(list->pointer(i))->update(g, dt);
}

// The duplicate test is a linear scan of this one list. A node found there returns early, so its
// parent and its changed flag are not touched again.
void InteractiveObject::attach_to(PointerArray& list, InteractiveObject* node) {
    for (int32_t i = 0; i < list.count; ++i)
        if (list.pointer(i) == node) return;
    // Listed first: a list that cannot grow throws std::bad_alloc with the node left as it was.
    if (!list.push(static_cast<void*>(node))) throw std::bad_alloc();
    node->parent = this;
    node->on_transform_changed(1);
}

void InteractiveObject::attach_child(InteractiveObject* child) { attach_to(children, child); }
void InteractiveObject::attach_marker(InteractiveObject* marker) { attach_to(footprint_markers, marker); }

void InteractiveObject::set_rotation(const float q[4]) {
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // The test also fails for a NaN length, so such input neither divides nor reaches the matrix;
    // the changed flag is set all the same.
    if (length > 0.0f) {
        const float u[4] = {q[0] / length, q[1] / length, q[2] / length, q[3] / length};
        float rows[3][3];
        mat3_rows_from_unit_quat(rows, u, scale);
        // Row r of the row-vector form, the image of axis r, is column r here.
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) local_transform.m[k][r] = rows[r][k];
    }
    on_transform_changed(1);
}

void InteractiveObject::set_transform(const QuatTransform& record) {
    // Must come before set_rotation, which multiplies the current `scale` into the axis columns.
    scale = record.scale[0];  // objects keep one scale for all axes
    set_rotation(record.rotation);
    local_transform.set_position(record.translation);
    on_transform_changed(1);
}

// The object owns the model it is given and destroys the one it replaces. Passing the current
// model again changes nothing but still notifies the parent, which request_model relies on for a
// repeated name.
void InteractiveObject::set_model(ModelInstance* m) {
    if (m != model) {
        if (model) {
            // The size is read before the instance is destroyed. counts_model_size must not change
            // while a model is held, or the amount taken off would not match the amount added.
            if (counts_model_size && assets) assets->model_size_total -= model->mesh_bytes;
            ModelInstances::destroy(model);
            model = nullptr;
        }
        if (m) {
            if (counts_model_size && assets) assets->model_size_total += m->mesh_bytes;
            // Placed at once from the last computed world transform, so the model does not have to
            // wait for the next update.
            give_world_matrix(m, world_transform);
            // The object shows the model it takes (the loader makes instances hidden).
            m->visible = 1;
            if (m->sub_object) m->sub_object->visible = 1;
        }
        model = m;
    }
    if (parent) parent->child_model_changed(this);
}

// Same size accounting as set_model, but the parent is not told. Since the model becomes null, the
// next request goes to the loader even for the same name.
void InteractiveObject::release_model() {
    if (model) {
        if (counts_model_size && assets) assets->model_size_total -= model->mesh_bytes;
        ModelInstances::destroy(model);
        model = nullptr;
    }
    model_pending = 0;
    if (ticket) engine_heap().free(ticket);
    ticket = nullptr;
    name_release_and_clear(requested_name);
}

namespace {
// Counts the request_model calls now active on this thread: on_model_loaded is virtual and may
// itself request another model before the outer call has returned.
thread_local int32_t t_nested_requests = 0;
// The label of model requests in the job queue and the timing trace; every load that completes
// at once is traced with the loader's time.
constexpr const char* kModelRequestLabel = "interactive_model";
constexpr const char* kModelTraceFormat = "%s loaded at once in %.0f us";
constexpr double kModelTraceThreshold = 0.0;

void complete_request(ModelInstance* instance, void* object) {
    model_load_completion(instance, static_cast<InteractiveObject*>(object));
}
}  // namespace

void InteractiveObject::request_model(void* loader_, JobQueue* queue, void* model_context_, const NameArg& name,
                                      InteractiveObject* object) {
    NameHandle* interned = nullptr;
    name_handle_from_text(name, &interned);
    // Names are compared by handle, not by text. The reference just obtained is given back here,
    // as the object already holds its own.
    if (object->model && interned == object->requested_name) {
        name_release(interned);
        object->on_model_loaded(object->model);
        return;
    }
    // The ticket first: one that cannot be had throws std::bad_alloc with the request as it was.
    if (!object->ticket) {
        object->ticket = static_cast<uint8_t*>(engine_heap().allocate(sizeof kTicket));
        if (!object->ticket) {
            name_release(interned);
            throw std::bad_alloc();
        }
    }
    // From here the object owns the interned reference; the old name goes only now, after the
    // ticket allocation that could still throw.
    name_release(object->requested_name);
    object->requested_name = interned;
    object->model_pending = 1;
    std::memcpy(object->ticket, kTicket, sizeof kTicket);
    auto* loader = static_cast<ModelLoader*>(loader_);
    ModelInstance* instance =
        loader ? loader->load(name, model_context_, object->ticket, sizeof kTicket, 255,
                              object->type == InteractiveObjectType::kSlotPanel)
               : nullptr;
    // With no instance nothing is queued. model_pending stays 1, so an object without a model is
    // not ready until one arrives or release_model runs.
    if (!instance) return;
    ++t_nested_requests;
    const JobCallback node{kModelRequestLabel, complete_request, object};
    // The count includes this call: the eighth nested request may still complete directly, while a
    // ninth sees 9 > 8 and goes to the queue even if its instance is loaded. This bounds the stack
    // depth.
    if (t_nested_requests <= kMaxNestedRequests && instance->load_state == 3) {
        const double micros = instance->load_micros;  // read first: the object may replace the instance
        object->on_model_loaded(instance);
        TimingTrace::record(0, kModelTraceThreshold, kModelTraceFormat, kModelRequestLabel, micros);
    } else if (queue)
        queue->submit(instance, node);
    else
        ModelInstances::destroy(instance);  // nothing would ever complete it
    --t_nested_requests;
}

// Marks the node and everything below it through `children`; markers and attachments are not
// visited.
void InteractiveObject::mark_erased() {
    for (int32_t i = 0; i < children.count; ++i) child_at(i)->mark_erased();
    erase_mark = 1;
}

// Children go first, so this node's own clear, which derived classes may override, cannot disturb
// the loop over them. Unmarked nodes are still walked through to reach marked ones below.
void InteractiveObject::clear_erased() {
    for (int32_t i = 0; i < children.count; ++i) child_at(i)->clear_erased();
    if (erase_mark) clear();
}

void model_load_completion(ModelInstance* instance, InteractiveObject* object) { object->on_model_loaded(instance); }
