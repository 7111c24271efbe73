#pragma once
// Small routines the platform services share with other parts of the engine: counted shared
// objects and the slot that holds one, the shared empty name and empty record, the release of a
// two-buffer record and the initial form of a platform handle record.
#include <cstdint>

#include "script/binding/name_handle.h"

// A shared object of the platform services: a plain (not atomic) reference count that starts at
// 0. The first reference taken runs on_first_reference; when the last one goes, on_last_release
// decides whether destroy runs.
class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() = default;

    virtual void on_first_reference() {}
    // True when the object is to be destroyed now that nothing refers to it.
    virtual bool on_last_release() { return true; }
    virtual void destroy() { delete this; }

    int32_t reference_count() const { return references_; }

private:
    friend struct RefPtr;
    int32_t references_ = 0;
};

// One counted reference to a RefCounted object, or null.
struct RefPtr {
    RefCounted* object = nullptr;

    // Drops the held reference (destroying the object when it was the last and the object agrees)
    // and takes one to `object`. Assigning the object already held changes nothing.
    static void assign(RefPtr& pointer, RefCounted* object);
};

// The string pool's one empty name (no reference is passed on).
NameHandle*& empty_name_ref();

// A record of three zero words shared by every caller that needs an empty one; made on first use
// and kept to the end of the process.
struct EmptyRecord {
    uint64_t words[3];
};
const EmptyRecord& empty_record_ref();

// Two buffers, each with its own owned flag: the first from the C allocator, the second a copy on
// the engine heap.
struct PlatformBuffer {
    void* data;
    uint8_t owns_data;
    void* copy;
    uint8_t owns_copy;

    // Frees what the record owns and clears those pointers; buffers it does not own stay.
    static void free(PlatformBuffer& record);
};

struct PlatformHandleRecord {
    int32_t handle;
    uint64_t size;
    uint16_t flags;

    // Handle -1, size 0, flags 0xFF00.
    static PlatformHandleRecord& init(PlatformHandleRecord& record);
};
