#pragma once
// Script hooks: five callback functions the scripts install once, and a queue of events that
// native code fills from any thread and the script thread delivers to those callbacks on
// dispatch. Watch sets are named script objects that report their creation and destruction
// through the hooks and hand their entries to a script function when marked changed.
#include <cstdint>
#include <mutex>

#include "script/binding/arena.h"
#include "script/binding/fixed_hash_map.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_hash_map.h"
#include "script/binding/stack_ref.h"

struct ScriptHookEvent {
    virtual void dispatch(lua_State* L, const LuaStackRef& h1, const LuaStackRef& h2, const LuaStackRef& h3,
                          const LuaStackRef& h4) = 0;
    virtual ~ScriptHookEvent() = default;
    // An event its producer has taken back (a set's creation, the set gone before it was
    // delivered): it stays where it is until the queue drops it, and delivers nothing.
    virtual bool withdrawn() const { return false; }
};

struct ScriptHooks {
    static constexpr int32_t kQueueCapacity = 65536;
    static constexpr size_t kScratchBytes = 65536;

    int hooks[5];  // registry references, -1 unset; 0 is the release hook
    int32_t pending_count;  // slots of `pending` in use, withdrawn events included
    int32_t pending_capacity;
    ScriptHookEvent* pending[kQueueCapacity];
    Arena scratch;
    ArenaScope scope;
    // Events not yet delivered and not withdrawn, in the queue or taken by a dispatch under way.
    int32_t live_events = 0;
    // Watch sets whose creation the hooks heard: each has a slot of the queue set aside for its
    // destruction event, so that a set's end always finds room (a collection cannot fail).
    int32_t heard_sets = 0;

    ScriptHooks();
    // Replaces hooks 1 to 4 and the release hook by references to the values at the slots.
    void set_all(const LuaStackRef& h1, const LuaStackRef& h2, const LuaStackRef& h3, const LuaStackRef& h4,
                 const LuaStackRef& h0);
    // Queues an event (the queue owns it from here). Withdrawn events make room when the queue is
    // full; a queue full of live events ends the process (a watch set is refused before that).
    void push_pending(ScriptHookEvent* event);
    // Whether a new watch set's events fit: its creation event now, its destruction event later,
    // beside every event not yet delivered and the ends of the sets the hooks heard.
    bool has_room_for_set() const { return live_events + heard_sets < pending_capacity; }
    // Delivers every queued event in order, frees it, empties the queue and resets the arena.
    // Events a hook queues wait for the next dispatch. A hook that raises an error (or yields)
    // ends the dispatch with that error: the event it was handed is freed, and the events after
    // it go back to the head of the queue, for the next dispatch.
    void dispatch(lua_State* L);
    // Calls the release hook, then unsets all five and resets the arena (the caller holds the lock).
    void release_all(lua_State* L);
    // Calls hook k with all arguments of the current script call.
    int call_hook(lua_State* L, int k);
    void reset_scratch();
    // Drops the hooks and the queue without calling scripts (a new script state is coming up).
    void forget();
};

extern ScriptHooks g_script_hooks;
extern std::recursive_mutex g_script_hooks_lock;

// The keys of a watch set's id map.
struct U64NameMap {
    void* entries;  // 16-byte entries {uint64 key, NameHandle*}
    uint64_t empty_key;
    int32_t capacity;
    int32_t limit;
    int32_t count;
    int32_t grow_step;
    int32_t entry_size;

    void init();
    // Releases the names of live slots, every key back to the empty key, count 0.
    void clear();
    void free_storage();
};

// An entry object a watch set lists; report hands it to the script function.
struct ScriptWatchEntry {
    virtual ~ScriptWatchEntry() = default;
    virtual void report(lua_State* L, const LuaStackRef& function, ScriptWatchEntry* self) = 0;
};

// A watch set's life reaches the hooks from both ends: its creation event holds the set's own
// script value until a dispatch hands it to the hook (so a set the script drops at once waits for
// that dispatch), and the set's collection afterwards queues its end for the next dispatch. A set
// the queue has no room for is refused with a script error (65,536 events wait for
// ScriptHooks.dispatch): a script that makes sets and never dispatches holds at most that many.
struct ScriptWatchSet {
    ScriptWatchSet* next;
    ScriptWatchSet** prev_link;
    NameHandle* name;
    NameHashMap entries;  // {NameHandle key, ScriptWatchEntry*}
    U64NameMap ids;
    uint8_t changed;
    uint8_t heard;  // the hooks were handed its creation
    ScriptHookEvent* created_event;  // its creation event while that waits for a dispatch
    std::recursive_mutex lock;

    // The creation event is queued, holding the registry reference `value_ref` of the set's
    // script value until it is delivered; the caller has checked has_room_for_set under the lock.
    void construct(NameHandle* set_name, int value_ref);
    void destroy();
    // Under the set's lock: when changed, every listed entry reports to the function; then
    // changed is cleared.
    void flush(const LuaStackRef& function);
};
static_assert(sizeof(ScriptWatchSet) <= 192);

// Names that hooks may refer to: room for 65,536.
using HookNameMap = FixedHashMap<FixedKeyCountedName, 16, 65536>;
// The map is built the first time it is reached and released at exit: its 1.4 MB of slots (each
// holding the empty name) stay untouched pages in a run that never looks a hook name up.
struct LazyHookNameMap {
    HookNameMap& get();
    HookNameMap* operator->() { return &get(); }
};
extern LazyHookNameMap g_hook_name_map;

extern LuaBoundClass g_script_watch_set_class;
