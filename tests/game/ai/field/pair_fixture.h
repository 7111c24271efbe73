/*
 * PairBlock owns the storage of a value pair and hands it to a kernel as a ComponentRef, with
 * ListPair as its form for two entity lists.
 */
#pragma once
// Value pairs for kernel tests: 16-byte aligned storage with the pair header written.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "script/hosting/component_table.h"
#include "vector/value_pair.h"

namespace field_test {

struct PairBlock {
    std::unique_ptr<uint8_t[]> raw;
    uint8_t* p;
    int32_t size;
    PairBlock(int32_t alignment, int32_t element_size) {
        // The element offset covers the header and its padding, so size is the exact length a
        // kernel is told, without the 16 spare alignment bytes.
        size = ValuePair::element_offset(alignment) + 2 * element_size;
        raw.reset(new uint8_t[static_cast<size_t>(size) + 16]());
        p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw.get()) + 15) & ~uintptr_t{15});
        *pair() = ValuePair{alignment, element_size};
    }
    ValuePair* pair() { return reinterpret_cast<ValuePair*>(p); }
    template <class T>
    T* at(int k) {
        return static_cast<T*>(ValuePair::element_at(pair(), k));
    }
    // A non-zero delta misstates the size only; the storage does not change.
    ComponentRef ref(int32_t delta = 0) { return ComponentRef{size + delta, p}; }
};

struct ListPair : PairBlock {
    ListPair() : PairBlock(8, sizeof(EntityList)) {
        for (int k = 0; k < 2; ++k) *at<EntityList>(k) = EntityList::make();
    }
    // Returns the object itself so that calls can be chained.
    ListPair& add(int k, std::initializer_list<uint8_t> entities) {
        for (uint8_t e : entities) at<EntityList>(k)->push(e);
        return *this;
    }
};

inline ComponentRef table_ref(ComponentTable* t) { return ComponentRef{static_cast<int64_t>(t->byte_size()), t}; }

}  // namespace field_test
