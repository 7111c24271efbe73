// Recording scanner, trial bank and trial configuration, with their script classes.
#include "game/bindings/trial_bank.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "script/binding/heap.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/member_kinds.h"
#include "script/binding/tick_time.h"

// ---------------------------------------------------------------------------------------------
// Scanner

void RecordingEventScanner::run(int64_t now) const {
    // Looks at the flagged samples from now to the end of a short window. A flagged sample later
    // than now is reported to the upcoming list, and one exactly at now is delivered to the
    // listeners with a position and a velocity. Without a recording, or with an empty one, nothing
    // happens.
    const TrialRecording* r = recording;
    if (!r || r->is_empty()) return;
    const int64_t window_end = now + seconds_to_ticks(kScanWindowSeconds);
    int32_t upcoming_seen = 0;
    // The index i runs over sample numbers from first to last inclusive. It is not an array
    // position: flags are read through slot(i), which maps the sample number to its place in
    // storage.
    for (int32_t i = r->first_at_or_after(now, r->first, r->last); i <= r->last; ++i) {
        const int64_t t = r->tick_at(i);
        if (t < now) continue;
        // Stopping here relies on ticks that never decrease with the index. A sample exactly at
        // window_end is still handled.
        if (t > window_end) break;
        if (!(r->flags[r->slot(i)] & kRecordingEventFlag)) continue;
        if (t > now) {
            // The counter rises for each flagged future sample, whether or not there is a list to
            // add to, so only the nearest ones are reported. With a limit of 2, events at ticks
            // 110, 120 and 130 would report 110 and 120. The walk itself goes on to the end of the
            // window.
            if (upcoming_seen++ < kUpcomingPerScan && upcoming) upcoming->add(t);
            continue;
        }
        // An event at the current tick: its velocity comes from the sample before it, which must
        // hold values, as must the event sample itself.
        if (i - 1 < r->first || i - 1 > r->end - 1 || i > r->end - 1) continue;
        float p0[4], p1[4], velocity[4] = {0, 0, 0, 0};
        r->position_at(i - 1, p0);
        r->position_at(i, p1);
        // The ticks are subtracted as integers and only the difference is converted, so large
        // absolute times cost no precision. A move in x from 1.0 to 1.5 over 0.25 seconds gives a
        // velocity of 2.0.
        const float d = static_cast<float>(static_cast<double>(t - r->tick_at(i - 1)) * kSecondsPerTick);
        // Two samples with the same tick would divide by zero; the velocity then stays at the
        // zeros it was initialised with. The fourth component is zero in either case.
        if (d != 0.0f)
            for (int k = 0; k < 3; ++k) velocity[k] = (p1[k] - p0[k]) / d;
        if (!listeners) continue;
        // Both the stored count and the fixed capacity bound the loop, so a count that is too
        // large does not read past the array. Empty entries are skipped.
        for (int32_t n = 0; n < listeners->count && n < RecordingListenerList::kCapacity; ++n) {
            RecordingEventListener* listener = listeners->items[n];
            if (!listener) continue;
            // A listener is started lazily, at the first event that reaches it. If start leaves it
            // unstarted, it is asked whether it should stop. Whatever the outcome, the name check
            // below still runs for this event.
            if (!listener->started) {
                listener->start();
                if (!listener->started && listener->should_stop()) listener->stop();
            }
            // Only a listener registered under exactly the contact event name, and with a target,
            // gets the call. Lengths are compared first, so memcmp stays inside the name and a
            // longer name with the same beginning does not match. The sizeof minus 1 leaves out
            // the terminating zero.
            const NameHandle* name = listener->event_name;
            if (name && listener->target && name->length() == sizeof(kContactEventName) - 1 &&
                std::memcmp(name->c_str(), kContactEventName, sizeof(kContactEventName) - 1) == 0)
                listener->target->on_event(p1, velocity, 1.0f);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Bank

namespace {

// Names the world with the prefix followed by the index, so prefix "w" and index 3 give "w3";
// snprintf cuts a text that would overflow the buffer. The block is allocated before the name is
// interned, so a failed allocation returns null with no name taken.
TrialWorld* new_world(const char* prefix, int32_t index) {
    char text[261];
    std::snprintf(text, sizeof text, "%s%d", prefix, static_cast<int>(index));
    void* block = engine_heap().allocate(TrialWorld::kBlockSize, 16);
    if (!block) return nullptr;
    NameHandle* name = StringPool::instance().intern(text, static_cast<uint32_t>(std::strlen(text)));
    return new (block) TrialWorld(30, 1, name);
}

// The world was built with placement new in a block from the engine heap, so the destructor is
// called by hand and the block goes back to that same heap. A plain delete would use the wrong
// allocator. Null is accepted, which destroy needs for slots that were never filled.
void delete_world(TrialWorld* world) {
    if (!world) return;
    world->~TrialWorld();
    engine_heap().free(world);
}

}  // namespace

// Fills all slots or none. It overwrites the pointers without freeing them, so the slots must be
// null on entry. On a failure at slot 3, destroy walks slots 0 to 2, the perhaps half-filled slot
// 3 and the later ones, which it must find null.
bool TrialBank::init(TrialWorldManager* m) {
    manager = m;
    for (int32_t i = 0; i < kSlots; ++i) {
        worlds[i] = new_world(kBankWorldPrefix, i);
        recordings[i] = TrialRecording::create();
        if (!worlds[i] || !recordings[i]) {
            destroy();
            // The destroy call has just marked the bank as destroyed. The mark is taken back so
            // that a failed init is not recorded as a release.
            destroyed = 0;
            return false;
        }
    }
    return true;
}

// Expects a slot counted from 0 in a bank that init has filled, and checks neither; bank_start
// does both. The recording is reset before the world is given it, so a new trial does not continue
// the previous one.
void TrialBank::start(int32_t s, const TrialSetup& setup) {
    recordings[s]->reset(kTrialResetValue);
    // The work bytes and the grid are locals that end with this function, so the world must be
    // finished with them when its start returns.
    const unsigned char work[64] = {};
    QuantizedGrid grid;
    grid.construct();
    worlds[s]->start(setup, work, recordings[s], &grid, 4);
    // The end is counted from the setup's start tick and not from the current time: a start at
    // tick 1000 with a duration worth 500 ticks ends at 1500.
    trial_world_set_end_tick(worlds[s], setup.start_tick + seconds_to_ticks(kTrialDurationSeconds));
    // A slot can be started again while its world is still with a manager, and the test keeps the
    // world from being added twice. Without a bank manager the world is started but added nowhere.
    if (manager && !worlds[s]->manager()) manager->add(worlds[s]);
    active[s] = 1;
}

// Takes each active world out of the manager the world itself reports, and clears its flag. Worlds
// and recordings stay allocated, so a stopped trial's recording can still be read and the slot
// started again.
void TrialBank::stop_all() {
    for (int32_t i = 0; i < kSlots; ++i) {
        if (!active[i]) continue;
        if (worlds[i] && worlds[i]->manager()) worlds[i]->manager()->remove(worlds[i]);
        active[i] = 0;
    }
}

void TrialBank::destroy() {
    // The worlds must leave their manager before they are deleted, or it would keep pointers to
    // freed memory.
    stop_all();
    for (int32_t i = 0; i < kSlots; ++i) {
        // The world goes before the recording because start handed it that recording to work with.
        // Script values for the recording are detached before it is freed, so that they read as
        // destroyed and do not point at freed memory.
        delete_world(worlds[i]);
        LuaBinding::detach_handed_out(recordings[i]);
        TrialRecording::destroy(recordings[i]);
        // With the pointers cleared, recording_at and get answer nil after a release, and a later
        // init finds its slots null as it requires.
        worlds[i] = nullptr;
        recordings[i] = nullptr;
    }
    destroyed = 1;
}

// ---------------------------------------------------------------------------------------------
// Configuration

void TrialConfig::construct() {
    // Everything starts at zero except the fields set below. The -1 in setup_argument means that
    // no argument is set; a plain 0 would make is_configured answer true for a new configuration.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    recordings.capacity = kTrials;
    parameters.capacity = kParameters;
    trial_mode = 4;
    setup_argument = -1;
}

// Frees the old recordings first, so a second init replaces them. The count rises only after a
// successful create: if the third one fails, the count is 2, and those two remain listed for
// free_recordings to release later.
bool TrialConfig::allocate_recordings() {
    free_recordings();
    while (recordings.count < recordings.capacity) {
        TrialRecording* r = TrialRecording::create();
        if (!r) return false;
        recordings.items[recordings.count++] = r;
    }
    return true;
}

// Detaches script values before freeing each recording, as TrialBank::destroy does. The capacity
// is left alone because allocate_recordings fills up to it.
void TrialConfig::free_recordings() {
    for (int32_t i = 0; i < recordings.count; ++i) {
        LuaBinding::detach_handed_out(recordings.items[i]);
        TrialRecording::destroy(recordings.items[i]);
        recordings.items[i] = nullptr;
    }
    recordings.count = 0;
}

// Gives back the name reference that config_add_parameter took for each entry. The limits of old
// entries stay in memory, but a count of 0 hides them.
void TrialConfig::release_parameters() {
    for (int32_t i = 0; i < parameters.count; ++i) {
        name_release(parameters.items[i].name);
        parameters.items[i].name = nullptr;
    }
    parameters.count = 0;
}

// Compares exact bytes, so case matters and the text needs no terminating zero. If a name was
// added twice, the first entry wins. The result points into the configuration's own array and
// holds only until the parameters are released.
const TrialParameter* TrialConfig::parameter_named(const char* text, size_t length) const {
    for (int32_t i = 0; i < parameters.count; ++i) {
        const NameHandle* n = parameters.items[i].name;
        if (n && n->length() == length && std::memcmp(n->c_str(), text, length) == 0) return &parameters.items[i];
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Script classes

LuaBoundClass g_recording_event_scanner_class;
LuaBoundClass g_trial_bank_class;
LuaBoundClass g_trial_config_class;

namespace {

// A recording is handed out as one value, which reads as destroyed once its bank or configuration
// frees it (release, a second init).
int push_recording(lua_State* L, TrialRecording* r) {
    return LuaBinding::push_handed_out(L, g_trial_recording_class, r);
}

// Scanner --------------------------------------------------------------------------------------
RecordingEventScanner* scanner_self(lua_State* L) {
    return lua_self<RecordingEventScanner>(L, g_recording_event_scanner_class);
}
// Checks that the argument is a scanner and frees nothing, as the scanner only refers to objects
// that others own.
int scanner_release(lua_State* L) {
    scanner_self(L);
    return 0;
}
// What a scanner's member points to, while the value assigned to it still reaches it (a recording
// its bank or configuration freed since reads as destroyed): else a script error naming it.
template <typename T>
void check_scanned(lua_State* L, const RecordingEventScanner* s, T* const* field, LuaBoundClass& bound, const char* what) {
    // An unset member is not an error, since run copes with null for all three.
    if (!*field) return;
    // The key is the member's byte offset inside the scanner, the same offset scanner_members
    // registers it under. The two must agree, or the value kept for the member is not found.
    const auto key = static_cast<int32_t>(reinterpret_cast<const unsigned char*>(field) - reinterpret_cast<const unsigned char*>(s));
    if (!LuaBinding::kept_value_reaches(L, 1, key, &bound.descriptor, *field))
        luaL_error(L, "RecordingEventScanner: its %s has been destroyed", what);
}
int scanner_run(lua_State* L) {
    const RecordingEventScanner* s = scanner_self(L);
    // All three members are checked before run, which follows the raw pointers without any test of
    // whether their objects still exist. A failed check raises a script error and does not come
    // back here.
    check_scanned(L, s, &s->recording, g_trial_recording_class, "TrialRecording");
    check_scanned(L, s, &s->listeners, g_recording_listener_list_class, "RecordingListenerList");
    check_scanned(L, s, &s->upcoming, g_upcoming_ticks_class, "UpcomingTicks");
    const int64_t now = lua_check_int64(L, 2);
    luaL_checknumber(L, 3);  // the time step is read and not used
    s->run(now);
    return 0;
}
void construct_scanner(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // Zeroed memory leaves the three pointers null, so a scanner run before anything is assigned
    // to it does nothing.
    std::memset(object, 0, sizeof(RecordingEventScanner));
}
void scanner_members(LuaClassBuilder& b) {
    member_kinds::add_object_ref_field<g_trial_recording_class>(b, offsetof(RecordingEventScanner, recording),
                                                                 "recording");
    member_kinds::add_object_ref_field<g_recording_listener_list_class>(b, offsetof(RecordingEventScanner, listeners),
                                                                        "listeners");
    member_kinds::add_object_ref_field<g_upcoming_ticks_class>(b, offsetof(RecordingEventScanner, upcoming),
                                                               "upcoming");
}
constexpr LuaMethod kScannerMethods[] = {{"release", scanner_release}, {"run", scanner_run}};
LuaBoundClass* const kScannerPrerequisites[] = {&g_trial_recording_class, &g_recording_listener_list_class,
                                                &g_upcoming_ticks_class};
const LuaClassSpec kScannerSpec{.name = "RecordingEventScanner",
                                .bound = &g_recording_event_scanner_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .size_of = lua_size_of<RecordingEventScanner>,
                                .construct = construct_scanner,
                                .methods = kScannerMethods,
                                .members = scanner_members,
                                .prerequisites = kScannerPrerequisites};
LUA_REGISTER_CLASS(kScannerSpec);

// Bank -----------------------------------------------------------------------------------------
TrialBank* bank_self(lua_State* L) { return lua_self<TrialBank>(L, g_trial_bank_class); }

int bank_init(lua_State* L) {
    TrialBank* bank = bank_self(L);
    auto* manager = static_cast<TrialWorldManager*>(
        LuaBinding::to_native(L, &g_trial_world_manager_class.descriptor, 2, nullptr));
    if (bank->initialised()) return luaL_error(L, "TrialBank: init called twice");
    // Clears the mark left by an earlier release, so a bank that is initialised anew does not
    // still count as destroyed.
    bank->destroyed = 0;
    if (!bank->init(manager)) return luaL_error(L, "TrialBank: out of memory");
    // The bank adds its worlds to the manager and takes them out again when it is released.
    LuaBinding::keep_argument(L, 2, &bank->manager);
    return 0;
}
// Counts from 0, unlike get, which counts from 1: recording_at(0) and get(1) give the same
// recording. An index out of range or an empty slot gives nil, not an error.
int bank_recording_at(lua_State* L) {
    TrialBank* bank = bank_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || i >= TrialBank::kSlots || !bank->recordings[i]) {
        lua_pushnil(L);
        return 1;
    }
    return push_recording(L, bank->recordings[i]);
}
int bank_release(lua_State* L) {
    bank_self(L)->destroy();
    return 0;
}
int bank_start(lua_State* L) {
    TrialBank* bank = bank_self(L);
    const lua_Integer slot = luaL_checkinteger(L, 2);
    const auto* setup = static_cast<TrialSetup*>(LuaBinding::to_native(L, &g_trial_setup_class.descriptor, 3, nullptr));
    // Scripts number the slots from 1, and the call below subtracts 1, so slot 1 becomes index 0.
    // TrialBank::start trusts its index, which makes this the only range check. The limit in the
    // message is plain text and does not follow kSlots.
    if (slot < 1 || slot > TrialBank::kSlots) return luaL_argerror(L, 2, "slot 1 to 8 expected");
    if (!bank->initialised()) return luaL_error(L, "TrialBank: start before init");
    bank->start(static_cast<int32_t>(slot - 1), *setup);
    return 0;
}
int bank_stop_all(lua_State* L) {
    bank_self(L)->stop_all();
    return 0;
}
// One step of a generic for loop. The control value i is both the index to read and one less than
// the number returned: 0 gives 1 and recordings[0], and kSlots gives nil, which ends the loop. An
// empty slot ends it too, so a released bank yields nothing.
int bank_step(lua_State* L) {
    TrialBank* bank = bank_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || i >= TrialBank::kSlots || !bank->recordings[i]) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    push_recording(L, bank->recordings[i]);
    return 2;
}
int bank_recordings(lua_State* L) {
    // Called only for its type check, so that a wrong argument fails here and not at the first
    // step of the loop.
    bank_self(L);
    return lua_index_iteration(L, bank_step);
}
int bank_get(lua_State* L) {
    TrialBank* bank = bank_self(L);
    const lua_Integer slot = luaL_checkinteger(L, 2);
    if (slot < 1 || slot > TrialBank::kSlots || !bank->recordings[slot - 1]) {
        lua_pushnil(L);
        return 1;
    }
    return push_recording(L, bank->recordings[slot - 1]);
}
// is_active(slot): whether the slot's world runs.
int bank_is_active(lua_State* L) {
    TrialBank* bank = bank_self(L);
    const lua_Integer slot = luaL_checkinteger(L, 2);
    // A slot out of range gives false, not an error; the range tests come first so that the array
    // is never indexed outside its bounds. The flag is the bank's own, set by start and cleared by
    // stop_all.
    lua_pushboolean(L, slot >= 1 && slot <= TrialBank::kSlots && bank->active[slot - 1]);
    return 1;
}
void construct_bank(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // The zeroed pointers are what init relies on when it fails part way and calls destroy over
    // all slots.
    std::memset(object, 0, sizeof(TrialBank));
}
// A bank collected without release is released then, so its worlds leave their manager.
void destruct_bank(LuaClassDescriptor*, void* object) {
    auto* bank = static_cast<TrialBank*>(object);
    if (bank->initialised()) bank->destroy();
}
constexpr LuaMethod kBankMethods[] = {{"init", bank_init},          {"recording_at", bank_recording_at},
                                      {"release", bank_release},    {"start", bank_start},
                                      {"stop_all", bank_stop_all},  {"recordings", bank_recordings},
                                      {"get", bank_get},            {"is_active", bank_is_active}};
// Lets a script loop from 1 to slot_count, the numbering that start, get and is_active use.
constexpr LuaConstant kBankConstants[] = {{"slot_count", TrialBank::kSlots}};
LuaBoundClass* const kBankPrerequisites[] = {&g_trial_recording_class, &g_trial_world_manager_class,
                                             &g_trial_setup_class};
const LuaClassSpec kBankSpec{.name = "TrialBank",
                             .bound = &g_trial_bank_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<TrialBank>,
                             .construct = construct_bank,
                             .destruct = destruct_bank,
                             .methods = kBankMethods,
                             .prerequisites = kBankPrerequisites,
                             .constants = kBankConstants,
                             .size_method = true};
LUA_REGISTER_CLASS(kBankSpec);

// Configuration --------------------------------------------------------------------------------
TrialConfig* config_self(lua_State* L) { return lua_self<TrialConfig>(L, g_trial_config_class); }

// The recordings a search's trial worlds write into are freed only once no search holds the
// configuration (its request accepted or judged last, or its finish_all).
TrialConfig* unsearched_config(lua_State* L, const char* call) {
    TrialConfig* c = config_self(L);
    // The luaL_error call does not return, so the caller receives the configuration only when no
    // search holds it.
    if (c->searched_by)
        luaL_error(L, "TrialConfig: %s while a TrialSearch runs trials on its recordings (finish_all first)", call);
    return c;
}
int config_init(lua_State* L) {
    if (!unsearched_config(L, "init")->allocate_recordings()) return luaL_error(L, "TrialConfig: out of memory");
    return 0;
}
int config_release(lua_State* L) {
    // Only the recordings go. The parameters and the setup argument stay until reset or until the
    // configuration is collected.
    unsearched_config(L, "release")->free_recordings();
    return 0;
}
// All arguments and the limit are checked before the name is interned. A script error jumps
// straight out of the function, so one raised after interning would leave a name reference that
// nobody releases.
int config_add_parameter(lua_State* L) {
    TrialConfig* c = config_self(L);
    size_t length = 0;
    const char* name = luaL_checklstring(L, 2, &length);
    const float minimum = static_cast<float>(luaL_checknumber(L, 3));
    const float maximum = static_cast<float>(luaL_checknumber(L, 4));
    if (c->parameters.count >= TrialConfig::kParameters)
        return luaL_error(L, "TrialConfig: at most %d parameters", static_cast<int>(TrialConfig::kParameters));
    // The new entry owns the name reference until release_parameters gives it back.
    c->parameters.items[c->parameters.count++] = {
        StringPool::instance().intern(name, static_cast<uint32_t>(length)), minimum, maximum};
    return 0;
}
int config_is_configured(lua_State* L) {
    const TrialConfig* c = config_self(L);
    // Either part is enough: one parameter without a setup argument gives true, while a newly
    // constructed configuration, with -1 and no parameters, gives false.
    lua_pushboolean(L, c->setup_argument != -1 || c->parameters.count > 0);
    return 1;
}
int config_is_running(lua_State* L) {
    lua_pushboolean(L, config_self(L)->in_progress != 0);
    return 1;
}
// Leaves the recordings, the windows, refine and the trial mode as they are. Since it frees no
// recording, it does not have to refuse while a search is using the configuration, as init and
// release do.
int config_reset(lua_State* L) {
    TrialConfig* c = config_self(L);
    LuaBinding::keep_script_member(L, 1, &c->setup_argument, 0);
    c->release_parameters();
    c->result_id.value = 0;
    c->aim_point = {0, 0, 0, 0};
    return 0;
}
// Steps like bank_step, but up to the number of recordings present. With two of them, control 0
// gives 1 and items[0], 1 gives 2 and items[1], and 2 gives nil.
int config_step(lua_State* L) {
    TrialConfig* c = config_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || i >= c->recordings.count) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    push_recording(L, c->recordings.items[i]);
    return 2;
}
int config_recordings(lua_State* L) {
    config_self(L);
    return lua_index_iteration(L, config_step);
}
int config_get(lua_State* L) {
    TrialConfig* c = config_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 1 || i > c->recordings.count) {
        lua_pushnil(L);
        return 1;
    }
    return push_recording(L, c->recordings.items[i - 1]);
}
int config_parameter_count(lua_State* L) {
    lua_pushinteger(L, config_self(L)->parameters.count);
    return 1;
}
int config_trial_mode(lua_State* L) {
    lua_pushinteger(L, config_self(L)->trial_mode);
    return 1;
}
// Keeps three states in two bytes: the first is the value, the second says whether one is set. Nil
// stores {0, 0}, false stores {0, 1} and true stores {1, 1}, so an explicit false stays distinct
// from unset.
int set_optional_bool_member(lua_State* L, int arg, void* field) {
    auto* bytes = static_cast<uint8_t*>(field);
    if (lua_isnoneornil(L, arg)) {
        bytes[0] = bytes[1] = 0;
        return 0;
    }
    // Lua's own truth rule applies, so the number 0 and an empty string count as true.
    bytes[0] = lua_toboolean(L, arg) ? 1 : 0;
    bytes[1] = 1;
    return 0;
}
// Reads the pair back as nil, false or true; the second byte must be tested first, because an
// unset value and false share a first byte of 0.
int push_optional_bool_member(lua_State* L, const void* field) {
    const auto* bytes = static_cast<const uint8_t*>(field);
    if (!bytes[1]) lua_pushnil(L);
    else lua_pushboolean(L, bytes[0]);
    return 1;
}
void construct_config(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<TrialConfig*>(object)->construct();
}
void init_config(uintptr_t, void* object) { static_cast<TrialConfig*>(object)->construct(); }
void destruct_config(LuaClassDescriptor*, void* object) {
    auto* c = static_cast<TrialConfig*>(object);
    c->free_recordings();
    // This callback receives no Lua state, so the one needed to drop the reference comes from
    // script_calling_state.
    LuaBinding::release_ref(script_calling_state(), &c->setup_argument);
    c->release_parameters();
}
void config_members(LuaClassBuilder& b) {
    // The two windows and refine can be unset, whereas aim_point and result_id have a value at all
    // times, starting at zero. For refine the setter and getter above handle the pair of bytes.
    b.add_script_ref_field("setup_argument", offsetof(TrialConfig, setup_argument))
        .add_value_field<g_int64_value_class>("result_id", offsetof(TrialConfig, result_id))
        .add_value_field<g_float4_value_class>("aim_point", offsetof(TrialConfig, aim_point))
        .add_optional_value_field<g_float4_value_class>("window_a", offsetof(TrialConfig, window_a))
        .add_optional_value_field<g_float4_value_class>("window_b", offsetof(TrialConfig, window_b))
        .add_member("refine", &TrialConfig::refine, set_optional_bool_member, push_optional_bool_member);
}
constexpr LuaMethod kConfigMethods[] = {{"init", config_init},
                                        {"release", config_release},
                                        {"add_parameter", config_add_parameter},
                                        {"is_configured", config_is_configured},
                                        {"is_running", config_is_running},
                                        {"reset", config_reset},
                                        {"recordings", config_recordings},
                                        {"get", config_get}};
constexpr LuaProperty kConfigProperties[] = {{"parameter_count", config_parameter_count, nullptr},
                                             {"trial_mode", config_trial_mode, nullptr}};
LuaBoundClass* const kConfigPrerequisites[] = {&g_trial_recording_class, &g_float4_value_class,
                                               &g_int64_value_class};
const LuaClassSpec kConfigSpec{.name = "TrialConfig",
                               .bound = &g_trial_config_class,
                               .storage = kLuaStorageObject,
                               .alignment = 16,
                               .size_of = lua_size_of<TrialConfig>,
                               .construct = construct_config,
                               .destruct = destruct_config,
                               .init_default = init_config,
                               .methods = kConfigMethods,
                               .properties = kConfigProperties,
                               .members = config_members,
                               .prerequisites = kConfigPrerequisites,
                               .size_method = true};
LUA_REGISTER_CLASS(kConfigSpec);

}  // namespace
