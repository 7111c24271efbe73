// Script classes of snapshots. Containers share one set of method keys: get/at (element i,
// 1-based), items (iteration), to_table, set (i, value), push (append a copy), insert (value, i),
// clear, and the length. An index outside 1..count is an argument error; a full container
// refuses an append or insert with false.
#include "game/sim/anim/playback_snapshot_script.h"

#include <algorithm>
#include <cstring>

#include "game/bindings/playback_labels.h"
#include "game/sim/anim/clip_slot_player.h"
#include "game/sim/anim/playback_snapshot.h"
#include "script/binding/script_record_array.h"

// Exposes the snapshot records to Lua as six classes, whose bound-class globals sit outside the
// anonymous namespace so that other sources can refer to them. The four containers go through
// ScriptRecordArray, which gets from a traits struct how to count, push, copy out and edit
// elements. A value from a script is copied out of its userdata first and then written into the
// record at a zero-based index. Construct and destruct functions work on storage handed to them as
// a raw pointer, so they set up or reset bytes and free nothing. TimedPlayback ties the parts
// together: it shows its lists as fields and moves whole snapshots between a script and a player.
LuaBoundClass g_clip_track_state_class;
LuaBoundClass g_track_array6_class;
LuaBoundClass g_track_list_class;
LuaBoundClass g_slot_list_class;
LuaBoundClass g_track_list_set_class;
LuaBoundClass g_timed_playback_class;

namespace {

// Wraps a sizeof in a function, because the specs take their size_of as something to call rather
// than as a number.
template <size_t N>
int32_t constant_size() {
    return static_cast<int32_t>(N);
}

// The class is a template argument but its push function is read at call time, so the descriptor
// has to be filled in before the first element is pushed.
template <LuaBoundClass& C>
int push_element(lua_State* L, const void* element) {
    return C.descriptor.push(L, &C.descriptor, element);
}

// Turns a script index into a zero-based one: with last 3, 1 gives 0, 3 gives 2, and 0 or 4 raises
// an error. With last 0 no index passes. luaL_argerror does not return, so the code after it sees
// a valid index.
int32_t check_index(lua_State* L, int arg, int32_t last) {
    const lua_Integer p = luaL_checkinteger(L, arg);
    // The range test runs on the full lua_Integer before the cast to 32 bits; casting first could
    // wrap a huge index into the valid range.
    if (p < 1 || p > last) luaL_argerror(L, arg, lua_pushfstring(L, "index %d outside 1..%d", int(p), int(last)));
    return static_cast<int32_t>(p - 1);
}

// The keys and rules every container shares; each container's traits add its class, element and
// count, and the edits it has.
struct SnapshotContainer {
    static constexpr const char* kCountKey = "length";
    static constexpr const char* kTableKey = "to_table";
    static constexpr const char* kIterateKey = "items";
    static constexpr const char* kAppendKey = "push";
    static constexpr bool kInsertAnswers = true;
    static constexpr bool kTakesElementFirst = true;
    static int32_t position(lua_State* L, int arg, int32_t last) { return check_index(L, arg, last); }
};
// The element at arg, copied out of its script value.
template <LuaBoundClass& C, typename T>
T element_arg(lua_State* L, int arg) {
    // The cast from void* is unchecked, so T has to be the type that class C really holds.
    // Returning by value detaches the element from the script's object, and shifting a container's
    // tail afterwards cannot change the value being stored.
    return *static_cast<T*>(LuaBinding::to_native(L, &C.descriptor, arg, nullptr));
}

// A fixed array: it has no insert or clear, which is why its spec uses kFixedSequenceMethods.
struct TrackArrayTraits : SnapshotContainer {
    using View = TrackArray6;
    using Element = ClipTrackState;
    static constexpr const char* kName = "TrackArray6";
    static LuaBoundClass& bound() { return g_track_array6_class; }
    // Inactive tracks count too, so a script sees six elements even when nothing plays.
    static int32_t count(const View&) { return 6; }
    static void push(lua_State* L, const View& s, int32_t i) { push_element<g_clip_track_state_class>(L, &s.tracks[i]); }
    static Element take(lua_State* L, int arg) { return element_arg<g_clip_track_state_class, Element>(L, arg); }
    // assign_at does no bounds check; i must already have been through position.
    static void set(View& s, int32_t i, const Element& e) { s.assign_at(i, e); }
};
struct TrackListTraits : SnapshotContainer {
    using View = TrackList;
    using Element = ClipTrackState;
    static constexpr const char* kName = "TrackList";
    static LuaBoundClass& bound() { return g_track_list_class; }
    // count is a plain field that can hold anything, so it is clamped before it limits an index: 9
    // reads as 6 and -3 as 0.
    static int32_t count(const View& s) { return std::clamp(s.count, 0, TrackList::kCapacity); }
    static void push(lua_State* L, const View& s, int32_t i) { push_element<g_clip_track_state_class>(L, &s.tracks[i]); }
    static Element take(lua_State* L, int arg) { return element_arg<g_clip_track_state_class, Element>(L, arg); }
    static void set(View& s, int32_t i, const Element& e) { s.assign_track_at(i, e); }
    // The argument order flips here: insert_copy_at takes the element first and the index second.
    static bool insert(View& s, int32_t i, const Element& e) { return s.insert_copy_at(e, i); }
    // Only the count changes. The old tracks stay in memory behind it, out of reach of
    // count-limited reads.
    static void clear(View& s) { s.count = 0; }
};
struct SlotListTraits : SnapshotContainer {
    using View = SlotList;
    using Element = PlaybackSlot;
    static constexpr const char* kName = "SlotList";
    static LuaBoundClass& bound() { return g_slot_list_class; }
    static int32_t count(const View& s) { return std::clamp(s.count, 0, SlotList::kCapacity); }
    // Slots travel under g_labelled_item_class, here and in take, so that class has to match
    // PlaybackSlot's layout.
    static void push(lua_State* L, const View& s, int32_t i) { push_element<g_labelled_item_class>(L, &s.slots[i]); }
    static Element take(lua_State* L, int arg) { return element_arg<g_labelled_item_class, Element>(L, arg); }
    static void set(View& s, int32_t i, const Element& e) { s.assign_at(i, e); }
    static bool insert(View& s, int32_t i, const Element& e) { return s.insert_copy_at(e, i); }
    static void clear(View& s) { s.count = 0; }
};
struct TrackListSetTraits : SnapshotContainer {
    using View = TrackListSet;
    using Element = TrackList;
    static constexpr const char* kName = "TrackListSet";
    static LuaBoundClass& bound() { return g_track_list_set_class; }
    static int32_t count(const View&) { return 3; }
    static void push(lua_State* L, const View& s, int32_t i) { push_element<g_track_list_class>(L, &s.lists[i]); }
    static Element take(lua_State* L, int arg) { return element_arg<g_track_list_class, Element>(L, arg); }
    // The source's count is copied as it stands, and TrackListTraits::count clamps it on reading.
    // The target list keeps its own capacity and reserved values.
    static void set(View& s, int32_t i, const Element& e) { s.assign_at(i, e); }
};

// ClipTrackState: a plain value.
void construct_track(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    *static_cast<ClipTrackState*>(object) = ClipTrackState::empty();
}
// The fields bind straight to the members, so nothing here keeps name_hash in step when clip_id
// changes.
void track_members(LuaClassBuilder& b) {
    b.field("clip_id", &ClipTrackState::clip_id)
        .field("speed", &ClipTrackState::speed)
        .field("time", &ClipTrackState::time)
        .field("weight", &ClipTrackState::weight)
        .field("aux", &ClipTrackState::aux)
        .field("name_hash", &ClipTrackState::name_hash);
}
int track_describe(lua_State* L) {
    auto* t = lua_self<ClipTrackState>(L, g_clip_track_state_class);
    char text[261];
    t->describe(text, sizeof text);
    // lua_pushstring makes its own copy, so the local buffer may go out of scope on return.
    lua_pushstring(L, text);
    return 1;
}
int track_name_hash_opt(lua_State* L) {
    auto* t = lua_self<ClipTrackState>(L, g_clip_track_state_class);
    // Stays unset when name_hash_opt answers false, so it may be read only in the true branch. A
    // newly constructed track holds the basis and therefore gives nil.
    uint32_t h;
    if (t->name_hash_opt(&h))
        lua_pushinteger(L, h);
    else
        lua_pushnil(L);
    return 1;
}
constexpr LuaMethod kTrackMethods[] = {{"describe", track_describe}, {"name_hash_opt", track_name_hash_opt}};

// Containers.
void construct_track_array(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // No memset comes first, unlike in the lists. All six tracks are readable from the start, so
    // init has to give each of them a defined value.
    static_cast<TrackArray6*>(object)->init();
}
void construct_track_list(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // init sets only the three header fields, so the memset is what gives the tracks defined
    // bytes. It has to come first, or it would wipe the capacity of 6. A zeroed track has clip_id
    // 0 rather than the -1 of empty(), yet it is inactive because its weight is 0.
    std::memset(object, 0, sizeof(TrackList));
    static_cast<TrackList*>(object)->init();
}
void construct_slot_list(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // Zeroed slots are inactive through id 0, but they differ from PlaybackSlot::empty(), whose
    // order is -127.
    std::memset(object, 0, sizeof(SlotList));
    static_cast<SlotList*>(object)->init();
}
// Shared by TrackList and SlotList, and it works only while count is the first member of both. The
// header's asserts pin the sizes and array offsets, not the place of count.
void zero_count(LuaClassDescriptor*, void* object) { std::memset(object, 0, sizeof(int32_t)); }
void construct_list_set(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(TrackListSet));
    static_cast<TrackListSet*>(object)->init();
}
void destruct_list_set(LuaClassDescriptor*, void* object) {
    auto* s = static_cast<TrackListSet*>(object);
    // Runs last to first, the order in which C++ destroys array elements.
    for (int i = 2; i >= 0; --i) s->lists[i].count = 0;
}
// Builds the object in the storage given, which must be 16-byte aligned; the alignment in
// kTimedPlaybackSpec asks for that.
void construct_timed(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) TimedPlayback(); }
void destruct_timed(LuaClassDescriptor*, void* object) {
    auto* p = static_cast<TimedPlayback*>(object);
    // Lists go before slots, the reverse of their declaration order. The segment and progress are
    // left as they are, since they own nothing.
    for (int i = 2; i >= 0; --i) p->lists.lists[i].count = 0;
    p->slots.count = 0;
}
// The embedded parts are bound by offset, so they follow the struct's layout. has_segment is a
// byte and needs push_bool_field to reach the script as a boolean. current_tick is not exposed.
void timed_members(LuaClassBuilder& b) {
    b.add_value_field_readonly<g_slot_list_class>("slots", offsetof(TimedPlayback, slots))
        .add_value_field_readonly<g_track_list_set_class>("lists", offsetof(TimedPlayback, lists))
        .add_member("has_segment", &TimedPlayback::has_segment, nullptr, push_bool_field)
        .add_value_field_readonly<g_fixed_label_class>("segment", offsetof(TimedPlayback, segment))
        .field_readonly("progress", &TimedPlayback::progress);
}
TimedPlayback* timed_self(lua_State* L) { return lua_self<TimedPlayback>(L, g_timed_playback_class); }
int timed_length(lua_State* L) {
    lua_pushnumber(L, timed_self(L)->length_seconds());
    return 1;
}
int timed_elapsed(lua_State* L) {
    lua_pushnumber(L, timed_self(L)->elapsed_seconds());
    return 1;
}
int timed_since_start(lua_State* L) {
    TimedPlayback* p = timed_self(L);
    // Argument 1 is the snapshot itself, so the time is argument 2. Narrowing to float loses whole
    // seconds above 2^24: 16777217 becomes 16777216.
    lua_pushnumber(L, p->seconds_since_start(static_cast<float>(luaL_checknumber(L, 2))));
    return 1;
}
// capture(player, flag): fills the snapshot from the animated object's player; restore(player)
// writes it back. The flag is checked as a boolean and changes nothing.
ClipSlotPlayer* player_arg(lua_State* L, int arg) {
    return static_cast<ClipSlotPlayer*>(LuaBinding::to_native(L, &g_clip_slot_player_class.descriptor, arg, nullptr));
}
int timed_capture(lua_State* L) {
    TimedPlayback* p = timed_self(L);
    ClipSlotPlayer* player = player_arg(L, 2);
    // A missing or nil flag gives 0. The number 0 gives 1, since Lua treats it as true.
    const uint8_t flag = lua_toboolean(L, 3) ? 1 : 0;
    TimedPlayback::capture(p, player, flag);
    return 0;
}
int timed_restore(lua_State* L) {
    TimedPlayback* p = timed_self(L);
    // The snapshot is passed as const, so a script can restore the same one again or into another
    // player.
    TimedPlayback::restore(*p, player_arg(L, 2));
    return 0;
}
constexpr LuaMethod kTimedMethods[] = {{"length_seconds", timed_length},
                                       {"elapsed_seconds", timed_elapsed},
                                       {"seconds_since_start", timed_since_start},
                                       {"capture", timed_capture},
                                       {"restore", timed_restore}};

using TrackArrayBinding = ScriptRecordArray<TrackArrayTraits>;
using TrackListBinding = ScriptRecordArray<TrackListTraits>;
using SlotListBinding = ScriptRecordArray<SlotListTraits>;
using ListSetBinding = ScriptRecordArray<TrackListSetTraits>;

const LuaClassSpec kClipTrackStateSpec = lua_value_class<ClipTrackState>(
    {.name = "ClipTrackState", .bound = &g_clip_track_state_class, .alignment = 4, .construct = construct_track,
     .methods = kTrackMethods, .members = track_members, .size_method = true});
const LuaClassSpec kTrackArray6Spec{.name = "TrackArray6", .bound = &g_track_array6_class,
                                    .storage = kLuaStorageObject, .alignment = 4,
                                    .size_of = constant_size<sizeof(TrackArray6)>, .construct = construct_track_array,
                                    .methods = TrackArrayBinding::kFixedSequenceMethods,
                                    .properties = TrackArrayBinding::kProperties, .size_method = true};
const LuaClassSpec kTrackListSpec{.name = "TrackList", .bound = &g_track_list_class, .storage = kLuaStorageObject,
                                  .alignment = 4, .size_of = constant_size<sizeof(TrackList)>,
                                  .construct = construct_track_list, .destruct = zero_count,
                                  .methods = TrackListBinding::kSequenceMethods,
                                  .properties = TrackListBinding::kProperties, .size_method = true};
const LuaClassSpec kSlotListSpec{.name = "SlotList", .bound = &g_slot_list_class, .storage = kLuaStorageObject,
                                 .alignment = 4, .size_of = constant_size<sizeof(SlotList)>,
                                 .construct = construct_slot_list, .destruct = zero_count,
                                 .methods = SlotListBinding::kSequenceMethods, .properties = SlotListBinding::kProperties,
                                 .size_method = true};
// Has its own destruct because the three counts lie 160 bytes apart; zero_count would reset only
// the first list's.
const LuaClassSpec kTrackListSetSpec{.name = "TrackListSet", .bound = &g_track_list_set_class,
                                     .storage = kLuaStorageObject, .alignment = 4,
                                     .size_of = constant_size<sizeof(TrackListSet)>, .construct = construct_list_set,
                                     .destruct = destruct_list_set, .methods = ListSetBinding::kFixedSequenceMethods,
                                     .properties = ListSetBinding::kProperties, .size_method = true};
// These classes are defined elsewhere: player_arg needs the first for its argument, and the
// segment field needs the second.
LuaBoundClass* const kTimedPrerequisites[] = {&g_clip_slot_player_class, &g_fixed_label_class};
const LuaClassSpec kTimedPlaybackSpec{.name = "TimedPlayback", .bound = &g_timed_playback_class,
                                      .storage = kLuaStorageObject, .alignment = 16,
                                      .size_of = constant_size<sizeof(TimedPlayback)>, .construct = construct_timed,
                                      .destruct = destruct_timed, .methods = kTimedMethods, .members = timed_members,
                                      .prerequisites = kTimedPrerequisites,
                                      .size_method = true};

// Classes are listed after those they use: ClipTrackState before its containers, TrackList before
// TrackListSet, and TimedPlayback last because it embeds SlotList and TrackListSet. Place a new
// class by the same rule.
LUA_REGISTER_CLASS(kClipTrackStateSpec);
LUA_REGISTER_CLASS(kTrackArray6Spec);
LUA_REGISTER_CLASS(kTrackListSpec);
LUA_REGISTER_CLASS(kSlotListSpec);
LUA_REGISTER_CLASS(kTrackListSetSpec);
LUA_REGISTER_CLASS(kTimedPlaybackSpec);

}  // namespace
