/*
 * Follows a vector from its inline area to owned blocks and back, checking its capacity word and
 * how many blocks it frees. The global free hook is replaced by one that counts and then passes
 * the block on, so memory is still returned while it is counted.
 */
#include "objects/core/fw_inline_vector.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

int g_frees;
void counting_free(Heap** field, void* block) {
    ++g_frees;
    fw_free_callback(field, block);
}

struct CountFrees {
    FwFreeCallback saved = g_fw_free;
    CountFrees() {
        g_frees = 0;
        g_fw_free = counting_free;
    }
    ~CountFrees() { g_fw_free = saved; }
};

}  // namespace

TEST(FwInlineVector, InlineAreaFirstThenOwnedBlocksAndResetRestoresTheStartState) {
    // Declared before the vector and so destroyed after it, which keeps the counting hook in place
    // while the vector's destructor runs.
    CountFrees frees;
    auto v = std::make_unique<FwInlineVector<int*, 2>>();
    int a = 1, b = 2, c = 3, d = 4, e = 5;
    EXPECT_EQ(v->data, v->inline_elements);
    // The low part of the word is the capacity, 2 here, and 0x01000000 marks the inline area as in
    // use. After the first growth the mark is gone and the word is a plain 4.
    EXPECT_EQ(v->capacity_word, 0x01000002u);
    v->push(&a);
    v->push(&b);
    EXPECT_TRUE(v->is_inline());
    v->push(&c);  // twice the inline capacity
    EXPECT_FALSE(v->is_inline());
    EXPECT_EQ(v->capacity_word, 4u);
    EXPECT_EQ(g_frees, 0);  // the inline area is never freed
    v->push(&d);
    v->push(&e);  // 4 -> 8: the old owned block goes back
    EXPECT_EQ(v->capacity(), 8u);
    EXPECT_EQ(g_frees, 1);
    EXPECT_EQ((*v)[0], &a);
    EXPECT_EQ((*v)[4], &e);
    v->reset();
    EXPECT_EQ(g_frees, 2);
    EXPECT_EQ(v->count, 0u);
    EXPECT_EQ(v->data, v->inline_elements);
    EXPECT_EQ(v->capacity_word, 0x01000002u);
    // This is unique_ptr's reset, which destroys the vector, unlike v->reset() above.
    v.reset();
    EXPECT_EQ(g_frees, 2);  // nothing owned at exit
}

TEST(FwInlineVector, ZeroInlineCapacityGrowsFromOneOrToTheRequest) {
    CountFrees frees;
    struct Case {
        uint32_t request;
        uint32_t capacity;
    } cases[] = {{1, 1}, {2, 2}, {3, 4}, {9, 9}};
    FwInlineVector<uint64_t, 0> v;
    EXPECT_EQ(v.capacity_word, 0x01000000u);
    for (const Case& c : cases) {
        v.reserve(c.request);
        EXPECT_EQ(v.capacity(), c.capacity) << c.request;
        EXPECT_FALSE(v.is_inline());
    }
    v.push(7);
    EXPECT_EQ(v[0], 7u);
    v.reset();
    EXPECT_EQ(v.capacity_word, 0x01000000u);
    // Growth gives back the blocks for 1, 2 and 4 elements, and reset the one for 9. The push
    // needed no new block.
    EXPECT_EQ(g_frees, 4);
}
