/*
 * Builds private constant buffers and resource sets from the layouts and groups of the loaded
 * shader library, then merges them into a draw's bindings. Each helper owns one device object: it
 * is made by create or init, given back by release, and written into the DrawBindings masks and
 * slot arrays by bind_to, which does nothing while the layout or group is null. The script class
 * registered here carries no behaviour.
 */
#include "render/constant_blocks.h"

#include <cstring>

#include "render/render_state.h"
#include "script/binding/hash.h"
#include "script/binding/heap.h"
#include "script/binding/lua_class.h"

// Forgets the fields without destroying the device buffer. As create() starts with this too, a
// block that still owns a buffer must go through release() first.
void ConstantBlock::clear() {
    layout = nullptr;
    data = nullptr;
    name = nullptr;
    handle = kNoConstantBuffer;
    size = 0;
}

void ConstantBlock::create(RenderDevice* device, const ConstantBufferLayout* l, uint32_t n, const void* initial) {
    clear();
    if (!l) return;
    const auto* lib = static_cast<const ShaderLibrary*>(g_render_system.shader_library);
    name = reinterpret_cast<const char*>(resolve_rel(&l->name));
    FixedName128 debug_name;
    FixedName128::assign(&debug_name, name);
    if (n == 0) {
        ConstantBufferRecord* defaults = lib ? device->constant_buffer(lib->constant_buffer_handle(l->buffer_index)) : nullptr;
        if (defaults) {
            n = defaults->size;
            initial = defaults->shadow();
        }
    }
    // A size still 0 here, with no library or no default record to take it from, makes no buffer,
    // and the block stays unbound.
    const ConstantBufferHandle h = n ? device->create_constant_buffer(debug_name, initial, n, 0x85, kNoConstantBuffer) : kNoConstantBuffer;
    ConstantBufferRecord* record = h ? device->constant_buffer(h) : nullptr;
    if (!record) return;  // layout and data stay null, the name stays set
    layout = l;
    data = record->shadow();
    handle = h;
    size = record->size;
}

void ConstantBlock::release(RenderDevice* device) {
    if (handle) device->destroy_constant_buffer(handle);
    clear();
}

void ResourceSetBinding::init(RenderDevice* device, const ResourceGroup* g) {
    // Releasing first lets one binding be initialised again for another group. It also reads the
    // old fields, so they must be zeroed or valid before the first call.
    release(device);
    if (!g || g->slot_count == 0) return;
    const uint32_t n = g->slot_count;
    handles = static_cast<uint16_t*>(engine_heap().allocate(sizeof(uint16_t) * n));
    if (!handles) return;
    std::memset(handles, 0, sizeof(uint16_t) * n);
    set = device->create_resource_set(n, 0, nullptr, kNoResourceSet);
    group = g;
    count = n;
}

void ResourceSetBinding::release(RenderDevice* device) {
    if (set) device->destroy_resource_set(set);
    if (handles) engine_heap().free(handles);
    handles = nullptr;
    set = kNoResourceSet;
    count = 0;
    group = nullptr;
}

// Names are matched by their 32-bit lower-case hashes, and the first equal slot wins. The result
// is the slot's shader_slot, which need not equal its index in the group.
int32_t ResourceSetBinding::slot_by_name(const char* name) const {
    if (!group || !name) return -1;
    const uint32_t hash = hash_name_lower32(name);
    const auto* slots = reinterpret_cast<const ResourceGroupSlot*>(resolve_rel(&group->slots));
    for (uint32_t i = 0; slots && i < group->slot_count; ++i)
        if (hash_name_lower32(reinterpret_cast<const char*>(resolve_rel(&slots[i].name))) == hash)
            return static_cast<int32_t>(slots[i].shader_slot);
    return -1;
}

// ---- Script class ----

namespace {
// The module's script class: empty, it only marks the module in the class registry.
struct ShaderBindingModule {
    uint8_t unused;
};
}  // namespace

LuaBoundClass g_shader_binding_module_class;

const LuaClassSpec kShaderBindingModuleSpec{
    .name = "ShaderBindingModule",
    .bound = &g_shader_binding_module_class,
    .storage = kLuaStorageObject,
    .alignment = 1,
    .size_of = lua_size_of<ShaderBindingModule>,
    .construct = lua_construct_default<ShaderBindingModule>,
    .destruct = lua_destruct<ShaderBindingModule>,
};
LUA_REGISTER_CLASS(kShaderBindingModuleSpec);

void ConstantBlock::bind_to(DrawBindings& bindings) const {
    if (!layout) return;
    const uint32_t r = layout->register_slot & 0xF;
    if (r >= 14) return;
    // Register 3, for example, sets mask bit 3 (value 8) and writes constant_buffers[3], replacing
    // whatever was bound there.
    bindings.constant_buffer_mask = static_cast<uint16_t>(bindings.constant_buffer_mask | (1u << r));
    bindings.constant_buffers[r] = handle.value;
}

void ResourceSetBinding::bind_to(DrawBindings& bindings) const {
    if (!group) return;
    const uint32_t g = group->group_index & 7;
    bindings.resource_set_mask = static_cast<uint8_t>(bindings.resource_set_mask | (1u << g));
    bindings.resource_sets[g] = set.value;
}
