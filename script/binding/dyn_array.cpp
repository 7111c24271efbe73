/*
 * Moves and resizes the raw storage behind the growable arrays, working on byte sizes so that one
 * body serves every element width. Insertion calls reserve when the array is full, then shifts the
 * tail to open a slot that the caller must fill. Elements are copied as bytes, so name handles
 * inside them are released only by the clearing functions at the end.
 */
#include "script/binding/dyn_array.h"

#include "script/binding/heap.h"

namespace dyn_array_detail {

bool reserve(void*& data, int32_t& capacity, size_t element_size, int32_t n) {
    if (n >= 1) {
        // Allocating before touching the old block means a failed growth leaves data and capacity
        // as they were.
        void* fresh = engine_heap().allocate(static_cast<size_t>(n) * element_size, 16);
        if (!fresh) return false;
        if (data && capacity > 0) {
            // Shrinking from 8 to 3 copies three elements; growing from 3 to 8 also copies three.
            int32_t keep = capacity < n ? capacity : n;
            std::memcpy(fresh, data, static_cast<size_t>(keep) * element_size);
        }
        engine_heap().free(data);
        data = fresh;
    }
    capacity = n;
    return true;
}

void* insert_at(void*& data, int32_t& capacity, int32_t& count, int32_t grow_step, size_t element_size, int32_t i) {
    // A slot can only open inside the elements or directly after the last one.
    if (i < 0 || i > count) return nullptr;
    if (count >= capacity) {
        if (grow_step == 0) return nullptr;
        int32_t n;
        if (grow_step < 0) {
            // Doubling an empty array gives 0, so it starts at 1 and then runs 2, 4, 8.
            n = capacity * 2;
            if (n <= 0) n = 1;
        } else {
            n = capacity + grow_step;
        }
        if (n == -1 || !reserve(data, capacity, element_size, n)) return nullptr;
    }
    unsigned char* base = static_cast<unsigned char*>(data);
    // The ranges overlap, hence memmove: with count 5 and i 2, slots 2 to 4 move to 3 to 5.
    if (i < count)
        std::memmove(base + static_cast<size_t>(i + 1) * element_size, base + static_cast<size_t>(i) * element_size,
                     static_cast<size_t>(count - i) * element_size);
    count += 1;
    return base + static_cast<size_t>(i) * element_size;
}

void release(void*& data, int32_t& capacity, int32_t& count) {
    count = 0;
    if (data) {
        engine_heap().free(data);
        data = nullptr;
        capacity = 0;
    }
}

}  // namespace dyn_array_detail

bool dyn_array8_append_all(DynArray8& array, const Span8& span) {
    int64_t need = array.count + span.count;
    if (need > array.capacity) {
        // This reserve ignores grow_step, so even a fixed array grows here.
        if (need > INT32_MAX || !array.reserve(static_cast<int32_t>(need))) return false;
    }
    for (int64_t i = 0; i < span.count; ++i) std::memcpy(array.at(array.count + static_cast<int32_t>(i)), span.at(i), 8);
    array.count += static_cast<int32_t>(span.count);
    return true;
}

void name_handle_array_release_all(DynArray8& array) {
    for (int32_t i = 0; i < array.count; ++i) name_release(array.as<NameHandle*>(i));
    array.count = 0;
}

namespace {
struct Entry24 {
    void* pointer;
    NameHandle* first;
    NameHandle* second;
};
}  // namespace

void dyn_array24_clear(DynArray24& array) {
    // Only the two names are released; the pointer is left alone.
    for (int32_t i = array.count - 1; i >= 0; --i) {
        Entry24& e = array.as<Entry24>(i);
        name_release_and_clear(e.first);
        name_release_and_clear(e.second);
    }
    array.count = 0;
}

void dyn_array24_destroy(DynArray24& array) {
    // Names must go first, since release drops the count and the storage holding their handles.
    dyn_array24_clear(array);
    array.release();
}

void dyn_array48_clear_names(DynArray48& array) {
    for (int32_t i = array.count - 1; i >= 0; --i) {
        NameHandle** name = reinterpret_cast<NameHandle**>(array.at(i) + 40);
        name_release_and_clear(*name);
    }
    array.count = 0;
}
