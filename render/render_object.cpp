// Render-object keys and queueing, sub-part draws, the per-model frame outputs.
#include "render/render_object.h"

#include <algorithm>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

bool RenderSubpart::add_draw(const CachedDraw& draw) {
    if (cached_count >= kSubpartMaxDraws) return false;
    draws[cached_count++] = draw;
    return true;
}

void RenderSubpart::update_draws(const RenderGroup& group, uint64_t slots, uint64_t rebuild, DrawRecorder& recorder) {
    for (int32_t i = cached_count - 1; i >= 0; --i) {
        const uint64_t bit = uint64_t{1} << (static_cast<uint32_t>(draws[i].layer_slot) & 63);
        if ((slots & bit) && !(rebuild & bit)) continue;
        if (draws[i].command) recorder.free_command(draws[i].command);
        draws[i] = draws[--cached_count];
    }
    const uint32_t n = topology_index_count(group.topology, primitive_count);
    for (uint64_t todo = rebuild & slots; todo; todo &= todo - 1) {
        const int32_t slot = __builtin_ctzll(todo);
        uint64_t key = 0;
        const void* command = recorder.record(group, slot, n, &key);
        if (!command) continue;
        CachedDraw d{};
        d.layer_slot = slot;
        d.sort_key = key;
        d.command = command;
        if (!add_draw(d)) {
            recorder.free_command(command);  // a sub-part keeps at most nine draws
            break;
        }
    }
}

uint32_t topology_index_count(int32_t topology, uint32_t p) {
    switch (topology) {
        case 0: return 3 * p;
        case 1: return p + 2;
        case 2: return 6 * p;
        case 3: return 2 * p;
        case 4: return p + 1;
        case 5: return p;
        default: return 0;
    }
}

void RenderObject::queue() {
    if (flags & 1) return;
    flags |= 1;
    if (!dirty_objects) return;
    DirtyObjectList& l = *dirty_objects;
    if (l.count == l.capacity) {
        const int32_t cap = l.capacity ? l.capacity * 2 : 16;
        void* grown = engine_heap().reallocate(l.items, sizeof(RenderObject*) * static_cast<size_t>(cap));
        if (!grown) fatal_error();
        l.items = static_cast<RenderObject**>(grown);
        l.capacity = cap;
    }
    l.items[l.count++] = this;
}

bool RenderObject::add_key(int16_t key) {
    for (int32_t i = 0; i < key_count; ++i)
        if (keys[i] == key) return false;
    if (key_count >= kRenderObjectMaxKeys) return false;
    keys[key_count++] = key;
    queue();
    return true;
}

bool RenderObject::remove_key(int16_t key) {
    for (int32_t i = 0; i < key_count; ++i)
        if (keys[i] == key) {
            keys[i] = keys[--key_count];
            queue();
            return true;
        }
    return false;
}

void RenderObject::release(RenderDevice* device, DrawRecorder& recorder) {
    for (int32_t g = 0; g < group_count; ++g) {
        RenderGroup& group = groups[g];
        if (group.cb) {
            if (group.owns_cb() && device) device->destroy_constant_buffer(group.cb);
            group.cb = 0;
        }
        for (int32_t s = 0; s < group.subpart_count && group.subparts; ++s) {
            RenderSubpart& sp = group.subparts[s];
            for (int32_t i = 0; i < sp.cached_count; ++i)
                if (sp.draws[i].command) recorder.free_command(sp.draws[i].command);
            sp.cached_count = 0;
        }
    }
    if (cb_override && device) device->destroy_constant_buffer(cb_override);
    cb_override = 0;
    engine_heap().free(skin_data);
    skin_data = nullptr;
    JointMask::free(joint_mask);
    joint_mask = nullptr;
    if (flags & 2) Pose::free(pose);
    pose = nullptr;
}

void RenderPassTable::reset_frame() {
    for (RenderPassRecord& p : passes) {
        p.parameter_count.store(0, std::memory_order_relaxed);
        if (p.side_array) p.side_array->count.store(0, std::memory_order_relaxed);
    }
}

void RenderPassTable::sort_pass(int32_t key) {
    if (key < 0 || key >= kPassKeyCount || !parameters) return;
    const RenderPassRecord& p = passes[key];
    const int32_t n = std::min(p.parameter_count.load(std::memory_order_relaxed), p.parameter_capacity);
    if (n <= 1 || p.parameter_first < 0 || p.parameter_first + n > parameter_total) return;
    PassParameter* first = parameters + p.parameter_first;
    std::stable_sort(first, first + n, [](const PassParameter& a, const PassParameter& b) { return a.key < b.key; });
}

bool ConstantUploadBatch::push_many(const ConstantBufferHandle* h, int32_t n) {
    if (n <= 0) return true;
    const int32_t first = count.fetch_add(n, std::memory_order_relaxed);
    const int32_t fit = std::clamp(capacity - first, 0, n);
    if (fit < n) count.fetch_sub(n - fit, std::memory_order_relaxed);
    for (int32_t i = 0; i < fit; ++i) handles[first + i] = h[i];
    return fit == n;
}

bool ConstantUploadBatch::push(ConstantBufferHandle handle) {
    const int32_t n = count.fetch_add(1, std::memory_order_relaxed);
    if (n >= capacity) {
        count.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    handles[n] = handle;
    return true;
}
