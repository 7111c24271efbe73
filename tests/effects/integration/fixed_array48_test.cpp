// Insertion into a fixed array of 48-byte elements: the tail moves up, the ends and a full array.
#include <gtest/gtest.h>

#include <vector>

#include "effects/integration/fixed_array48.h"

namespace {

// The first byte of every element, in order.
std::vector<int> firsts(FixedArray48* a) {
    std::vector<int> v;
    for (int32_t i = 0; i < a->count; ++i) v.push_back(a->element(i)[0]);
    return v;
}

TEST(FixedArray48Test, InsertOpensAPlaceOrRefuses) {
    FixedArray48Of<4> s;
    FixedArray48* a = &s.array;
    ASSERT_EQ(reinterpret_cast<unsigned char*>(a->element(0)), s.elements);
    const struct {
        int32_t index;
        int value;  // stored in the opened element; -1: refused
        std::vector<int> after;
    } steps[] = {
        {1, -1, {}},          // beyond count on an empty array
        {0, 10, {10}},        // append to empty
        {1, 30, {10, 30}},    // at count: append
        {1, 20, {10, 20, 30}},
        {-1, -1, {10, 20, 30}},
        {4, -1, {10, 20, 30}},
        {0, 5, {5, 10, 20, 30}},
        {2, -1, {5, 10, 20, 30}},  // full
    };
    for (const auto& st : steps) {
        unsigned char* e = FixedArray48::insert_at(a, st.index);
        SCOPED_TRACE(st.index);
        if (st.value < 0) {
            EXPECT_EQ(e, nullptr);
        } else {
            ASSERT_EQ(e, a->element(st.index));
            e[0] = static_cast<unsigned char>(st.value);
            e[47] = static_cast<unsigned char>(st.value);
        }
        EXPECT_EQ(firsts(a), st.after);
    }
    // Whole elements moved: the last byte travelled with the first.
    for (int32_t i = 0; i < a->count; ++i) EXPECT_EQ(a->element(i)[47], a->element(i)[0]);
    EXPECT_EQ(FixedArray48::insert_at(nullptr, 0), nullptr);
}

}  // namespace
