#pragma once
// The growable array of 8-byte pointers of the DynArray family: plain pointers copied as they
// are, owning pointers moved in, slots resized with nulls.
#include <cstdint>
#include <cstring>

#include "script/binding/dyn_array.h"

struct PointerArray : DynArray8 {
    // dest = {null, 0, 0, src's grow step}, the source's capacity reserved, the pointers appended
    // as they are; std::bad_alloc (dest empty) when the room cannot be had.
    static void copy_construct(PointerArray* dest, const PointerArray& src);
    void*& pointer(int32_t i) const { return as<void*>(i); }
    // Appends p with the array's growth rules (its index is then count - 1); false, the array
    // unchanged, when the storage cannot grow.
    bool push_back(void* p) {
        void* slot = count < capacity ? at(count++) : insert_at(count);
        if (!slot) return false;
        std::memcpy(slot, &p, sizeof p);
        return true;
    }
    // Moves the owning pointer at *source into a new slot at `index` (0 to count; entries from
    // there move up) and nulls *source. False, with the array and *source unchanged, when the
    // index lies outside that range or the storage cannot grow.
    template <typename T>
    bool insert_moved(T** source, int32_t index) {
        if (index < 0 || index > count) return false;
        void* slot = insert_at(index);
        if (!slot) return false;
        void* p = *source;
        std::memcpy(slot, &p, sizeof p);
        *source = nullptr;
        return true;
    }
    template <typename T>
    bool push_back_moved(T** source) { return insert_moved(source, count); }
    // Takes the first slot holding p out of the array (later entries move down, nothing is
    // freed); false when no slot holds it.
    bool remove_pointer(const void* p) {
        for (int32_t i = 0; i < count; ++i) {
            if (pointer(i) != p) continue;
            std::memmove(at(i), at(i + 1), static_cast<size_t>(count - i - 1) * sizeof(void*));
            count -= 1;
            return true;
        }
        return false;
    }
    // count = n: null pointers appended (storage reserved for n first), or trailing entries
    // dropped without freeing anything. False when the storage cannot grow (count unchanged).
    static bool resize(PointerArray& array, int32_t n) {
        if (n > array.count) {
            if (n > array.capacity && !array.reserve(n)) return false;
            while (array.count < n) {
                void* slot = array.insert_at(array.count);
                if (!slot) return false;
                std::memset(slot, 0, 8);
            }
        }
        array.count = n < 0 ? 0 : n;
        return true;
    }
};
