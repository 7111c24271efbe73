/*
 * Checks the life cycle of counted objects and of the pointer slots that hold them. Probe and
 * TwoFaced count their destructions in a global that the fixture resets before each test, and the
 * engine heap's live blocks show whether the memory was returned as well. Objects start with one
 * reference; slots take that reference over or add their own, and the object is destroyed when the
 * last one goes. The tests cover interface pointers, caller-owned memory, assignments whose order
 * matters, and failed allocation.
 */
#include <gtest/gtest.h>

#include "objects/core/fw_object.h"
#include "objects/core/fw_type.h"
#include "script/binding/heap.h"

namespace {

int g_destroyed = 0;

class Probe : public FwObject {
public:
    ~Probe() override { ++g_destroyed; }
};

class Service {
public:
    virtual ~Service() = default;
};

// An object with two interfaces: the first right after the header, the second further in.
class FirstFace : public FwInterface {};
class SecondFace : public FwInterface {};
class TwoFaced : public FwObject, public FirstFace, public SecondFace {
public:
    FW_OBJECT_WITH_INTERFACES
    ~TwoFaced() override { ++g_destroyed; }
};

// Holds a reference to another object; used to check that assign adds before it releases.
class Holder : public FwObject {
public:
    FwPtr<FwObject> child;
};

struct ObjectFixture : testing::Test {
    int64_t heap_before = engine_heap().live_blocks();
    void SetUp() override { g_destroyed = 0; }
};

}  // namespace

TEST_F(ObjectFixture, CountsStartAtOneAndTheLastReleaseDestroys) {
    Probe* p = fw_new<Probe>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ref_count(), 1);
    EXPECT_EQ(p->add_ref(), 2);
    EXPECT_EQ(p->release(), 1);
    EXPECT_EQ(g_destroyed, 0);
    // release() returns the remaining count. Zero means the object is gone, so p must not be used
    // from here on.
    EXPECT_EQ(p->release(), 0);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(engine_heap().live_blocks(), heap_before);
}

TEST_F(ObjectFixture, DeletingDestructorFreesOnlyWithBitZeroAndNotBitTwo) {
    struct Case {
        uint32_t flags;
        // Bit 0 asks for the memory to be freed and bit 2 overrules it: 1 and 3 free, while 5,
        // which is 4 + 1, does not. The destructor runs in all five cases.
        bool freed;
    } cases[] = {{0, false}, {1, true}, {4, false}, {5, false}, {3, true}};
    for (const Case& c : cases) {
        const int64_t before = engine_heap().live_blocks();
        Probe* p = fw_new<Probe>();
        // Kept as a plain address because the object is destroyed by the next call. Where its
        // memory stays allocated, the test returns it itself.
        void* memory = p;
        p->delete_object(c.flags);
        EXPECT_EQ(engine_heap().live_blocks(), c.freed ? before : before + 1) << c.flags;
        if (!c.freed) fw_mem_free(memory);
    }
    EXPECT_EQ(g_destroyed, 5);
}

TEST_F(ObjectFixture, ObjectsInCallerMemoryAreNeverFreed) {
    alignas(Probe) unsigned char room[sizeof(Probe)];
    Probe* p = new (room) Probe();
    const int64_t before = engine_heap().live_blocks();
    EXPECT_EQ(p->release(), 0);  // destroyed, memory left alone
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(engine_heap().live_blocks(), before);
}

TEST_F(ObjectFixture, InterfacesShareTheOwnersSingleCount) {
    TwoFaced* o = fw_new<TwoFaced>();
    FirstFace* a = o;
    SecondFace* b = o;
    // The two interface parts sit at different addresses inside one object, yet both lead to the
    // same owner and the same count.
    EXPECT_NE(static_cast<void*>(a), static_cast<void*>(b));
    EXPECT_EQ(a->add_ref(), 2);
    EXPECT_EQ(b->add_ref(), 3);
    EXPECT_EQ(b->ref_count(), 3);
    EXPECT_EQ(a->owner(), b->owner());
    EXPECT_EQ(b->release(), 2);
    EXPECT_EQ(a->release(), 1);
    // The last reference may be dropped through any of the interfaces, and the whole object is
    // destroyed.
    EXPECT_EQ(b->release(), 0);
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ObjectFixture, AssignWithTheHeldPointerChangesNoCount) {
    Probe* p = fw_new<Probe>();
    FwPtr<Probe> slot;
    // Publishing hands the creation reference to the slot without adding one, so the count stays 1
    // and the test must not release p itself.
    fw_publish(slot, p);
    EXPECT_EQ(p->ref_count(), 1);
    slot.assign(p);
    EXPECT_EQ(p->ref_count(), 1);
    slot.assign(nullptr);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(slot.get(), nullptr);
}

TEST_F(ObjectFixture, AssignTakesTheNewReferenceBeforeDroppingTheOld) {
    // The slot holds a holder whose only reference to `inner` is its child; assigning `inner`
    // to the slot must not destroy it on the way.
    Holder* outer = fw_new<Holder>();
    Probe* inner = fw_new<Probe>();
    fw_publish(outer->child, inner);
    FwPtr<FwObject> slot;
    fw_publish(slot, outer);
    // inner goes from 1 to 2, then the slot drops outer, whose child takes inner back to 1.
    // Dropping outer first would bring inner to 0 and leave the slot with a destroyed object.
    // Holder does not count its own destruction, so g_destroyed speaks for inner alone.
    slot.assign(outer->child.get());
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(slot.get(), inner);
    EXPECT_EQ(inner->ref_count(), 1);
    slot.reset();
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ObjectFixture, MoveAssignBetweenSlotsOfTheSameObjectChangesNothing) {
    Probe* p = fw_new<Probe>();
    FwPtr<Probe> a = FwPtr<Probe>::adopt(p);
    // adopt() takes over the existing reference, while this constructor adds one, which makes 2.
    FwPtr<Probe> b(p);
    EXPECT_EQ(p->ref_count(), 2);
    // Both slots already hold p, so the source is not emptied and each keeps its reference.
    a.move_assign(b);
    EXPECT_EQ(a.get(), p);
    EXPECT_EQ(b.get(), p);
    EXPECT_EQ(p->ref_count(), 2);
    FwPtr<Probe> c;
    // Here the slots differ: the reference moves from b to c, b becomes null and the count does
    // not change.
    c.move_assign(b);
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_EQ(p->ref_count(), 2);
}

TEST_F(ObjectFixture, CopiesAndMovesOfSlotsKeepCountsBalanced) {
    Probe* p = fw_new<Probe>();
    {
        FwPtr<Probe> a = FwPtr<Probe>::adopt(p);
        FwPtr<Probe> b = a;
        EXPECT_EQ(p->ref_count(), 2);
        FwPtr<Probe> c = std::move(b);
        EXPECT_EQ(p->ref_count(), 2);
        // The move left b empty, so this copy adds a third reference. All three go when the block
        // ends.
        b = c;
        EXPECT_EQ(p->ref_count(), 3);
    }
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(engine_heap().live_blocks(), heap_before);
}

TEST_F(ObjectFixture, AFailedAllocationGivesANullObject) {
    struct FailingHeap : Heap {
        void* allocate(size_t, size_t) override { return nullptr; }
    } failing;
    Heap* field = &failing;
    fw_install_allocators(&field);
    EXPECT_EQ(fw_new<Probe>(), nullptr);
    // The failing heap is local, so the allocators are reset before it leaves scope.
    fw_reset_allocators();
    FwPtr<Probe> slot;
    fw_publish(slot, static_cast<Probe*>(nullptr));
    EXPECT_EQ(slot.get(), nullptr);
}
