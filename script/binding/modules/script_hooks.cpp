#include "script/binding/modules/script_hooks.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

namespace {
alignas(16) unsigned char s_scratch_buffer[ScriptHooks::kScratchBytes];
}  // namespace

ScriptHooks g_script_hooks;
std::recursive_mutex g_script_hooks_lock;
LazyHookNameMap g_hook_name_map;

HookNameMap& LazyHookNameMap::get() {
    static HookNameMap map{StringPool::instance().empty()};
    return map;
}
LuaBoundClass g_script_watch_set_class;

// ---------------------------------------------------------------------------------------------
// Hooks and the queue.

ScriptHooks::ScriptHooks() : pending_count(0), pending_capacity(kQueueCapacity) {
    for (int& h : hooks) h = -1;
    scratch.init(s_scratch_buffer, sizeof s_scratch_buffer);
    std::memset(&scope, 0, sizeof scope);
    scope.begin(&scratch, 0);
}

namespace {

// A stack slot holding a function, or the type error naming the function type.
void check_function(lua_State* L, int index, int argument) {
    if (lua_type(L, index) != LUA_TFUNCTION) {
        if (argument > 0) luaL_typerror(L, argument, lua_typename(L, LUA_TFUNCTION));
        luaL_error(L, "bad hook (%s expected, got %s)", lua_typename(L, LUA_TFUNCTION), luaL_typename(L, index));
    }
}

void push_hook(lua_State* L, int ref) {
    LuaBinding::push_ref(L, ref);
    check_function(L, -1, 0);
}

}  // namespace

void ScriptHooks::set_all(const LuaStackRef& h1, const LuaStackRef& h2, const LuaStackRef& h3, const LuaStackRef& h4,
                          const LuaStackRef& h0) {
    std::lock_guard g(g_script_hooks_lock);
    const LuaStackRef* slots[5] = {&h0, &h1, &h2, &h3, &h4};
    for (int k = 0; k < 5; ++k) LuaBinding::assign_slot(slots[k]->state, slots[k]->index, &hooks[k]);
}

void ScriptHooks::push_pending(ScriptHookEvent* event) {
    std::lock_guard g(g_script_hooks_lock);
    if (pending_count >= pending_capacity) {
        // Withdrawn events give their slots back, the others keep their order.
        int32_t kept = 0;
        for (int32_t i = 0; i < pending_count; ++i) {
            if (pending[i]->withdrawn()) delete pending[i];
            else pending[kept++] = pending[i];
        }
        pending_count = kept;
    }
    // The queue has a fixed size; an event past it would overrun the array.
    if (pending_count >= pending_capacity) fatal_error("script hooks: the pending event queue is full");
    pending[pending_count++] = event;
    ++live_events;
}

void ScriptHooks::reset_scratch() { scope.reset(); }

void ScriptHooks::dispatch(lua_State* L) {
    std::lock_guard g(g_script_hooks_lock);
    int slots[4];
    for (int k = 0; k < 4; ++k) {
        push_hook(L, hooks[k + 1]);
        slots[k] = lua_gettop(L);
    }
    // The events leave the queue before any is delivered, so a hook that queues new events adds
    // them for the next dispatch. The event being delivered is freed however its hook ends; when
    // a hook raises, the events after it go back to the head of the queue, before those the
    // hooks queued meanwhile.
    struct Taken {
        ScriptHooks& hooks;
        std::vector<ScriptHookEvent*> events;
        size_t next = 0;
        ~Taken() {
            size_t rest = 0;
            for (size_t i = next; i < events.size(); ++i) {
                if (events[i]->withdrawn()) delete events[i];
                else events[rest++] = events[i];
            }
            if (rest == 0) return;
            // They fit: a withdrawn or delivered event left no live count behind, and the queue's
            // live events never pass its capacity.
            int32_t kept = 0;
            for (int32_t i = 0; i < hooks.pending_count; ++i) {
                if (hooks.pending[i]->withdrawn()) delete hooks.pending[i];
                else hooks.pending[kept++] = hooks.pending[i];
            }
            std::memmove(hooks.pending + rest, hooks.pending, sizeof(ScriptHookEvent*) * static_cast<size_t>(kept));
            std::memcpy(hooks.pending, events.data(), sizeof(ScriptHookEvent*) * rest);
            hooks.pending_count = kept + static_cast<int32_t>(rest);
        }
    } taken{*this, {}};
    taken.events.reserve(static_cast<size_t>(pending_count));
    for (int32_t i = 0; i < pending_count; ++i) {
        if (pending[i]->withdrawn()) delete pending[i];
        else taken.events.push_back(pending[i]);
    }
    pending_count = 0;
    const LuaStackRef h1{L, slots[0]}, h2{L, slots[1]}, h3{L, slots[2]}, h4{L, slots[3]};
    while (taken.next < taken.events.size()) {
        const std::unique_ptr<ScriptHookEvent> e(taken.events[taken.next++]);
        // A hook earlier in this dispatch may have withdrawn it.
        if (e->withdrawn()) continue;
        --live_events;
        e->dispatch(L, h1, h2, h3, h4);
    }
    reset_scratch();
    for (int k = 3; k >= 0; --k)
        if (slots[k] <= lua_gettop(L)) lua_remove(L, slots[k]);
}

void ScriptHooks::release_all(lua_State* L) {
    if (hooks[0] >= 0) {
        push_hook(L, hooks[0]);
        const int at = lua_gettop(L);
        lua_pushvalue(L, at);
        LuaBinding::release_ref(L, &hooks[0]);
        lua_call(L, 0, 0);
        if (at <= lua_gettop(L)) lua_remove(L, at);
    }
    for (int k = 1; k < 5; ++k) LuaBinding::release_ref(L, &hooks[k]);
    reset_scratch();
}

int ScriptHooks::call_hook(lua_State* L, int k) {
    const int n = lua_gettop(L);
    push_hook(L, hooks[k]);
    lua_insert(L, 1);
    lua_call(L, n, 0);
    return 0;
}

void ScriptHooks::forget() {
    std::lock_guard g(g_script_hooks_lock);
    for (int& h : hooks) h = -1;
    for (int32_t i = 0; i < pending_count; ++i) delete pending[i];
    pending_count = 0;
    live_events = 0;
    heard_sets = 0;
    reset_scratch();
}

// ---------------------------------------------------------------------------------------------
// Watch sets.

void U64NameMap::init() {
    entries = nullptr;
    empty_key = ~uint64_t{0};
    capacity = limit = count = 0;
    grow_step = -1;
    entry_size = 16;
}

void U64NameMap::clear() {
    for (int32_t i = 0; i < capacity; ++i) {
        unsigned char* slot = static_cast<unsigned char*>(entries) + static_cast<size_t>(i) * entry_size;
        uint64_t key;
        std::memcpy(&key, slot, 8);
        if (key == empty_key) continue;
        NameHandle* name;
        std::memcpy(&name, slot + 8, 8);
        name_release(name);
        std::memset(slot + 8, 0, 8);
        std::memcpy(slot, &empty_key, 8);
    }
    count = 0;
}

void U64NameMap::free_storage() {
    engine_heap().free(entries);
    entries = nullptr;
    capacity = limit = 0;
}

namespace {

// Creation and destruction reports. The creation event holds the set's own script value (a
// registry reference) until it is delivered, and hands the hook that value: a set the script drops
// at once still lives to be reported, and its end is reported after, once the value goes. The set's
// destruction before the delivery (only the state's close, which finalises every value) withdraws
// the event. The destruction event carries the set's name, since the set is gone by the time it is
// delivered.
struct WatchSetCreated : ScriptHookEvent {
    ScriptWatchSet* set;
    int value_ref;
    WatchSetCreated(ScriptWatchSet* s, int ref) : set(s), value_ref(ref) {}
    ~WatchSetCreated() override {
        if (set) set->created_event = nullptr;
    }
    bool withdrawn() const override { return !set; }
    void dispatch(lua_State* L, const LuaStackRef&, const LuaStackRef&, const LuaStackRef& h3,
                  const LuaStackRef&) override {
        ScriptWatchSet* s = set;
        if (!s) return;
        s->created_event = nullptr;
        set = nullptr;
        lua_pushvalue(L, h3.index);
        LuaBinding::push_ref(L, value_ref);
        LuaBinding::release_ref(L, &value_ref);
        s->heard = 1;
        ++g_script_hooks.heard_sets;
        lua_call(L, 1, 0);
    }
};

struct WatchSetDestroyed : ScriptHookEvent {
    NameHandle* name;
    explicit WatchSetDestroyed(NameHandle* n) : name(name_add_ref(n)) {}
    ~WatchSetDestroyed() override { name_release_and_clear(name); }
    void dispatch(lua_State* L, const LuaStackRef&, const LuaStackRef&, const LuaStackRef&,
                  const LuaStackRef& h4) override {
        lua_pushvalue(L, h4.index);
        if (name) lua_pushlstring(L, name->c_str(), name->length());
        else lua_pushstring(L, "");
        lua_call(L, 1, 0);
    }
};

}  // namespace

void ScriptWatchSet::construct(NameHandle* set_name, int value_ref) {
    next = nullptr;
    prev_link = nullptr;
    name = set_name;
    entries.init(16, -1);
    ids.init();
    changed = 0;
    heard = 0;
    new (&lock) std::recursive_mutex();
    auto* created = new WatchSetCreated(this, value_ref);
    created_event = created;
    g_script_hooks.push_pending(created);
}

void ScriptWatchSet::destroy() {
    {
        std::lock_guard g(g_script_hooks_lock);
        if (heard) {
            heard = 0;
            if (g_script_hooks.heard_sets > 0) --g_script_hooks.heard_sets;
            g_script_hooks.push_pending(new WatchSetDestroyed(name));
        } else if (auto* created = static_cast<WatchSetCreated*>(created_event)) {
            created->set = nullptr;
            created_event = nullptr;
            if (g_script_hooks.live_events > 0) --g_script_hooks.live_events;
        }
    }
    lock.~recursive_mutex();
    ids.clear();
    ids.free_storage();
    entries.release_all();
    entries.destroy();
    name_release_and_clear(name);
    if (prev_link) {
        *prev_link = next;
        if (next) next->prev_link = prev_link;
        prev_link = nullptr;
        next = nullptr;
    }
}

void ScriptWatchSet::flush(const LuaStackRef& function) {
    std::lock_guard g(lock);
    if (!changed) return;
    for (int32_t i = 0; i < entries.capacity; ++i) {
        if (!entries.is_live(i)) continue;
        ScriptWatchEntry* e;
        std::memcpy(&e, entries.value_at(i), sizeof e);
        if (e) e->report(function.state, function, e);
    }
    changed = 0;
}

// ---------------------------------------------------------------------------------------------
// Script classes.

namespace {

int hooks_set(lua_State* L) {
    for (int k = 1; k <= 5; ++k) check_function(L, k, k);
    g_script_hooks.set_all({L, 1}, {L, 2}, {L, 3}, {L, 4}, {L, 5});
    return 0;
}
int hooks_release(lua_State* L) {
    std::lock_guard g(g_script_hooks_lock);
    g_script_hooks.release_all(L);
    return 0;
}
int hooks_dispatch(lua_State* L) {
    g_script_hooks.dispatch(L);
    return 0;
}
template <int K>
int hooks_call(lua_State* L) {
    std::lock_guard g(g_script_hooks_lock);
    return g_script_hooks.call_hook(L, K);
}

void construct_watch_set(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const int instance = lua_gettop(L);
    NameHandle* name = name_add_ref(StringPool::instance().empty());
    LuaBinding::read_name_arg(L, first, &name);
    // Given back however the rest ends; the set takes a reference of its own.
    const Name held = Name::adopt(name);
    std::lock_guard g(g_script_hooks_lock);
    if (!g_script_hooks.has_room_for_set())
        luaL_error(L, "ScriptWatchSet: the hooks' queue is full (%d events wait for ScriptHooks.dispatch)",
                   ScriptHooks::kQueueCapacity);
    // The set's own value is what its creation event holds and hands the hook. The reference is
    // taken before anything of the set is built: taking it may run the collector, and raise.
    int value_ref = -1;
    LuaBinding::store_ref(L, instance, &value_ref);
    static_cast<ScriptWatchSet*>(object)->construct(name_add_ref(name), value_ref);
}
void destruct_watch_set(LuaClassDescriptor*, void* object) { static_cast<ScriptWatchSet*>(object)->destroy(); }
int32_t watch_set_size() { return 192; }

int watch_set_flush(lua_State* L) {
    auto* s = lua_self<ScriptWatchSet>(L, g_script_watch_set_class);
    check_function(L, 2, 2);
    s->flush({L, 2});
    return 0;
}
void watch_set_members(LuaClassBuilder& b) {
    b.field_readonly("name", &ScriptWatchSet::name);
}

const LuaMethod kHookFunctions[] = {{"set", hooks_set},           {"release", hooks_release},
                                    {"dispatch", hooks_dispatch}, {"call_hook1", hooks_call<1>},
                                    {"call_hook2", hooks_call<2>}, {"call_hook3", hooks_call<3>},
                                    {"call_hook4", hooks_call<4>}};
const LuaClassSpec kHooksSpec{.name = "ScriptHooks", .bound = nullptr, .module = "ScriptHooks",
                              .module_functions = kHookFunctions};

const LuaMethod kWatchSetMethods[] = {{"dispatch", watch_set_flush}};
const LuaClassSpec kWatchSetSpec{.name = "ScriptWatchSet", .bound = &g_script_watch_set_class,
                                 .size_of = watch_set_size, .construct = construct_watch_set, .ctor_arg_count = 1,
                                 .destruct = destruct_watch_set, .methods = kWatchSetMethods,
                                 .members = watch_set_members};

LUA_REGISTER_CLASS(kHooksSpec);
LUA_REGISTER_CLASS(kWatchSetSpec);

}  // namespace
