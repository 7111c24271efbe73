#include "scene/records/name_array_utilities.h"

#include <cstring>
#include <new>

namespace {

// Shared by the array copies: same grow step, the source's capacity, elements in order. Room that
// cannot be had throws std::bad_alloc with the copy empty; with the room reserved, no insert
// grows.
template <size_t ElementSize, class Array>
void copy_elements(Array* dest, const Array& src, void (*each)(void* element)) {
    dest->init(src.grow_step);
    if (src.capacity > 0 && !dest->reserve(src.capacity)) throw std::bad_alloc();
    for (int32_t i = 0; i < src.count; ++i) {
        void* slot = dest->insert_at(dest->count);
        if (!slot) fatal_error("name array copy: an insert within the reserved room refused");
        std::memcpy(slot, src.at(i), ElementSize);
        if (each) each(slot);
    }
}

}  // namespace

int32_t NameIndexMap::index_of(const NameHashMap& map, const NameHandle* name) {
    if (!name || map.capacity <= 0) return map.capacity;
    bool found = false;
    const int32_t slot = map.find_slot(name->hash, NameArg(const_cast<NameHandle*>(name)), &found);
    return found ? slot : map.capacity;
}

unsigned char* NameIndexMap::find_value(const NameHashMap& map, const NameArg& name) {
    NameHandle* held = nullptr;
    name_handle_from_text(name, &held);
    // The empty name marks free slots: it is never an entry.
    const int32_t slot = map.is_empty_key(held) ? map.capacity : index_of(map, held);
    name_release(held);
    return slot >= 0 && slot < map.capacity ? map.value_at(slot) : nullptr;
}

void IntArray::copy_construct(IntArray* dest, const IntArray& src) { copy_elements<4>(dest, src, nullptr); }

void ObjectPtrArray::copy_construct(ObjectPtrArray* dest, const ObjectPtrArray& src) {
    copy_elements<8>(dest, src, [](void* element) {
        void* object;
        std::memcpy(&object, element, sizeof object);
        if (object) static_cast<SharedHandleHeader*>(object)->count.fetch_add(1);
    });
}

void NamedPointerGroup::copy_construct(NamedPointerGroup* dest, const NamedPointerGroup& src) {
    PointerArray::copy_construct(&dest->pointers, src.pointers);  // first: it may throw
    dest->name = name_add_ref(src.name);
    dest->flag_a = src.flag_a;
    dest->flag_b = src.flag_b;
}
