// The registration machinery and the runtime, through the classes below as scripts see them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "script/binding/container_bindings.h"
#include "script/binding/hash.h"
#include "script/binding/heap.h"
#include "script/binding/lua_class.h"
#include "script/binding/member_kinds.h"
#include "script/binding/registered_classes.h"
#include "script/binding/script_bound_object.h"
#include "script/binding/stack_ref.h"
#include "script/binding/value_classes.h"
#include "tests/support/script_array_contract.h"
#include "tests/support/script_fixture.h"
#include "tests/support/size_refusing_heap.h"
#include "script/binding/instance_identity.h"

namespace {

// Raised by ~TestShape, so a TestCircle counts once as well, through its base destructor. The
// counter runs on across tests; a test that reads it sets it to 0 first.
int g_shapes_destroyed;

// The defaults are picked to tell readings apart. All 32 bits of flags are set, so the unsigned
// member gives 4294967295 and the signed one -1; slot holds 128, which as a signed byte is -128,
// and a negative slot reads as nil.
struct TestShape {
    int32_t id = 7;
    float size = 1.5f;
    NameHandle* label = nullptr;
    uint32_t flags = 0xFFFFFFFFu;
    uint8_t visible = 1;
    uint8_t slot = 128;
    // The shape owns one reference to its label and gives it back here. The label is still null
    // when no script ever set it, and it is passed on without a check.
    virtual ~TestShape() {
        name_release(label);
        ++g_shapes_destroyed;
    }
};

// The shape part comes first, so member offsets taken from TestShape also hold for a circle, and a
// circle can be handed to functions that expect a shape.
struct TestCircle : TestShape {
    float radius = 2.0f;
};

// Each LuaBoundClass is the link between a spec, which names it through .bound, and the functions
// below, which check their arguments against it. Its descriptor is filled when the spec is
// registered, so nothing may push or check with it before then.
LuaBoundClass g_test_shape_class;
LuaBoundClass g_test_circle_class;
LuaBoundClass g_test_colour_class;
LuaBoundClass g_test_byte_enum_class;

// Argument 1 is the instance, 2 and 3 are the factors. Adding the id shows that the right object
// was reached: with id 7, area(2, 3) gives 2 * 3 + 7 = 13.
int shape_area(lua_State* L) {
    TestShape* s = lua_self<TestShape>(L, g_test_shape_class);
    lua_pushnumber(L, luaL_checknumber(L, 2) * luaL_checknumber(L, 3) + s->id);
    return 1;
}
// lua_self is called for its type check alone and its result is dropped. Without the call the
// method would answer for any argument at all.
int shape_kind(lua_State* L) {
    lua_self<TestShape>(L, g_test_shape_class);
    lua_pushstring(L, "shape");
    return 1;
}
// Registered under the same name as shape_kind, so a circle must find this one first. It asks for
// a circle, which makes TestCircle.kind(TestShape()) an error, while the base's area accepts a
// circle.
int circle_kind(lua_State* L) {
    lua_self<TestCircle>(L, g_test_circle_class);
    lua_pushstring(L, "circle");
    return 1;
}
// There is no double_id field; the property is worked out from id on each read, so a write to id
// shows here at once.
int shape_double_id(lua_State* L) {
    lua_pushinteger(L, lua_self<TestShape>(L, g_test_shape_class)->id * 2);
    return 1;
}
// The new value is argument 2, after the instance. The division drops a remainder: 10 stores an id
// of 5, and so would 11.
int shape_set_double_id(lua_State* L) {
    lua_self<TestShape>(L, g_test_shape_class)->id = static_cast<int32_t>(luaL_checkinteger(L, 2) / 2);
    return 0;
}
// 200 is above 127, so a push that widened the byte with its sign would produce -56 and miss the
// High entry.
int push_byte_enum(lua_State* L) {
    uint8_t b = 200;
    return g_test_byte_enum_class.descriptor.push(L, &g_test_byte_enum_class.descriptor, &b);
}

// The same four bytes of flags are registered under two names, one unsigned and writable, one
// signed and read-only. visible and slot are both uint8_t, so their type can't tell a flag from an
// optional number; the explicit adders with an offset say which it is.
void shape_members(LuaClassBuilder& b) {
    b.field("id", &TestShape::id)
        .field("size", &TestShape::size)
        .field("label", &TestShape::label)
        .field("flags", &TestShape::flags)
        .add_int32_field_readonly("flags_signed", offsetof(TestShape, flags))
        .add_bool_field("visible", offsetof(TestShape, visible))
        .add_optional_int8_field("slot", offsetof(TestShape, slot));
}
// Here size is entered again for the circle as read-only. The derived member table starts as a
// copy of the base's, so the new entry replaces the inherited one in the circle's table and leaves
// the shape's alone.
void circle_members(LuaClassBuilder& b) {
    b.field("radius", &TestCircle::radius).field_readonly("size", &TestShape::size);
}

constexpr LuaMethod kShapeMethods[] = {{"area", shape_area}, {"kind", shape_kind}};
constexpr LuaMethod kCircleMethods[] = {{"kind", circle_kind}};
constexpr LuaProperty kShapeProperties[] = {{"double_id", shape_double_id, shape_set_double_id}};
constexpr LuaMethod kModuleFunctions[] = {{"byte_enum_value", push_byte_enum}};
// The list order (Red, Green, Blue) differs from the value order (0, 2, 5), so a test can tell
// whether an operation goes by position or by value: iteration gives Green second, yet less(Blue,
// Green) is true because 2 < 5.
constexpr LuaEnumValue kColours[] = {{"Red", 0}, {"Green", 5}, {"Blue", 2}};
constexpr LuaEnumValue kByteValues[] = {{"Low", 1}, {"High", 200}};

// Naming a destruct function makes the descriptor's trivial flag 0; the enumeration specs below
// have none and the colour class gets 1. The destructor has to run because a shape may hold a
// reference to its label.
const LuaClassSpec kShapeSpec{.name = "TestShape", .bound = &g_test_shape_class, .storage = kLuaStorageObject,
                              .alignment = alignof(TestShape), .size_of = lua_size_of<TestShape>,
                              .construct = lua_construct_default<TestShape>, .destruct = lua_destruct<TestShape>,
                              .methods = kShapeMethods, .properties = kShapeProperties, .members = shape_members};
// The base is given as the address of the shape's LuaBoundClass, not of its spec, so this spec can
// be registered while the base's descriptor is still unfilled, provided the base is built before
// the circle is.
const LuaClassSpec kCircleSpec{.name = "TestCircle", .bound = &g_test_circle_class, .base = &g_test_shape_class,
                               .storage = kLuaStorageObject, .alignment = alignof(TestCircle),
                               .size_of = lua_size_of<TestCircle>, .construct = lua_construct_default<TestCircle>,
                               .destruct = lua_destruct<TestCircle>, .methods = kCircleMethods,
                               .members = circle_members};
const LuaClassSpec kColourSpec{.name = "TestColour", .bound = &g_test_colour_class, .storage = kLuaStorageEnum,
                               .alignment = 4, .enum_values = kColours};
// One spec does two jobs here: it builds the enumeration table and also puts byte_enum_value into
// the separate module test_module.
const LuaClassSpec kByteEnumSpec{.name = "TestByteEnum", .bound = &g_test_byte_enum_class,
                                 .storage = kLuaStorageEnum, .alignment = 1, .enum_values = kByteValues,
                                 .module = "test_module", .module_functions = kModuleFunctions};

// Enumerations of each shape the table layout depends on: values exactly 0..n (out of order,
// one given twice under an alias), exactly 1..n, with a gap, and with negative values.
LuaBoundClass g_test_dense_enum_class;
LuaBoundClass g_test_counting_enum_class;
LuaBoundClass g_test_gap_enum_class;
LuaBoundClass g_test_signed_enum_class;
constexpr LuaEnumValue kDenseValues[] = {{"Two", 2}, {"Zero", 0}, {"Three", 3}, {"One", 1}};
// An alias adds one more name for a value that is already listed. It doesn't raise __count, which
// stays 4, and looking the value up still gives Two, not Deuce.
constexpr LuaEnumValue kDenseAliases[] = {{"Deuce", 2}};
constexpr LuaEnumValue kCountingValues[] = {{"First", 1}, {"Second", 2}, {"Third", 3}};
// With 1, 2 and 4 present and 3 absent, both 2 and 4 are valid lengths of the table under Lua's
// rule for #, so the test can't ask for one fixed number.
constexpr LuaEnumValue kGapValues[] = {{"P", 1}, {"Q", 2}, {"S", 4}};
// 70000 does not fit in 16 bits and -3 is below zero, so neither can sit in a small array part
// that starts at 0. Of the integers from 1 up, 1 is present and 2 is not, which gives the table a
// length of 1.
constexpr LuaEnumValue kSignedValues[] = {{"Minus", -3}, {"Nought", 0}, {"Plus", 1}, {"Big", 70000}};
const LuaClassSpec kDenseEnumSpec{.name = "TestDenseEnum", .bound = &g_test_dense_enum_class,
                                  .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kDenseValues,
                                  .enum_aliases = kDenseAliases};
const LuaClassSpec kCountingEnumSpec{.name = "TestCountingEnum", .bound = &g_test_counting_enum_class,
                                     .storage = kLuaStorageEnum, .alignment = 1, .enum_values = kCountingValues};
const LuaClassSpec kGapEnumSpec{.name = "TestGapEnum", .bound = &g_test_gap_enum_class,
                                .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kGapValues};
const LuaClassSpec kSignedEnumSpec{.name = "TestSignedEnum", .bound = &g_test_signed_enum_class,
                                   .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kSignedValues};
LUA_REGISTER_CLASS(kDenseEnumSpec);
LUA_REGISTER_CLASS(kCountingEnumSpec);
LUA_REGISTER_CLASS(kGapEnumSpec);
LUA_REGISTER_CLASS(kSignedEnumSpec);

// A registration that takes a registry reference of its own between two class tables.
int g_reference_taken_mid_registration = LUA_NOREF;
// luaL_ref pops the string it stores, so the registration stack is left as it was found. The
// reference is never given back here, which keeps its registry slot occupied for the test that
// looks for a clash with the class tables.
void take_reference(LuaRegistrationContext* context) {
    lua_pushliteral(context->L, "kept through registration");
    g_reference_taken_mid_registration = luaL_ref(context->L, LUA_REGISTRYINDEX);
}
int32_t g_take_reference_slot = 0;
LuaClassRegistration g_take_reference_registration(take_reference, &g_take_reference_slot);

// The derived class registers before its base: the base-first rule must still hold.
LUA_REGISTER_CLASS(kCircleSpec);
// This comes after the circle's line on purpose: static objects in one source file are set up in
// the order they are written, and RegistryRanEveryClassBaseFirst checks that the circle's slot is
// the lower one.
LUA_REGISTER_CLASS(kShapeSpec);
LUA_REGISTER_CLASS(kColourSpec);
LUA_REGISTER_CLASS(kByteEnumSpec);

// A script-bound engine object whose ScriptBoundObject part is not at its start.
struct Payload {
    // The virtual destructor and the data member give Payload a size of its own, so the
    // ScriptBoundObject part of TestBound starts further in, at byte 16 where pointers take 8
    // bytes. A cast between the two types changes the address, and a missed cast shows up as wrong
    // data.
    virtual ~Payload() = default;
    int64_t data = 0;
};
struct TestBound : Payload, ScriptBoundObject {
    int32_t value = 11;
    // Counts the notifications received. on_script_released does not delete the object, so a test
    // that creates a TestBound also deletes it.
    int released = 0;
    // The base part is given the address of the whole object, which is not its own address,
    // because Payload lies in front of it.
    TestBound() : ScriptBoundObject(this) {}
    void on_script_released() override { ++released; }
};
LuaBoundClass g_test_bound_class;
void bound_members(LuaClassBuilder& b) { b.field("value", &TestBound::value); }
// No construct function is given; the tests create the objects with new and hand them to the
// binding. The bound part's offset is stated because that part is not at the start of the object.
const LuaClassSpec kBoundSpec{.name = "TestBound", .bound = &g_test_bound_class,
                              .storage = kLuaStorageFrameworkRef, .alignment = 8,
                              .bound_part_offset = lua_bound_part_offset<TestBound>(),
                              .identity = LuaTypeIdentity::kFromInstance,
                              .read_identity = lua_instance_identity<TestBound>,
                              .members = bound_members};
LUA_REGISTER_CLASS(kBoundSpec);

// An alias that takes a lower registry slot than the shared class it names.
LuaBoundClass g_test_owned_list_class;
// No destruct function is registered for this struct, and it needs none: its one member is a plain
// integer.
struct OwnedList {
    int32_t n = 3;
};
int owned_list_n(lua_State* L) {
    lua_pushinteger(L, lua_self<OwnedList>(L, g_test_owned_list_class)->n);
    return 1;
}
constexpr LuaMethod kOwnedListMethods[] = {{"n", owned_list_n}};
// The alias carries a name, the bound class and the shared flag, but no storage, size or methods.
// A table can't be built from it, so TestAliasList has to wait for the spec that describes the
// class.
const LuaClassSpec kOwnedListAlias{.name = "TestAliasList", .bound = &g_test_owned_list_class, .shared = true};
const LuaClassSpec kOwnedListSpec{.name = "TestOwnedList", .bound = &g_test_owned_list_class,
                                  .storage = kLuaStorageObject, .alignment = 4, .size_of = lua_size_of<OwnedList>,
                                  .construct = lua_construct_default<OwnedList>, .shared = true,
                                  .methods = kOwnedListMethods};
// Registered ahead of the full spec so that the alias is met first. Swapping these two lines would
// leave the waiting case untested.
LUA_REGISTER_CLASS(kOwnedListAlias);
LUA_REGISTER_CLASS(kOwnedListSpec);

// A bound class scripts construct, whose constructor checks its argument. The runtime made its
// block on the engine heap; once its script value is gone nothing else holds it, so it frees
// itself (what a released object does is its class's choice).
struct CheckedBound : ScriptBoundObject {
    int32_t n = 0;
    // The object was placed into a block from engine_heap, so it is ended in two steps: the
    // destructor by hand, then free on the same heap. A plain delete would hand the block to the
    // wrong allocator. Nothing may touch the object after this call.
    void on_script_released() override {
        this->~CheckedBound();
        engine_heap().free(this);
    }
};
LuaBoundClass g_checked_bound_class;
// `first` is the stack index of the first constructor argument, so the function doesn't need to
// know whether a class table lies below it on the stack.
void construct_checked_bound(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // The argument is read before the object is built, because luaL_checkinteger does not return
    // when it fails. At that point the block holds no object, so it can be freed without running a
    // destructor.
    const int32_t n = static_cast<int32_t>(luaL_checkinteger(L, first));
    new (object) CheckedBound();
    static_cast<CheckedBound*>(object)->n = n;
}
// There is no destruct function: the end of the object is handled in on_script_released. size_of
// is given here, unlike in kBoundSpec, because the runtime allocates the block itself when a
// script calls the class.
const LuaClassSpec kCheckedBoundSpec{.name = "CheckedBound", .bound = &g_checked_bound_class,
                                     .storage = kLuaStorageFrameworkRef, .alignment = 8,
                                     .size_of = lua_size_of<CheckedBound>,
                                     .bound_part_offset = lua_bound_part_offset<CheckedBound>(),
                                     .construct = construct_checked_bound, .ctor_arg_count = 1,
                                     .identity = LuaTypeIdentity::kFromInstance,
                                     .read_identity = lua_instance_identity<CheckedBound>};
LUA_REGISTER_CLASS(kCheckedBoundSpec);

// A subclass of a bound class that is not registered itself.
struct TestBoundChild : TestBound {
    int32_t extra = 5;
};

// An object held apart from its script value: made owned or borrowed, released or collected.
int g_owned_destroyed;
struct TestOwned {
    int32_t n = 4;
};
// The three globals stand for three owners: script values own what owned_make creates,
// g_borrowed_owned has static lifetime and must not be deleted, and g_taken_owned keeps taken
// objects until a test deletes them.
LuaBoundClass g_test_owned_class;
TestOwned g_borrowed_owned;
std::vector<TestOwned*> g_taken_owned;
// The script value owns the new object from here on; it ends in destruct_owned, either on release
// or on collection.
int owned_make(lua_State* L) { return LuaBinding::push_owned(L, &g_test_owned_class.descriptor, new TestOwned); }
int owned_borrow(lua_State* L) { return LuaBinding::push_object(L, &g_test_owned_class.descriptor, &g_borrowed_owned); }
// The outcome depends on the argument: an owned value's object is destroyed, a second release and
// nil pass quietly, and a value that does not own its object, borrowed or already taken from,
// raises an error.
int owned_release(lua_State* L) {
    LuaBinding::release_owned(L, &g_test_owned_class.descriptor, 1);
    return 0;
}
// take(v): the object taken out of v's ownership (deleted here, as its new owner would), or false.
int owned_take(lua_State* L) {
    // A null result means that the value had nothing to give, either because it was borrowed or
    // because its object was taken before. A value of another class is a script error, not a null.
    auto* o = static_cast<TestOwned*>(LuaBinding::take_owned(L, &g_test_owned_class.descriptor, 1));
    lua_pushboolean(L, o != nullptr);
    // Ownership passes to g_taken_owned. The object stays alive so that a test can still read it,
    // both through the script value and directly, before deleting it.
    if (o) g_taken_owned.push_back(o);
    return 1;
}
int owned_n(lua_State* L) {
    lua_pushinteger(L, lua_self<TestOwned>(L, g_test_owned_class)->n);
    return 1;
}
// Deletes the object as well as ending it, since owned_make creates it with new and the script
// value just refers to it. This differs from lua_destruct, used for shapes, whose objects are
// built by the class's own construct function.
void destruct_owned(LuaClassDescriptor*, void* object) {
    delete static_cast<TestOwned*>(object);
    ++g_owned_destroyed;
}
constexpr LuaMethod kOwnedMethods[] = {
    {"make", owned_make}, {"borrow", owned_borrow}, {"release", owned_release}, {"take", owned_take}, {"n", owned_n}};
// Neither construct nor size_of is given, because the objects are created by owned_make or are the
// borrowed global.
const LuaClassSpec kOwnedSpec{.name = "TestOwned", .bound = &g_test_owned_class, .storage = kLuaStorageObject,
                              .destruct = destruct_owned, .methods = kOwnedMethods};
LUA_REGISTER_CLASS(kOwnedSpec);

// A holder of a pointer into a shape; its finaliser notes how many shapes were destroyed by then.
struct TestHolder {
    // A raw pointer, which keeps nothing alive by itself. The shape's script value is kept by the
    // member's setter, so the tests assign it from script and never from C++.
    TestShape* shape = nullptr;
};
LuaBoundClass g_test_holder_class;
// -1 means that no holder has been finalised since the last reset; a real count is never negative,
// so the two can't be confused.
int g_shapes_destroyed_when_holder_went = -1;
void holder_members(LuaClassBuilder& b) {
    member_kinds::add_object_pointer_field<g_test_shape_class>(b, offsetof(TestHolder, shape), "shape");
}
// Takes a snapshot of the shape counter and nothing else. Comparing it with the final count shows
// which went first: an unchanged count here means the pointed-to shape was still whole.
void destruct_holder(LuaClassDescriptor*, void*) { g_shapes_destroyed_when_holder_went = g_shapes_destroyed; }
const LuaClassSpec kHolderSpec{.name = "TestHolder", .bound = &g_test_holder_class, .storage = kLuaStorageObject,
                               .alignment = alignof(TestHolder), .size_of = lua_size_of<TestHolder>,
                               .construct = lua_construct_default<TestHolder>, .destruct = destruct_holder,
                               .members = holder_members};
LUA_REGISTER_CLASS(kHolderSpec);

// A value class with a finaliser of its own, which counts its runs.
int g_tracked_finalised;
LuaBoundClass g_test_tracked_class;
// Counts without looking at its argument. Telling apart instances, foreign values and repeated
// calls therefore has to happen before it is reached, and the count shows whether it did.
int tracked_gc(lua_State*) {
    ++g_tracked_finalised;
    return 0;
}
const LuaClassSpec kTrackedSpec{.name = "TestTracked", .bound = &g_test_tracked_class, .storage = kLuaStorageValue,
                                .size_of = lua_size_of<int32_t>, .construct = lua_construct_default<int32_t>,
                                .value_size = 4, .finalizer = tracked_gc};
LUA_REGISTER_CLASS(kTrackedSpec);

// The checked integer readers as script functions.
int read_int32(lua_State* L) {
    // The readers hand back what the check returned, so a script sees both any rounding and any
    // shift; a value out of range raises an error and never reaches the push.
    lua_pushinteger(L, lua_check_int32(L, 1));
    return 1;
}
int read_small(lua_State* L) {
    // Both limits belong to the range: -3 and 10 pass, -4 and 11 are errors. A fraction is dropped
    // before the comparison, so 10.5 passes as 10.
    lua_pushinteger(L, lua_check_int32(L, 1, -3, 10));
    return 1;
}
int read_position(lua_State* L) {
    // Turns a script position, counted from 1, into an index counted from 0. Position 1 gives 0,
    // and position 0 gives -1, which stands for none.
    lua_pushinteger(L, lua_check_position(L, 1));
    return 1;
}
int read_bits(lua_State* L) {
    // Accepts signed and unsigned spellings of the same 32 bits and returns the signed one:
    // 0xFFFFFFFF comes back as -1, and 0x80000000 as -2147483648.
    lua_pushinteger(L, lua_check_bits32(L, 1));
    return 1;
}
int read_optional(lua_State* L) {
    // A missing argument or nil gives 77. A number that is present is held to 0..100, so 101 is an
    // error and does not fall back to the default.
    lua_pushinteger(L, lua_opt_int32(L, 1, 77, 0, 100));
    return 1;
}
constexpr LuaMethod kReaderFunctions[] = {
    {"int32", read_int32}, {"small", read_small}, {"position", read_position}, {"optional", read_optional},
    {"bits", read_bits}};
// bound is null because there is no class behind this spec; registering it just fills the module
// with functions.
const LuaClassSpec kReaderSpec{.name = "test_readers", .bound = nullptr, .module = "test_readers",
                               .module_functions = kReaderFunctions};
LUA_REGISTER_CLASS(kReaderSpec);

// The tests work on the fixture's state L. run executes statements, number, text and truth
// evaluate one expression, run_error returns the message of code that must fail, and collect runs
// the garbage collector.
class Binding : public ScriptFixture {};

}  // namespace

TEST_F(Binding, RegistryRanEveryClassBaseFirst) {
    for (int32_t i = 0; i < g_lua_class_registry.count; ++i) EXPECT_EQ(g_lua_class_registry.done[i], 1) << i;
    // The lower slot shows that the circle really was registered first; without this the
    // base-first checks could pass by mere luck of the order.
    EXPECT_LT(g_test_circle_class.slot, g_test_shape_class.slot);
    EXPECT_EQ(g_test_circle_class.descriptor.base, &g_test_shape_class.descriptor);
    EXPECT_STREQ(g_test_shape_class.descriptor.registered_name, "TestShape");
    EXPECT_EQ(g_test_shape_class.descriptor.storage_kind, kLuaStorageObject);
    // An enumeration has nothing to destroy, which makes it trivial.
    EXPECT_EQ(g_test_colour_class.descriptor.trivial, 1);
    EXPECT_EQ(g_test_shape_class.descriptor.trivial, 0);  // it has a destructor
    for (const char* name : {"TestShape", "TestCircle", "TestColour", "ScriptInt32Array", "ScriptNameNameMap",
                             "Float2ValueA", "Int64Value"})
        EXPECT_TRUE(truth(std::string("type(") + name + ") == 'table'")) << name;
}

TEST_F(Binding, DerivedInstanceSeesBaseMembersAndMethods) {
    run("c = TestCircle()");
    EXPECT_EQ(number("c.id"), 7);
    EXPECT_EQ(number("c.radius"), 2);
    // 2 * 3 plus the default id of 7. The method belongs to the shape and is reached through the
    // circle's base.
    EXPECT_EQ(number("c:area(2, 3)"), 13);
    EXPECT_EQ(text("c:kind()"), "circle");
    EXPECT_EQ(text("TestShape():kind()"), "shape");
    run("c.id = 42; c.radius = 0.1; c.label = 'cover point'; c.visible = false");
    EXPECT_EQ(number("c.id"), 42);
    // The member is a float, so 0.1 comes back as the nearest float widened to a double, which is
    // not the double 0.1. The comparison is therefore made in float.
    EXPECT_FLOAT_EQ(static_cast<float>(number("c.radius")), 0.1f);
    EXPECT_EQ(text("c.label"), "cover point");
    EXPECT_FALSE(truth("c.visible"));
    // 42 doubled. The property is inherited like the methods, and the write below goes back the
    // other way: 10 / 2 = 5.
    EXPECT_EQ(number("c.double_id"), 84);
    run("c.double_id = 10");
    EXPECT_EQ(number("c.id"), 5);
}

TEST_F(Binding, MemberRulesAndErrors) {
    run("s = TestShape()");
    EXPECT_EQ(number("s.flags"), 4294967295.0);
    EXPECT_EQ(number("s.flags_signed"), -1);
    // The default byte 128 reads as -128 when signed, and a negative value stands for nothing set.
    EXPECT_TRUE(truth("s.slot == nil"));
    struct Case {
        const char* value;
        // A slot keeps the low byte of what is written: 300 - 256 = 44. Writing -5 gives a
        // negative byte, which reads as nil, and nil itself can be written too.
        const char* expected;
    } small[] = {{"300", "44"}, {"-5", "nil"}, {"nil", "nil"}, {"9", "9"}};
    for (const Case& c : small) {
        run(std::string("s.slot = ") + c.value);
        EXPECT_EQ(text("s.slot"), c.expected) << c.value;
    }
    EXPECT_NE(run_error("s.flags_signed = 1").find("read-only"), std::string::npos);
    EXPECT_NE(run_error("s.nothing = 1").find("no member 'nothing'"), std::string::npos);
    EXPECT_NE(run_error("s.id = 'x'").find("number expected"), std::string::npos);
    EXPECT_EQ(number("s.id"), 7);  // the failed write kept the old value
    // Reading an unknown member gives nil, while writing one is an error, so a misspelt name is
    // caught on assignment alone.
    EXPECT_TRUE(truth("s.nothing == nil"));
    // The circle's own read-only copy of `size` leaves the base's entry writable.
    EXPECT_NE(run_error("TestCircle().size = 3").find("read-only"), std::string::npos);
    run("s.size = 3");
    EXPECT_EQ(number("s.size"), 3);
}

TEST_F(Binding, WrongArgumentTypeNamesTheExpectedClass) {
    // The function is called through the class with a foreign first argument. A value of a
    // registered class is reported by its class name; the file handle below is userdata the
    // binding did not make, so just its Lua type can be named.
    std::string e = run_error("TestShape.area(Float2ValueA(1, 2), 1, 2)");
    EXPECT_NE(e.find("TestShape expected, got Float2ValueA"), std::string::npos) << e;
    e = run_error("TestShape.area(io.stdout, 1, 2)");
    EXPECT_NE(e.find("TestShape expected, got userdata"), std::string::npos) << e;
    e = run_error("TestShape.area({}, 1, 2)");
    EXPECT_NE(e.find("TestShape expected, got table"), std::string::npos) << e;
    e = run_error("TestShape():area('a', 2)");
    EXPECT_NE(e.find("number expected"), std::string::npos) << e;
    // A derived instance is accepted where the base is expected; the base is not a derived.
    EXPECT_EQ(number("TestShape.area(TestCircle(), 1, 1)"), 8);
    e = run_error("TestCircle.kind(TestShape())");
    EXPECT_NE(e.find("TestCircle expected, got TestShape"), std::string::npos) << e;
}

TEST_F(Binding, CollectionRunsDestruct) {
    g_shapes_destroyed = 0;
    // The table is local and then cleared, so no circle can be reached when the collection starts.
    // Ten circles give ten runs of ~TestShape.
    run("local t = {} for i = 1, 10 do t[i] = TestCircle() end t = nil");
    collect();
    EXPECT_EQ(g_shapes_destroyed, 10);
}

// A member that points into a script value keeps the value while it is set, and past the collection
// that finalises its holder; nil lets it go.
TEST_F(Binding, PointerMembersKeepTheValuesTheyPointInto) {
    g_shapes_destroyed = 0;
    // The do block ends the life of the local s, so that after it h.shape is the one thing left
    // that can keep the shape alive.
    run("h = TestHolder() do local s = TestShape() s.id = 41 h.shape = s end");
    collect();
    collect();
    EXPECT_EQ(g_shapes_destroyed, 0);
    EXPECT_EQ(number("h.shape.id"), 41);
    // A second shape takes the member. The first is then held by nothing, and the counter goes to
    // 1 while the new one stays.
    run("do local s = TestShape() s.id = 42 h.shape = s end");  // replacing lets the first go
    collect();
    collect();
    EXPECT_EQ(g_shapes_destroyed, 1);
    EXPECT_EQ(number("h.shape.id"), 42);
    run("c = h h = nil");  // a copy of the reference keeps the holder
    collect();
    EXPECT_EQ(g_shapes_destroyed, 1);
    // Reset to the sentinel just before the last reference goes, so a value from an earlier holder
    // can't satisfy the check below.
    g_shapes_destroyed_when_holder_went = -1;
    // The reference `h.shape` read above keeps the holder too, a collection longer.
    run("c = nil");
    collect();
    collect();
    collect();
    collect();
    // The count was 1, from the shape replaced earlier, so the second one had not been destroyed
    // when the holder's finaliser ran.
    EXPECT_EQ(g_shapes_destroyed_when_holder_went, 1);  // the shape was intact when the holder went
    EXPECT_EQ(g_shapes_destroyed, 2);                   // and went after it
    // The holder stays alive in the global h this time, so a count of 3 shows that writing nil
    // released the shape, not the death of its holder.
    run("h = TestHolder() h.shape = TestShape() h.shape = nil");
    collect();
    collect();
    EXPECT_EQ(g_shapes_destroyed, 3);
}

TEST_F(Binding, EnumerationTables) {
    run("names = {} for i, v in TestColour.iterate(TestColour) do names[#names + 1] = i .. '=' .. v:name() end");
    EXPECT_EQ(text("table.concat(names, ',')"), "1=Red,2=Green,3=Blue");
    EXPECT_EQ(number("TestColour.Green:value()"), 5);
    // Green is 5, so the same value shifted to count from one is 6.
    EXPECT_EQ(number("TestColour.Green:value_plus1()"), 6);
    EXPECT_TRUE(truth("TestColour[5] == TestColour.Green"));
    EXPECT_EQ(text("TestColour.name_of(TestColour.Blue)"), "Blue");
    // The default is the entry listed first, not the one with the lowest value. Red happens to be
    // both; TestDenseEnum, which lists Two before Zero, tells them apart.
    EXPECT_TRUE(truth("TestColour.__default == TestColour.Red"));
    EXPECT_EQ(number("TestColour.__count"), 3);
    EXPECT_TRUE(truth("TestColour.less(TestColour.Blue, TestColour.Green)"));
    EXPECT_TRUE(truth("TestColour.less_equal(TestColour.Blue, TestColour.Blue)"));
    // A 1-byte enumeration pushes its byte zero-extended.
    EXPECT_TRUE(truth("test_module.byte_enum_value() == TestByteEnum.High"));
    EXPECT_EQ(number("test_module.byte_enum_value():value()"), 200);
    // The index numbers the enumerations in the order they are built; these two are registered one
    // after the other, so they differ by 1.
    EXPECT_EQ(number("TestByteEnum.__enum_index") - number("TestColour.__enum_index"), 1);
}

// Every key of an enumeration table, by kind: the class table's six fields, the enumeration's
// twelve (the values list, its index, eight functions, the count and the default) and the names,
// then one key per value object and one per integer. Each key reaches what it should.
TEST_F(Binding, EnumerationTableHoldsEachKeyOnce) {
    // order checks each value object in both directions: from the object to its name and back, and
    // from its integer to the same object.
    run(R"(
        kinds = {}
        for k, v in pairs(TestColour) do kinds[type(k)] = (kinds[type(k)] or 0) + 1 end
        order = {}
        for i, v in ipairs(TestColour.__values) do
            order[#order + 1] = TestColour[v] .. ':' .. v:value() .. ':' .. tostring(TestColour[TestColour[v]] == v)
                .. ':' .. tostring(TestColour[v:value()] == v)
        end
    )");
    // 6 class fields, 12 enumeration fields and the 3 colour names make 21. A new field in either
    // group changes this number.
    EXPECT_EQ(number("kinds.string"), 21);
    EXPECT_EQ(number("kinds.userdata"), 3);
    EXPECT_EQ(number("kinds.number"), 3);
    EXPECT_EQ(text("table.concat(order, ',')"), "Red:0:true:true,Green:5:true:true,Blue:2:true:true");
    EXPECT_EQ(number("#TestByteEnum.__values"), 2);
    EXPECT_TRUE(truth("TestByteEnum.__default == TestByteEnum.Low"));
    // The functions are shared between enumerations, which is why iterate takes the enumeration as
    // an argument.
    EXPECT_TRUE(truth("type(TestColour.iterate) == 'function' and TestColour.iterate == TestByteEnum.iterate"));
}

// Each enumeration lists every name with its value object, each value object with its name and
// each integer with its value object, whatever the spread of its values; the table's length is
// its run of integers from 1, and a value it does not list still carries its integer.
TEST_F(Binding, EnumerationOfAnyValueSpreadHoldsEveryEntry) {
    struct Case {
        const char* table;
        std::vector<std::pair<const char*, int>> values;
        int length;
    };
    // The expected length counts integer keys from 1 upward, so the 0 of TestDenseEnum is not part
    // of it: 0..3 gives 3. A length of -1 marks a table with more than one valid answer.
    const Case cases[] = {
        {"TestDenseEnum", {{"Two", 2}, {"Zero", 0}, {"Three", 3}, {"One", 1}}, 3},
        {"TestCountingEnum", {{"First", 1}, {"Second", 2}, {"Third", 3}}, 3},
        {"TestGapEnum", {{"P", 1}, {"Q", 2}, {"S", 4}}, -1},  // a border: 2 or 4
        {"TestSignedEnum", {{"Minus", -3}, {"Nought", 0}, {"Plus", 1}, {"Big", 70000}}, 1},
    };
    for (const Case& c : cases) {
        const std::string t = c.table;
        std::string order;
        for (const auto& [name, value] : c.values) {
            const std::string v = t + "." + name;
            const std::string n = std::to_string(value);
            EXPECT_EQ(number(v + ":value()"), value) << v;
            EXPECT_EQ(text(t + "[" + v + "]"), name) << v;
            EXPECT_TRUE(truth(t + "[" + n + "] == " + v)) << v;
            // Goes from value object to name and from that name back to the object, so a name
            // paired with the wrong value would show.
            EXPECT_TRUE(truth(t + "[" + t + "[" + v + "]] == " + v)) << v;
            order += std::string(order.empty() ? "" : ",") + name;
        }
        // Counts keys by type. There must be exactly one integer and one value object per listed
        // entry; the alias Deuce adds a string key and leaves these two counts alone.
        run("n = {} for k in pairs(" + t + ") do n[type(k)] = (n[type(k)] or 0) + 1 end");
        EXPECT_EQ(number("n.number"), static_cast<double>(c.values.size())) << t;
        EXPECT_EQ(number("n.userdata"), static_cast<double>(c.values.size())) << t;
        EXPECT_EQ(number(t + ".__count"), static_cast<double>(c.values.size())) << t;
        run("s = {} for _, v in ipairs(" + t + ".__values) do s[#s + 1] = " + t + "[v] end");
        EXPECT_EQ(text("table.concat(s, ',')"), order) << t;
        // With a gap, Lua may return any border, which is an index that is filled and whose
        // successor is empty. The check asks for that property: 2 qualifies because 3 is missing,
        // 4 because 5 is.
        if (c.length >= 0) EXPECT_EQ(number("#" + t), c.length) << t;
        else EXPECT_TRUE(truth("(#" + t + " == 0 or " + t + "[#" + t + "] ~= nil) and " + t + "[#" + t + " + 1] == nil")) << t;
        // -1000 lies below the lowest value in the cases, and 5000 falls between 1 and 70000, so
        // the wide spread of TestSignedEnum must not produce entries in between.
        EXPECT_TRUE(truth(t + "[-1000] == nil and " + t + "[5000] == nil")) << t;
    }
    EXPECT_TRUE(truth("TestDenseEnum.Deuce == TestDenseEnum.Two"));
    EXPECT_TRUE(truth("TestDenseEnum.__default == TestDenseEnum.Two"));
    // 7 is not among the listed values. The push must still make a value that carries it, and the
    // name lookup answers with a placeholder, not an error.
    int32_t unlisted = 7;
    g_test_dense_enum_class.descriptor.push(L, &g_test_dense_enum_class.descriptor, &unlisted);
    lua_setglobal(L, "unlisted");
    EXPECT_EQ(number("unlisted:value()"), 7);
    EXPECT_EQ(text("TestDenseEnum.name(unlisted)"), "???");
}

// Every class table has a registry slot of its own, and a reference another registration took
// between class tables still holds its value.
TEST_F(Binding, ClassTablesAndOtherReferencesKeepTheirRegistrySlots) {
    // LUA_NOREF is negative, so a positive number proves that take_reference ran and got a slot.
    ASSERT_GT(g_reference_taken_mid_registration, 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, g_reference_taken_mid_registration);
    EXPECT_STREQ(lua_tostring(L, -1), "kept through registration");
    lua_pop(L, 1);
    std::vector<uintptr_t> refs;
    for (int32_t i = 0; i < LuaBinding::registered_class_count(); ++i) {
        LuaClassDescriptor* d = LuaBinding::registered_class(i);
        refs.push_back(d->class_ref);
        EXPECT_NE(d->class_ref, static_cast<uintptr_t>(g_reference_taken_mid_registration)) << d->registered_name;
        LuaBinding::push_class_table(L, d);
        EXPECT_EQ(lua_topointer(L, -1), d->class_table) << d->registered_name;
        lua_getfield(L, -1, "__name");
        EXPECT_STREQ(lua_tostring(L, -1), d->registered_name);
        // Takes off both the name and the class table, keeping the stack level over the whole
        // loop.
        lua_pop(L, 2);
    }
    // Sorting puts equal references side by side, which adjacent_find needs to see a duplicate,
    // and it is also what binary_search below relies on.
    std::sort(refs.begin(), refs.end());
    EXPECT_EQ(std::adjacent_find(refs.begin(), refs.end()), refs.end());
    // A reference made afterwards takes a slot of its own too.
    lua_pushliteral(L, "later");
    const int later = luaL_ref(L, LUA_REGISTRYINDEX);
    EXPECT_FALSE(std::binary_search(refs.begin(), refs.end(), static_cast<uintptr_t>(later)));
}

TEST_F(Binding, ContainerClasses) {
    // insert takes the value first and the position second. The list goes 3,5, then 1,3,5 with 1
    // put in front; inserting 9 at position 4, one past the end, appends it.
    run(R"(
        a = ScriptInt32Array()
        a:push(3) a:push(5) a:insert(1, 1) a:insert(9, 4)
        parts = {}
        for i, v in a:items() do parts[#parts + 1] = v end
    )");
    EXPECT_EQ(text("table.concat(parts, ',')"), "1,3,5,9");
    EXPECT_EQ(number("a.length"), 4);
    EXPECT_EQ(number("#a.to_table"), 4);
    // Reading allows positions up to the length, 4. Inserting allows one more, since it may
    // append, so its message in the next check names 1..5.
    EXPECT_NE(run_error("a:get(5)").find("outside 1..4"), std::string::npos);
    EXPECT_NE(run_error("a:insert(1, 6)").find("outside 1..5"), std::string::npos);
    run("a:set(2, 30) a:clear()");
    EXPECT_EQ(number("a.length"), 0);

    run("n = ScriptNameArray() n:push('over') n:push('wicket') n:set(1, 'ball')");
    EXPECT_EQ(text("n:get(1) .. n:at(2)"), "ballwicket");

    // ScriptFloatArray9 has a fixed room of nine elements; the tenth push must fail, not grow the
    // list.
    run("f = ScriptFloatArray9() for i = 1, 9 do f:push(i / 2) end");
    EXPECT_NE(run_error("f:push(1)").find("full"), std::string::npos);

    // Setting 'runs' twice replaces its value, so the map holds two keys and the sum is 6 + 1 = 7.
    // A negative key of the integer map is refused with a false result, not with an error.
    run(R"(
        m = ScriptNameIntMap()
        m:set('runs', 4) m:set('wides', 1) m:set('runs', 6)
        seen = 0 for k, v in m:pairs() do seen = seen + v end
        im = ScriptIntNameMap()
        ok_refused = im:set(-1, 'x')
        im:set(10, 'ten')
    )");
    EXPECT_EQ(number("m.length"), 2);
    EXPECT_EQ(number("m:get('runs')"), 6);
    EXPECT_EQ(number("seen"), 7);
    // The two lookups report a missing key differently: get returns nil, find returns no value at
    // all.
    EXPECT_TRUE(truth("m:get('none') == nil and select('#', m:find('none')) == 0"));
    EXPECT_FALSE(truth("ok_refused"));
    EXPECT_EQ(text("im.to_table[10]"), "ten");
    run("m:clear()");
    EXPECT_EQ(number("m.length"), 0);
}

// The first line of a script error: the message, without the stack traceback.
std::string first_line(const std::string& error) { return error.substr(0, error.find('\n')); }

// The container lists: positions are argument errors naming the range, checked before the value
// is read; a full list is an error naming the class, after the value was read; the step past the
// end gives nil.
TEST_F(Binding, ContainerListPositionsErrorsAndIteration) {
    // step is the bare iterator function behind items(), kept so that it can be called with
    // positions of the test's choosing.
    run("a = ScriptInt32Array() a:push(3) a:push(5) n = ScriptNameArray() n:push('x') "
        "f = ScriptFloatArray9() for i = 1, 9 do f:push(i / 2) end step = select(1, a:items())");
    // The shared contract checks the errors the list classes have in common. Inserting past the
    // end is left out of it because here insert looks at the position before the value, which the
    // first case of the list below pins down.
    expect_array_errors([&](const std::string& code) { return run_error(code); },
                        {{.array = "a",
                          .count = 2,
                          .element = "1",
                          .element_type = "number",
                          .wrong = "'x'",
                          .wrong_type = "string",
                          .class_name = "ScriptInt32Array",
                          .other = "n",
                          .other_class = "ScriptNameArray",
                          .omit = {ArrayContractCase::kInsertPastEnd}}},
                        {
                            // insert reads its position before its value.
                            {"a:insert('x', 4)", "test:1: bad argument #2 to 'insert' (position 4 outside 1..3)"},
                            {"a:insert('x', 1)", "test:1: bad argument #1 to 'insert' (number expected, got string)"},
                            {"n:push({})", "test:1: bad argument #1 to 'push' (string expected, got table)"},
                            {"n:set(2, {})", "test:1: bad argument #1 to 'set' (position 2 outside 1..1)"},
                            {"f:push(1)", "test:1: ScriptFloatArray9 is full"},
                            {"f:insert(1, 1)", "test:1: ScriptFloatArray9 is full"},
                            {"f:insert(1, 11)", "test:1: bad argument #2 to 'insert' (position 11 outside 1..10)"},
                            {"f:push('x')", "test:1: bad argument #1 to 'push' (number expected, got string)"},
                            {"step(a)", "test:1: bad argument #2 to 'step' (number expected, got no value)"},
                        });
    // The rows run in order on the same list and depend on each other. Pushing 0x100000007 keeps
    // the low 32 bits, 7, so a is 3,5,7; insert(4, 1) makes it 4,3,5,7 and set(1, 6) makes it
    // 6,3,5,7. A new row in the middle shifts what the later ones see.
    const struct {
        const char* expression;
        const char* value;
    } values[] = {
        {"a:push(0x100000007)", "true"},
        {"a:get(3)", "7"},
        {"a.length", "3"},
        {"#a", "3"},
        {"#a.to_table", "3"},
        {"a.to_table[2]", "5"},
        {"select('#', step(a, 3))", "1"},
        {"step(a, 3)", "nil"},
        {"step(a, -1)", "nil"},
        {"step(a, 0)", "1"},
        {"select(2, step(a, 1))", "5"},
        {"select('#', a:insert(4, 1))", "0"},
        {"a:get(1)", "4"},
        {"select('#', a:set(1, 6))", "0"},
        {"a:at(1)", "6"},
        {"f.length", "9"},
        {"f:get(9)", "4.5"},
        {"n:get(1)", "x"},
        {"ScriptFloatArray():push(0.25)", "true"},
    };
    for (const auto& v : values) EXPECT_EQ(text(v.expression), v.value) << v.expression;
    run("s = 0 for i, v in ipairs(a) do s = s + i * v end");
    // The list is 6,3,5,7 by now, each element weighted by its position: 6 + 6 + 15 + 28 = 55. A
    // swapped pair would change the sum.
    EXPECT_EQ(number("s"), 6 + 2 * 3 + 3 * 5 + 4 * 7);
    EXPECT_EQ(number("select('#', a:clear())"), 0);
    EXPECT_EQ(number("a.length"), 0);
}

// Every stored name holds one reference; failed, refused and replaced stores leave none behind.
TEST_F(Binding, ContainerNameListHoldsOneReferencePerStoredName) {
    // intern gives the test a reference of its own, which keeps the handle readable while the
    // lists drop theirs. base includes it, so refs() counts just what was stored since, and the
    // reference is released at the end.
    NameHandle* probe = StringPool::instance().intern("probe");
    const int32_t base = probe->count.load();
    const auto refs = [&] { return probe->count.load() - base; };
    run("n = ScriptNameArray() n:push('probe') n:push('x')");
    EXPECT_EQ(refs(), 1);
    // Each row continues from the list the previous one left. Replacing 'probe' with 'probe' keeps
    // 1, the two failing stores stay at 2, insert and push bring 4, and replacing one by 'y'
    // leaves 3. The last row drops a filled list, so its finaliser has to release the name.
    const struct {
        const char* code;
        bool fails;
        int32_t refs;
    } steps[] = {
        {"n:set(1, 'probe')", false, 1},
        {"n:set(2, 'probe')", false, 2},
        {"n:set(3, 'probe')", true, 2},
        {"n:insert('probe', 9)", true, 2},
        {"n:insert('probe', 1)", false, 3},
        {"n:push('probe')", false, 4},
        {"n:set(1, 'y')", false, 3},
        {"n:clear()", false, 0},
        {"for i = 1, 64 do n:push('probe') end", false, 64},
        {"n:clear() n:push('probe') n = nil collectgarbage() collectgarbage()", false, 0},
    };
    for (const auto& s : steps) {
        if (s.fails) run_error(s.code);
        else run(s.code);
        EXPECT_EQ(refs(), s.refs) << s.code;
    }
    // A list that cannot grow refuses the name and gives its reference back.
    run("n = ScriptNameArray() for i = 1, 64 do n:push('x') end");
    SizeRefusingHeap heap;
    heap.rest = engine_context().heap;
    // The size of a block for 128 pointers, double the present 64. The heap refuses that request
    // and passes others on to the real one, so the failure hits the list's growth.
    heap.refused = 128 * sizeof(NameHandle*);
    engine_context().heap = &heap;
    const std::string push_error = first_line(run_error("n:push('probe')"));
    const std::string insert_error = first_line(run_error("n:insert('probe', 1)"));
    // The real heap goes back before the checks, so that neither a failed expectation nor the
    // evaluation of n.length works on the refusing one.
    engine_context().heap = heap.rest;
    EXPECT_EQ(push_error, "test:1: ScriptNameArray is full");
    EXPECT_EQ(insert_error, "test:1: ScriptNameArray is full");
    // Both failed stores had already taken a reference to the name when the growth was refused;
    // zero shows that each gave it back.
    EXPECT_EQ(refs(), 0);
    EXPECT_EQ(number("n.length"), 64);
    name_release(probe);
}

TEST_F(Binding, SharedContainerRegisteredAgainBecomesAlias) {
    // Both specs point to a class that is already built. The first has a new name and must become
    // a second global for the same table; the second repeats the existing name and must change
    // nothing.
    static const LuaClassSpec alias{.name = "RunList", .bound = &g_script_int32_array_class, .shared = true};
    static const LuaClassSpec same{.name = "ScriptInt32Array", .bound = &g_script_int32_array_class, .shared = true};
    LuaRegistrationContext context{L};
    // The globals table is pushed for the two registrations, which leave it in place; the one pop
    // afterwards and the empty stack below show that they balance their own pushes.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_register_class(&context, alias);
    lua_register_class(&context, same);
    lua_pop(L, 1);
    EXPECT_TRUE(truth("RunList == ScriptInt32Array"));
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(Binding, ValueClassesCopyAndAlignPayloads) {
    run("v = Float4ValueA(1, 2, 3, 4) w = Float2ValueA(0.5, 0.25)");
    EXPECT_EQ(number("v.z"), 3);
    EXPECT_EQ(number("w.y"), 0.25);
    // A single block could lie on a 16-byte boundary by chance, so 64 values are made and each
    // payload address is checked.
    for (int i = 0; i < 64; ++i) {
        run("return Float4ValueA()", 1);
        void* p = LuaBinding::to_native(L, &g_float4_value_class.descriptor, -1, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        lua_pop(L, 1);
    }
    // 2^53 + 1, the first whole number a double can't hold. It has to be given as a string,
    // because as a Lua number it would already have become 9007199254740992.
    run("big = Int64Value('9007199254740993')");
    EXPECT_EQ(text("big"), "9007199254740993");
    EXPECT_TRUE(truth("Int64Value(5) == Int64Value('5')"));
    EXPECT_TRUE(truth("Int64Value(4) < Int64Value(5)"));
}

TEST_F(Binding, ScriptBoundObjectLifecycle) {
    auto* object = new TestBound;
    LuaBinding::push_bound(object, L);
    lua_setglobal(L, "b");
    EXPECT_NE(object->script_handle, kNoScriptHandle);
    // Copied now, because the object's own field is reset once the handle goes back.
    const uint16_t handle = object->script_handle;
    EXPECT_EQ(number("b.value"), 11);
    run("b.value = 12");
    EXPECT_EQ(object->value, 12);
    // Pushing again gives the same script value.
    LuaBinding::push_bound(object, L);
    lua_getglobal(L, "b");
    // A raw comparison, which skips any equality metamethod, so it passes just for the very same
    // userdata.
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_pop(L, 2);

    run("b = nil");
    collect();
    EXPECT_EQ(object->script_handle, kNoScriptHandle);
    EXPECT_EQ(object->released, 1);
    // g_script_handle_free_count is the number of handles in use and also the index of the next
    // one to take. Returning a handle lowers the count and writes the handle at that index, which
    // puts it first in line.
    EXPECT_EQ(g_script_handle_free_list[g_script_handle_free_count], handle);  // taken next

    object->pinned = 1;
    LuaBinding::push_bound(object, L);
    lua_pop(L, 1);
    collect();
    EXPECT_EQ(object->released, 1);  // pinned: the handle returns, no notification
    EXPECT_EQ(object->script_handle, kNoScriptHandle);

    LuaBinding::push_bound(object, L);
    lua_setglobal(L, "b");
    // The object goes while its script value is still in the global b. The value stays usable as a
    // value, but reaching through it is an error.
    delete object;  // native destruction detaches the script value
    EXPECT_NE(run_error("return b.value").find("destroyed"), std::string::npos);
    // Read after the delete, when the handle is still in use. It belongs to the script value until
    // that is collected, so the count drops by one further down and not here.
    const int32_t used = g_script_handle_free_count;
    run("b = nil");
    collect();
    EXPECT_EQ(g_script_handle_free_count, used - 1);  // the detached value still returns its handle
}

TEST_F(Binding, ProtectedCallsReportWithTraceback) {
    std::string reported;
    // The reporter is a plain function pointer, so the lambda can't capture anything. A static
    // local can be used without a capture and leads it to this test's string.
    static std::string* s_reported;
    s_reported = &reported;
    g_script_error_reporter = [](const char* m) { *s_reported = m; };
    lua_settop(L, 0);
    // The leading = makes Lua use the chunk name as it stands, so the message begins with
    // innings.lua:1 and not with a quoted piece of source.
    EXPECT_FALSE(script_run_string(L, "local function f() error('bowled') end f()", "=innings.lua"));
    EXPECT_NE(reported.find("innings.lua:1: bowled"), std::string::npos) << reported;
    EXPECT_NE(reported.find("stack traceback"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
    // This text fails while it is compiled, before anything runs, and must take the same path to
    // the reporter and leave the stack empty as well.
    EXPECT_FALSE(script_run_string(L, "this is not lua"));
    EXPECT_NE(reported.find("near"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(Binding, InterpreterOnlyWithoutForeignFunctions) {
    EXPECT_TRUE(truth("package.loaded.ffi == nil"));
    EXPECT_FALSE(truth("pcall(require, 'ffi')"));
    // jit.status returns its on/off flag first, followed by further values; the comparison uses
    // just the first.
    EXPECT_TRUE(truth("jit.status() == false"));
}

TEST_F(Binding, StackRefLength) {
    // Userdata from newproxy(true) have a metatable of their own, so each can get its own length.
    // Fractions are cut toward zero, 7.9 to 7 and -2.5 to -2, and raw, which has no __len, counts
    // as 0.
    run(R"(
        t = {10, 20, 30}
        s = 'abcde'
        a = ScriptFloatArray() a:push(1) a:push(2)
        ud7 = newproxy(true) getmetatable(ud7).__len = function() return 7.9 end
        udm = newproxy(true) getmetatable(udm).__len = function() return -2.5 end
        raw = newproxy(true)
        huge = newproxy(true) getmetatable(huge).__len = function() return 2^63 end
    )");
    struct Case {
        const char* global;
        int32_t length;
    } cases[] = {{"t", 3}, {"s", 5}, {"a", 2}, {"ud7", 7}, {"udm", -2}, {"raw", 0}};
    for (const Case& c : cases) {
        lua_getglobal(L, c.global);
        const int top = lua_gettop(L);
        EXPECT_EQ((LuaStackRef{L, -1}.length()), c.length) << c.global;
        EXPECT_EQ(lua_gettop(L), top);
        lua_pop(L, 1);
    }
    // A length beyond 32 bits is a script error, not a wrapped count.
    lua_pushcfunction(L, [](lua_State* S) {
        lua_getglobal(S, "huge");
        lua_pushinteger(S, LuaStackRef{S, -1}.length());
        return 1;
    });
    ASSERT_NE(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "length: integer from -2147483648 to 2147483647 expected, got 9.2233720368547758e+18");
    lua_pop(L, 1);
    run("return {speed = 0.1}", 1);
    float out = 5.0f;
    LuaStackRef{L, -1}.get_float_field("speed", &out);
    EXPECT_EQ(out, 0.1f);
    // A missing field leaves the output as it was, so a caller can put its default there before
    // the call.
    LuaStackRef{L, -1}.get_float_field("missing", &out);
    EXPECT_EQ(out, 0.1f);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_pop(L, 1);

    // The boolean form: found or not, the stack kept; a non-number is a script type error.
    run("return {speed = 2.5, zero = 0, name = 'fast'}", 1);
    out = 9.0f;
    EXPECT_FALSE(script_read_float_field(LuaStackRef{L, -1}, "missing", &out));
    EXPECT_EQ(out, 9.0f);
    // Zero is a found value: the result is true and the output is overwritten, which sets it apart
    // from the missing field above.
    EXPECT_TRUE(script_read_float_field(LuaStackRef{L, -1}, "zero", &out));
    EXPECT_EQ(out, 0.0f);
    EXPECT_TRUE(script_read_float_field(LuaStackRef{L, -1}, "speed", &out));
    EXPECT_EQ(out, 2.5f);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_pushcfunction(L, [](lua_State* S) -> int {
        float v = 0.0f;
        script_read_float_field(LuaStackRef{S, 1}, "name", &v);
        return 0;
    });
    // The function was pushed on top of the table, so the table is now at -2; its copy becomes
    // argument 1. The call removes the function and the copy and leaves the message, hence two
    // values to pop at the end.
    lua_pushvalue(L, -2);
    ASSERT_NE(lua_pcall(L, 1, 0, 0), 0);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("number"), std::string::npos) << lua_tostring(L, -1);
    lua_pop(L, 2);
}

TEST(LuaClassBuilder, RepeatedNameKeepsOneEntryAndLastAdderWins) {
    LuaClassDescriptor d;
    // The builder gets no registration context and no base here: adding members touches the
    // descriptor's table alone, so these tests need no Lua state.
    LuaClassBuilder b(nullptr, &d, nullptr);
    b.add_int32_field("count", 4).add_float_field("count", 8);
    EXPECT_EQ(d.members.count(), 1);
    const LuaMemberEntry* e = d.members.find_member(static_cast<int32_t>(hash_name32("count")));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->offset, 8);
    EXPECT_EQ(e->push, push_float_field);
    EXPECT_EQ(e->set, set_float_field);
    EXPECT_STREQ(e->name->c_str(), "count");
    // The pointer found earlier stays good, because the repeated name changes the entry in place.
    // The read-only form clears the setter, so that an earlier writable entry doesn't shine
    // through.
    b.add_float_field_readonly("count", 12);
    EXPECT_EQ(e->set, nullptr);
    EXPECT_EQ(e->offset, 12);
}

TEST(LuaClassBuilder, DerivedBuilderCopiesBaseMembersAndGrowsPastInlineArea) {
    LuaClassDescriptor base, derived;
    LuaClassBuilder b(nullptr, &base, nullptr);
    // Member i is placed at offset i * 4, so the expected offsets further down follow from the
    // names: m3 at 12 and m19 at 76.
    for (int i = 0; i < 20; ++i) b.add_int32_field(("m" + std::to_string(i)).c_str(), i * 4);
    EXPECT_FALSE(base.members.uses_inline_storage());  // the 17th member moved the table to the heap
    LuaClassBuilder c(nullptr, &derived, &base);
    // The derived table already holds all 20 base members, so this replaces its m3 and the count
    // stays 20. The base still has offset 12, which shows that the two tables share no entries.
    c.add_int32_field("m3", 400);
    EXPECT_EQ(derived.members.count(), 20);
    EXPECT_EQ(derived.members.find_member(static_cast<int32_t>(hash_name32("m3")))->offset, 400);
    EXPECT_EQ(base.members.find_member(static_cast<int32_t>(hash_name32("m3")))->offset, 12);
    EXPECT_EQ(derived.members.find_member(static_cast<int32_t>(hash_name32("m19")))->offset, 76);
}

TEST(LuaClassDescriptor, StartsUnsetWithEmptyInlineMemberTable) {
    LuaClassDescriptor d;
    EXPECT_EQ(d.storage_kind, kLuaStorageUnset);
    EXPECT_EQ(d.trivial, 0);
    EXPECT_EQ(d.members.capacity(), 21);
    EXPECT_EQ(d.members.fields.grow_step, 16);
    EXPECT_EQ(d.members.fields.entry_size, 40);
    EXPECT_TRUE(d.members.uses_inline_storage());
}

TEST_F(Binding, NullValuePushesNil) {
    // A null pointer still yields exactly one result, nil, so a binding function can return the
    // push's count directly.
    EXPECT_EQ(value16_push(L, &g_float4_value_class.descriptor, nullptr), 1);
    EXPECT_TRUE(lua_isnil(L, -1));
    EXPECT_EQ(value4_push(L, &g_test_colour_class.descriptor, nullptr), 1);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);
}

TEST(ScriptStateDeathTest, PanicEndsThroughFatalError) {
    lua_State* state = ScriptState::create();
    // lua_atpanic returns the handler it replaces, so the way to read the current one is to set
    // null and put the old one back at once.
    lua_CFunction panic = lua_atpanic(state, nullptr);
    lua_atpanic(state, panic);
    ASSERT_NE(panic, nullptr);
    lua_pushstring(state, "unprotected");
    // The block runs in a child process, which is expected to die; its error output is matched
    // against the text the hook prints. The hook set there does not reach this process, and the
    // state still has to be closed here.
    EXPECT_DEATH(
        {
            g_fatal_error_hook = [](uintptr_t, uintptr_t, uintptr_t, uintptr_t) { std::fputs("fatal hook ran\n", stderr); };
            panic(state);
        },
        "fatal hook ran");
    close_bare_state(state);
}

TEST_F(Binding, AliasBeforeItsClassStillAliasesTheBuiltClass) {
    EXPECT_TRUE(truth("TestAliasList == TestOwnedList"));
    EXPECT_EQ(number("TestAliasList():n()"), 3);
    // The descriptor takes its name from the spec that built the class, although the alias was
    // registered first.
    EXPECT_STREQ(g_test_owned_list_class.descriptor.registered_name, "TestOwnedList");
}

TEST_F(Binding, UnregisteredSubclassPushesAsItsBoundClass) {
    auto* child = new TestBoundChild;
    // The pointer is cast to the registered class, whose descriptor does the push, but the
    // object's real type is TestBoundChild. That the type has no class must not make the push
    // fail.
    g_test_bound_class.descriptor.push(L, &g_test_bound_class.descriptor, static_cast<TestBound*>(child));
    lua_setglobal(L, "child");
    EXPECT_EQ(number("child.value"), 11);
    delete child;
}

TEST_F(Binding, RefusedMapKeyLeaksNoName) {
    NameHandle* probe = StringPool::instance().intern("leak-probe");
    const int32_t before = probe->count.load();
    // The key is a table and can't be a name, while the value is a good one. pcall catches the
    // error, and the unchanged count shows that no reference to the value was left behind.
    run("m = ScriptNameNameMap() ok = pcall(m.set, m, {}, 'leak-probe')");
    EXPECT_FALSE(truth("ok"));
    EXPECT_EQ(probe->count.load(), before);
    name_release(probe);
}

TEST_F(Binding, EnumerationMethodsRefuseOtherUserdata) {
    EXPECT_NE(run_error("return TestColour.value(io.stdout)").find("enumeration value expected"), std::string::npos);
}

TEST_F(Binding, PairsAndIpairsHonourIterationMetamethods) {
    // plain covers ordinary tables, which must go on working: 4 + 5 from ipairs and one for each
    // of two keys from pairs make 11.
    run(R"(
        a = ScriptInt32Array() a:push(7) a:push(8)
        m = ScriptNameIntMap() m:set('x', 1) m:set('y', 2)
        list, sum = {}, 0
        for i, v in ipairs(a) do list[#list + 1] = i .. ':' .. v end
        for k, v in pairs(m) do sum = sum + v end
        plain = 0
        for _, v in ipairs({4, 5}) do plain = plain + v end
        for k in pairs({p = 1, q = 2}) do plain = plain + 1 end
    )");
    EXPECT_EQ(text("table.concat(list, ',')"), "1:7,2:8");
    EXPECT_EQ(number("sum"), 3);
    EXPECT_EQ(number("plain"), 11);
    EXPECT_NE(run_error("for _ in pairs(nil) do end").find("table expected"), std::string::npos);
}

TEST_F(Binding, ClassFunctionsCalledByScriptsCheckTheirInstance) {
    run("a = ScriptInt32Array() a:push(1) a:push(0x41414141)");
    // A script can fetch a metamethod from one class and call it with an instance of another.
    // Writing y into an integer list as if it were a vector would overwrite the list's own bytes,
    // so the type has to be checked first.
    EXPECT_NE(run_error("Float4ValueA().__newindex(a, 'y', 1e30)").find("Float4ValueA expected"), std::string::npos);
    EXPECT_NE(run_error("return Float4ValueA().__index(a, 'y')").find("Float4ValueA expected"), std::string::npos);
    // The list holds plain integers. A finaliser for names that took them for handles would follow
    // 0x41414141 as a pointer; it must do nothing, and the element is read back to prove it.
    run("getmetatable(ScriptNameArray()).__gc(a)");  // not a name array: nothing is released
    EXPECT_EQ(number("a:get(2)"), 0x41414141);
    EXPECT_NE(text("getmetatable(Float4ValueA()).__tostring(io.stdout)").find("object"), std::string::npos);
    // The constructor behind Class(...) builds the class it is called on, and nothing else.
    EXPECT_NE(run_error("getmetatable(CheckedBound).__call({}, 5)").find("constructible class expected"), std::string::npos);
    // The class to build is the first argument, not the class whose metatable the function came
    // from: the next check takes __call from CheckedBound and gets a ScriptInt32Array.
    EXPECT_TRUE(truth("getmetatable(getmetatable(CheckedBound).__call(CheckedBound, 5)) == CheckedBound"));
    EXPECT_TRUE(truth("getmetatable(getmetatable(CheckedBound).__call(ScriptInt32Array)) == ScriptInt32Array"));
}

TEST_F(Binding, FreshHandlesComeInOrderAndAReturnedOneIsTakenFirst) {
    // Handles above every one used so far are taken in index order, although their slots of the
    // free list were never written; a handle given back is the next one taken. Handles earlier
    // tests gave back are taken first, so that the three below are fresh ones.
    std::vector<TestBound*> earlier;
    run("earlier = {}");
    // While the count in use is below the written part of the list, returned handles are waiting.
    // Each pass uses one up, and the script table keeps its value alive so the handle does not
    // come straight back.
    while (g_script_handle_free_count < g_script_handle_list_written) {
        earlier.push_back(new TestBound);
        lua_getglobal(L, "earlier");
        LuaBinding::push_bound(earlier.back(), L);
        lua_rawseti(L, -2, static_cast<int>(earlier.size()));
        lua_pop(L, 1);
    }
    // No returned handle is left now, so the next three come from the unwritten part, numbered
    // base, base + 1 and base + 2.
    const int32_t base = g_script_handle_free_count;
    ASSERT_EQ(base, g_script_handle_list_written);
    TestBound* objects[3] = {new TestBound, new TestBound, new TestBound};
    for (int i = 0; i < 3; ++i) {
        LuaBinding::push_bound(objects[i], L);
        lua_setglobal(L, ("h" + std::to_string(i)).c_str());
    }
    const uint16_t first = objects[0]->script_handle;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(objects[i]->script_handle, base + i);
    EXPECT_NE(first, objects[1]->script_handle);
    EXPECT_NE(objects[1]->script_handle, objects[2]->script_handle);
    EXPECT_NE(first, objects[2]->script_handle);
    EXPECT_EQ(g_script_handle_free_count, base + 3);
    EXPECT_LE(g_script_handle_free_count, g_script_handle_list_written);
    const uint16_t middle = objects[1]->script_handle;
    // Drops the middle of the three, so that the returned handle is neither the lowest nor the
    // highest one in use.
    run("h1 = nil");
    collect();
    EXPECT_EQ(objects[1]->script_handle, kNoScriptHandle);
    auto* again = new TestBound;
    LuaBinding::push_bound(again, L);
    lua_setglobal(L, "h3");
    EXPECT_EQ(again->script_handle, middle);
    auto* next = new TestBound;
    LuaBinding::push_bound(next, L);
    lua_setglobal(L, "h4");
    EXPECT_NE(next->script_handle, first);
    EXPECT_NE(next->script_handle, objects[2]->script_handle);
    EXPECT_NE(next->script_handle, middle);
    // The returned handle was used up by `again`, so numbering goes on after the three fresh ones.
    EXPECT_EQ(next->script_handle, base + 3);
    run("h0 = nil h2 = nil h3 = nil h4 = nil earlier = nil");
    collect();
    // All values are gone, including those made to use up old handles, so the count is back to
    // what it was before the test.
    EXPECT_EQ(g_script_handle_free_count, base - static_cast<int32_t>(earlier.size()));
    for (TestBound* o : {objects[0], objects[1], objects[2], again, next}) delete o;
    for (TestBound* o : earlier) delete o;
}

TEST_F(Binding, CollectionHandlerCalledByScriptsReturnsTheHandleOnce) {
    auto* object = new TestBound;
    const int32_t used_before = g_script_handle_free_count;
    LuaBinding::push_bound(object, L);
    lua_setglobal(L, "b");
    // The first call returns the handle, the second must find nothing left to do. Returning it
    // twice would put the same handle in the list two times and give it to two objects.
    run("b.__gc(b) b.__gc(b)");
    EXPECT_EQ(g_script_handle_free_count, used_before);
    EXPECT_EQ(object->script_handle, kNoScriptHandle);
    // The collector now finalises the same value once more, and the count must not move again.
    run("b = nil");
    collect();
    EXPECT_EQ(g_script_handle_free_count, used_before);
    delete object;
}

TEST_F(Binding, ObjectDestroyedWhileItsValueAwaitsFinalisation) {
    const int32_t used_before = g_script_handle_free_count;
    // Each round moves the collector a different number of steps before the delete, so that over
    // the 40 rounds it falls into different phases, including the one where the value is already
    // found dead but its finaliser has not run.
    for (int steps = 0; steps < 40; ++steps) {
        auto* object = new TestBound;
        LuaBinding::push_bound(object, L);
        lua_setglobal(L, "b");
        run("b = nil");
        for (int i = 0; i < steps; ++i) lua_gc(L, LUA_GCSTEP, 0);
        delete object;
        collect();
        EXPECT_EQ(g_script_handle_free_count, used_before) << steps;
    }
}

TEST_F(Binding, ConstructorErrorFreesTheObjectsBlock) {
    // Userdata with finalisers are freed by the cycle after the one that finalises them.
    EXPECT_EQ(number("CheckedBound(5).n or 5"), 5);
    collect();
    collect();
    const int64_t before = engine_heap().live_blocks();
    // Each call fails on its argument after the block was allocated. If the blocks were lost, the
    // count would rise by 200; the limit of 20 leaves room for other changes on the heap.
    run("for i = 1, 200 do pcall(CheckedBound, 'x') end");
    collect();
    collect();
    EXPECT_LT(engine_heap().live_blocks() - before, 20);
    EXPECT_TRUE(truth("select(2, pcall(CheckedBound, 'x')):find('number expected') ~= nil"));
}

TEST_F(Binding, IntegerArgumentsNeverWrap) {
    struct Case {
        const char* call;
        double result;        // when `error` is null
        const char* error;
    };
    // The rows sit on both sides of each limit. The text for 0/0 stops before the value because
    // NaN is printed differently from platform to platform.
    const Case cases[] = {
        {"test_readers.int32(2^31 - 1)", 2147483647.0, nullptr},
        {"test_readers.int32(-2^31)", -2147483648.0, nullptr},
        {"test_readers.int32(2^31)", 0, "bad argument #1 to 'int32' (integer from -2147483648 to 2147483647 expected, got 2147483648)"},
        {"test_readers.int32(-2^31 - 1)", 0, "got -2147483649)"},
        {"test_readers.int32(2^53)", 0, "got 9007199254740992)"},
        {"test_readers.int32(2^64)", 0, "got 1.8446744073709552e+19)"},
        {"test_readers.int32(1/0)", 0, "got inf)"},
        {"test_readers.int32(0/0)", 0, "expected, got "},
        {"test_readers.int32({})", 0, "number expected, got table"},
        {"test_readers.int32('12')", 12.0, nullptr},
        // Taken toward zero, as the script machine's own integer reads are.
        {"test_readers.int32(2.9)", 2.0, nullptr},
        {"test_readers.int32(-2.9)", -2.0, nullptr},
        {"test_readers.small(10.5)", 10.0, nullptr},
        {"test_readers.small(-3.5)", -3.0, nullptr},
        {"test_readers.small(11)", 0, "(integer from -3 to 10 expected, got 11)"},
        {"test_readers.small(-4)", 0, "got -4)"},
        // Positions are 1-based and come back 0-based; 0 gives the "none" of -1.
        {"test_readers.position(1)", 0.0, nullptr},
        {"test_readers.position(0)", -1.0, nullptr},
        {"test_readers.position(2^31 - 1)", 2147483646.0, nullptr},
        {"test_readers.position(-2^31)", 0, "(integer from -2147483647 to 2147483647 expected, got -2147483648)"},
        // 32-bit patterns take the unsigned half too.
        {"test_readers.bits(0xFFFFFFFF)", -1.0, nullptr},
        {"test_readers.bits(0x80000000)", -2147483648.0, nullptr},
        {"test_readers.bits(-2^31)", -2147483648.0, nullptr},
        {"test_readers.bits(2^32)", 0, "(integer from -2147483648 to 4294967295 expected, got 4294967296)"},
        {"test_readers.bits(-2^31 - 1)", 0, "got -2147483649)"},
        {"test_readers.optional()", 77.0, nullptr},
        {"test_readers.optional(nil)", 77.0, nullptr},
        {"test_readers.optional(101)", 0, "(integer from 0 to 100 expected, got 101)"},
    };
    for (const Case& c : cases) {
        if (c.error) {
            // The result goes through a local because `return f(x)` is a tail call, which drops
            // the calling frame Lua takes the function's name from, and the messages here contain
            // that name.
            const std::string e = run_error(std::string("local v = ") + c.call + " return v");
            EXPECT_NE(e.find(c.error), std::string::npos) << c.call << ": " << e;
        } else {
            EXPECT_EQ(number(c.call), c.result) << c.call;
        }
    }
}

// An owned value's object can be taken once: the value then refers to it, and neither its
// collection nor a release destroys it; a borrowed value has nothing to give.
TEST_F(Binding, AnOwnedValuesObjectIsTakenOnceAndTheValueGoesOnReferringToIt) {
    g_owned_destroyed = 0;
    g_taken_owned.clear();
    run("o = TestOwned.make()");
    // The first take gets the object, the second finds the value no longer an owner, and a
    // borrowed value never was one.
    EXPECT_TRUE(truth("TestOwned.take(o)"));
    EXPECT_FALSE(truth("TestOwned.take(o)"));
    EXPECT_FALSE(truth("TestOwned.take(TestOwned.borrow())"));
    // The object is still alive in g_taken_owned, so the value can go on reading it.
    EXPECT_EQ(number("o:n()"), 4);
    EXPECT_NE(run_error("o:release()").find("TestOwned does not own its object"), std::string::npos);
    EXPECT_NE(run_error("TestOwned.take(TestShape())").find("TestOwned expected, got TestShape"), std::string::npos);
    run("o = nil");
    collect();
    EXPECT_EQ(g_owned_destroyed, 0);
    ASSERT_EQ(g_taken_owned.size(), 1u);
    EXPECT_EQ(g_taken_owned[0]->n, 4);
    // Deleted directly, not through destruct_owned, so g_owned_destroyed is not raised by this
    // clean-up.
    for (TestOwned* o : g_taken_owned) delete o;
    g_taken_owned.clear();
}

TEST_F(Binding, OwnedValuesAreFreedOnceByReleaseOrByTheCollector) {
    g_owned_destroyed = 0;
    run("for i = 1, 5 do TestOwned.make() end");
    collect();
    EXPECT_EQ(g_owned_destroyed, 5);  // dropped without release: the collector frees them
    // Five from the loop plus one here makes 6: the second release and the release of nil add
    // nothing.
    run("o = TestOwned.make() o:release() o:release() TestOwned.release(nil)");
    EXPECT_EQ(g_owned_destroyed, 6);
    EXPECT_NE(run_error("return o:n()").find("TestOwned has been destroyed"), std::string::npos);
    run("o = nil");
    // The released value is collected now; a finaliser that ran the destructor again would raise
    // the count to 7 and delete the object twice.
    collect();
    EXPECT_EQ(g_owned_destroyed, 6);
    // A borrowed value may not release the object it refers to.
    EXPECT_NE(run_error("TestOwned.borrow():release()").find("TestOwned does not own its object"), std::string::npos);
    EXPECT_EQ(number("TestOwned.borrow():n()"), 4);
    EXPECT_NE(run_error("TestOwned.release(TestShape())").find("TestOwned expected, got TestShape"), std::string::npos);
    collect();
    EXPECT_EQ(g_owned_destroyed, 6);
}

TEST_F(Binding, OwnFinalisersRunOnlyForTheirInstancesAndOnlyOnce) {
    g_tracked_finalised = 0;
    // The calls cover userdata with and without a metatable, a file handle, an object of another
    // bound class, a number and no argument. None of them is a TestTracked, so the counter must
    // stay at 0.
    run("local f = TestTracked.__gc f(newproxy(true)) f(newproxy(false)) f(io.stdout) f(TestShape()) f(1) f()");
    EXPECT_EQ(g_tracked_finalised, 0);
    run("t = TestTracked() TestTracked.__gc(t) TestTracked.__gc(t)");
    EXPECT_EQ(g_tracked_finalised, 1);
    run("t = nil");
    collect();
    EXPECT_EQ(g_tracked_finalised, 1);  // the collector finds it finished
    // Two values made and dropped at once, each finalised one time by the collector: 1 + 2 = 3.
    run("TestTracked() TestTracked()");
    collect();
    EXPECT_EQ(g_tracked_finalised, 3);
}

TEST_F(Binding, ConstructorErrorsCountArgumentsFromOne) {
    // Called as CheckedBound('x'), the class itself is passed to __call ahead of the arguments, so
    // the string sits at stack index 2, while .new('x') has it at 1. Both must report argument #1,
    // as the script's author counts them.
    for (const char* call : {"CheckedBound('x')", "CheckedBound.new('x')"}) {
        const std::string e = run_error(std::string("local v = ") + call + " return v");
        EXPECT_NE(e.find("bad argument #1 to"), std::string::npos) << call << ": " << e;
        EXPECT_NE(e.find("number expected, got string"), std::string::npos) << call << ": " << e;
    }
    EXPECT_TRUE(truth("CheckedBound(6) ~= nil and CheckedBound.new(6) ~= nil"));
}
