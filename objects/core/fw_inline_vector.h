#pragma once
// A framework vector with inline storage: data pointer, unsigned 32-bit count, and a capacity word
// whose low 24 bits hold the capacity and whose top byte is the inline flag (1 while the elements
// live in the vector's own inline area, which is never freed; 0 once they live in a block the
// vector owns). The start-up state (data at the inline area, count 0, the inline capacity, flag 1)
// is constant-initialised, so the vector is usable before any initialiser runs; its destructor,
// the exit action, frees an owned block.
//
// Growth: twice the old capacity (1 from 0), or the requested count when larger; the block comes
// from the framework's allocation callback and a growth that cannot be had throws std::bad_alloc
// with the vector as it was (core tables cannot lose entries: the caller's step fails). `reset` frees an owned block and restores the start-up state.
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "objects/core/fw_memory.h"
#include "script/binding/fatal_error.h"

template <typename T, uint32_t InlineCapacity>
struct FwInlineVector {
    static_assert(std::is_trivially_copyable_v<T>);
    static constexpr uint32_t kCapacityMask = 0x00FFFFFFu;
    static constexpr uint32_t kInlineFlag = 0x01000000u;

    T* data;
    uint32_t count;
    uint32_t capacity_word;
    T inline_elements[InlineCapacity == 0 ? 1 : InlineCapacity];

    constexpr FwInlineVector() : data(inline_elements), count(0), capacity_word(InlineCapacity | kInlineFlag), inline_elements{} {}
    ~FwInlineVector() { free_block(); }
    FwInlineVector(const FwInlineVector&) = delete;
    FwInlineVector& operator=(const FwInlineVector&) = delete;

    uint32_t capacity() const { return capacity_word & kCapacityMask; }
    bool is_inline() const { return (capacity_word >> 24) == 1; }
    T* begin() const { return data; }
    T* end() const { return data + count; }
    T& operator[](uint32_t i) const { return data[i]; }

    void reserve(uint32_t wanted) {
        const uint32_t old = capacity();
        if (wanted <= old) return;
        uint32_t grown = old ? old * 2 : 1;
        if (wanted > grown) grown = wanted;
        if (grown > kCapacityMask) fatal_error("inline vector: capacity past its limit");
        T* block = static_cast<T*>(fw_core_alloc(sizeof(T) * grown));
        if (!block) throw std::bad_alloc();
        if (count) std::memcpy(static_cast<void*>(block), data, sizeof(T) * count);
        free_block();
        data = block;
        capacity_word = grown;  // the inline flag is cleared
    }
    void push(const T& item) {
        T copy = item;  // the item may be an element, which the growth moves
        if (count == capacity()) reserve(count + 1);
        data[count] = copy;
        count += 1;
    }
    // Back to the start-up state: count 0, an owned block freed, the inline area in use.
    void reset() {
        count = 0;
        free_block();
        data = inline_elements;
        capacity_word = InlineCapacity | kInlineFlag;
    }

private:
    void free_block() {
        if (!is_inline() && capacity() != 0) fw_mem_free(data);
    }
};
