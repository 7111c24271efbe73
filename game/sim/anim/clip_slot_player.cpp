/*
 * Plays clips on slot and list tracks against one clock and exposes that state to snapshots and to
 * Lua. Tracks hold clip ids that are checked and fitted through a borrowed AnimLibrary, which must
 * outlive the player. advance moves the clock first, then the tracks, then tests the timed segment
 * against the new tick. Layers point into two stores inside the player, the name table and the
 * data rows, so neither may move. The C++ accessors answer a bad index with null or 0, while the
 * Lua wrappers check indices first and raise an error.
 */
#include "game/sim/anim/clip_slot_player.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "game/sim/anim/anim_library.h"
#include "game/sim/anim/anim_time.h"
#include "game/sim/anim/clip_registry_script.h"
#include "game/sim/anim/playback_snapshot_script.h"
#include "script/binding/hash.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"

namespace {

// A negative clip id marks a track as unbound, and advance leaves such a track alone. The speed of
// 1 is already in place when bind_track later sets only the id.
constexpr PlayerTrack kUnboundTrack{-1, 0.0f, 1.0f};

// A time fitted to its clip: wrapped for a looping clip, clamped otherwise; unchanged without a
// clip record.
float fit_to_clip(const AnimClip* clip, float t) {
    if (!clip) return t;
    // With a clip of 2 seconds, a time of 2.5 becomes 0.5 when the clip loops and 2.0 when it does
    // not.
    if (clip->looping()) return wrap_to_range(t, FloatRange{0.0f, clip->duration()});
    return std::clamp(t, 0.0f, clip->duration());
}

}  // namespace

ClipSlotPlayer::ClipSlotPlayer(const AnimLibrary* library) : library_(library) {
    for (auto& slot : slot_tracks_)
        for (PlayerTrack& t : slot) t = kUnboundTrack;
    for (auto& list : list_tracks_)
        for (PlayerTrack& t : list) t = kUnboundTrack;
    for (SlotWeightRecord& w : weights_)
        for (int32_t& a : w.aux) a = -127;
    for (int32_t g = 0; g < kLayers; ++g) {
        layers_[g].aux = -127;
        // Each layer's row pointer refers to this object's own rows_, so a bytewise copy of the
        // player would leave the pointers on the source's rows. That is why copying is deleted in
        // the class.
        layers_[g].data_row = rows_[g];
        layers_[g].row_joints = kRowJoints;
    }
    // Reserving the full table up front keeps entries_ from reallocating. Layers hold pointers to
    // the views inside it, and each view points at its own entry's name and block.
    entries_.reserve(kMaxClipEntries);
}

bool ClipSlotPlayer::add_clip_entry(const char* name, const float* joint_block, int32_t joint_count) {
    if (!name || !*name) return false;
    const uint32_t hash = hash_name_lower32(name);
    // Entries are matched by case-folded hash, so "Walk" replaces "walk". A replacement needs no
    // room and therefore succeeds even when the table is full.
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const ClipEntry& e) { return e.hash == hash; });
    if (it == entries_.end()) {
        if (static_cast<int32_t>(entries_.size()) >= kMaxClipEntries) return false;
        it = entries_.insert(entries_.end(), ClipEntry{});
    }
    // The count is limited to the block's size before the copy below, which moves 16 bytes (four
    // floats) per joint.
    const int32_t joints = std::clamp(joint_count, 0, kRowJoints);
    it->name = name;
    it->hash = hash;
    // Clearing first means a replacement with fewer joints leaves nothing of the earlier block
    // behind.
    it->block.fill(0.0f);
    if (joint_block && joints > 0) std::memcpy(it->block.data(), joint_block, static_cast<size_t>(joints) * 16);
    // The view is rebuilt because assigning the name can move its characters. The view's own
    // address stays, so layers already on this entry see the new name, but their rows keep the old
    // floats until set_layer_entry copies them again.
    it->view = LayerClipEntry{it->name.c_str(), joints, it->block.data()};
    return true;
}

bool ClipSlotPlayer::set_layer_entry(int32_t g, const char* name) {
    LayerState* l = layer(g);
    if (!l) return false;
    // A null name is handled like an unknown one: the entry becomes null, the row is zeroed and
    // the call still returns true.
    const LayerClipEntry* e = name ? find_clip_entry(hash_name_lower32(name)) : nullptr;
    l->entry = e;
    // data_row is a pointer, so the size comes from the array rows_[0]: 8 joints of 4 floats, 128
    // bytes. Zeroing the whole row also clears the joints that a shorter block does not fill.
    std::memset(l->data_row, 0, sizeof rows_[0]);
    if (e && e->joint_block && e->joint_count > 0)
        std::memcpy(l->data_row, e->joint_block, static_cast<size_t>(e->joint_count) * 16);
    return true;
}

// The clock is kept as float seconds plus a 64-bit base, and the two are joined only here. Segment
// start and end are ticks on this same scale.
int64_t ClipSlotPlayer::current_tick() const { return anim_time::add_ticks(anim_time::ticks(seconds_), base_tick_); }

void ClipSlotPlayer::advance(float dt) {
    seconds_ += dt;
    auto step = [&](PlayerTrack& t) {
        if (t.clip_id < 0) return;
        // A track at 1.5 with speed 2 and a dt of 0.5 reaches 2.5 before it is fitted to its clip.
        // Without a library the time just grows, and a negative speed runs it backwards.
        t.time = fit_to_clip(library_ ? library_->clip(t.clip_id) : nullptr, t.time + dt * t.speed);
    };
    for (auto& slot : slot_tracks_)
        for (PlayerTrack& t : slot) step(t);
    for (auto& list : list_tracks_)
        for (PlayerTrack& t : list) step(t);
    // This has to follow the clock update above. The test includes equality, so a segment ends on
    // the very tick of its end, and its entries are dropped with it.
    if (segment_running_ && current_tick() >= segment_end_) clear_segment();
}

float ClipSlotPlayer::slot_value(int32_t slot, int32_t k) const {
    if (slot < 0 || slot >= kSlots || k < 0 || k > 2) return 0.0f;
    // Values 1 and 2 are stored at indices 0 and 1, since value 0 has no storage: it is read from
    // the library on each call and follows whatever clip the slot's first track holds.
    if (k > 0) return values_[slot][k - 1];
    const AnimClip* clip = library_ ? library_->clip(slot_tracks_[slot][0].clip_id) : nullptr;
    return clip ? clip->duration() : 0.0f;
}

void ClipSlotPlayer::set_slot_value(int32_t slot, int32_t k, float value) {
    // Value 0 belongs to the clip record and is not written.
    if (slot >= 0 && slot < kSlots && (k == 1 || k == 2)) values_[slot][k - 1] = value;
}

SlotWeightRecord* ClipSlotPlayer::slot_weights(int32_t slot) {
    return slot >= 0 && slot < kSlots ? &weights_[slot] : nullptr;
}

PlayerTrack* ClipSlotPlayer::slot_track(int32_t slot, int32_t j) {
    return slot >= 0 && slot < kSlots && j >= 0 && j < kTracks ? &slot_tracks_[slot][j] : nullptr;
}

PlayerTrack* ClipSlotPlayer::list_track(int32_t list, int32_t k) {
    // Storage is six tracks wide for each list, but the valid count differs by list and comes from
    // kListTrackCounts. The list index must be tested before it is used to read that table.
    if (list < 0 || list > 2 || k < 0 || k >= kListTrackCounts[list]) return nullptr;
    return &list_tracks_[list][k];
}

// Layers count from 1, so g = 1 is layers_[0] and g = 0 gives null.
LayerState* ClipSlotPlayer::layer(int32_t g) { return g >= 1 && g <= kLayers ? &layers_[g - 1] : nullptr; }

const LayerClipEntry* ClipSlotPlayer::find_clip_entry(uint32_t name_hash) const {
    for (const ClipEntry& e : entries_)
        if (e.hash == name_hash) return &e.view;
    return nullptr;
}

void ClipSlotPlayer::bind_track(PlayerTrack* track, int32_t clip_id) {
    if (!track) return;
    // Without a library the id cannot be checked and is taken as given. Only the id changes here;
    // the track's time and speed stay for the caller to set.
    if (clip_id >= 0 && library_ && !library_->clip(clip_id)) {
        anim_report("player: clip id not in the library", static_cast<uint32_t>(clip_id));
        clip_id = -1;
    }
    track->clip_id = clip_id < 0 ? -1 : clip_id;
}

bool ClipSlotPlayer::segment(PlayerSegmentView* out) const {
    // When no segment runs, *out is left untouched, so callers must look at the result before
    // reading it.
    if (!segment_running_) return false;
    out->entry_count = static_cast<int32_t>(segment_entries_.size());
    out->start = segment_start_;
    out->end = segment_end_;
    // The pointer leads into the player's own vector. It holds until restart_segment or
    // clear_segment changes the entries, and advance may call the latter.
    out->entries = segment_entries_.empty() ? nullptr : reinterpret_cast<const uint8_t(*)[32]>(segment_entries_.data());
    out->progress = segment_progress_;
    return true;
}

void ClipSlotPlayer::clear_segment() {
    segment_running_ = false;
    segment_start_ = segment_end_ = 0;
    segment_progress_ = 0.0f;
    segment_entries_.clear();
}

void ClipSlotPlayer::restart_segment(float length, float elapsed, const uint8_t (*entries)[32], int32_t count) {
    const int64_t now = current_tick();
    segment_running_ = true;
    // The start is placed in the past. With length 3 and elapsed 1, it lies one second before now
    // and the end two seconds after. An elapsed time beyond the length puts the end before now, so
    // the next forward advance clears the segment.
    segment_start_ = anim_time::add_ticks(now, -anim_time::ticks(std::max(elapsed, 0.0f)));
    segment_end_ = anim_time::add_ticks(segment_start_, anim_time::ticks(std::max(length, 0.0f)));
    // Progress is a plain stored value: advance does not change it, and a caller that wants
    // something other than 1 calls set_segment_progress after this.
    segment_progress_ = 1.0f;
    // Null entries count as none, whatever the count says. The records are copied, so the caller's
    // buffer is free afterwards.
    const int32_t n = entries ? std::clamp(count, 0, kSegmentEntryCapacity) : 0;
    segment_entries_.resize(static_cast<size_t>(n));
    if (n > 0) std::memcpy(segment_entries_.data(), entries, static_cast<size_t>(n) * 32);
}

// ---------------------------------------------------------------------------------------------
// Script class. ClipSlotPlayer([library]); slots and tracks are 1-based, as layers are:
//   set_track(slot, j, clip_id, time, speed), track(slot, j) -> clip_id, time, speed
//   set_weight(slot, j, weight, aux), weight(slot, j) -> weight, aux
//   set_value(slot, k, v) (k 1 or 2), value(slot, k) (k 0 to 2)
//   set_list_track(list, k, clip_id, time, speed), list_track(list, k) -> clip_id, time, speed
//   set_layer(g, weight, aux), layer(g) -> weight, aux, entry name or nil
//   add_clip_entry(name, {joint floats}) -> bool, set_layer_entry(g, name) -> bool
//   set_clock(seconds, base_tick), tick(), advance(dt)
//   start_segment(length, elapsed[, entry count]), has_segment(), segment() -> start, end, progress
// A clip id is bound through the library, so an id the library lacks reads back as -1.
LuaBoundClass g_clip_slot_player_class;

namespace {

ClipSlotPlayer* player_self(lua_State* L) { return lua_self<ClipSlotPlayer>(L, g_clip_slot_player_class); }

int32_t check_range(lua_State* L, int arg, int32_t first, int32_t last) {
    const lua_Integer v = luaL_checkinteger(L, arg);
    // The test runs on the full lua_Integer, before narrowing. luaL_argerror does not return, so
    // the wrappers below can use the index, and the pointers obtained with it, without a null
    // test.
    if (v < first || v > last) luaL_argerror(L, arg, lua_pushfstring(L, "index %d outside %d..%d", int(v), int(first), int(last)));
    return static_cast<int32_t>(v);
}

void construct_player(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const AnimLibrary* library = nullptr;
    if (!lua_isnoneornil(L, first))
        library = static_cast<const AnimLibrary*>(LuaBinding::to_native(L, &g_anim_library_class.descriptor, first, nullptr));
    // The binding supplies the memory, so the player is built in place. With no argument, or nil,
    // it runs without a library.
    new (object) ClipSlotPlayer(library);
    // The player binds and fits its tracks through the library in later calls: its value keeps
    // the library's.
    LuaBinding::keep_constructor_argument(L, first, 0);
}

int push_track(lua_State* L, const PlayerTrack& t) {
    lua_pushinteger(L, t.clip_id);
    lua_pushnumber(L, t.time);
    lua_pushnumber(L, t.speed);
    return 3;
}
void set_track_from(lua_State* L, ClipSlotPlayer* p, PlayerTrack* t, int arg) {
    p->bind_track(t, lua_check_int32(L, arg));
    // The time is stored as given, even outside the clip; the next advance fits it. Speed defaults
    // to 1.
    t->time = static_cast<float>(luaL_checknumber(L, arg + 1));
    t->speed = static_cast<float>(luaL_optnumber(L, arg + 2, 1.0));
}

int player_set_track(lua_State* L) {
    ClipSlotPlayer* p = player_self(L);
    // Scripts count slots and tracks from 1 and the player from 0, hence the subtraction. The
    // limits 4 and 6 must match kSlots and kTracks.
    PlayerTrack* t = p->slot_track(check_range(L, 2, 1, 4) - 1, check_range(L, 3, 1, 6) - 1);
    set_track_from(L, p, t, 4);
    return 0;
}
int player_track(lua_State* L) {
    ClipSlotPlayer* p = player_self(L);
    return push_track(L, *p->slot_track(check_range(L, 2, 1, 4) - 1, check_range(L, 3, 1, 6) - 1));
}
int player_set_weight(lua_State* L) {
    ClipSlotPlayer* p = player_self(L);
    SlotWeightRecord* w = p->slot_weights(check_range(L, 2, 1, 4) - 1);
    const int32_t j = check_range(L, 3, 1, 6) - 1;
    w->weights[j] = static_cast<float>(luaL_checknumber(L, 4));
    // Leaving out the aux argument keeps the current value, so a script can change the weight
    // alone.
    w->aux[j] = lua_opt_int32(L, 5, w->aux[j]);
    return 0;
}
int player_weight(lua_State* L) {
    ClipSlotPlayer* p = player_self(L);
    const SlotWeightRecord* w = p->slot_weights(check_range(L, 2, 1, 4) - 1);
    const int32_t j = check_range(L, 3, 1, 6) - 1;
    lua_pushnumber(L, w->weights[j]);
    lua_pushinteger(L, w->aux[j]);
    return 2;
}
int player_set_value(lua_State* L) {
    ClipSlotPlayer* p = player_self(L);
    // The slot is shifted to base 0 but k is not, because values are numbered from 0 on both
    // sides. k = 0 is refused with an error here, while set_slot_value would ignore it silently.
    p->set_slot_value(check_range(L, 2, 1, 4) - 1, check_range(L, 3, 1, 2), static_cast<float>(luaL_checknumber(L, 4)));
    return 0;
}
int player_value(lua_State* L) {
    ClipSlotPlayer* p = player_self(L);
    lua_pushnumber(L, p->slot_value(check_range(L, 2, 1, 4) - 1, check_range(L, 3, 0, 2)));
    return 1;
}
PlayerTrack* list_track_arg(lua_State* L, ClipSlotPlayer* p) {
    // The list number is checked in a statement of its own because the next line uses it to look
    // up how many tracks that list has.
    const int32_t list = check_range(L, 2, 1, 3) - 1;
    return p->list_track(list, check_range(L, 3, 1, kListTrackCounts[list]) - 1);
}
int player_set_list_track(lua_State* L) {
    ClipSlotPlayer* p = player_self(L);
    set_track_from(L, p, list_track_arg(L, p), 4);
    return 0;
}
int player_list_track(lua_State* L) {
    ClipSlotPlayer* p = player_self(L);
    return push_track(L, *list_track_arg(L, p));
}
int player_set_layer(lua_State* L) {
    // layer() itself counts from 1, so unlike slots the index is passed on unshifted.
    LayerState* l = player_self(L)->layer(check_range(L, 2, 1, ClipSlotPlayer::kLayers));
    l->weight = static_cast<float>(luaL_checknumber(L, 3));
    l->aux = lua_opt_int32(L, 4, l->aux);
    return 0;
}
int player_layer(lua_State* L) {
    const LayerState* l = player_self(L)->layer(check_range(L, 2, 1, ClipSlotPlayer::kLayers));
    lua_pushnumber(L, l->weight);
    lua_pushinteger(L, l->aux);
    if (l->entry && l->entry->name)
        lua_pushstring(L, l->entry->name);
    else
        lua_pushnil(L);
    return 3;
}
int player_layer_row(lua_State* L) {
    const LayerState* l = player_self(L)->layer(check_range(L, 2, 1, ClipSlotPlayer::kLayers));
    lua_createtable(L, l->row_joints * 4, 0);
    // The row goes out as one flat array, four numbers per joint: joint 2 is at Lua indices 5 to
    // 8.
    for (int32_t i = 0; i < l->row_joints * 4; ++i) {
        lua_pushnumber(L, l->data_row[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
int player_add_clip_entry(lua_State* L) {
    ClipSlotPlayer* p = player_self(L);
    const char* name = luaL_checkstring(L, 2);
    float block[ClipSlotPlayer::kRowJoints * 4] = {};
    int32_t joints = 0;
    if (!lua_isnoneornil(L, 3)) {
        luaL_checktype(L, 3, LUA_TTABLE);
        // Numbers past the 32 that fit in the block are ignored.
        const int32_t n = std::min(static_cast<int32_t>(lua_objlen(L, 3)), ClipSlotPlayer::kRowJoints * 4);
        for (int32_t i = 0; i < n; ++i) {
            lua_rawgeti(L, 3, i + 1);
            // An element that is not convertible to a number reads as 0. Each value is popped at
            // once to keep the stack level through the loop.
            block[i] = static_cast<float>(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        // Rounds up to whole joints: 5 numbers make (5 + 3) / 4 = 2 joints, the second filled out
        // with zeros from the initialised block.
        joints = (n + 3) / 4;
    }
    lua_pushboolean(L, p->add_clip_entry(name, block, joints));
    return 1;
}
int player_set_layer_entry(lua_State* L) {
    ClipSlotPlayer* p = player_self(L);
    const int32_t g = check_range(L, 2, 1, ClipSlotPlayer::kLayers);
    lua_pushboolean(L, p->set_layer_entry(g, luaL_optstring(L, 3, nullptr)));
    return 1;
}
int player_set_clock(lua_State* L) {
    player_self(L)->set_clock(static_cast<float>(luaL_checknumber(L, 2)), lua_isnoneornil(L, 3) ? 0 : lua_check_integer(L, 3));
    return 0;
}
int player_tick(lua_State* L) {
    // The 64-bit tick is passed as a Lua number; as a double it is exact up to 2^53.
    lua_pushnumber(L, static_cast<lua_Number>(player_self(L)->current_tick()));
    return 1;
}
int player_advance(lua_State* L) {
    player_self(L)->advance(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
int player_start_segment(lua_State* L) {
    ClipSlotPlayer* p = player_self(L);
    const auto length = static_cast<float>(luaL_checknumber(L, 2));
    const auto elapsed = static_cast<float>(luaL_optnumber(L, 3, 0.0));
    // Too large a count raises an error here, whereas restart_segment would cut it to the
    // capacity.
    const int32_t count = lua_isnoneornil(L, 4) ? 0 : check_range(L, 4, 0, kSegmentEntryCapacity);
    // Scripts have no entry records of their own: the entries start zeroed, each numbered in
    // its first byte so that a restore can be told apart.
    std::vector<std::array<uint8_t, 32>> entries(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        entries[static_cast<size_t>(i)].fill(0);
        entries[static_cast<size_t>(i)][0] = static_cast<uint8_t>(i + 1);
    }
    p->restart_segment(length, elapsed, reinterpret_cast<const uint8_t(*)[32]>(entries.data()), count);
    return 0;
}
int player_has_segment(lua_State* L) {
    PlayerSegmentView v{};
    lua_pushboolean(L, player_self(L)->segment(&v));
    return 1;
}
int player_segment(lua_State* L) {
    PlayerSegmentView v{};
    // A script gets a single nil when nothing runs, and four values otherwise.
    if (!player_self(L)->segment(&v)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushnumber(L, static_cast<lua_Number>(v.start));
    lua_pushnumber(L, static_cast<lua_Number>(v.end));
    lua_pushnumber(L, v.progress);
    lua_pushinteger(L, v.entry_count);
    return 4;
}

constexpr LuaMethod kPlayerMethods[] = {
    {"set_track", player_set_track},         {"track", player_track},
    {"set_weight", player_set_weight},       {"weight", player_weight},
    {"set_value", player_set_value},         {"value", player_value},
    {"set_list_track", player_set_list_track}, {"list_track", player_list_track},
    {"set_layer", player_set_layer},         {"layer", player_layer},
    {"layer_row", player_layer_row},         {"add_clip_entry", player_add_clip_entry},
    {"set_layer_entry", player_set_layer_entry}, {"set_clock", player_set_clock},
    {"tick", player_tick},                   {"advance", player_advance},
    {"start_segment", player_start_segment}, {"has_segment", player_has_segment},
    {"segment", player_segment}};

// construct_player reads its argument through the library class's descriptor, so that class is
// named as a prerequisite.
LuaBoundClass* const kPlayerPrerequisites[] = {&g_anim_library_class};
const LuaClassSpec kClipSlotPlayerSpec{.name = "ClipSlotPlayer", .bound = &g_clip_slot_player_class,
                                       .storage = kLuaStorageObject, .alignment = 8,
                                       .size_of = lua_size_of<ClipSlotPlayer>, .construct = construct_player,
                                       .ctor_arg_count = 1, .destruct = lua_destruct<ClipSlotPlayer>,
                                       .methods = kPlayerMethods, .prerequisites = kPlayerPrerequisites,
                                       .size_method = true};
LUA_REGISTER_CLASS(kClipSlotPlayerSpec);

}  // namespace
