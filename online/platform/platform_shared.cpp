/*
 * Swaps counted references, hands out shared empty values made on first use, and releases or
 * resets small platform records.
 */
#include "online/platform/platform_shared.h"

#include <cstdlib>

#include "script/binding/heap.h"

void RefPtr::assign(RefPtr& pointer, RefCounted* object) {
    if (pointer.object == object) return;  // dropping first would destroy what is about to be kept
    if (RefCounted* old = pointer.object) {
        // Cleared before the count drops, so code run by the old object's destruction finds this
        // slot empty.
        pointer.object = nullptr;
        if (--old->references_ == 0 && old->on_last_release()) old->destroy();
    }
    if (object) {
        // Runs while the count is still 0, and again if an object that declined destruction is
        // later referenced anew.
        if (object->references_ == 0) object->on_first_reference();
        ++object->references_;
        pointer.object = object;
    }
}

NameHandle*& empty_name_ref() {
    static NameHandle* empty = StringPool::instance().empty();
    return empty;
}

const EmptyRecord& empty_record_ref() {
    static const EmptyRecord record{};
    return record;
}

void PlatformBuffer::free(PlatformBuffer& record) {
    if (record.owns_copy && record.copy) {
        engine_heap().free(record.copy);
        record.copy = nullptr;
    }
    if (record.owns_data && record.data) {
        std::free(record.data);
        record.data = nullptr;
    }
}

PlatformHandleRecord& PlatformHandleRecord::init(PlatformHandleRecord& record) {
    record.handle = -1;
    record.size = 0;
    record.flags = 0xFF00;
    return record;
}
