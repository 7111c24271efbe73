/*
 * Exercises type construction, casts, object factories and framework start through small types
 * declared here. Every getter keeps its result in a function-local static and hands a factory and
 * an init to fw_type_cached, so the counters raised in those callbacks show how often a type was
 * really built. Two static registrations place getters in the registry that fw_framework_start
 * runs. The framework state is global: the start test needs it at 0 on entry and leaves it at 2,
 * so no test that starts the framework can run before it in the same process.
 */
#include <gtest/gtest.h>

#include <vector>

#include "objects/core/fw_member.h"
#include "objects/core/fw_object.h"
#include "objects/core/fw_startup.h"
#include "objects/core/fw_type.h"
#include "script/binding/registries.h"

namespace {

int g_factory_calls = 0;
int g_init_calls = 0;
// Set from inside reentrant_init and later compared with the finished type, which proves that the
// nested request got the same pointer and not null or a second type.
FwType* g_seen_inside_init = nullptr;

// Delegates to the normal class factory, so the type behaves like any other and only the count is
// added.
FwType* counting_factory(FwSymbol s) {
    ++g_factory_calls;
    return fw_type_factory_class(s);
}

// Declared ahead because the init and the getter call each other.
FwType* reentrant_type();
void reentrant_init(FwTypeInitContext* c) {
    ++g_init_calls;
    c->set_base(fw_core_object_type());
    // The getter must already find the type at this point. If it started a new construction
    // instead, init and getter would call each other without end.
    g_seen_inside_init = reentrant_type();  // the getter re-entered from its own init
}
FwType* reentrant_type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "TypeTest.Reentrant", counting_factory, reentrant_init);
}

class Face : public FwInterface {};
FwType* face_type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "TypeTest.IFace", fw_type_factory_interface, fw_type_init_empty);
}

class Base : public FwObject {
public:
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "TypeTest.Base", fw_type_factory_class, fw_type_init_base_object);
    }
    FwType* get_type() const override { return type(); }
};

// Face is a second base, so its address inside a Derived may differ from the object's own. A cast
// to the interface therefore needs the offset that the init records.
class Derived : public Base, public Face {
public:
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "TypeTest.Derived", fw_type_factory_class, [](FwTypeInitContext* c) {
            // Asking for the base here builds it on the spot when nothing has requested it yet.
            c->set_base(Base::type());
            fw_type_add_interface(c->type, face_type(), fw_interface_offset<Derived, Face>());
        });
    }
    FwType* get_type() const override { return type(); }
    FW_OBJECT_WITH_INTERFACES
};

FwType* g_ensured = nullptr;
int g_ensure_calls = 0;
void ensure_counted() {
    ++g_ensure_calls;
    static FwType* s_type;
    g_ensured = fw_type_cached(s_type, "TypeTest.Ensured", fw_type_factory_class, fw_type_init_base_object);
}
// Keep this directly before the next registration: the start test expects the slots of the two to
// be consecutive.
const FwTypeRegistration s_registration(ensure_counted);
// The same type's ensure entry: when a getter made the type first, the run finds it cached.
const FwTypeRegistration s_reentrant_registration([] { reentrant_type(); });

}  // namespace

TEST(FwTypes, AGetterCalledTwiceRegistersOnceAndReentryGetsTheTypeUnderConstruction) {
    FwType* t = reentrant_type();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(reentrant_type(), t);
    EXPECT_EQ(g_factory_calls, 1);
    EXPECT_EQ(g_init_calls, 1);
    EXPECT_EQ(g_seen_inside_init, t);
    EXPECT_STREQ(fw_type_name(t), "TypeTest.Reentrant");
    // A lookup by name with the same factory must find the registered type, so the factory count
    // stays at 1.
    EXPECT_EQ(fw_type_get_by_name("TypeTest.Reentrant", counting_factory, reentrant_init), t);
    EXPECT_EQ(g_factory_calls, 1);
    EXPECT_EQ(fw_type_at(t->index), t);
}

TEST(FwTypes, ShapesAndSizes) {
    EXPECT_EQ(fw_core_object_type()->shape(), FwTypeShape::kClass);
    EXPECT_EQ(face_type()->shape(), FwTypeShape::kInterface);
    FwType* v = fw_type_get_by_name("TypeTest.Value", fw_type_factory_value, fw_type_init_empty);
    EXPECT_EQ(v->shape(), FwTypeShape::kValue);
    EXPECT_TRUE(v->accepts(v));
    EXPECT_FALSE(v->accepts(Base::type()));
}

TEST(FwTypes, AFactoryWithoutMemoryRegistersNothing) {
    // Compared as a difference because other tests may already have registered types in the shared
    // table.
    const uint32_t before = fw_type_count();
    EXPECT_EQ(fw_type_get_by_name("TypeTest.NoMemory", [](FwSymbol) -> FwType* { return nullptr; }, nullptr), nullptr);
    EXPECT_EQ(fw_type_count(), before);
    EXPECT_EQ(fw_type_find(fw_symbol_from_name("TypeTest.NoMemory")), nullptr);
}

TEST(FwTypes, DynamicCastsFollowBasesAndDeclaredInterfaces) {
    Derived* d = fw_new<Derived>();
    Base* b = fw_new<Base>();
    EXPECT_EQ(fw_dynamic_cast(Derived::type(), d), d);
    EXPECT_EQ(fw_dynamic_cast(Base::type(), d), d);
    EXPECT_EQ(fw_dynamic_cast(fw_core_object_type(), b), b);
    EXPECT_EQ(fw_dynamic_cast(Derived::type(), b), nullptr);
    // The expected pointer is the Face part of the object, as static_cast computes it, not the
    // start of the Derived.
    EXPECT_EQ(fw_dynamic_cast(face_type(), d), static_cast<Face*>(d));
    EXPECT_EQ(fw_dynamic_cast(face_type(), b), nullptr);
    EXPECT_EQ(fw_dynamic_cast(Base::type(), nullptr), nullptr);
    EXPECT_TRUE(Base::type()->accepts(Derived::type()));
    EXPECT_FALSE(Derived::type()->accepts(Base::type()));
    EXPECT_TRUE(face_type()->accepts(Derived::type()));
    d->release();
    b->release();
}

TEST(FwTypes, FactoriesCreateByTypeAndUnregisterBySymbol) {
    fw_register_factory(Base::type(), []() -> FwObject* { return fw_new<Base>(); });
    FwObject* o = fw_create_object(Base::type()->symbol);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->get_type(), Base::type());
    o->release();
    fw_unregister_factory(Base::type()->symbol);
    EXPECT_EQ(fw_create_object(Base::type()->symbol), nullptr);
}

TEST(FwTypes, StartRunsTheRegistryOnceAndAStopNeverRerunsIt) {
    ASSERT_EQ(g_fw_state, 0);
    EXPECT_EQ(g_ensure_calls, 0);  // nothing is built before the start
    // Built by hand before the start, so the registry run meets a type that exists. The factory
    // count of 1 below then holds whether or not the re-entry test ran first.
    reentrant_type();
    fw_framework_start(nullptr);
    EXPECT_EQ(g_fw_state, 1);
    EXPECT_EQ(g_ensure_calls, 1);
    EXPECT_EQ(g_factory_calls, 1);
    EXPECT_EQ(g_type_registry.done[s_reentrant_registration.slot], 1);
    EXPECT_EQ(s_reentrant_registration.slot, s_registration.slot + 1);  // consecutive, in module order
    EXPECT_NE(g_ensured, nullptr);
    EXPECT_EQ(g_type_registry.done[s_registration.slot], 1);
    fw_framework_start(nullptr);
    EXPECT_EQ(g_ensure_calls, 1);
    ASSERT_GT(fw_type_count(), 0u);
    fw_framework_stop();
    EXPECT_EQ(g_fw_state, 2);
    // The stop empties the global type table.
    EXPECT_EQ(fw_type_count(), 0u);
    EXPECT_EQ(fw_type_at(0), nullptr);
    // State 2 is final: this start changes neither the state nor the ensure count.
    fw_framework_start(nullptr);
    EXPECT_EQ(g_fw_state, 2);
    EXPECT_EQ(g_ensure_calls, 1);
    // Types survive the stop.
    EXPECT_STREQ(fw_type_name(g_ensured), "TypeTest.Ensured");
}

TEST(FwTypes, TheCommandMembersGenericTypeIsRegisteredOnce) {
    const uint32_t before = fw_type_count();
    FwType* t = fw_type_command_member();
    ASSERT_NE(t, nullptr);
    const uint32_t after_first = fw_type_count();
    // The upper bound leaves room for the command interface, the Command around it and the Ptr
    // around that. Fewer are added when some of them exist already.
    EXPECT_LE(after_first - before, 3u);
    EXPECT_EQ(fw_type_command_member(), t);
    EXPECT_EQ(fw_type_count(), after_first);
    EXPECT_STREQ(fw_type_name(t), "Ptr<Command<ICommand>>");
    ASSERT_EQ(t->shape(), FwTypeShape::kGeneric);
    auto* g = static_cast<FwGenericType*>(t);
    EXPECT_EQ(g->generic_kind(), 0);
    EXPECT_STREQ(fw_type_name(g->element), "Command<ICommand>");
    EXPECT_EQ(static_cast<FwGenericType*>(g->element)->element, fw_type_command_interface());
}
