/*
 * Drives an event slot through adding, removing, raising, copying and comparing handlers, with log
 * strings and the heap's live block count as evidence. The fixture's four listeners share one log
 * and one event, and a listener's act value decides what it does to that event while being called.
 * The checks follow the slot from empty to a single delegate to a list kept in a record, and it
 * does not go back to the single form when handlers are removed. Changes made during a raise are
 * the main subject: which handlers still run, and when emptied entries disappear.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/core/fw_delegate.h"
#include "script/binding/heap.h"

namespace {

using Handler = FwDelegate<void(int)>;
using Event = FwEvent<void(int)>;

// Listeners record calls as "<name><arg>" and may act on the event while it is raised.
struct Listener {
    std::string name;
    std::vector<std::string>* log;
    // May stay null as long as act is kNone, as with the forty listeners in the last test. The
    // other actions, apart from doing nothing, dereference it.
    Event* event = nullptr;
    enum class Act { kNone, kRemoveSelf, kAddOther, kRaiseAgain, kClearSlot } act = Act::kNone;
    Listener* other = nullptr;
    int depth = 0;

    // Builds a new delegate on each call. Removal still finds the added one, because delegates
    // with the same object and function compare equal. The delegate holds this listener's address,
    // so the listener must not move while it is bound.
    Handler handler() { return Handler::member<&Listener::on>(this); }
    void on(int value) {
        log->push_back(name + std::to_string(value));
        switch (act) {
            case Act::kNone: break;
            case Act::kRemoveSelf: event->remove(handler()); break;
            // Resetting act makes this a single addition; otherwise raise(2) in the growth test
            // would add the other listener again.
            case Act::kAddOther: event->add(other->handler()); act = Act::kNone; break;
            case Act::kRaiseAgain:
                // Only the first call raises again, since the nested call already sees depth 1.
                // With raise(1) the nested value is 11. depth is not counted down, so later raises
                // do not nest either.
                if (depth++ == 0) event->raise(value + 10);
                break;
            // Overwrites the very slot whose raise is calling this function.
            case Act::kClearSlot: *event = Event(); break;
        }
    }
};

struct EventFixture : testing::Test {
    std::vector<std::string> log;
    Event event;
    Listener a{"a", &log, &event}, b{"b", &log, &event}, c{"c", &log, &event}, d{"d", &log, &event};
    // Read before a test adds its first handler, so blocks that lists take and fail to return show
    // up as a difference.
    int64_t heap_before = engine_heap().live_blocks();
};

void free_function(int) {}

}  // namespace

TEST_F(EventFixture, AnUnboundDelegateIsNeverAdded) {
    event.add(Handler());
    // An object without a function counts as unbound too, so the slot must stay empty.
    event.add(Handler::bind(&a, nullptr));
    EXPECT_EQ(event.kind(), kFwDelegateEmpty);
    EXPECT_FALSE(event.is_bound());
    event.raise(1);
    EXPECT_TRUE(log.empty());
}

TEST_F(EventFixture, SlotGoesFromEmptyToSingleToListKeepingTheFirstHandlerFirst) {
    event.add(a.handler());
    EXPECT_EQ(event.kind(), kFwDelegateMember);
    event.raise(1);
    event.add(b.handler());
    EXPECT_EQ(event.kind(), kFwDelegateMulticast);
    event.raise(2);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "a2", "b2"}));
}

TEST_F(EventFixture, AHandlerRemovingItselfDuringARaise) {
    a.act = Listener::Act::kRemoveSelf;
    event.add(b.handler());
    event.add(a.handler());
    event.add(c.handler());
    // Handlers are called in the order b, a, c. The c1 entry shows that a's removal at the middle
    // position does not make the walk skip its successor.
    event.raise(1);
    EXPECT_EQ(event.handler_count(), 2u);
    event.raise(2);
    EXPECT_EQ(log, (std::vector<std::string>{"b1", "a1", "c1", "b2", "c2"}));
}

TEST_F(EventFixture, HandlersAddedDuringARaiseRunFromTheNextRaiseEvenAfterGrowth) {
    a.act = Listener::Act::kAddOther;
    a.other = &c;
    event.add(a.handler());
    event.add(b.handler());  // two handlers fill the inline room; the third forces a heap block
    // c joins while a is running but has no c1 entry, so the walk ends at the handlers present
    // when it began, even though the array moves to a new block.
    event.raise(1);
    EXPECT_EQ(event.record()->handlers.capacity(), 4u);
    EXPECT_FALSE(event.record()->handlers.is_inline());
    event.raise(2);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "a2", "b2", "c2"}));
}

TEST_F(EventFixture, AReRaiseRunsFullyAndPurgingWaitsForTheOuterRaise) {
    a.act = Listener::Act::kRaiseAgain;
    b.act = Listener::Act::kRemoveSelf;
    event.add(a.handler());
    event.add(b.handler());
    event.add(c.handler());
    event.raise(1);
    // Inner raise: a11, b11 (removes b), c11; outer goes on with the emptied b entry.
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "a11", "b11", "c11", "c1"}));
    // b left during the inner raise, but its entry is purged only once the outer one is done. a
    // and c remain, and no purge is left pending.
    EXPECT_EQ(event.handler_count(), 2u);
    EXPECT_EQ(event.record()->purge_pending, 0);
}

TEST_F(EventFixture, RemovingOutsideARaisePurgesAtOnceAndTheListStaysAList) {
    event.add(a.handler());
    event.add(b.handler());
    event.remove(a.handler());
    EXPECT_EQ(event.handler_count(), 1u);
    event.remove(b.handler());
    // The kind stays multicast with zero handlers, so the kind alone does not tell whether
    // anything will be called; is_bound() does.
    EXPECT_EQ(event.kind(), kFwDelegateMulticast);
    EXPECT_EQ(event.handler_count(), 0u);
    EXPECT_FALSE(event.is_bound());
    event.remove(c.handler());  // not there: nothing
    event.raise(1);
    EXPECT_TRUE(log.empty());
}

TEST_F(EventFixture, AHandlerThatClearsTheSlotDoesNotFreeTheListUnderTheRaise) {
    a.act = Listener::Act::kClearSlot;
    event.add(a.handler());
    event.add(b.handler());
    event.raise(5);
    // b5 appears after a has replaced the slot, so the list has to outlive its slot until the
    // raise ends. The block count below shows that it is then given back.
    EXPECT_EQ(log, (std::vector<std::string>{"a5", "b5"}));
    EXPECT_EQ(event.kind(), kFwDelegateEmpty);
    EXPECT_EQ(engine_heap().live_blocks(), heap_before);
}

TEST_F(EventFixture, CopiesAreDeep) {
    event.add(a.handler());
    event.add(b.handler());
    Event copy(event);
    EXPECT_NE(copy.record(), event.record());
    EXPECT_TRUE(copy.equals(event));
    copy.add(c.handler());
    EXPECT_FALSE(copy.equals(event));
    // c was added to the copy alone, so raising the source logs just a1 and b1.
    event.raise(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1"}));
    Event assigned;
    assigned = copy;
    assigned.remove(a.handler());
    EXPECT_EQ(copy.handler_count(), 3u);
}

TEST_F(EventFixture, ListsAreEqualOnlyWithPairwiseEqualHandlers) {
    Event other;
    event.add(a.handler());
    event.add(b.handler());
    other.add(a.handler());
    other.add(c.handler());
    EXPECT_FALSE(event.equals(other));
    // Taking c out and adding b leaves a, b in the same order as in the first event, and the
    // comparison goes pair by pair.
    other.remove(c.handler());
    other.add(b.handler());
    EXPECT_TRUE(event.equals(other));
}

TEST_F(EventFixture, DelegateKindsAndEquality) {
    const Handler f = Handler::from_function(free_function);
    EXPECT_EQ(f.kind(), kFwDelegateFunction);
    EXPECT_TRUE(f.equals(Handler::from_function(free_function)));
    EXPECT_FALSE(f.equals(a.handler()));
    EXPECT_TRUE(a.handler().equals(a.handler()));
    EXPECT_FALSE(a.handler().equals(b.handler()));
    EXPECT_FALSE(Handler::bind(&a, nullptr, 4).is_bound());
    // Adjustment only counts with a function.
    EXPECT_TRUE(Handler::bind(&a, nullptr, 4).equals(Handler::bind(&a, nullptr, 8)));
    EXPECT_TRUE(Handler().equals(Handler()));
}

TEST_F(EventFixture, RaiseUntilStopsAtTheFirstTrueAnswer) {
    event.add(a.handler());
    event.add(b.handler());
    event.add(c.handler());
    int budget = 2;
    // The predicate is asked before each handler. Budget 2 lets a run and becomes 1, lets b run
    // and becomes 0, and then 0 <= 0 answers true, so c is not called.
    event.raise_until(7, &budget, [](void* ctx) { return (*static_cast<int*>(ctx))-- <= 0; });
    EXPECT_EQ(log, (std::vector<std::string>{"a7", "b7"}));
}

TEST_F(EventFixture, ResultsOfBooleanEvents) {
    FwEvent<bool(int)> can;
    // With no handler to give an answer, a boolean event returns false.
    EXPECT_FALSE(can.raise(1));
    struct Answer {
        bool value;
        bool get(int) { return value; }
    } yes{true};
    can.add(FwDelegate<bool(int)>::member<&Answer::get>(&yes));
    EXPECT_TRUE(can.raise(1));
}

TEST_F(EventFixture, NothingLeaksAfterManyHandlers) {
    {
        Event e;
        // All forty listeners exist before the first handler is taken. Growing the vector
        // afterwards would move them and leave the delegates with stale addresses.
        std::vector<Listener> many(40, Listener{"x", &log});
        for (auto& l : many) e.add(l.handler());
        // Removes indexes 0, 2, up to 38, which leaves the twenty odd ones to be called.
        for (size_t i = 0; i < many.size(); i += 2) e.remove(many[i].handler());
        EXPECT_EQ(e.handler_count(), 20u);
        e.raise(0);
        EXPECT_EQ(log.size(), 20u);
    }
    EXPECT_EQ(engine_heap().live_blocks(), heap_before);
}
