// The named blob store and its script class.
#include "script/binding/blob_store.h"

#include <cstring>
#include <new>

#include "script/binding/heap.h"
#include "script/binding/lua_class.h"

BlobStore::~BlobStore() {
    // Each entry holds one reference to its interned name and one to its handle. Giving the handle
    // back frees its bytes only when no caller of load still holds it.
    for (int32_t i = 0; i < count_; ++i) {
        name_release(entries_[i].name);
        release(entries_[i].handle);
    }
    count_ = 0;
}

bool BlobStore::put(const char* name, size_t name_length, const void* bytes, size_t size) {
    // Oversized blobs are refused before anything changes, which also keeps the narrowing to
    // uint32_t below lossless.
    if (size > 0x7FFFFFFFu) return false;
    int32_t slot = -1;
    // Lengths are compared before bytes, so memcmp stays inside both names and a name with
    // embedded zero bytes is compared whole. With no match slot stays -1.
    for (int32_t i = 0; i < count_; ++i)
        if (entries_[i].name->length() == name_length && std::memcmp(entries_[i].name->c_str(), name, name_length) == 0)
            slot = i;
    // A full store still replaces: with 64 entries a known name goes on, and only a new one fails.
    if (slot < 0 && count_ >= kCapacity) return false;
    void* memory = engine_heap().allocate(sizeof(BlobStoreHandle), 16);
    // An empty blob still gets one byte, so a null pointer here can only mean a failed allocation.
    void* data = engine_heap().allocate(size ? size : 1, 16);
    // Both blocks are obtained before the entry is touched, so a failure leaves the earlier blob
    // of that name in place.
    if (!memory || !data) {
        engine_heap().free(memory);
        engine_heap().free(data);
        return false;
    }
    if (size) std::memcpy(data, bytes, size);
    // The count starts at 1, the store's own reference.
    auto* handle = new (memory) BlobStoreHandle{1, static_cast<uint32_t>(size), static_cast<unsigned char*>(data)};
    if (slot >= 0) {
        release(entries_[slot].handle);
        entries_[slot].handle = handle;
    } else {
        // The reference that intern returns stays with the entry until the destructor releases it.
        entries_[count_++] = {StringPool::instance().intern(name, static_cast<uint32_t>(name_length)), handle};
    }
    return true;
}

BlobStoreHandle* BlobStore::load(const NameHandle* name) {
    if (!name) return nullptr;
    for (int32_t i = 0; i < count_; ++i)
        if (entries_[i].name->length() == name->length() &&
            std::memcmp(entries_[i].name->c_str(), name->c_str(), name->length()) == 0) {
            // This reference belongs to the caller. After put and one load the count is 2;
            // replacing the blob drops it to 1, and the caller's release then frees the old bytes.
            ++entries_[i].handle->references;
            return entries_[i].handle;
        }
    return nullptr;
}

void BlobStore::release(BlobStoreHandle* handle) {
    if (!handle || --handle->references > 0) return;
    // The byte block goes first, because its address is read from the handle.
    engine_heap().free(handle->bytes);
    engine_heap().free(handle);
}

LuaBoundClass g_blob_store_class;

namespace {

// put(name, bytes): stores the bytes of a script string; true when stored.
int store_put(lua_State* L) {
    auto* store = lua_self<BlobStore>(L, g_blob_store_class);
    size_t name_length = 0, size = 0;
    // Index 1 is the store itself, so arguments start at 2. The explicit lengths let names and
    // contents hold zero bytes.
    const char* name = luaL_checklstring(L, 2, &name_length);
    const char* bytes = luaL_checklstring(L, 3, &size);
    lua_pushboolean(L, store->put(name, name_length, bytes, size));
    return 1;
}
int store_count(lua_State* L) {
    lua_pushinteger(L, lua_self<BlobStore>(L, g_blob_store_class)->count());
    return 1;
}
constexpr LuaMethod kStoreMethods[] = {{"put", store_put}};
constexpr LuaProperty kStoreProperties[] = {{"count", store_count, nullptr}};
const LuaClassSpec kStoreSpec{.name = "BlobStore",
                              .bound = &g_blob_store_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<BlobStore>,
                              .construct = lua_construct_default<BlobStore>,
                              .destruct = lua_destruct<BlobStore>,
                              .methods = kStoreMethods,
                              .properties = kStoreProperties};
LUA_REGISTER_CLASS(kStoreSpec);

}  // namespace
