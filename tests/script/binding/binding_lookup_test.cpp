// Key lookups on bound instances once they are cached: every access below runs several times, so
// the first (uncached) lookup and the cached ones must agree, in the order properties, methods,
// members, with every instance check still in place.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "script/binding/heap.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_bound_object.h"
#include "tests/support/script_fixture.h"
#include "script/binding/instance_identity.h"

namespace {

struct Probe {
    float x = 1.5f;
    int32_t fixed = 9;
    int32_t hidden_by_method = 3;
    int32_t hidden_by_property = 4;
    int32_t stored = 0;  // reached through the property `p`
};
struct ProbeChild : Probe {
    int32_t y = 20;
};

LuaBoundClass g_probe_class;
LuaBoundClass g_probe_child_class;

int probe_where(lua_State* L) {
    lua_self<Probe>(L, g_probe_class);
    lua_pushliteral(L, "probe");
    return 1;
}
int child_where(lua_State* L) {
    lua_self<ProbeChild>(L, g_probe_child_class);
    lua_pushliteral(L, "child");
    return 1;
}
int probe_sum(lua_State* L) {
    Probe* p = lua_self<Probe>(L, g_probe_class);
    lua_pushnumber(L, p->x + luaL_checknumber(L, 2));
    return 1;
}
int probe_method_value(lua_State* L) {
    lua_self<Probe>(L, g_probe_class);
    lua_pushliteral(L, "method");
    return 1;
}
int probe_property_value(lua_State* L) {
    lua_self<Probe>(L, g_probe_class);
    lua_pushliteral(L, "property");
    return 1;
}
int probe_get_p(lua_State* L) {
    lua_pushinteger(L, lua_self<Probe>(L, g_probe_class)->stored * 10);
    return 1;
}
int probe_set_p(lua_State* L) {
    lua_self<Probe>(L, g_probe_class)->stored = static_cast<int32_t>(luaL_checkinteger(L, 2));
    return 0;
}

void probe_members(LuaClassBuilder& b) {
    b.field("x", &Probe::x)
        .field_readonly("fixed", &Probe::fixed)
        .field("hidden_by_method", &Probe::hidden_by_method)
        .field("hidden_by_property", &Probe::hidden_by_property);
}
void child_members(LuaClassBuilder& b) { b.field("y", &ProbeChild::y); }

constexpr LuaMethod kProbeMethods[] = {
    {"where", probe_where}, {"sum", probe_sum}, {"hidden_by_method", probe_method_value}};
constexpr LuaMethod kChildMethods[] = {{"where", child_where}};
// `hidden_by_property` has a getter only: reads reach the property, writes the member.
constexpr LuaProperty kProbeProperties[] = {{"p", probe_get_p, probe_set_p},
                                            {"hidden_by_property", probe_property_value, nullptr}};

// Neither class has a destructor.
const LuaClassSpec kProbeSpec{.name = "LookupProbe", .bound = &g_probe_class, .storage = kLuaStorageObject,
                              .alignment = 4, .size_of = lua_size_of<Probe>,
                              .construct = lua_construct_default<Probe>, .methods = kProbeMethods,
                              .properties = kProbeProperties, .members = probe_members};
const LuaClassSpec kChildSpec{.name = "LookupProbeChild", .bound = &g_probe_child_class, .base = &g_probe_class,
                              .storage = kLuaStorageObject, .alignment = 4, .size_of = lua_size_of<ProbeChild>,
                              .construct = lua_construct_default<ProbeChild>, .methods = kChildMethods,
                              .members = child_members};
// A second class of the probe's with no accessors of its own, which scripts cannot construct.
LuaBoundClass g_probe_view_class;
const LuaClassSpec kViewSpec{.name = "LookupProbeView", .bound = &g_probe_view_class, .base = &g_probe_class,
                             .storage = kLuaStorageObject, .alignment = 4};
LUA_REGISTER_CLASS(kProbeSpec);
LUA_REGISTER_CLASS(kChildSpec);
LUA_REGISTER_CLASS(kViewSpec);

// A script-bound object, for reads and calls after native destruction.
struct BoundProbe : ScriptBoundObject {
    int32_t value = 5;
};
LuaBoundClass g_bound_probe_class;
int bound_probe_twice(lua_State* L) {
    lua_pushinteger(L, lua_self<BoundProbe>(L, g_bound_probe_class)->value * 2);
    return 1;
}
void bound_probe_members(LuaClassBuilder& b) { b.field("value", &BoundProbe::value); }
constexpr LuaMethod kBoundProbeMethods[] = {{"twice", bound_probe_twice}};
const LuaClassSpec kBoundProbeSpec{.name = "LookupBoundProbe", .bound = &g_bound_probe_class,
                                   .storage = kLuaStorageFrameworkRef, .alignment = 8,
                                   .bound_part_offset = lua_bound_part_offset<BoundProbe>(),
                                   .identity = LuaTypeIdentity::kFromInstance,
                                   .read_identity = lua_instance_identity<BoundProbe>, .methods = kBoundProbeMethods,
                                   .members = bound_probe_members};
LUA_REGISTER_CLASS(kBoundProbeSpec);

// One member of each plain kind, and a second class whose `v` is of another kind than the first's.
struct Kinds {
    float f = -2.25f;
    int32_t i = -7;
    uint8_t yes = 1;
    uint8_t no = 0;
    uint8_t small = 200;
    double d = 0.5;
    float v = 3.5f;
    uint32_t wide = 4294967295u;
    uint16_t half = 65535;
};
struct OtherKinds {
    uint8_t v = 1;
};
LuaBoundClass g_kinds_class;
LuaBoundClass g_other_kinds_class;
void kinds_members(LuaClassBuilder& b) {
    b.add_float_field("f", offsetof(Kinds, f))
        .add_int32_field("i", offsetof(Kinds, i))
        .add_bool_field("yes", offsetof(Kinds, yes))
        .add_bool_field("no", offsetof(Kinds, no))
        .add_uint8_field("small", offsetof(Kinds, small))
        .add_double_field_readonly("d", offsetof(Kinds, d))
        .add_float_field("v", offsetof(Kinds, v))
        .add_uint32_field_readonly("wide", offsetof(Kinds, wide))
        .add_uint16_field("half", offsetof(Kinds, half));
}
void other_kinds_members(LuaClassBuilder& b) { b.add_bool_field("v", offsetof(OtherKinds, v)); }
const LuaClassSpec kKindsSpec{.name = "LookupKinds", .bound = &g_kinds_class, .storage = kLuaStorageObject,
                              .alignment = 8, .size_of = lua_size_of<Kinds>,
                              .construct = lua_construct_default<Kinds>, .members = kinds_members};
const LuaClassSpec kOtherKindsSpec{.name = "LookupOtherKinds", .bound = &g_other_kinds_class,
                                   .storage = kLuaStorageObject, .alignment = 1, .size_of = lua_size_of<OtherKinds>,
                                   .construct = lua_construct_default<OtherKinds>, .members = other_kinds_members};
LUA_REGISTER_CLASS(kKindsSpec);
LUA_REGISTER_CLASS(kOtherKindsSpec);

// A constructible class whose own functions take names the registration stores itself: its own
// "new" and __tostring are the ones the class table keeps.
struct Named {
    int32_t n = 3;
};
LuaBoundClass g_named_class;
int named_new(lua_State* L) {
    lua_pushliteral(L, "own new");
    return 1;
}
int named_tostring(lua_State* L) {
    lua_pushfstring(L, "named %d", static_cast<int>(lua_self<Named>(L, g_named_class)->n));
    return 1;
}
int named_get(lua_State* L) {
    lua_pushinteger(L, lua_self<Named>(L, g_named_class)->n);
    return 1;
}
constexpr LuaMethod kNamedMethods[] = {{"new", named_new}, {"__tostring", named_tostring}, {"get", named_get}};
const LuaClassSpec kNamedSpec{.name = "LookupNamed", .bound = &g_named_class, .storage = kLuaStorageObject,
                              .alignment = 4, .size_of = lua_size_of<Named>,
                              .construct = lua_construct_default<Named>, .methods = kNamedMethods};
LUA_REGISTER_CLASS(kNamedSpec);

class BindingLookups : public ScriptFixture {
protected:
    // Evaluates the expression four times in one chunk (the first run fills the caches) and
    // returns the results joined by commas.
    std::string repeated(const std::string& expression) {
        return text("(function() local r = {} for i = 1, 4 do r[i] = tostring(" + expression +
                    ") end return table.concat(r, ',') end)()");
    }
};

}  // namespace

TEST_F(BindingLookups, CachedReadsKeepTheOrderPropertiesMethodsMembers) {
    run("v = LookupProbe()");
    struct Case {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"v.x", "1.5,1.5,1.5,1.5"},
        {"v.fixed", "9,9,9,9"},
        {"v:sum(2)", "3.5,3.5,3.5,3.5"},
        {"v:where()", "probe,probe,probe,probe"},
        {"v:hidden_by_method()", "method,method,method,method"},   // the method hides the member
        {"v.hidden_by_property", "property,property,property,property"},
        {"v.p", "0,0,0,0"},
        {"v.missing", "nil,nil,nil,nil"},
        {"v.new == LookupProbe.new", "true,true,true,true"},   // a class-table field
    };
    for (const Case& c : cases) EXPECT_EQ(repeated(c.expression), c.expected) << c.expression;
}

TEST_F(BindingLookups, CachedWritesReachSettersAndMembers) {
    run(R"(
        v = LookupProbe()
        for i = 1, 4 do
            v.x = i / 2
            v.p = i
            v.hidden_by_property = 40 + i  -- no setter: the member takes the write
        end
    )");
    lua_getglobal(L, "v");
    const Probe* probe = static_cast<Probe*>(LuaBinding::to_native(L, &g_probe_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    EXPECT_EQ(probe->x, 2.0f);
    EXPECT_EQ(probe->stored, 4);
    EXPECT_EQ(probe->hidden_by_property, 44);
    EXPECT_EQ(number("v.p"), 40);
    EXPECT_EQ(text("v.hidden_by_property"), "property");
    // Writes that fail keep failing once the key is cached, and leave the value.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(run_error("v.fixed = 1").find("member 'fixed' of LookupProbe is read-only"), std::string::npos);
        EXPECT_NE(run_error("v.x = 'wide'").find("number expected"), std::string::npos);
        EXPECT_NE(run_error("v.nothing = 1").find("LookupProbe has no member 'nothing'"), std::string::npos);
        EXPECT_NE(run_error("v[1] = 1").find("cannot assign to a non-name key"), std::string::npos);
        EXPECT_NE(run_error("v.p = 'x'").find("number expected"), std::string::npos);
    }
    EXPECT_EQ(number("v.fixed"), 9);
    EXPECT_EQ(number("v.x"), 2);
}

TEST_F(BindingLookups, InheritedMembersAndMethodsPerClass) {
    // Base and derived instances alternate on the same keys, so each class keeps its own answer.
    run(R"(
        b, c = LookupProbe(), LookupProbeChild()
        out = {}
        for i = 1, 3 do
            out[#out + 1] = b:where() .. '/' .. c:where() .. '/' .. c:sum(1) .. '/' .. c.y .. '/' .. tostring(b.y)
            c.x = 4 + i
            c.y = i
        end
    )");
    EXPECT_EQ(text("table.concat(out, ' ')"), "probe/child/2.5/20/nil probe/child/6/1/nil probe/child/7/2/nil");
}

TEST_F(BindingLookups, ClassesOfOneBaseShareTheTablesTheyLeaveEmpty) {
    // Both derived classes have no getters or setters of their own and one metatable's worth of
    // contents: they share those tables, while the base keeps its own accessors.
    EXPECT_TRUE(truth("rawequal(LookupProbeChild.__getters, LookupProbeView.__getters)"));
    EXPECT_TRUE(truth("rawequal(LookupProbeChild.__setters, LookupProbeView.__setters)"));
    EXPECT_FALSE(truth("rawequal(LookupProbeChild.__getters, LookupProbeChild.__setters)"));
    EXPECT_FALSE(truth("rawequal(LookupProbeChild.__getters, LookupProbe.__getters)"));
    EXPECT_TRUE(truth("next(LookupProbeView.__getters) == nil and next(LookupProbeView.__setters) == nil"));
    EXPECT_TRUE(truth("getmetatable(LookupProbeView).__index == LookupProbe"));
    EXPECT_TRUE(truth("getmetatable(LookupProbeChild).__index == LookupProbe"));
    // The shared tables still reach the base's property, and only the constructible class of the
    // two can be called.
    run("c = LookupProbeChild() for i = 1, 3 do c.p = i end");
    EXPECT_EQ(number("c.p"), 30);
    EXPECT_EQ(number("LookupProbeChild.__getters.p(c)"), 30);
    EXPECT_TRUE(truth("getmetatable(LookupProbeChild()) == LookupProbeChild"));
    EXPECT_NE(run_error("return LookupProbeView()").find("attempt to call"), std::string::npos);
    EXPECT_TRUE(truth("rawget(getmetatable(LookupProbeView), '__call') == nil"));
}

TEST_F(BindingLookups, CachedKeysStillCheckTheInstance) {
    run("v = LookupProbe() for i = 1, 3 do local _ = v.x + v:sum(1) v.x = 1 end");
    for (int i = 0; i < 2; ++i) {
        // A method reached with another class's userdata, a foreign userdata or a zero-byte one.
        EXPECT_NE(run_error("return LookupProbe.sum(Float2ValueA(1, 2), 1)").find("LookupProbe expected, got Float2ValueA"),
                  std::string::npos);
        EXPECT_NE(run_error("return v.sum(io.stdout, 1)").find("LookupProbe expected"), std::string::npos);
        EXPECT_NE(run_error("return v.sum(newproxy(), 1)").find("LookupProbe expected"), std::string::npos);
        // The class table's own lookups called with values that are not instances.
        EXPECT_NE(run_error("return LookupProbe.__index(io.stdout, 'x')").find("LookupProbe expected"), std::string::npos);
        EXPECT_NE(run_error("return LookupProbe.__index(newproxy(), 'x')").find("LookupProbe expected"), std::string::npos);
        EXPECT_NE(run_error("LookupProbe.__newindex(newproxy(), 'x', 1)").find("LookupProbe expected"), std::string::npos);
        EXPECT_NE(run_error("LookupProbe.__newindex(Float2ValueA(), 'x', 1)").find("LookupProbe expected"),
                  std::string::npos);
    }
    // A base's method takes a derived instance; a derived method refuses the base.
    EXPECT_EQ(repeated("LookupProbe.sum(LookupProbeChild(), 1)"), "2.5,2.5,2.5,2.5");
    EXPECT_NE(run_error("return LookupProbeChild.where(v)").find("LookupProbeChild expected, got LookupProbe"),
              std::string::npos);
}

TEST_F(BindingLookups, DestroyedObjectRaisesOnCachedPaths) {
    auto* object = new BoundProbe;
    LuaBinding::push_bound(object, L);
    lua_setglobal(L, "b");
    EXPECT_EQ(repeated("b.value + b:twice()"), "15,15,15,15");
    run("for i = 1, 3 do b.value = i end");
    EXPECT_EQ(object->value, 3);
    delete object;
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(run_error("return b.value").find("LookupBoundProbe: object has been destroyed"), std::string::npos);
        EXPECT_NE(run_error("b.value = 1").find("LookupBoundProbe: object has been destroyed"), std::string::npos);
        EXPECT_NE(run_error("return b:twice()").find("LookupBoundProbe has been destroyed"), std::string::npos);
    }
}

TEST_F(BindingLookups, KeysOtherThanNamesTakeTheFullLookup) {
    // Enumeration values: a number key reaches the class table's integer entry, and a name key
    // that holds a value object (not a function) is never mistaken for a method.
    EXPECT_EQ(repeated("TestColour.Green[5] == TestColour.Green"), "true,true,true,true");
    EXPECT_EQ(repeated("TestColour.Green.Blue == TestColour.Blue"), "true,true,true,true");
    run("v = LookupProbe() k = {}");
    EXPECT_EQ(repeated("v[1]"), "nil,nil,nil,nil");
    EXPECT_EQ(repeated("v[k]"), "nil,nil,nil,nil");
    EXPECT_EQ(repeated("v[true]"), "nil,nil,nil,nil");
    // A key built at run time is the same interned string as the literal.
    EXPECT_EQ(repeated("v[('s'):rep(1) .. 'um'](v, 1)"), "2.5,2.5,2.5,2.5");
}

TEST_F(BindingLookups, ClassesWithoutDestructorHaveNoFinaliser) {
    EXPECT_TRUE(truth("rawget(LookupProbe, '__gc') == nil"));
    EXPECT_TRUE(truth("rawget(LookupProbeChild, '__gc') == nil"));
    EXPECT_TRUE(truth("type(rawget(TestShape, '__gc')) == 'function'"));         // it has a destructor
    EXPECT_TRUE(truth("type(rawget(LookupBoundProbe, '__gc')) == 'function'"));  // returns its handle
    // Both constructor forms give instances of the class, and collected instances free their
    // blocks without a finaliser.
    EXPECT_TRUE(truth("getmetatable(LookupProbe()) == LookupProbe and getmetatable(LookupProbe.new()) == LookupProbe"));
    collect();
    const int64_t before = engine_heap().live_blocks();
    run("for i = 1, 5000 do local v = LookupProbeChild.new() v.y = i end");
    collect();
    collect();
    EXPECT_LT(engine_heap().live_blocks() - before, 50);
}

TEST_F(BindingLookups, ClassTableChangesAfterACachedCallAreSeen) {
    // Scripts keep handlers on class tables and may replace them at any time (a reloaded script).
    run(R"(
        v = LookupProbe()
        out = {}
        for i = 1, 2 do out[#out + 1] = v:where() end
        local original = LookupProbe.where
        LookupProbe.where = function(self) return 'replaced' end
        for i = 1, 2 do out[#out + 1] = v:where() end
        LookupProbe.where = original
        out[#out + 1] = v:where()
        -- A function added under a name the class already answered as a method of its base.
        c = LookupProbeChild()
        for i = 1, 2 do out[#out + 1] = c:sum(1) end
        LookupProbeChild.sum = function(self, n) return 'child sum ' .. n end
        out[#out + 1] = c:sum(1)
        LookupProbeChild.sum = nil
        out[#out + 1] = c:sum(1)
    )");
    EXPECT_EQ(text("table.concat(out, ' ')"), "probe probe replaced replaced probe 2.5 2.5 child sum 1 2.5");
}

// Cached reads of the plain kinds give the stored values and types, and a key shared by classes
// whose members differ in kind reads each class's own.
TEST_F(BindingLookups, CachedReadsOfEachKindGiveTheStoredValue) {
    run("kinds = LookupKinds.new() other = LookupOtherKinds.new()");
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"kinds.f", "-2.25,-2.25,-2.25,-2.25"},
        {"kinds.i", "-7,-7,-7,-7"},
        {"kinds.yes", "true,true,true,true"},
        {"kinds.no", "false,false,false,false"},
        {"kinds.small", "200,200,200,200"},
        {"kinds.d", "0.5,0.5,0.5,0.5"},
        {"kinds.wide", "4294967295,4294967295,4294967295,4294967295"},
        {"kinds.half", "65535,65535,65535,65535"},
        {"type(kinds.i) .. type(kinds.yes)", "numberboolean,numberboolean,numberboolean,numberboolean"},
        {"tostring(kinds.v) .. tostring(other.v)", "3.5true,3.5true,3.5true,3.5true"},
    };
    for (const auto& c : cases) EXPECT_EQ(repeated(c.expression), c.expected) << c.expression;
    // Writes through the cache land where the cached reads look.
    run("for n = 1, 3 do kinds.i = -2147483648 + n kinds.f = n / 4 kinds.yes = false end");
    EXPECT_EQ(repeated("kinds.i .. ' ' .. kinds.f .. ' ' .. tostring(kinds.yes)"),
              "-2147483645 0.75 false,-2147483645 0.75 false,-2147483645 0.75 false,-2147483645 0.75 false");
}

// Every class table holds its functions under their names, the class's own over the ones the
// registration stores, and nothing but what the registration put there.
TEST_F(BindingLookups, ClassTablesHoldTheirOwnFunctions) {
    EXPECT_EQ(text("LookupNamed.new()"), "own new");
    EXPECT_EQ(repeated("LookupNamed():get() .. ' ' .. tostring(LookupNamed())"), "3 named 3,3 named 3,3 named 3,3 named 3");
    EXPECT_TRUE(truth("type(rawget(LookupProbe, 'new')) == 'function' and type(rawget(LookupProbe, 'sum')) == 'function'"));
    EXPECT_TRUE(truth("rawget(LookupProbeView, 'new') == nil"));  // not constructible
    EXPECT_EQ(text(R"((function()
        local found = {}
        for _, name in ipairs({'LookupProbe', 'LookupProbeChild', 'LookupProbeView', 'LookupBoundProbe',
                               'LookupKinds', 'LookupNamed'}) do
            for key, value in next, _G[name] do
                if value == false then found[#found + 1] = name .. '.' .. tostring(key) end
            end
        end
        return table.concat(found, ' ')
    end)())"), "");
}
