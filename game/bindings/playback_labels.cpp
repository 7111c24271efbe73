// The playback slot and segment classes under their label names: LabelledItem and FixedLabel.
// PlaybackSlot and PlaybackSegment, the names scripts first knew them by, stay as second names.
#include "game/bindings/playback_labels.h"
#include "game/bindings/tunables_group.h"

#include <cstddef>

#include "game/sim/anim/playback_snapshot_script.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"

// The caller receives a reference to the interned name and must release it, as push_label does.
// Only tracks 0 to 3 are read although a slot holds six, so slots that differ only in the last two
// tracks share a label. Clip ids 7, 12, 0 and 3 give "item 7/12/0/3".
NameHandle* format_item_label(const PlaybackSlot& slot) {
    PathString text;
    text.init();
    const ClipTrackState* t = slot.tracks.tracks;
    // The casts match the four %d of kItemLabelFormat, so the format and this argument list have
    // to change together.
    text.format(kItemLabelFormat, static_cast<int>(t[0].clip_id), static_cast<int>(t[1].clip_id),
                static_cast<int>(t[2].clip_id), static_cast<int>(t[3].clip_id));
    return StringPool::instance().intern(text.data, static_cast<uint32_t>(text.length));
}

NameHandle* format_fixed_label() {
    PathString text;
    text.init();
    // The text is passed as an argument to %s, so a percent sign in it would be copied and not
    // read as a format.
    text.format("%s", kFixedLabelText);
    return StringPool::instance().intern(text.data, static_cast<uint32_t>(text.length));
}

namespace {

// Takes over the caller's reference to the name. The push must come before the release: Lua copies
// the bytes into its own string, whereas a name released first could leave c_str() pointing at
// freed text.
int push_label(lua_State* L, NameHandle* name) {
    lua_pushlstring(L, name->c_str(), name->length());
    name_release(name);
    return 1;
}
int item_text(lua_State* L) { return push_label(L, format_item_label(*lua_self<PlaybackSlot>(L, g_labelled_item_class))); }
int fixed_text(lua_State* L) {
    // The segment is not used, since no part of the label varies between segments.
    lua_self<void>(L, g_fixed_label_class);
    return push_label(L, format_fixed_label());
}

// A new slot is empty: six empty tracks, no id, order -127.
void construct_slot(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    *static_cast<PlaybackSlot*>(object) = PlaybackSlot::empty();
}
// All read-only: the tracks (in place, as a TrackArray6), the slot id, weight and order, the
// slot's byte and its 32-bit value.
void item_members(LuaClassBuilder& b) {
    // The field's type is another bound class, which is why g_track_array6_class is also listed in
    // kItemPrerequisites.
    b.add_value_field_readonly<g_track_array6_class>("item", offsetof(PlaybackSlot, tracks))
        .add_member("code", &PlaybackSlot::id, nullptr, push_uint32_field)
        .field_readonly("amount", &PlaybackSlot::weight)
        .field_readonly("index_value", &PlaybackSlot::order)
        .add_member("extra_a", &PlaybackSlot::byte_value, nullptr, push_uint8_field)
        .field_readonly("extra_b", &PlaybackSlot::value);
}
constexpr LuaMethod kItemMethods[] = {{"to_text", item_text}, {"as_text", item_text}};
LuaBoundClass* const kItemPrerequisites[] = {&g_track_array6_class};
constexpr LuaClassSpec kItemSpec = lua_value_class<PlaybackSlot>({.name = "LabelledItem",
                                                                  .bound = &g_labelled_item_class,
                                                                  .alignment = 4,
                                                                  .construct = construct_slot,
                                                                  .methods = kItemMethods,
                                                                  .members = item_members,
                                                                  .prerequisites = kItemPrerequisites,
                                                                  .size_method = true});

// The segment's window in ticks, read-only.
void segment_members(LuaClassBuilder& b) {
    b.add_member("start_tick", &PlaybackSegment::start, nullptr, push_int64_field)
        .add_member("end_tick", &PlaybackSegment::end, nullptr, push_int64_field);
}
int32_t segment_size() { return static_cast<int32_t>(sizeof(PlaybackSegment)); }
constexpr LuaMethod kFixedMethods[] = {{"to_text", fixed_text}, {"as_text", fixed_text}};
constexpr LuaClassSpec kFixedSpec{.name = "FixedLabel",
                                  .bound = &g_fixed_label_class,
                                  .alignment = 16,
                                  .size_of = segment_size,
                                  .methods = kFixedMethods,
                                  .members = segment_members,
                                  .size_method = true};

// The alias points at the same bound class object as kItemSpec and sets shared, so it gives no
// size, methods or members of its own.
const LuaClassSpec kSlotAlias{.name = "PlaybackSlot", .bound = &g_labelled_item_class, .shared = true};
LUA_REGISTER_CLASS(kSlotAlias);
const LuaClassSpec kSegmentAlias{.name = "PlaybackSegment", .bound = &g_fixed_label_class, .shared = true};
LUA_REGISTER_CLASS(kSegmentAlias);

}  // namespace

// Only the two aliases go through LUA_REGISTER_CLASS here; the main specs leave the anonymous
// namespace as these named objects.
const LuaClassSpec g_labelled_item_spec = kItemSpec;

const LuaClassSpec g_fixed_label_spec = kFixedSpec;
