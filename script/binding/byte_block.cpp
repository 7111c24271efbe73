/*
 * Implements two script-visible blocks of raw bytes: a zero-filled one from the engine heap with a
 * chosen alignment, and a resizable buffer from aligned operator new that may or may not own its
 * storage. Construction allocates and then reports the bytes to the script budget; destruction
 * takes the same amount off again, computed from the stored capacity. An explicit script release
 * runs that same destruct function. Storage must go back through the allocator it came from, and
 * for the buffer at the alignment it was allocated with.
 */
#include "script/binding/byte_block.h"

#include <cstring>
#include <new>

#include "script/binding/heap.h"
#include "script/binding/name_handle.h"

LuaBoundClass g_aligned_block_class;
LuaBoundClass g_owned_buffer_class;

namespace {

// A power of two has a single bit set, so clearing the lowest one leaves zero: 16 & 15 is 0, while
// 24 & 23 is 16. Zero and negatives are ruled out first.
bool power_of_two(int64_t a) { return a > 0 && (a & (a - 1)) == 0; }
// Zero stands for the default alignment. allocate and deallocate both resolve it here, so a buffer
// that stores 0 is freed with the value it was allocated with.
int32_t effective_alignment(int32_t a) { return a == 0 ? OwnedBuffer::kDefaultAlignment : a; }

}  // namespace

void* OwnedBuffer::allocate(size_t n, int32_t alignment) {
    // The nothrow form returns null on failure, which the callers test for. The alignment must
    // already be a power of two.
    return ::operator new(n, std::align_val_t(static_cast<size_t>(effective_alignment(alignment))), std::nothrow);
}

void OwnedBuffer::deallocate(void* bytes, int32_t alignment) {
    if (bytes) ::operator delete(bytes, std::align_val_t(static_cast<size_t>(effective_alignment(alignment))));
}

OwnedBuffer& OwnedBuffer::move_assign(OwnedBuffer& other) {
    // Without this test a self-move would free the storage and then keep pointing at it.
    if (&other == this) return *this;
    if (owned) deallocate(data, alignment);
    data = other.data;
    capacity = other.capacity;
    size = other.size;
    alignment = other.alignment;
    owned = other.owned;
    // The source ends up empty and without ownership, so only this buffer will free the storage.
    // Its alignment field is left as it was.
    other.data = nullptr;
    other.capacity = other.size = 0;
    other.owned = 0;
    return *this;
}

void OwnedBuffer::reset() {
    // Storage that is not owned is merely forgotten, never freed.
    if (owned && data) deallocate(data, alignment);
    data = nullptr;
    capacity = size = 0;
    owned = 0;
}

// Moves the contents to a fresh block of exactly n bytes. Both failure returns come before any
// field changes, so the buffer then keeps its old storage. A negative n counts as 0, which
// succeeds and leaves no data.
bool OwnedBuffer::resize(int32_t n, int32_t new_alignment) {
    if (!power_of_two(effective_alignment(new_alignment))) return false;
    if (n < 0) n = 0;
    void* fresh = nullptr;
    if (n > 0) {
        fresh = allocate(static_cast<size_t>(n), new_alignment);
        if (!fresh) return false;
        // Only the bytes that fit both blocks are copied: going from 10 to 16 copies 10, from 16
        // to 10 also 10. The amount comes from capacity, not size.
        const int32_t keep = capacity < n ? capacity : n;
        if (data && keep > 0) std::memcpy(fresh, data, static_cast<size_t>(keep));
    }
    // The old storage goes back at the alignment it was allocated with.
    if (owned) deallocate(data, alignment);
    alignment = new_alignment;
    data = fresh;
    capacity = size = n;
    // The buffer owns its storage from here on, even if it pointed at borrowed bytes before; those
    // were copied and left alone.
    owned = 1;
    return true;
}

// The returned name carries a reference that the caller gives back with name_release, as describe
// does.
NameHandle* describe_bytes(const void* data, int32_t capacity) {
    PathString text;
    text.init();
    text.format("bytes at %p, %d bytes", data, capacity);
    return StringPool::instance().intern(text.data, static_cast<uint32_t>(text.length));
}

namespace {

// ---------------------------------------------------------------------------------------------
// AlignedBlock

// The largest alignment a block may ask for: one page. A larger one would reserve that many bytes
// for a block of any size.
constexpr int32_t kMaxBlockAlignment = 4096;

void construct_block(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* block = static_cast<AlignedBlock*>(object);
    *block = {nullptr, 0, 0, 0};
    // The block was set to empty above because these argument checks can raise a script error and
    // leave the constructor early.
    const int32_t size = lua_check_int32(L, first);
    const int32_t alignment = lua_check_int32(L, first + 1, 0, kMaxBlockAlignment);
    *block = {nullptr, size, size, alignment};
    if (size <= 0) return;
    // An alignment of 0 passes the range check but is refused here once size is positive; unlike
    // OwnedBuffer, this class has no default.
    if (!power_of_two(alignment)) {
        // luaL_error does not return, so the counts are cleared first; otherwise the object would
        // claim bytes it has no data for.
        block->capacity = block->size = 0;
        luaL_error(L, "AlignedBlock: size %d or alignment %d not usable", static_cast<int>(size), static_cast<int>(alignment));
    }
    void* data = engine_heap().allocate(static_cast<size_t>(size), static_cast<size_t>(alignment));
    if (!data) {
        block->capacity = block->size = 0;
        luaL_error(L, "AlignedBlock: cannot allocate %d bytes", static_cast<int>(size));
    }
    std::memset(data, 0, static_cast<size_t>(size));
    block->data = data;
    // A block the heap hands out as a small one counts against the script budget all the same.
    Heap::count_native_bytes(Heap::uncounted_bytes(static_cast<size_t>(size)));
}

void destruct_block(LuaClassDescriptor*, void* object) {
    auto* block = static_cast<AlignedBlock*>(object);
    // Capacity must still be what the constructor counted, so that the two budget changes cancel
    // out.
    if (block->data) Heap::count_native_bytes(-Heap::uncounted_bytes(static_cast<size_t>(block->capacity)));
    engine_heap().free(block->data);
    block->data = nullptr;
    block->capacity = block->size = 0;
}

// ---------------------------------------------------------------------------------------------
// OwnedBuffer

void construct_buffer(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const lua_Integer size = luaL_checkinteger(L, first);
    auto* buffer = static_cast<OwnedBuffer*>(object);
    buffer->data = nullptr;
    buffer->capacity = buffer->size = static_cast<int32_t>(size);
    buffer->alignment = 0;
    buffer->owned = 1;
    if (size <= 0) return;
    // Capacity is an int32_t, so a larger request never reaches the allocator and ends in the same
    // error as a failed allocation.
    void* data = size <= 0x7FFFFFFF ? OwnedBuffer::allocate(static_cast<size_t>(size), 0) : nullptr;
    if (!data) {
        buffer->capacity = buffer->size = 0;
        luaL_error(L, "OwnedBuffer: cannot allocate %d bytes", static_cast<int>(size));
    }
    buffer->data = data;
    Heap::count_native_bytes(Heap::uncounted_bytes(static_cast<size_t>(size)));
}

void destruct_buffer(LuaClassDescriptor*, void* object) {
    auto* buffer = static_cast<OwnedBuffer*>(object);
    // Budget and storage are given back under one condition, so a buffer that does not own its
    // bytes changes neither.
    if (buffer->owned && buffer->data) {
        Heap::count_native_bytes(-Heap::uncounted_bytes(static_cast<size_t>(buffer->capacity)));
        OwnedBuffer::deallocate(buffer->data, buffer->alignment);
    }
    buffer->data = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Shared methods. `release` frees the object early; the userdata then records the release by a
// cleared object word, so neither a later call nor the collector touches it again.

template <LuaBoundClass& C, void (*Destruct)(LuaClassDescriptor*, void*)>
int release_object(lua_State* L) {
    // A released object is still of its class: a second release finds nothing to do.
    const LuaClassDescriptor* d = LuaBinding::descriptor_of(L, 1);
    if (!d || !d->is_a(&C.descriptor)) lua_self<void>(L, C);
    auto* h = static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, 1));
    // A userdata flagged as a reference is left untouched, and a null object word means that an
    // earlier release already did the work.
    if ((h->descriptor_word & LuaBinding::kReferenceFlag) != 0 || !h->object) return 0;
    void* object = h->object;
    // The word is cleared before destruction, so the userdata never points at a destroyed object.
    h->object = nullptr;
    Destruct(&C.descriptor, object);
    return 0;
}

template <typename T, LuaBoundClass& C>
int capacity_of(lua_State* L) {
    // Scripts see this value as the `size` property, though it is read from capacity.
    lua_pushinteger(L, lua_self<T>(L, C)->capacity);
    return 1;
}

template <typename T, LuaBoundClass& C>
int describe(lua_State* L) {
    const T* object = lua_self<T>(L, C);
    NameHandle* text = describe_bytes(object->data, object->capacity);
    // The mask drops the top bit of length_word, leaving the length in the low 31 bits. Lua copies
    // the text, so the name can be released right after.
    lua_pushlstring(L, text->c_str(), text->length_word & 0x7FFFFFFFu);
    name_release(text);
    return 1;
}

// buffer:get(i) -> the byte at 0-based index i of the buffer's contents (its size), nil past them.
int buffer_get(lua_State* L) {
    const OwnedBuffer* b = lua_self<OwnedBuffer>(L, g_owned_buffer_class);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // The index is compared as a full lua_Integer, before any narrowing. With size 4, indices 0 to
    // 3 give a byte, while 4 and -1 give nil.
    if (i < 0 || i >= b->size || !b->data) lua_pushnil(L);
    else lua_pushinteger(L, static_cast<const uint8_t*>(b->data)[i]);
    return 1;
}

const LuaMethod kBlockMethods[] = {{"release", release_object<g_aligned_block_class, destruct_block>},
                                   {"describe", describe<AlignedBlock, g_aligned_block_class>}};
const LuaProperty kBlockProperties[] = {{"size", capacity_of<AlignedBlock, g_aligned_block_class>, nullptr}};
const LuaMethod kBufferMethods[] = {{"release", release_object<g_owned_buffer_class, destruct_buffer>},
                                    {"describe", describe<OwnedBuffer, g_owned_buffer_class>},
                                    {"get", buffer_get}};
const LuaProperty kBufferProperties[] = {{"size", capacity_of<OwnedBuffer, g_owned_buffer_class>, nullptr}};

// ctor_arg_count matches the two arguments construct_block reads, size and then alignment; the
// buffer's spec below declares just its size.
const LuaClassSpec kAlignedBlockSpec{
    .name = "AlignedBlock", .bound = &g_aligned_block_class, .storage = kLuaStorageObject, .alignment = 8,
    .size_of = lua_size_of<AlignedBlock>, .to_native = default_to_native, .push = default_push,
    .new_instance = default_new_instance, .construct = construct_block, .ctor_arg_count = 2,
    .destruct = destruct_block, .methods = kBlockMethods, .properties = kBlockProperties};
const LuaClassSpec kOwnedBufferSpec{
    .name = "OwnedBuffer", .bound = &g_owned_buffer_class, .storage = kLuaStorageObject, .alignment = 8,
    .size_of = lua_size_of<OwnedBuffer>, .to_native = default_to_native, .push = default_push,
    .new_instance = default_new_instance, .construct = construct_buffer, .ctor_arg_count = 1,
    .destruct = destruct_buffer, .methods = kBufferMethods, .properties = kBufferProperties};
LUA_REGISTER_CLASS(kAlignedBlockSpec);
LUA_REGISTER_CLASS(kOwnedBufferSpec);

}  // namespace
