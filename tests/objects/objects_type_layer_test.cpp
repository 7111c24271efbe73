// What the view models need of the framework's type layer: a type first asked for inside another
// type's init is complete before that init goes on, string moves, boolean multicast results with
// the purge after the outermost raise, and change notification that builds no symbol unheard.
#include <gtest/gtest.h>

#include "objects/core/fw_core.h"
#include "script/binding/heap.h"

namespace {

// ---- a type asked for from inside another's init -------------------------------------------------

bool g_inner_complete_when_outer_resumed = false;

FwType* inner_type();
void inner_init(FwTypeInitContext* c) {
    c->set_base(fw_core_object_type());
    FwType::add_float_member(c, "InnerValue", 8);
}
FwType* inner_type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "TypeLayerTest.Inner", fw_type_factory_class, inner_init);
}
FwType* outer_type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "TypeLayerTest.Outer", fw_type_factory_class, [](FwTypeInitContext* c) {
        FwType* inner = inner_type();  // first request of the inner type
        g_inner_complete_when_outer_resumed =
            inner && inner->base() == fw_core_object_type() &&
            fw_type_find_member(inner, fw_symbol_from_name("InnerValue")) != nullptr;
        c->set_base(inner);
    });
}

TEST(TypeLayer, ATypeFirstAskedForInsideAnInitIsCompleteBeforeItGoesOn) {
    FwType* outer = outer_type();
    ASSERT_NE(outer, nullptr);
    EXPECT_TRUE(g_inner_complete_when_outer_resumed);
    EXPECT_EQ(outer->base(), inner_type());
    EXPECT_EQ(fw_type_get_by_name("TypeLayerTest.Inner", fw_type_factory_class, inner_init), inner_type());
}

// ---- string moves ----------------------------------------------------------------------------------

TEST(TypeLayer, StringMoveAssign) {
    {  // an inline source is copied and emptied
        FwString23 a("destination");
        FwString23 b("short");
        a.move_assign(b, 23);
        EXPECT_STREQ(a.c_str(), "short");
        EXPECT_TRUE(a.is_inline());
        EXPECT_EQ(b.size(), 0u);
        EXPECT_STREQ(b.c_str(), "");
    }
    {  // a heap source hands its block over; the destination's own block is freed first
        const int64_t before = engine_heap().live_blocks();
        FwString23 a("a destination text that is on the heap");
        FwString23 b("a source text that is also on the heap!!");
        const char* block = b.c_str();
        a.move_assign(b, 23);
        EXPECT_EQ(a.c_str(), block);
        EXPECT_FALSE(a.is_inline());
        EXPECT_STREQ(a.c_str(), "a source text that is also on the heap!!");
        EXPECT_TRUE(b.is_inline());
        EXPECT_EQ(b.capacity(), 23u);
        EXPECT_EQ(b.size(), 0u);
        EXPECT_EQ(engine_heap().live_blocks(), before + 1);  // one block left, now a's
    }
    FwString23 same("same text");
    same.move_assign(same, 23);
    EXPECT_STREQ(same.c_str(), "same text");
}

// ---- boolean multicast -----------------------------------------------------------------------------

struct Answer {
    bool value;
    int calls = 0;
    FwEvent<bool(FwObject*)>* event = nullptr;
    FwDelegate<bool(FwObject*)>* remove_me = nullptr;
    bool get(FwObject*) {
        ++calls;
        if (event && remove_me) {
            event->remove(*remove_me);
            remove_me = nullptr;
            // Raising again inside the raise: the removed handler is not purged yet.
            event->raise(nullptr);
        }
        return value;
    }
};

TEST(TypeLayer, BooleanMulticastGivesTheLastResultAndPurgesAfterTheOutermostRaise) {
    FwEvent<bool(FwObject*)> can;
    EXPECT_FALSE(can.raise(nullptr));
    Answer yes{true}, no{false}, remover{true};
    const auto d_yes = FwDelegate<bool(FwObject*)>::member<&Answer::get>(&yes);
    const auto d_no = FwDelegate<bool(FwObject*)>::member<&Answer::get>(&no);
    can.add(d_yes);
    can.add(d_no);
    EXPECT_EQ(can.kind(), kFwDelegateMulticast);
    EXPECT_FALSE(can.raise(nullptr));  // the last handler answers
    FwEvent<bool(FwObject*)> other;
    other.add(d_no);
    other.add(d_yes);
    EXPECT_TRUE(other.raise(nullptr));

    auto d_remover = FwDelegate<bool(FwObject*)>::member<&Answer::get>(&remover);
    remover.event = &can;
    remover.remove_me = const_cast<FwDelegate<bool(FwObject*)>*>(&d_yes);
    can.add(d_remover);
    EXPECT_EQ(can.handler_count(), 3u);
    EXPECT_EQ(can.handler_count(), 3u);
    EXPECT_TRUE(can.raise(nullptr));  // the remover answers last
    EXPECT_EQ(yes.calls, 3);  // the two plain raises and the outer one; the inner raise skipped it
    EXPECT_EQ(can.handler_count(), 2u);  // purged once the outer raise ended
    EXPECT_EQ(can.record()->raise_depth, 0);
}

// ---- notification ------------------------------------------------------------------------------------

class Notifier final : public NotifyingObject {};

TEST(TypeLayer, NotificationBuildsNoSymbolWithoutListeners) {
    FwPtr<Notifier> n = FwPtr<Notifier>::adopt(fw_new<Notifier>());
    EXPECT_FALSE(n->has_property_listeners());
    fw_notify_property_changed(n.get(), "TypeLayerTest.Unheard");
    EXPECT_EQ(fw_symbol_lookup("TypeLayerTest.Unheard"), kFwNoSymbol);
    struct Seen {
        FwSymbol last = 0;
        FwObject* sender = nullptr;
        void on(FwObject* s, const FwSymbol* name) {
            sender = s;
            last = *name;
        }
    } seen;
    FwChangeNotifier* notifier = n.get();
    n->property_changed.add(FwNamedPropertyChangedHandler::member<&Seen::on>(&seen));
    EXPECT_TRUE(notifier->has_property_listeners());
    fw_notify_property_changed(n.get(), "TypeLayerTest.Heard");
    EXPECT_EQ(seen.last, fw_symbol_lookup("TypeLayerTest.Heard"));
    EXPECT_EQ(seen.sender, n.get());
    EXPECT_EQ(fw_dynamic_cast(FwChangeNotifier::type(), n.get()), static_cast<void*>(notifier));
}

}  // namespace
