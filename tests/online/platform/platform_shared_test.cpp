// Counted shared objects and their slots, the shared empty name and record, and the two small
// record routines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "online/platform/platform_shared.h"
#include "script/binding/heap.h"

namespace {

struct Counted final : RefCounted {
    int* firsts;
    int* lasts;
    int* destroyed;
    bool keep;
    Counted(int* f, int* l, int* d, bool keep_alive) : firsts(f), lasts(l), destroyed(d), keep(keep_alive) {}
    void on_first_reference() override { ++*firsts; }
    bool on_last_release() override {
        ++*lasts;
        return !keep;
    }
    void destroy() override {
        ++*destroyed;
        delete this;
    }
};

TEST(RefPtrTest, CountsReferencesAndDestroysOnTheLastOneTheObjectLetsGo) {
    int firsts = 0, lasts = 0, destroyed = 0;
    auto* object = new Counted(&firsts, &lasts, &destroyed, false);
    RefPtr a, b;
    RefPtr::assign(a, object);
    RefPtr::assign(b, object);
    EXPECT_EQ(object->reference_count(), 2);
    EXPECT_EQ(firsts, 1);
    RefPtr::assign(a, object);  // the same object again: nothing changes, nothing is destroyed
    EXPECT_EQ(object->reference_count(), 2);
    RefPtr::assign(a, nullptr);
    EXPECT_EQ(a.object, nullptr);
    EXPECT_EQ(lasts, 0);
    RefPtr::assign(b, nullptr);
    EXPECT_EQ(lasts, 1);
    EXPECT_EQ(destroyed, 1);

    // One that keeps itself when the last reference goes; a new first reference runs again.
    Counted kept(&firsts, &lasts, &destroyed, true);
    RefPtr c;
    RefPtr::assign(c, &kept);
    RefPtr::assign(c, nullptr);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(kept.reference_count(), 0);
    RefPtr::assign(c, &kept);
    EXPECT_EQ(firsts, 3);
    // Moving a slot to another object releases the first.
    Counted other(&firsts, &lasts, &destroyed, true);
    RefPtr::assign(c, &other);
    EXPECT_EQ(kept.reference_count(), 0);
    EXPECT_EQ(other.reference_count(), 1);
    RefPtr::assign(c, nullptr);
}

TEST(PlatformSharedTest, EmptyNameAndEmptyRecordAreSharedOnes) {
    EXPECT_EQ(empty_name_ref(), StringPool::instance().empty());
    EXPECT_STREQ(empty_name_ref()->c_str(), "");
    const EmptyRecord& r = empty_record_ref();
    EXPECT_EQ(&r, &empty_record_ref());
    for (uint64_t w : r.words) EXPECT_EQ(w, 0u);
}

TEST(PlatformSharedTest, BufferFreeReleasesOnlyWhatTheRecordOwns) {
    const uint8_t flags[][2] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
    for (const auto& f : flags) {
        const int64_t blocks = engine_heap().live_blocks();
        PlatformBuffer b{std::malloc(16), f[0], engine_heap().allocate(32), f[1]};
        void* data = b.data;
        void* copy = b.copy;
        PlatformBuffer::free(b);
        EXPECT_EQ(b.data, f[0] ? nullptr : data);
        EXPECT_EQ(b.copy, f[1] ? nullptr : copy);
        if (!f[0]) std::free(data);
        if (!f[1]) engine_heap().free(copy);
        EXPECT_EQ(engine_heap().live_blocks(), blocks);
    }
    PlatformBuffer none{nullptr, 1, nullptr, 1};
    PlatformBuffer::free(none);  // owned but absent: nothing to free
}

TEST(PlatformSharedTest, HandleRecordStartsWithNoHandle) {
    PlatformHandleRecord r;
    std::memset(&r, 0x5A, sizeof r);
    PlatformHandleRecord& same = PlatformHandleRecord::init(r);
    EXPECT_EQ(&same, &r);
    EXPECT_EQ(r.handle, -1);
    EXPECT_EQ(r.size, 0u);
    EXPECT_EQ(r.flags, 0xFF00);
}

}  // namespace
