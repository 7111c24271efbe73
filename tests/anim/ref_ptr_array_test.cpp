#include "anim/ref_ptr_array.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A counted object that records its destruction and, optionally, looks at an array while dying.
struct Counted {
    int32_t references = 1;
    std::vector<int>* destroyed = nullptr;
    int id = 0;
    const RefPtrArray<Counted>* watched = nullptr;
    int32_t* watched_count = nullptr;

    void release() {
        if (--references > 0) return;
        if (watched) *watched_count = watched->count;
        destroyed->push_back(id);
        delete this;
    }
};

TEST(RefPtrArray, ClearDropsOneReferencePerElementAndFreesStorage) {
    std::vector<int> destroyed;
    auto* only = new Counted{1, &destroyed, 1};
    auto* shared = new Counted{1, &destroyed, 2};
    auto* kept = new Counted{2, &destroyed, 3};  // someone else holds a second reference
    RefPtrArray<Counted> list;
    list.init(-1);
    ASSERT_TRUE(list.push(only));
    ASSERT_TRUE(list.push(shared));
    shared->references += 1;  // the same object in two slots, a reference for each
    ASSERT_TRUE(list.push(shared));
    ASSERT_TRUE(list.push(kept));

    list.clear();
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2}));
    EXPECT_EQ(kept->references, 1);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity, 0);
    EXPECT_EQ(list.data, nullptr);
    EXPECT_EQ(list.grow_step, -1);

    // The array is usable again, and clearing an empty one does nothing.
    ASSERT_TRUE(list.push(kept));
    EXPECT_EQ(list.get(0), kept);
    list.clear();
    list.clear();
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 3}));
}

TEST(RefPtrArray, AnElementDestroyedDuringClearSeesTheArrayEmpty) {
    std::vector<int> destroyed;
    RefPtrArray<Counted> list;
    list.init(-1);
    int32_t seen = -1;
    auto* a = new Counted{1, &destroyed, 1, &list, &seen};
    ASSERT_TRUE(list.push(a));
    ASSERT_TRUE(list.push(static_cast<Counted*>(nullptr)));  // empty slots are skipped
    list.clear();
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(destroyed, (std::vector<int>{1}));
}

}  // namespace
