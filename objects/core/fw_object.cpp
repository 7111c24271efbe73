/*
 * Ends an object's life: the last release calls destroy, which runs the destructor chain and
 * returns the memory to its source.
 */
#include "objects/core/fw_object.h"

#include "objects/core/fw_type.h"

FwObject::~FwObject() {
    if (flags_ & kHasRoutedHandlers) fw_event_registry_forget(this);
}

FwObject* FwObject::delete_object(uint32_t flags) {
    // Read the memory facts before the destructor chain runs over them.
    const Memory source = memory_;
    const size_t size = small_size_;
    void* memory = this;
    this->~FwObject();
    if ((flags & kFwDeleteFree) && !(flags & kFwDeleteKeepMemory)) {
        // Caller-supplied memory matches neither branch and is left alone.
        if (source == Memory::kSmall) {
            fw_small_free(memory, size);
        } else if (source == Memory::kFrameworkHeap) {
            fw_mem_free(memory);
        }
    }
    return this;
}

FwType* FwObject::get_type() const { return fw_core_object_type(); }

int32_t FwObject::destroy() {
    delete_object(kFwDeleteFree);
    return 0;
}

int32_t FwObject::release() {
    // Holds the count before the decrement: 2 returns 1, while 1 destroys the object.
    const int32_t before = release_count();
    if (before == 1) return destroy();
    return before - 1;
}
