#pragma once
// A store of named byte blobs that table objects ask for by name. Loading hands out a reference-
// counted handle whose record gives the blob's bytes; the store keeps its blobs until it goes
// away, and a handle keeps its bytes alive past a blob's replacement.
#include <cstddef>
#include <cstdint>

#include "script/binding/name_handle.h"

struct BlobStoreHandle {
    int32_t references;
    uint32_t size;
    unsigned char* bytes;  // engine heap, 16-byte aligned
};

class BlobStore {
public:
    BlobStore() = default;
    ~BlobStore();
    BlobStore(const BlobStore&) = delete;
    BlobStore& operator=(const BlobStore&) = delete;

    // Stores a copy of the bytes under the name (replacing a blob of that name); false when the
    // store is full or the heap has no room.
    bool put(const char* name, size_t name_length, const void* bytes, size_t size);
    // A new reference to the blob of the name, or null when there is none.
    BlobStoreHandle* load(const NameHandle* name);
    // Gives a reference back; the bytes go with the last one.
    static void release(BlobStoreHandle* handle);
    int32_t count() const { return count_; }

private:
    static constexpr int32_t kCapacity = 64;
    struct Entry {
        NameHandle* name;
        BlobStoreHandle* handle;
    };
    Entry entries_[kCapacity] = {};
    int32_t count_ = 0;
};

struct LuaBoundClass;
extern LuaBoundClass g_blob_store_class;
