/*
 * Checks how a natively counted object shares its lifetime with the Lua userdata that stands for
 * it. Tests publish a Probe as global `o`, then drop native references and run the collector in
 * different orders, reading g_destroyed to see when the object really goes. Others cover
 * property-change symbols, type lookup and pushing an object through a slot that holds its
 * address.
 */
#include <gtest/gtest.h>

#include "objects/fw_object_ref.h"
#include "objects/fw_script_object.h"
#include "tests/support/script_fixture.h"

namespace {

int g_destroyed = 0;

class Probe : public FwScriptRoot {
public:
    ~Probe() override { ++g_destroyed; }
};

class ScriptObjects : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // The counter outlives a test, so a destruction counted by an earlier one would otherwise
        // carry over.
        g_destroyed = 0;
    }
    // Pushes the object into global `o`.
    void publish(FwScriptObject* object) {
        // The push leaves one value, which lua_setglobal pops, so the stack height is unchanged.
        fw_script_push(L, &g_fw_script_root_class.descriptor, object);
        lua_setglobal(L, "o");
    }
};

}  // namespace

TEST_F(ScriptObjects, PushingNullPushesNil) {
    const int top = lua_gettop(L);
    EXPECT_EQ(fw_script_push(L, &g_fw_script_root_class.descriptor, nullptr), 1);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, top);
}

TEST_F(ScriptObjects, TheLastNativeReleaseLeavesTheObjectToItsUserdata) {
    Probe* p = fw_new<Probe>();
    publish(p);
    EXPECT_EQ(number("o.refCount"), 1);
    // The result is 1, not 0: while a userdata exists, the last native reference passes to it
    // instead of ending the object.
    EXPECT_EQ(p->release(), 1);
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(text("type(o)"), "userdata");
    run("o = nil");
    collect();
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ScriptObjects, CollectingWhilePinnedOnlyReturnsTheHandle) {
    Probe* p = fw_new<Probe>();
    p->add_ref();
    EXPECT_EQ(p->pinned, 1);
    p->add_ref();  // already pinned
    EXPECT_EQ(p->pinned, 1);
    publish(p);
    run("o = nil");
    collect();
    EXPECT_EQ(p->script_handle, kNoScriptHandle);
    EXPECT_EQ(g_destroyed, 0);
    // Creation and two add_ref calls make 3, and collecting the userdata took none of them, so the
    // releases give 2, 1, 0. With no userdata left to inherit the object, the last one destroys
    // it.
    EXPECT_EQ(p->release(), 2);
    EXPECT_EQ(p->release(), 1);
    EXPECT_EQ(p->release(), 0);
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ScriptObjects, TheCreationReferenceKeepsTheObjectWhenItsUserdataGoes) {
    Probe* p = fw_new<Probe>();  // count 1, never added to: not pinned
    publish(p);
    run("o = nil");
    collect();
    EXPECT_EQ(g_destroyed, 0);
    // A later push makes a new userdata for the same object.
    publish(p);
    // The new userdata adds nothing to the count, which still shows only the creation reference.
    EXPECT_EQ(number("o.refCount"), 1);
    EXPECT_EQ(p->release(), 1);
    run("o = nil");
    collect();
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ScriptObjects, NativeDestructionDetachesTheUserdata) {
    Probe* p = fw_new<Probe>();
    publish(p);
    p->add_ref();
    // Simulate the end of every native reference while scripts still hold the value: the object
    // stays; then destroying it through its flags detaches the userdata.
    p->release();
    p->delete_object(kFwDeleteFree);
    // Global `o` still holds the userdata, so reading through it must raise an error instead of
    // reaching the destroyed object.
    EXPECT_NE(run_error("return o.refCount").find("destroyed"), std::string::npos);
}

TEST_F(ScriptObjects, PropertyChangedByNameMakesNoSymbolWithoutHandlers) {
    Probe* p = fw_new<Probe>();
    const uint32_t before = fw_symbol_count();
    fw_raise_property_changed_on_interface(p, "ScriptObjectTest.NeverMade");
    // The name must be one nothing else in the process makes, or an unchanged count would prove
    // nothing.
    EXPECT_EQ(fw_symbol_count(), before);
    struct Seen {
        FwSymbol name = 0;
        void on(FwObject*, const FwSymbol* s) { name = *s; }
    } seen;
    p->property_changed.add(FwNamedPropertyChangedHandler::member<&Seen::on>(&seen));
    fw_raise_property_changed_on_interface(p, "ScriptObjectTest.Made");
    EXPECT_STREQ(fw_symbol_text(seen.name), "ScriptObjectTest.Made");
    p->release();
}

TEST_F(ScriptObjects, TypesAndScriptClass) {
    EXPECT_EQ(FwScriptRoot::type()->base(), FwScriptObject::type());
    Probe* p = fw_new<Probe>();
    // The interface base may lie at a different address within the object, hence the comparison
    // with the converted pointer.
    EXPECT_EQ(fw_dynamic_cast(fw_core_object_interface_type(), p), static_cast<FwObjectInterface*>(p));
    // Probe brings no script class of its own and resolves to that of its base.
    EXPECT_EQ(fw_script_class_of(p), &g_fw_script_root_class.descriptor);
    publish(p);
    EXPECT_NE(text("o").find("FrameworkObject"), std::string::npos);
    p->release();
}

// A slot word holds an object's address; the reference class pushes what the slot holds at that
// moment, and the pushed value keeps the object after the slot lets go.
TEST_F(ScriptObjects, ObjectRefPushesTheSlotsObject) {
    uint64_t slot = 0;
    EXPECT_EQ(fw_object_ref_push(L, &slot), 1);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(fw_object_ref_push(L, nullptr), 1) << "no slot pushes nil as well";
    lua_pop(L, 1);

    Probe* p = fw_new<Probe>();
    fw_object_ref_write(&slot, p);
    EXPECT_EQ(fw_object_ref_read(&slot), p);
    EXPECT_EQ(slot, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)));
    // This push takes the slot's address, not the object's.
    g_fw_object_ref_class.descriptor.push(L, &g_fw_object_ref_class.descriptor, &slot);
    lua_setglobal(L, "o");
    fw_script_push(L, &g_fw_script_root_class.descriptor, p);
    lua_setglobal(L, "again");
    EXPECT_TRUE(truth("rawequal(o, again)")) << "one object, one script value";
    // Neither the filled slot nor the second push adds a reference.
    EXPECT_EQ(number("o.refCount"), 1);
    fw_object_ref_write(&slot, nullptr);
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(p->release(), 1);
    EXPECT_EQ(g_destroyed, 0) << "the script value keeps the object";
    // Both globals refer to the same userdata, so clearing just one would keep the object alive.
    run("o = nil again = nil");
    collect();
    EXPECT_EQ(g_destroyed, 1);
}
