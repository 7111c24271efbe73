// What instances keep alive: every reference a bound function pushes keeps the value it came
// from, and every stored argument keeps its value, through the binding core's one mechanism.
// A script that drops the owner and keeps only the view (or drops what it passed) never reaches
// freed memory, and owners go once their views have gone.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {

struct KeptPart {
    int32_t value = 0;
};

// An owner with a part inside it, a part on the heap it owns, and a pointer to another owner's
// part that it stores (through a method, a member and a property).
struct KeptOwner {
    int32_t id = 0;
    KeptPart inside{};
    KeptPart* outside = new KeptPart{};
    KeptPart* stored = nullptr;  // set by hold(), the `target` member and the `held` property
    std::vector<KeptPart> parts;  // a growing list: add_part moves it, clear_parts ends it
    ~KeptOwner() {
        delete outside;
        outside = nullptr;
    }
};

LuaBoundClass g_kept_part_class;
LuaBoundClass g_kept_owner_class;

KeptOwner* owner_self(lua_State* L) { return lua_self<KeptOwner>(L, g_kept_owner_class); }
KeptPart* part_arg(lua_State* L, int arg) {
    return static_cast<KeptPart*>(LuaBinding::to_native(L, &g_kept_part_class.descriptor, arg, nullptr));
}

int part_value(lua_State* L) {
    lua_pushinteger(L, part_arg(L, 1)->value);
    return 1;
}
// KeptPart.inside_of(owner): a static function's view into its first argument.
int part_inside_of(lua_State* L) {
    auto* o = static_cast<KeptOwner*>(LuaBinding::to_native(L, &g_kept_owner_class.descriptor, 1, nullptr));
    return LuaBinding::push_object(L, &g_kept_part_class.descriptor, &o->inside);
}
// KeptPart.inside_with(x, owner): a view into its second argument, given its owner.
int part_inside_with(lua_State* L) {
    auto* o = static_cast<KeptOwner*>(LuaBinding::to_native(L, &g_kept_owner_class.descriptor, 2, nullptr));
    return LuaBinding::push_object(L, &g_kept_part_class.descriptor, &o->inside, 2);
}
// KeptPart.lend(f, v [, fail]): calls f with a part on this function's stack, lent for the call
// (set to v); with `fail`, the call raises after f, through the scope.
int part_lend(lua_State* L) {
    KeptPart lent{static_cast<int32_t>(luaL_checkinteger(L, 2))};
    const bool fail = lua_toboolean(L, 3) != 0;
    {
        LuaBinding::LuaCallScope call;
        lua_pushvalue(L, 1);
        LuaBinding::push_for_call(L, g_kept_part_class, &lent);
        lua_call(L, 1, 0);
        if (fail) return luaL_error(L, "failed after the call");
    }
    return 0;
}
constexpr LuaMethod kPartMethods[] = {
    {"value", part_value}, {"inside_of", part_inside_of}, {"inside_with", part_inside_with}, {"lend", part_lend}};
void part_members(LuaClassBuilder& b) { b.field("v", &KeptPart::value); }
const LuaClassSpec kPartSpec{.name = "KeptPart", .bound = &g_kept_part_class, .storage = kLuaStorageObject,
                             .size_of = lua_size_of<KeptPart>, .construct = lua_construct_default<KeptPart>,
                             .destruct = lua_destruct<KeptPart>, .methods = kPartMethods, .members = part_members};
LUA_REGISTER_CLASS(kPartSpec);

int g_owners_destroyed = 0;
void construct_owner(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* o = new (object) KeptOwner();
    o->id = static_cast<int32_t>(luaL_optinteger(L, first, 0));
    o->outside->value = o->id * 10;
    o->inside.value = o->id;
    // KeptOwner(id, part): a constructor that stores its second argument.
    if (!lua_isnoneornil(L, first + 1)) {
        o->stored = part_arg(L, first + 1);
        LuaBinding::keep_constructor_argument(L, first + 1, 1);
    }
}
void destruct_owner(LuaClassDescriptor*, void* object) {
    static_cast<KeptOwner*>(object)->~KeptOwner();
    ++g_owners_destroyed;
}
int owner_part(lua_State* L) { return LuaBinding::push_object(L, &g_kept_part_class.descriptor, &owner_self(L)->inside); }
int owner_heap_part(lua_State* L) { return LuaBinding::push_object(L, &g_kept_part_class.descriptor, owner_self(L)->outside); }
int owner_hold(lua_State* L) {
    KeptOwner* o = owner_self(L);
    o->stored = part_arg(L, 2);
    LuaBinding::keep_argument(L, 2, &o->stored);
    return 0;
}
int owner_add_part(lua_State* L) {
    KeptOwner* o = owner_self(L);
    o->parts.push_back(KeptPart{static_cast<int32_t>(luaL_checkinteger(L, 2))});
    return 0;
}
int owner_part_at(lua_State* L) {
    KeptOwner* o = owner_self(L);
    return LuaBinding::push_element_view(L, g_kept_part_class, o->parts, static_cast<int32_t>(luaL_checkinteger(L, 2)));
}
int owner_clear_parts(lua_State* L) {
    owner_self(L)->parts.clear();
    return 0;
}
int owner_stored_value(lua_State* L) {
    KeptOwner* o = owner_self(L);
    if (!o->stored) return luaL_error(L, "nothing stored");
    lua_pushinteger(L, o->stored->value);
    return 1;
}
int owner_get_held(lua_State* L) { return LuaBinding::push_object(L, &g_kept_part_class.descriptor, owner_self(L)->stored); }
int owner_set_held(lua_State* L) {
    owner_self(L)->stored = lua_isnoneornil(L, 2) ? nullptr : part_arg(L, 2);
    return 0;
}
int set_target(lua_State* L, int arg, void* field) {
    *static_cast<KeptPart**>(field) = lua_isnoneornil(L, arg) ? nullptr : part_arg(L, arg);
    return 0;
}
int push_target(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_kept_part_class.descriptor, *static_cast<KeptPart* const*>(field));
}
int push_inside(lua_State* L, const void* field) { return LuaBinding::push_object(L, &g_kept_part_class.descriptor, field); }
void owner_members(LuaClassBuilder& b) {
    b.field("id", &KeptOwner::id)
        .add_member("inside", &KeptOwner::inside, nullptr, push_inside)
        .add_member("target", &KeptOwner::stored, set_target, push_target);
}
constexpr LuaMethod kOwnerMethods[] = {
    {"part", owner_part},         {"heap_part", owner_heap_part}, {"hold", owner_hold},
    {"stored_value", owner_stored_value}, {"add_part", owner_add_part}, {"part_at", owner_part_at},
    {"clear_parts", owner_clear_parts}};
constexpr LuaProperty kOwnerProperties[] = {{"held", owner_get_held, owner_set_held}};
LuaBoundClass* const kOwnerPrerequisites[] = {&g_kept_part_class};
const LuaClassSpec kOwnerSpec{.name = "KeptOwner", .bound = &g_kept_owner_class, .storage = kLuaStorageObject,
                              .size_of = lua_size_of<KeptOwner>, .construct = construct_owner, .ctor_arg_count = 2,
                              .destruct = destruct_owner, .methods = kOwnerMethods, .properties = kOwnerProperties,
                              .members = owner_members, .prerequisites = kOwnerPrerequisites};
LUA_REGISTER_CLASS(kOwnerSpec);

// `held` keeps its values weakly; sweep() runs collections enough for a chain to let go.
constexpr const char* kPrelude = R"(
held = setmetatable({}, {__mode = "v"})
function sweep() for _ = 1, 6 do collectgarbage() end end
)";

class KeptValues : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        run(kPrelude);
        g_owners_destroyed = 0;
    }
};

// Each way a reference into an owner reaches a script: the view alone keeps the owner, reads what
// the owner holds, and lets it go once it is gone itself.
TEST_F(KeptValues, EveryViewKeepsItsOwnerUntilItGoes) {
    struct Case {
        const char* what;
        const char* view;  // an expression over `o`, the owner, whose id is 4
        const char* read;  // an expression over `v`, the view
        int expected;
    };
    const Case cases[] = {
        {"member view of an embedded part", "o.inside", "v.v", 4},
        {"method view of an embedded part", "o:part()", "v:value()", 4},
        {"method view of storage the owner holds", "o:heap_part()", "v.v", 40},
        {"static function view of its first argument", "KeptPart.inside_of(o)", "v:value()", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_owners_destroyed = 0;
        run(std::string("do local o = KeptOwner(4) held.o = o v = ") + c.view + " end sweep()");
        EXPECT_TRUE(truth("held.o ~= nil"));
        EXPECT_EQ(number(c.read), c.expected);
        EXPECT_EQ(g_owners_destroyed, 0);
        run("v = nil sweep()");
        EXPECT_TRUE(truth("held.o == nil"));
        EXPECT_EQ(g_owners_destroyed, 1);
    }
}

// Each way an owner stores a pointer to a part that lives in another owner: the stored value
// stays alive as long as the storing owner, and assigning nil lets it go.
TEST_F(KeptValues, EveryStoredArgumentKeepsItsValue) {
    struct Case {
        const char* what;
        const char* store;  // makes `h` and stores a view of `p`'s part into it
        const char* clear;  // stores nothing in its place
    };
    const Case cases[] = {
        {"method argument", "h = KeptOwner(1) h:hold(p.inside)", nullptr},
        {"member assignment", "h = KeptOwner(1) h.target = p.inside", "h.target = nil"},
        {"property assignment", "h = KeptOwner(1) h.held = p.inside", "h.held = nil"},
        {"constructor argument", "h = KeptOwner(1, p.inside)", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_owners_destroyed = 0;
        run(std::string("do local p = KeptOwner(7) held.p = p ") + c.store + " end sweep()");
        EXPECT_TRUE(truth("held.p ~= nil"));
        EXPECT_EQ(number("h:stored_value()"), 7);
        if (c.clear) {
            run(std::string(c.clear) + " sweep()");
            EXPECT_TRUE(truth("held.p == nil"));
        }
        run("h = nil sweep()");
        EXPECT_TRUE(truth("held.p == nil"));
        EXPECT_EQ(g_owners_destroyed, 2);
    }
}

// `destroy(o)` finishes an owner while the script still holds it, as engine code finishes an
// instance whose object goes (the finaliser the collector runs, called directly: a script's own
// call of the class's __gc finishes nothing).
void define_destroy(lua_State* L) {
    lua_pushlightuserdata(L, &g_kept_owner_class.descriptor);
    lua_pushcclosure(L, LuaBinding::finalize, 1);
    lua_setglobal(L, "destroy");
}

// A view whose owner was destroyed, or whose owner's owner was, reads as destroyed instead of
// reaching freed storage.
TEST_F(KeptValues, AViewOfADestroyedOwnerReadsAsDestroyed) {
    define_destroy(L);
    run("o = KeptOwner(3) v = o:heap_part() w = o:part() destroy(o)");
    EXPECT_EQ(g_owners_destroyed, 1);
    EXPECT_NE(run_error("return v.v").find("destroyed"), std::string::npos);
    EXPECT_NE(run_error("return w:value()").find("destroyed"), std::string::npos);
    EXPECT_NE(run_error("return KeptPart.value(v)").find("destroyed"), std::string::npos);
    // An unrelated view still reads.
    run("q = KeptOwner(5) u = q:heap_part()");
    EXPECT_EQ(number("u.v"), 50);
}

// Cached reads of a plain member through views check the owner on every read, and an instance that
// keeps values reads its plain members as any other.
TEST_F(KeptValues, CachedViewReadsCheckTheOwnerEveryTime) {
    run("o = KeptOwner(3) v = o:heap_part() w = o:part() for i = 1, 3 do local _ = v.v + w.v + o.id end");
    EXPECT_EQ(number("v.v + w.v"), 33);
    run("k = KeptOwner(4, KeptPart()) for i = 1, 3 do local _ = k.id end");
    EXPECT_EQ(number("k.id"), 4);
    lua_getglobal(L, "k");
    const auto* h = static_cast<const LuaBinding::UserdataHeader*>(lua_touserdata(L, -1));
    EXPECT_NE(h->descriptor_word & LuaBinding::kKeptFlag, 0u);
    lua_pop(L, 1);
    define_destroy(L);
    run("destroy(o)");
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(run_error("return v.v").find("destroyed"), std::string::npos);
        EXPECT_NE(run_error("return w.v").find("destroyed"), std::string::npos);
        EXPECT_NE(run_error("return o.id").find("destroyed"), std::string::npos);
    }
}

// A view given its owner keeps that value, not the function's first argument, and reads as
// destroyed once that owner is.
TEST_F(KeptValues, AViewGivenItsOwnerKeepsThatOwner) {
    run("do local o = KeptOwner(6) held.o = o v = KeptPart.inside_with(KeptOwner(1), o) end sweep()");
    EXPECT_TRUE(truth("held.o ~= nil"));
    EXPECT_EQ(number("v.v"), 6);
    define_destroy(L);
    run("destroy(held.o)");
    EXPECT_NE(run_error("return v.v").find("destroyed"), std::string::npos);
    run("v = nil sweep()");
    EXPECT_TRUE(truth("held.o == nil"));
}

// An element view finds its element again at every use: after the list grows (and moves) it reads
// the element at its position, after a clear it reads as destroyed, and once the position is filled
// again it reads the new element. It keeps the list's owner alive.
TEST_F(KeptValues, AnElementViewFollowsItsPositionThroughMovesAndClears) {
    run("o = KeptOwner(1) o:add_part(11) o:add_part(12) v = o:part_at(1)");
    EXPECT_EQ(number("v.v"), 12);
    run("for i = 1, 100 do o:add_part(i) end v.v = 42");
    EXPECT_EQ(number("o:part_at(1).v"), 42);
    run("o:clear_parts()");
    EXPECT_NE(run_error("return v.v").find("destroyed"), std::string::npos);
    EXPECT_NE(run_error("return KeptPart.value(v)").find("destroyed"), std::string::npos);
    run("o:add_part(21) o:add_part(22)");
    EXPECT_EQ(number("v.v"), 22);
    EXPECT_TRUE(truth("o:part_at(2) == nil"));  // no element there: nil, not a view
    run("held.o = o o = nil sweep()");
    EXPECT_TRUE(truth("held.o ~= nil"));
    run("v = nil sweep()");
    EXPECT_TRUE(truth("held.o == nil"));
}

// What a call lends a function reads as destroyed once the call is over, whether it returned or
// raised through the scope; while the call runs it reads.
TEST_F(KeptValues, AValueLentForACallReadsAsDestroyedAfterIt) {
    run("KeptPart.lend(function(p) kept = p during = p.v end, 8)");
    EXPECT_EQ(number("during"), 8);
    EXPECT_NE(run_error("return kept.v").find("KeptPart: object has been destroyed"), std::string::npos);
    run("ok = pcall(KeptPart.lend, function(p) raised = p end, 9, true)");
    EXPECT_FALSE(truth("ok"));
    EXPECT_NE(run_error("return raised.v").find("destroyed"), std::string::npos);
    // A later call's value at the same depth is its own.
    run("KeptPart.lend(function(p) later = p.v end, 10)");
    EXPECT_EQ(number("later"), 10);
    EXPECT_NE(run_error("return kept.v").find("destroyed"), std::string::npos);
}

// Plain members take no keep path: assigning numbers leaves the owner without kept values, and a
// value class instance is copied, not kept.
TEST_F(KeptValues, PlainMembersKeepNothing) {
    run("o = KeptOwner(1) o.id = 9");
    EXPECT_EQ(number("o.id"), 9);
    lua_getglobal(L, "o");
    const auto* h = static_cast<const LuaBinding::UserdataHeader*>(lua_touserdata(L, -1));
    EXPECT_EQ(h->descriptor_word & LuaBinding::kKeptFlag, 0u);
    lua_pop(L, 1);
}

}  // namespace
