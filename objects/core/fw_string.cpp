#include "objects/core/fw_string.h"

#include "objects/core/fw_memory.h"

bool FwString::grow(uint32_t n) {
    // Always moves to a larger block (twice the room, or n when that is more), even when n already
    // fits: append only calls it when the text must grow.
    if (n > kFwStringCapacityMask) return false;
    uint64_t grown = static_cast<uint64_t>(capacity()) * 2;
    if (grown < n) grown = n;
    if (grown > kFwStringCapacityMask) grown = kFwStringCapacityMask;
    const uint32_t new_capacity = static_cast<uint32_t>(grown);
    char* block;
    if (is_inline()) {
        block = static_cast<char*>(fw_mem_alloc(new_capacity + 1));
        if (!block) return false;
        std::memcpy(block, storage.chars, length + 1);
    } else {
        block = static_cast<char*>(fw_mem_realloc(storage.heap, new_capacity + 1));
        if (!block) return false;
    }
    storage.heap = block;
    capacity_word = new_capacity;
    return true;
}

uint32_t FwString::append(const char* chars, uint32_t n) {
    if (static_cast<uint64_t>(length) + n > capacity()) {
        const uint64_t want = static_cast<uint64_t>(length) + n;
        if (want > kFwStringCapacityMask || !grow(static_cast<uint32_t>(want))) {
            // Keep the text sound: append what the current room allows.
            n = capacity() - length;
        }
    }
    char* d = data();
    std::memmove(d + length, chars, n);
    length += n;
    d[length] = 0;
    return length;
}

uint32_t FwString::append_string(const FwString& other) {
    const char* chars = other.data();
    const uint32_t n = other.length;
    if (&other == this && static_cast<uint64_t>(length) + n > capacity()) {
        // Appending a string to itself across a growth: copy the source first.
        FwInlineString<23> copy(chars, n);
        return append(copy.data(), copy.length);
    }
    return append(chars, n);
}

void FwString::assign(const char* chars, uint32_t n) {
    if (chars == data()) return;
    clear();
    append(chars, n);
}

void FwString::free_storage() {
    if (!is_inline()) {
        fw_mem_free(storage.heap);
        // The inline room the instance was built with is not recorded once it moved; the heap
        // capacity is kept as the room the object itself offers no more, so fall back to the
        // smallest inline room every string has.
        capacity_word = kFwStringInlineFlag | 7;
        storage.chars[0] = 0;
    }
    length = 0;
    if (is_inline()) storage.chars[0] = 0;
}

void FwString::move_assign(FwString& source, uint32_t source_inline_capacity) {
    if (&source == this) return;
    if (source.is_inline()) {
        clear();
        append(source.storage.chars, source.length);
        source.clear();
        return;
    }
    if (!is_inline()) fw_mem_free(storage.heap);
    storage.heap = source.storage.heap;
    length = source.length;
    capacity_word = source.capacity_word;  // a heap string: inline flag clear
    source.init_inline(source_inline_capacity);
}
