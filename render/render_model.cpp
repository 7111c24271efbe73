// Render models: object lists and queues, scene bounds, rebuilds and view export.
#include "render/render_model.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "render/material.h"
#include "render/record_block.h"
#include "render/render_context.h"
#include "render/command_list.h"
#include "render/upload_ring.h"
#include "anim/skinned_mesh_buffers.h"
#include "script/hosting/component_table.h"
#include "script/binding/registries.h"
#include "script/binding/heap.h"

namespace {

// The model's name as a buffer name: at most 31 bytes, never cutting a UTF-8 character.
void bounded_name(char (&out)[32], const char* text) {
    size_t n = std::min(std::strlen(text), sizeof(out) - 1);
    if (n < std::strlen(text)) {
        // text[n] is the first byte dropped; a continuation byte there means the cut falls inside
        // a character, which is then dropped whole. With a 3-byte character at bytes 30 to 32, n
        // starts at 31, steps back to the lead byte at 30, and 30 bytes are copied.
        size_t lead = n;
        while (lead > 0 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
        n = lead;
    }
    std::memcpy(out, text, n);
    // n is at most 31, so at least one zero is written and the name is terminated.
    std::memset(out + n, 0, sizeof(out) - n);
}

}  // namespace

// constinit makes the hooks null before any dynamic initialiser runs, so a module that installs
// them from its own static initialiser is not overwritten later.
constinit RenderModelBufferHooks g_render_model_buffer_hooks{};

// A model whose blocks cannot be had is std::bad_alloc (the destructor gives back those made):
// the scene's start reports it as a start out of memory.
RenderModel::RenderModel(RenderDevice* dev, const RenderModelDesc& d) : RenderModel(dev, d, MayLackBlocks{}) {
    // The delegated constructor has finished by now, so the language runs the destructor when this
    // throws.
    if (!complete_) throw std::bad_alloc();
}

// Each early return leaves complete_ false and the pointers not yet reached at their null
// initialisers, so the destructor can tell what was made. A new block needs the same null start
// and a matching release there.
RenderModel::RenderModel(RenderDevice* dev, const RenderModelDesc& d, MayLackBlocks)
    : pose_jobs(std::max(d.pose_job_slots, 0)), device(dev) {
    // A null name becomes the pool's empty string, so name can be dereferenced below. It is taken
    // before the first early return, because the destructor releases it in every case.
    name = name_add_ref(d.name ? d.name : StringPool::instance().empty());
    // An inverted, empty box: the first object that counts replaces both ends, so a box from -1 to
    // 2 gives exactly -1 and 2. Until then the minimum is above the maximum.
    for (int k = 0; k < 4; ++k) {
        bounds_min[k] = 3.402823466e+38f;
        bounds_max[k] = -3.402823466e+38f;
    }
    std::memcpy(clear_values, d.clear_values, sizeof(clear_values));
    // The blocks in turn; the first that cannot be had stops the build (the destructor gives
    // back those before it) and the device buffers are not made.
    if (!pose_jobs.slots) return;
    // reserve throws where the other allocations return null; catching it turns the failure into
    // the same incomplete model.
    try {
        objects.reserve(static_cast<size_t>(std::max(d.max_objects, 0)));
        listeners.reserve(static_cast<size_t>(std::max(d.max_listeners, 0)));
    } catch (const std::bad_alloc&) {
        return;
    }
    pass_table = RenderPassTable::create(std::max(d.parameter_vectors, 0));
    if (!pass_table) return;
    void* buffer_memory = engine_heap().allocate(sizeof(NamedBuffer), 16);
    if (!buffer_memory) return;
    model_buffer = new (buffer_memory) NamedBuffer();
    bounded_name(model_buffer->name, name->c_str());
    // Zeroed by the heap (as are the argument blocks below): pages never written stay untouched.
    pose_data = static_cast<uint8_t*>(engine_heap().allocate_zeroed(kPoseDataBytes, 16));
    if (!pose_data) return;
    records = RecordBlock240::create(d.record_block_count);
    if (!records) return;
    cull_slots = static_cast<CullSlot*>(engine_heap().allocate(sizeof(CullSlot) * kModelCullSlots, 16));
    if (!cull_slots) return;
    // No return lies between the allocation and this loop, so a non-null cull_slots means that all
    // the slots hold a name reference, as the destructor assumes.
    for (int32_t i = 0; i < kModelCullSlots; ++i) CullSlot::init(&cull_slots[i]);
    for (auto [args, entries] : {std::pair{&indirect_args_a, kIndirectEntriesA}, std::pair{&indirect_args_b, kIndirectEntriesB}}) {
        args->data = static_cast<uint8_t*>(engine_heap().allocate_zeroed(static_cast<uint32_t>(entries) * IndirectArgsBuffer::kEntryBytes, 16));
        if (!args->data) return;
        // The capacity is in bytes, not entries, and is set only once the data exists.
        args->capacity = static_cast<uint32_t>(entries) * IndirectArgsBuffer::kEntryBytes;
    }
    // Set before the device buffers are made: completeness speaks only of the CPU blocks above.
    complete_ = true;
    if (device && d.buffer_size > 0 && d.buffer_param > 0) {
        char text[sizeof(model_buffer->name)];
        std::memcpy(text, model_buffer->name, sizeof(text));
        model_buffer->create(device, static_cast<uint32_t>(d.buffer_size), static_cast<uint32_t>(d.buffer_param), kModelBufferBind,
                             text, BufferFormatDesc{});
    }
    if (device && g_render_model_buffer_hooks.create) g_render_model_buffer_hooks.create(this);
}

void RenderModel::forget_listeners() {
    // A listener that forgets the model may remove itself from the list: the list is taken first.
    std::vector<RenderModelListener*> gone;
    // The swap also leaves the list empty, so a reset followed by destruction tells each listener
    // once.
    gone.swap(listeners);
    for (RenderModelListener* l : gone) l->on_model_gone(this);
}

// Render objects are not owned: those still listed or parked are not released here. Only
// purge_deleted hands objects to a release function.
RenderModel::~RenderModel() {
    forget_listeners();
    // Device buffers go in reset; a model destroyed without one still gives them back.
    if (g_render_model_buffer_hooks.release) g_render_model_buffer_hooks.release(this);
    release_layer_slots();
    RecordBlock240::free(records);
    if (cull_slots)
        for (int32_t i = 0; i < kModelCullSlots; ++i) CullSlot::release(&cull_slots[i]);
    engine_heap().free(cull_slots);
    // This must follow the release hook: with the hooks installed the data is the rings' staging
    // memory, and the hook leaves both buffers empty.
    engine_heap().free(indirect_args_a.data);
    engine_heap().free(indirect_args_b.data);
    RenderPassTable::destroy(pass_table);
    if (model_buffer) {
        // The GPU buffer goes in reset; a model destroyed without one still gives it back.
        if (model_buffer->buffer && device) model_buffer->destroy(device);
        model_buffer->~NamedBuffer();
        engine_heap().free(model_buffer);
    }
    engine_heap().free(pose_data);
    // The skinning buffers are not owned and may by now carry a block set by another model, so the
    // pointer is cleared only when it is still this model's.
    if (skin_buffers && skin_buffers->state_block == skin_block) skin_buffers->state_block = nullptr;
    engine_heap().free(skin_block);
    engine_heap().free(dirty_objects.items);
    name_release(name);
}

void RenderModel::add_object(RenderObject* o) {
    ++change_count;
    objects.push_back(o);
    // This link also records which model the object belongs to; unqueue tests it.
    o->dirty_objects = &dirty_objects;
    // The selection list is of the objects the model held when it was filled: the next
    // set_selected fills it again, with this object among them.
    named_objects.clear();
    const bool marked = o->name && std::strstr(o->name->c_str(), kNoBoundsMarker);
    // The scene box only grows, from the object's bounds at this moment: removing an object or
    // changing its bounds later does not shrink it. The fourth components are never touched.
    if (!marked && !o->skin_data)
        for (int k = 0; k < 3; ++k) {
            bounds_min[k] = std::min(bounds_min[k], o->bounds_min[k]);
            bounds_max[k] = std::max(bounds_max[k], o->bounds_max[k]);
        }
    // The object is already listed here. A callback must not add or remove listeners, since that
    // would invalidate this iteration.
    for (RenderModelListener* l : listeners) l->on_object_added(o);
}

void RenderModel::remove_object(RenderObject* o) {
    ++change_count;
    auto it = std::find(objects.begin(), objects.end(), o);
    if (it != objects.end()) objects.erase(it);
    unqueue(o);
    // Comes after the object has left the lists, and also for an object the model did not hold.
    for (RenderModelListener* l : listeners) l->on_object_removed(o);
}

void RenderModel::unqueue(RenderObject* o) {
    // The object's owner may free it as soon as it is removed: no later step of the model (the
    // next frame's rebuild of the queued objects, a selection walk) may reach it.
    for (int32_t i = 0; i < dirty_objects.count; ++i)
        if (dirty_objects.items[i] == o) {
            // The last entry fills the gap, so the queue's order is not kept: removing A from A,
            // B, C leaves C, B.
            dirty_objects.items[i] = dirty_objects.items[--dirty_objects.count];
            break;
        }
    named_objects.erase(std::remove(named_objects.begin(), named_objects.end(), o), named_objects.end());
    // An object since added to another model points at that model's queue, and keeps its link and
    // its bit 0.
    if (o->dirty_objects == &dirty_objects) {
        o->dirty_objects = nullptr;
        o->flags &= static_cast<uint16_t>(~1u);
    }
}

void RenderModel::delete_object(RenderObject* o) {
    remove_object(o);
    // Deleting an object twice parks it once, so the purge releases it once.
    if (std::find(deleted_objects.begin(), deleted_objects.end(), o) == deleted_objects.end()) deleted_objects.push_back(o);
}

void RenderModel::purge_deleted(void (*release)(RenderObject*)) {
    for (RenderObject* o : deleted_objects) {
        // A purged object leaves every list, so nothing can reach it afterwards.
        objects.erase(std::remove(objects.begin(), objects.end(), o), objects.end());
        // Repeated although delete_object already did it, because the object may have been added
        // or queued again while parked.
        unqueue(o);
        o->dirty_objects = nullptr;
        o->release_attachments();
        // Last, as the callback may free the object. It must not call delete_object, which could
        // grow the list being walked.
        if (release) release(o);
    }
    deleted_objects.clear();
}

void CullSlot::init(CullSlot* slot) {
    slot->words[0] = slot->words[1] = slot->words[2] = 0;
    // Each slot takes its own reference to the shared empty name, so release needs no special
    // case.
    slot->name = name_add_ref(StringPool::instance().empty());
}

void CullSlot::release(CullSlot* slot) {
    name_release(slot->name);
    slot->name = nullptr;
}

PassParameterRange RenderModel::pass_parameters(int32_t key) const {
    if (key < 0 || key >= kPassKeyCount || !pass_table) return {0, 16, nullptr};
    const RenderPassRecord& p = pass_table->passes[key];
    // Clipped to the pass's own share of the table: 5 vectors written with a capacity of 4 give 4,
    // and the next pass's parameters are not read.
    const int32_t n = std::min(p.written(), p.parameter_capacity);
    if (n <= 0 || p.parameter_first < 0 || p.parameter_first + n > pass_table->parameter_total) return {0, 16, nullptr};
    return {n, static_cast<int32_t>(sizeof(PassParameter)), &pass_table->parameters()[p.parameter_first].command};
}

// Scripts can call this through the model's release method and their finaliser calls it again, so
// each step has to tolerate a second run. The CPU blocks, the name and the objects not parked stay
// until destruction.
void RenderModel::reset() {
    purge_deleted(object_release);
    release_layer_slots();
    forget_listeners();
    if (model_buffer && device) model_buffer->destroy(device);
    if (g_render_model_buffer_hooks.release) g_render_model_buffer_hooks.release(this);
}

int32_t RenderModel::flush_indirect_args() {
    return g_render_model_buffer_hooks.flush ? g_render_model_buffer_hooks.flush(this) : 0;
}

void RenderModel::release_layer_slots() {
    for (RenderLayerSlot& slot : layer_slots) {
        delete slot.pass_states;
        // Nulled because both reset and the destructor come here; deleting null does nothing.
        slot.pass_states = nullptr;
    }
}

void RenderModel::remove_listener(RenderModelListener* l) {
    auto it = std::find(listeners.begin(), listeners.end(), l);
    // Takes out one entry: a listener added twice is still told once.
    if (it != listeners.end()) listeners.erase(it);
}

// The leading :: is needed: without it the name finds this member, which hides the free function.
uint64_t RenderModel::layer_slots_for(uint32_t mask) const { return ::layer_slots_for(layer_slots, mask); }

void RenderModel::rebuild_object(RenderObject* o, uint64_t mask, DrawRecorder& recorder) {
    const uint64_t bits = o->pass_slots(*pass_table) & mask;
    if (bits) {
        for (int32_t g = 0; g < o->group_count; ++g) {
            RenderGroup& group = o->groups[g];
            // A group without a material is limited by its own mask alone. Otherwise both must
            // agree: group 0b0110 with material 0b0011 leaves 0b0010.
            const uint32_t material_layers = group.material ? group.material->layer_mask : 0xFFFFFFFFu;
            const uint64_t slots = layer_slots_for(group.layer_mask & material_layers);
            for (int32_t s = 0; s < group.subpart_count; ++s) group.subparts[s].update_draws(group, slots, bits, recorder);
        }
        o->built_mask = 0xFFFFFFFFu;
    }
    // Outside the test, so an object with no matching pass slots also stops counting as queued.
    o->flags &= static_cast<uint16_t>(~1u);
}

void RenderModel::rebuild_object(RenderObject* o, uint64_t mask) {
    // A heap recording whose stream records start from those the object's draws already use.
    CommandList list(device, nullptr);
    // The object's earlier recording moves into the local list and the object's pointer is emptied
    // while submit records. The pointer is set again from list.finished, which must be read after
    // finish_and_reset.
    list.finished = o->command_list;
    CommandList::load_finished(list.cache, o->command_list);
    o->command_list = nullptr;
    SceneSubmit submit;
    submit.device = device;
    submit.shared_block = shared_block;
    submit.list = &list;
    submit.layer_slots = layer_slots;
    submit.pass_table = pass_table;
    submit.args_a = &indirect_args_a;
    submit.args_b = &indirect_args_b;
    submit.skin = skin_buffers;
    o->submit(submit, mask);
    list.finish_and_reset();
    o->command_list = list.finished;
    list.cache.clear();
}

void RenderModel::update_objects() {
    // A linear search, run for each object when layers are dirty, so the cost is objects times
    // queue length.
    auto queued = [&](RenderObject* o) {
        for (int32_t i = 0; i < dirty_objects.count; ++i)
            if (dirty_objects.items[i] == o) return true;
        return false;
    };
    if (dirty_layers) {
        // Queued objects are rebuilt in full, the others only for the changed slots: with
        // dirty_layers 0b100 an unqueued object redoes slot 2 alone.
        for (RenderObject* o : objects) rebuild_object(o, queued(o) ? ~uint64_t{0} : dirty_layers);
        dirty_layers = 0;
    } else {
        for (int32_t i = 0; i < dirty_objects.count; ++i) rebuild_object(dirty_objects.items[i], ~uint64_t{0});
    }
    for (int32_t i = 0; i < dirty_objects.count; ++i) dirty_objects.items[i]->flags &= static_cast<uint16_t>(~1u);
    // Only the count is dropped; the items array is kept for the next frame and freed by the
    // destructor.
    dirty_objects.count = 0;
}

// Follows the same steps as the overload without a recorder; a change to the choice of objects or
// masks belongs in both.
void RenderModel::update_objects(DrawRecorder& recorder) {
    auto queued = [&](RenderObject* o) {
        for (int32_t i = 0; i < dirty_objects.count; ++i)
            if (dirty_objects.items[i] == o) return true;
        return false;
    };
    if (dirty_layers) {
        for (RenderObject* o : objects) rebuild_object(o, queued(o) ? ~uint64_t{0} : dirty_layers, recorder);
        dirty_layers = 0;
    } else {
        for (int32_t i = 0; i < dirty_objects.count; ++i) rebuild_object(dirty_objects.items[i], ~uint64_t{0}, recorder);
    }
    for (int32_t i = 0; i < dirty_objects.count; ++i) dirty_objects.items[i]->flags &= static_cast<uint16_t>(~1u);
    dirty_objects.count = 0;
}

bool RenderModel::export_view(int32_t v, int32_t j, CullingTable* table) const {
    // Indices are checked before anything is written, so a refused call leaves the table as it
    // was. pass_table itself is taken to exist, as in a complete model.
    if (!table || v < 0 || v >= kPassTableViews || j < 0 || j >= 31) return false;
    CullView& c = table->views[j];
    pass_table->views[v].view_projection_matrix(c.view_projection);
    c.enabled = 1;
    // The exported view carries its matrix only: no planes are supplied and their use is switched
    // off.
    c.plane_count = 0;
    c.use_planes = 0;
    c.layer_mask = 1;
    return true;
}

void constant_upload_batch_flush(ConstantUploadBatch& batch, RenderContext& context) {
    const int32_t n = batch.queued();
    const ConstantBufferHandle* handles = batch.handles();
    for (int32_t i = 0; i < n; ++i)
        if (handles[i]) context.upload_constant_buffer(handles[i]);
    // A relaxed store orders nothing, so no thread may queue during the flush: a handle added
    // after the count was read would be dropped here without an upload.
    batch.counter().store(0, std::memory_order_relaxed);
}

PassView* RenderModel::current_view() {
    // The pointer leads into the pass table and is valid only while the model lives.
    return pass_table && selected_view < kPassTableViews ? &pass_table->views[selected_view] : nullptr;
}

PassView* RenderModel::copy_view(PassView* destination, const PassView* source) {
    // Ties the byte count to the layout: flags must sit at offset 432. Moving it stops the build
    // instead of copying the wrong span.
    static_assert(offsetof(PassView, flags) + 4 == 436);
    if (destination && source && destination != source) std::memcpy(static_cast<void*>(destination), source, 436);
    return destination;
}

const RenderStateBlock* RenderModel::build_skin_block() {
    engine_heap().free(skin_block);
    skin_block = nullptr;
    if (!skin_buffers) return nullptr;
    DrawBindings b{};
    const uint32_t slot = skin_buffers->binding_slot;
    // Eight sets fit the 8-bit mask: slot 3 gives 0x08. A slot of 8 or more still gets a block,
    // with no set bound.
    if (slot < 8) {
        b.resource_set_mask = static_cast<uint8_t>(1u << slot);
        b.resource_sets[slot] = skin_buffers->binding.set.value;
    }
    skin_block = RenderStateBlock::create(nullptr, 0, 0, 0, 0, nullptr, nullptr, &b);
    // Lent to the buffers, while the model keeps ownership and frees it on the next build or in
    // its destructor.
    skin_buffers->state_block = skin_block;
    return skin_block;
}

void RenderModelUpdateJob::kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef*) {
    // The size is checked before the input is used as a model; a null input then does nothing.
    kernel_check_size(in[0], sizeof(RenderModel));
    if (auto* model = in[0].as<RenderModel>()) model->update_objects();
}

const JobTypeDescriptor kRenderModelUpdateJobType = make_job_type(RenderModelUpdateJob::kernel, 0x5C3E0004);

namespace {
// Registers the job type during static initialisation. It must stay below the descriptor, since
// objects in one source file are initialised in order of definition.
const JobTypeRegistration s_render_model_update_job(kRenderModelUpdateJobType);
}  // namespace
