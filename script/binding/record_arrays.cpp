/*
 * Adds and drops records that hold counted references to interned names. New records take a
 * reference to the shared empty name, so the release loops treat each name word alike. Names are
 * released before the count or storage that reaches them goes.
 */
#include "script/binding/record_arrays.h"

#include <cstring>

void Array16::release_names() {
    for (int32_t i = count - 1; i >= 0; --i) name_release_and_clear(*reinterpret_cast<NameHandle**>(at(i)));
    count = 0;
}

unsigned char* Array32::append_empty() {
    if (count >= capacity) {
        if (grow_step == 0) return nullptr;
        // A negative step doubles, so capacity 8 asks for 16; step 4 asks for 12. The 64-bit
        // result cannot overflow before the range check.
        int64_t n = grow_step < 0 ? static_cast<int64_t>(capacity) * 2 : static_cast<int64_t>(capacity) + grow_step;
        // Doubling capacity 0 gives 0, which would add no room.
        if (n < 1) n = 1;
        if (n > INT32_MAX || !reserve(static_cast<int32_t>(n))) return nullptr;
    }
    unsigned char* slot = at(count);
    std::memset(slot, 0, 32);
    *reinterpret_cast<NameHandle**>(slot) = name_add_ref(g_empty_name);
    count += 1;
    return slot;
}

bool Array32::resize(int32_t n) {
    if (n < 0) n = 0;
    if (n > count) {
        // With room reserved first, append_empty never has to grow, so the loop ends.
        if (n > capacity && !reserve(n)) return false;
        while (count < n) append_empty();
    } else {
        for (int32_t i = n; i < count; ++i) name_release_and_clear(name_at(i));
        count = n;
    }
    return true;
}

void Array32::release_names() {
    for (int32_t i = count - 1; i >= 0; --i) name_release_and_clear(name_at(i));
    count = 0;
}

void Array32::destroy() {
    release_names();
    release();
}

NamedEntry40* NamedList::append() {
    auto* e = static_cast<NamedEntry40*>(insert_at(count));
    if (!e) return nullptr;
    e->name_a = name_add_ref(g_empty_name);
    e->name_b = name_add_ref(g_empty_name);
    e->items.init(-1);
    return e;
}

void NamedList::clear() {
    for (int32_t i = count - 1; i >= 0; --i) {
        NamedEntry40& e = entry(i);
        e.items.release();
        e.items.capacity = 0;
        name_release_and_clear(e.name_b);
        name_release_and_clear(e.name_a);
    }
    count = 0;
}
