// Recording listeners, their list, their targets and the upcoming-tick sink, with script classes.
#include "game/sim/recording_listeners.h"

#include <cstring>

#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/member_kinds.h"
#include "script/binding/value_classes.h"

// Stores what a recording scan reports and exposes it to scripts: targets keep the last event,
// listeners pair an event name with a target, and a sink gathers ticks. Native code writes through
// on_event and the two add methods, while scripts fill a listener list, read targets and read or
// clear the sink. The list and the sink are fixed arrays whose count is both fill level and next
// free slot, so the entries below count are the valid ones.
void ListenerTarget::on_event(const float p[4], const float v[4], float w) {
    ++event_count;
    weight = w;
    // The size is taken from the member because p and v are pointers here, despite their array
    // form. Each copy reads 16 bytes, so both arguments must point to four floats.
    std::memcpy(position, p, sizeof position);
    std::memcpy(velocity, v, sizeof velocity);
}

bool RecordingListenerList::add(RecordingEventListener* listener) {
    // Testing for a negative count as well keeps the write inside items whatever the public count
    // holds. A refused listener leaves the list as it was.
    if (count < 0 || count >= kCapacity) return false;
    items[count++] = listener;
    return true;
}

void UpcomingTicks::add(int64_t tick) {
    // A dropped tick is not reported, so a caller that needs to know must compare count with the
    // capacity.
    if (count >= 0 && count < kCapacity) ticks[count++] = tick;
}

LuaBoundClass g_listener_target_class;
LuaBoundClass g_recording_event_listener_class;
LuaBoundClass g_recording_listener_list_class;
LuaBoundClass g_upcoming_ticks_class;

namespace {

void target_members(LuaClassBuilder& b) {
    b.field_readonly("event_count", &ListenerTarget::event_count)
        .field_readonly("weight", &ListenerTarget::weight)
        .add_value_field_readonly<g_float4_value_class>("position", offsetof(ListenerTarget, position))
        .add_value_field_readonly<g_float4_value_class>("velocity", offsetof(ListenerTarget, velocity));
}
const LuaClassSpec kTargetSpec{.name = "ListenerTarget",
                               .bound = &g_listener_target_class,
                               .storage = kLuaStorageObject,
                               .alignment = 4,
                               .size_of = lua_size_of<ListenerTarget>,
                               .construct = lua_construct_default<ListenerTarget>,
                               .destruct = lua_destruct<ListenerTarget>,
                               .members = target_members};
LUA_REGISTER_CLASS(kTargetSpec);

int listener_started(lua_State* L) {
    lua_pushboolean(L, lua_self<RecordingEventListener>(L, g_recording_event_listener_class)->started != 0);
    return 1;
}
constexpr LuaProperty kListenerProperties[] = {{"started", listener_started, nullptr}};
void listener_members(LuaClassBuilder& b) {
    b.field("event_name", &RecordingEventListener::event_name);
    // The target is a reference that the listener does not own: its destructor releases the event
    // name and leaves the target alone.
    member_kinds::add_object_ref_field<g_listener_target_class>(b, offsetof(RecordingEventListener, target), "target");
}
const LuaClassSpec kListenerSpec{.name = "RecordingEventListener",
                                 .bound = &g_recording_event_listener_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .size_of = lua_size_of<RecordingEventListener>,
                                 .construct = lua_construct_default<RecordingEventListener>,
                                 .destruct = lua_destruct<RecordingEventListener>,
                                 .properties = kListenerProperties,
                                 .members = listener_members};
LUA_REGISTER_CLASS(kListenerSpec);

int list_add(lua_State* L) {
    auto* list = lua_self<RecordingListenerList>(L, g_recording_listener_list_class);
    auto* listener = static_cast<RecordingEventListener*>(
        LuaBinding::to_native(L, &g_recording_event_listener_class.descriptor, 2, nullptr));
    // The slot below can be addressed only after add has raised count, which makes count - 1 the
    // new entry. On a full list count - 1 would be 15, the slot of an earlier listener, so nothing
    // is kept after a refusal.
    const bool added = list->add(listener);
    // A scanner reads the listeners of the list in later calls: the list keeps each one it holds.
    if (added) LuaBinding::keep_argument(L, 2, &list->items[list->count - 1]);
    lua_pushboolean(L, added);
    return 1;
}
constexpr LuaMethod kListMethods[] = {{"add", list_add}};
const LuaClassSpec kListSpec{.name = "RecordingListenerList",
                             .bound = &g_recording_listener_list_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<RecordingListenerList>,
                             .construct = lua_construct_default<RecordingListenerList>,
                             .destruct = lua_destruct<RecordingListenerList>,
                             .methods = kListMethods};
LUA_REGISTER_CLASS(kListSpec);

int ticks_at(lua_State* L) {
    auto* sink = lua_self<UpcomingTicks>(L, g_upcoming_ticks_class);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // Script indices start at 1: with three ticks, 3 reads ticks[2], while 0 and 4 give nil.
    if (i < 1 || i > sink->count) {
        lua_pushnil(L);
        return 1;
    }
    // The tick leaves as a double, which holds whole numbers exactly up to 2^53.
    lua_pushnumber(L, static_cast<double>(sink->ticks[i - 1]));
    return 1;
}
int ticks_clear(lua_State* L) {
    // Only the count is reset. Old ticks stay in the array, out of reach of at, until add
    // overwrites them from slot 0.
    lua_self<UpcomingTicks>(L, g_upcoming_ticks_class)->count = 0;
    return 0;
}
constexpr LuaMethod kTicksMethods[] = {{"at", ticks_at}, {"clear", ticks_clear}};
// Read-only because ticks_at relies on count as its upper bound; add and clear keep it between 0
// and 16.
void ticks_members(LuaClassBuilder& b) { b.field_readonly("count", &UpcomingTicks::count); }
const LuaClassSpec kTicksSpec{.name = "UpcomingTicks",
                              .bound = &g_upcoming_ticks_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<UpcomingTicks>,
                              .construct = lua_construct_default<UpcomingTicks>,
                              .destruct = lua_destruct<UpcomingTicks>,
                              .methods = kTicksMethods,
                              .members = ticks_members};
LUA_REGISTER_CLASS(kTicksSpec);

}  // namespace
