// The operation record: optional members, payload ownership.
#include <gtest/gtest.h>

#include <memory>

#include "game/ai/script/operation_record.h"
#include "records/byte_buffer_script.h"
#include "records/record_database.h"
#include "tests/support/script_fixture.h"

namespace {

// take_payload() moves ownership out: it returns the held pointer and clears the field, so a
// second call gives null and the caller must free what it took. make_payload() may be called again
// while a buffer is held. set_payload_copy() duplicates the bytes, so the record and its source
// never share storage.
TEST(OperationSpecTest, PayloadIsHandedOverOnce) {
    OperationSpec s;
    EXPECT_EQ(s.index.value, -1);
    EXPECT_EQ(s.index.present, 0);
    EXPECT_EQ(s.take_payload(), nullptr);
    ASSERT_TRUE(s.make_payload(16));
    ByteBuffer* first = s.payload;
    ASSERT_NE(first, nullptr);
    EXPECT_GE(first->capacity, 16u);
    ASSERT_TRUE(s.make_payload(4));  // the held buffer is freed, not leaked
    ByteBuffer* taken = s.take_payload();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(s.payload, nullptr);
    EXPECT_EQ(s.take_payload(), nullptr);
    free_payload(taken);

    ByteBuffer source;
    source.init();
    ASSERT_TRUE(source.assign("abc", 3));
    ASSERT_TRUE(s.set_payload_copy(&source));
    ASSERT_NE(s.payload, nullptr);
    EXPECT_NE(s.payload->data, source.data);  // a copy, never the caller's storage
    // The source goes first, so the text read next can only come from the record's own bytes.
    source.release();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.payload->data), s.payload->size), "abc");
}

class OperationSpecScript : public ScriptFixture {};

// An unset optional member reads as nil, which differs from any stored value: false in switch_a
// and -4 in option_b both read back as themselves. flag_a and flag_b are plain booleans and start
// as false.
TEST_F(OperationSpecScript, OptionalMembersAndPayload) {
    run("o = OperationSpec()");
    for (const char* name : {"mode", "option_a", "option_b", "option_c", "index", "switch_a", "switch_b", "payload", "target"})
        EXPECT_TRUE(truth(std::string("o.") + name + " == nil")) << name;
    EXPECT_TRUE(truth("o.flag_a == false and o.flag_b == false"));
    // The raw pointer stays usable only while the script global o still refers to the record, so o
    // is not cleared until the end.
    lua_getglobal(L, "o");
    auto* o = static_cast<OperationSpec*>(LuaBinding::test_native(L, &g_operation_spec_class.descriptor, -1));
    lua_pop(L, 1);
    ASSERT_NE(o, nullptr);
    // Scripts count from 1 and the record from 0, so writing 1 stores 0 and reading adds the 1
    // back.
    run("o.index = 1");
    EXPECT_EQ(o->index.value, 0);
    EXPECT_EQ(number("o.index"), 1);
    run("o.index = nil o.option_b = -4 o.switch_a = false o.mode = ServiceTextMode.SecondaryAlt");
    EXPECT_TRUE(truth("o.index == nil and o.option_b == -4 and o.switch_a == false and o.mode == ServiceTextMode.SecondaryAlt"));
    EXPECT_EQ(o->mode.value, 2);
    EXPECT_TRUE(truth("o.location_b ~= nil and o.location_b.path == ''"));
    EXPECT_FALSE(run_error("o.location_a = 1").empty());

    run("o:make_payload(8)");
    // While a buffer is held the property reads as a number, 0 for one just made; the buffer
    // itself reaches the script through take_payload().
    EXPECT_EQ(number("o.payload"), 0);
    run("b = o:take_payload()");
    EXPECT_TRUE(truth("b ~= nil and b.capacity >= 8 and o.payload == nil and o:take_payload() == nil"));
    run("o.payload = b");  // the record keeps its own copy; b stays the script's
    ASSERT_NE(o->payload, nullptr);
    lua_getglobal(L, "b");
    auto* b = static_cast<ByteBuffer*>(LuaBinding::test_native(L, &g_byte_buffer_class.descriptor, -1));
    lua_pop(L, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(o->payload, b);
    // A value of the wrong class raises an error before the held payload is dropped.
    EXPECT_FALSE(run_error("o.payload = o").empty());
    EXPECT_NE(o->payload, nullptr);
    run("o = nil b = nil");
    collect();  // both buffers and the record go (the leak check sees any that stay)
}

}  // namespace

#include "game/ai/script/object_ref_set.h"
#include "vector/scene/vector_scene.h"
#include "platform/services/service_environment.h"

// This stands outside the unnamed namespace because an extern declaration inside it would name a
// different variable.
extern LuaBoundClass g_vector_scene_class;

namespace {

// The nine properties map to objects[] in the order listed here: scene is slot 3, innings 4,
// resource_group 6 and record 8. The instance size of 72 is nine pointers of 8 bytes.
TEST_F(OperationSpecScript, ObjectRefSetProperties) {
    run("s = ObjectRefSet()");
    for (const char* name : {"sample_window", "draw_buffer", "resource_text", "scene", "innings", "buffer",
                             "resource_group", "collection", "record"})
        EXPECT_TRUE(truth(std::string("s.") + name + " == nil")) << name;
    EXPECT_EQ(number("s:instance_size()"), 72);
    // The unique_ptr remains the owner; the script receives the same address, which is what slot 3
    // is compared with.
    auto scene = std::make_unique<VectorScene>();
    LuaBinding::push_object(L, &g_vector_scene_class.descriptor, scene.get());
    lua_setglobal(L, "scene");
    lua_getglobal(L, "s");
    auto* s = static_cast<ObjectRefSet*>(LuaBinding::test_native(L, &g_object_ref_set_class.descriptor, -1));
    lua_pop(L, 1);
    ASSERT_NE(s, nullptr);
    // g and r stay script globals, so neither object can be collected while the set refers to it.
    run("s.scene = scene g = ResourceGroup5() s.resource_group = g r = MatchRecord(1) s.record = r");
    EXPECT_EQ(s->objects[3], scene.get());
    EXPECT_NE(s->objects[6], nullptr);
    EXPECT_NE(s->objects[8], nullptr);
    EXPECT_TRUE(truth("s.scene ~= nil and s.resource_group ~= nil and s.record.slot == r.slot"));
    // A value of another class: the referenced class's type error, the field unchanged.
    EXPECT_NE(run_error("s.scene = g").find("VectorScene"), std::string::npos);
    EXPECT_EQ(s->objects[3], scene.get());
    // A slot that was still empty stays null after a refused assignment, just as a filled one
    // keeps its object.
    EXPECT_NE(run_error("s.innings = r"), "");
    EXPECT_EQ(s->objects[4], nullptr);
    run("s.scene = nil");
    EXPECT_EQ(s->objects[3], nullptr);
    EXPECT_TRUE(truth("s.scene == nil"));
}

}  // namespace
