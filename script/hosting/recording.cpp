// Recordings of frame tracks, their files, and the script classes.
#include "script/hosting/recording.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/files/file_services.h"
#include "platform/files/folder_files.h"
#include "platform/services/engine_registry.h"
#include "script/binding/heap.h"
#include "script/binding/kept_values.h"
#include "script/binding/stack_helpers.h"
#include "script/binding/value_classes.h"
#include "script/binding/engine_services.h"

namespace {
constexpr const char* kRecordingUser = "recording";
}  // namespace

Recording::Recording(ServiceRegistry* services, bool keep_flag) : flag(keep_flag) {
    if (services) {
        // Saving and loading need the primary one: a registry without it is reported.
        primary_fs = require_service<FileSystemService>(services, kPrimaryFsName, "Recording");
        secondary_fs = services->get<FileSystemService>(kSecondaryFsName);
    }
    name = StringPool::instance().intern("");
}

Recording::~Recording() {
    clear();
    name_release_and_clear(name);
}

void Recording::clear() {
    for (int k = 0; k < 2; ++k) {
        if (buffers[k]) engine_heap().free(buffers[k]);
        buffers[k] = nullptr;
        sizes[k] = 0;
    }
}

namespace {

// The last index of items at or before the tick, by binary search over [head, tail - 1]; -1 when
// the track is empty or every item is later.
int32_t last_at_or_before(const FrameTrack& track, int64_t tick) {
    if (track.count() <= 0) return -1;
    int32_t lo = track.head, hi = track.tail - 1;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int64_t t = track.tick_at(mid);
        if (t == tick) return mid;
        if (t < tick)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (track.tick_at(lo) == tick) return lo;
    if (track.tick_at(lo) <= tick) return lo;
    // Every item is later than the tick: there is no last item (clamping to the first item would
    // capture an item outside the range).
    return lo - 1 >= track.head ? lo - 1 : -1;
}

void copy_items(const FrameTrack& track, int32_t first, int32_t last, unsigned char** buffer, int32_t* size) {
    int64_t total = 0;
    for (int32_t i = first; i <= last; ++i) total += track.at(i).size;
    const int64_t bytes = total + 4 * int64_t{last - first + 1} + 8;
    auto* block = static_cast<unsigned char*>(engine_heap().allocate(static_cast<size_t>(bytes), 16));
    if (!block) return;
    track.copy_range(first, last, block, size);
    *buffer = block;
}

}  // namespace

void Recording::capture(int64_t from, int64_t to, const TrackPair& tracks) {
    clear();
    start = from;
    end = to;
    for (int k = 0; k < 2; ++k) {
        const FrameTrack* track = tracks.tracks[k];
        if (!track || track->count() <= 0) continue;
        int32_t first = track->time_search(from);
        if (first < 0) continue;
        if (track->tick_at(first) < from) ++first;
        const int32_t last = last_at_or_before(*track, to);
        if (last < first || first >= track->tail) continue;
        copy_items(*track, first, last, &buffers[k], &sizes[k]);
    }
}

void Recording::copy_from_tracks(const TrackPair& tracks) {
    clear();
    int64_t first_tick[2] = {0, 0}, last_tick[2] = {kRecordingOpenEnd, kRecordingOpenEnd};
    for (int k = 0; k < 2; ++k) {
        const FrameTrack* track = tracks.tracks[k];
        if (!track || track->count() <= 0) continue;
        copy_items(*track, track->head, track->tail - 1, &buffers[k], &sizes[k]);
        first_tick[k] = track->tick_at(track->head);
        last_tick[k] = track->tick_at(track->tail - 1);
    }
    start = first_tick[0] > first_tick[1] ? first_tick[0] : first_tick[1];
    end = last_tick[0] < last_tick[1] ? last_tick[0] : last_tick[1];
}

void Recording::apply_to_tracks(const TrackPair& tracks) const {
    for (int k = 0; k < 2; ++k) {
        FrameTrack* track = tracks.tracks[k];
        if (!track) continue;
        track->clear();
        if (!buffers[k] || sizes[k] < 8) continue;
        int32_t n;
        std::memcpy(&n, buffers[k], 4);
        int64_t at = 8;
        for (int32_t i = 0; i < n; ++i) {
            if (at + 4 > sizes[k]) break;
            uint32_t s;
            std::memcpy(&s, buffers[k] + at, 4);
            if (s > static_cast<uint64_t>(sizes[k] - at - 4)) break;  // an item running past the buffer
            track->append(buffers[k] + at + 4, static_cast<int32_t>(s));
            at += 4 + s;
        }
    }
}

bool Recording::file_path(const char* file_name, char* out, size_t capacity) const {
    if (!file_name) return false;
    const char* folder = secondary_fs ? secondary_fs->folder_name() : "";
    char folder_part[93];
    std::snprintf(folder_part, sizeof(folder_part), "%s", folder ? folder : "");
    // The path is the recordings folder's name and the file name below the primary file system's
    // folder (the user file store's), which makes the folders a written file needs; the file
    // systems take no absolute paths.
    int n = folder_part[0] ? std::snprintf(out, capacity, "%s/", folder_part) : 0;
    if (n < 0 || static_cast<size_t>(n) >= capacity) return false;
    if (n == 0) out[0] = 0;
    const size_t used = static_cast<size_t>(n);
    if (name && name->length() > 0)
        n = std::snprintf(out + used, capacity - used, kPathFormatNamed, name->c_str(), file_name);
    else
        n = std::snprintf(out + used, capacity - used, kPathFormatPlain, file_name);
    if (n >= 0 && used + static_cast<size_t>(n) < capacity) return true;
    engine_report_error("%s: the path of '%s' is too long; nothing was read or written", kRecordingUser,
                        printable_file_name(file_name).c_str());
    return false;
}

bool Recording::save(const char* file_name, int64_t id, int64_t header_start, int64_t header_end) {
    if (!primary_fs || !FolderFiles::accept_name(kRecordingUser, file_name)) return false;
    char path[261];
    if (!file_path(file_name, path, sizeof(path))) return false;
    FileRecord* file = primary_fs->open(path, true, false, -1);
    if (!file) return false;
    bool whole = true;
    const auto put = [&](const void* data, uint32_t n) {
        const uint32_t written = primary_fs->write(file, data, n);
        file->position += written;
        whole = whole && written == n;
    };
    const uint32_t magic = kRecordingMagic;
    put(&magic, 4);
    put(&id, 8);
    put(&header_start, 8);
    put(&header_end, 8);
    for (int k = 0; k < 2; ++k) {
        const uint32_t n = buffers[k] ? static_cast<uint32_t>(sizes[k]) : 0;
        put(&n, 4);
        if (n) put(buffers[k], n);
    }
    // The file layer replaces the previous file only when the commit succeeds (and reports when
    // it does not).
    return primary_fs->commit(file) && whole;
}

RecordingHeader Recording::load(const char* file_name) {
    clear();
    RecordingHeader header;
    if (!primary_fs || !FolderFiles::accept_name(kRecordingUser, file_name)) return header;
    // The name as it is, else the recording of that name in the recordings folder.
    FileRecord* file = primary_fs->open(file_name, false, true, -1);
    // What the file layer found in a file's place and reported is the one report of it.
    bool reported = !file && primary_fs->open_failure_reported();
    char path[261];
    const bool has_path = file_path(file_name, path, sizeof(path));
    const char* opened = file_name;
    if (!file && has_path) {
        file = primary_fs->open(path, false, true, -1);
        reported = reported || (!file && primary_fs->open_failure_reported());
        opened = path;
    }
    if (!file && reported) return header;
    if (!file) {
        char first[kFileDescriptionBytes], second[kFileDescriptionBytes];
        primary_fs->describe(file_name, first, sizeof first);
        if (has_path)
            primary_fs->describe(path, second, sizeof second);
        else
            second[0] = 0;
        engine_report_error("%s: neither '%s' nor '%s' can be read: the recording stays empty", kRecordingUser, first,
                            second);
        return header;
    }
    const int64_t total = primary_fs->size(file);
    const auto get = [&](void* data, uint32_t n) {
        const uint32_t got = primary_fs->read(file, data, n);
        file->position += got;
        return got == n;
    };
    uint32_t magic = 0;
    bool ok = get(&magic, 4) && magic == kRecordingMagic && get(&header.id, 8) && get(&header.start, 8) &&
              get(&header.end, 8);
    header.read = ok;
    for (int k = 0; ok && k < 2; ++k) {
        uint32_t n = 0;
        ok = get(&n, 4) && static_cast<int64_t>(n) <= total - file->position;
        if (!ok || n == 0) continue;
        auto* block = static_cast<unsigned char*>(engine_heap().allocate(n, 16));
        ok = block && get(block, n);
        if (block && !ok) engine_heap().free(block);
        if (ok) {
            buffers[k] = block;
            sizes[k] = static_cast<int32_t>(n);
        }
    }
    primary_fs->close(file);
    if (!ok) {
        clear();
        report_file_problem(*primary_fs, opened, kRecordingUser, "is damaged: the recording stays empty");
    }
    return header;
}

RecordingHeader RecordingSet::load_and_apply(const char* file_name, bool apply) {
    auto* scratch = new ScratchList();
    Recording recording(services, false);
    const RecordingHeader header = recording.load(file_name);
    if (apply) recording.apply_to_tracks(tracks);
    if (load_count_ < kMaxLoads)
        loads_[load_count_++] = scratch;
    else
        delete scratch;
    return header;
}

void RecordingSet::clear_loads() {
    for (int32_t i = 0; i < load_count_; ++i) delete loads_[i];
    load_count_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Script classes.

LuaBoundClass g_recording_class;
LuaBoundClass g_recording_set_class;
LuaBoundClass g_track_pair_class;
LuaBoundClass g_track_slot_class;
LuaBoundClass g_frame_track_class;
LuaBoundClass g_recording_stamp_class;

namespace {

ServiceRegistry* services_arg(lua_State* L, int arg) {
    return static_cast<ServiceRegistry*>(LuaBinding::to_native(L, &g_service_registry_class.descriptor, arg, nullptr));
}
Recording* recording_arg(lua_State* L, int arg) {
    return static_cast<Recording*>(LuaBinding::to_native(L, &g_recording_class.descriptor, arg, nullptr));
}
int64_t int64_field(lua_State* L, int table, const char* key) {
    lua_getfield(L, table, key);
    const int64_t v = lua_isnil(L, -1) ? 0 : lua_check_int64(L, lua_gettop(L));
    lua_pop(L, 1);
    return v;
}
void push_int64(lua_State* L, int64_t v) {
    Int64Value value{v};
    g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, &value);
}
void push_header(lua_State* L, const RecordingHeader& header) {
    lua_newtable(L);
    if (!header.read) return;
    push_int64(L, header.id);
    lua_setfield(L, -2, "id");
    push_int64(L, header.start);
    lua_setfield(L, -2, "start");
    push_int64(L, header.end);
    lua_setfield(L, -2, "end");
}

void construct_recording(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    ServiceRegistry* services = services_arg(L, first);
    new (object) Recording(services, lua_toboolean(L, first + 1) != 0);
}
int recording_clear(lua_State* L) {
    recording_arg(L, 1)->clear();
    return 0;
}
// save(file_name, header): the header's id, start and end are written.
int recording_save(lua_State* L) {
    Recording* r = recording_arg(L, 1);
    const char* file = lua_check_file_name(L, 2);
    luaL_checktype(L, 3, LUA_TTABLE);
    lua_pushboolean(L, r->save(file, int64_field(L, 3, "id"), int64_field(L, 3, "start"), int64_field(L, 3, "end")));
    return 1;
}
int recording_byte_size(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(recording_arg(L, 1)->byte_size()));
    return 1;
}
void recording_members(LuaClassBuilder& b) {
    b.add_tick_field("start", offsetof(Recording, start))
        .add_tick_field("end", offsetof(Recording, end))
        .field("name", &Recording::name);
}
constexpr LuaMethod kRecordingMethods[] = {{"clear", recording_clear}, {"save", recording_save}};
constexpr LuaProperty kRecordingProperties[] = {{"byte_size", recording_byte_size, nullptr}};
const LuaClassSpec kRecordingSpec{.name = "Recording",
                                  .bound = &g_recording_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 8,
                                  .size_of = lua_size_of<Recording>,
                                  .construct = construct_recording,
                                  .ctor_arg_count = 2,
                                  .destruct = lua_destruct<Recording>,
                                  .methods = kRecordingMethods,
                                  .properties = kRecordingProperties,
                                  .members = recording_members};
LUA_REGISTER_CLASS(kRecordingSpec);

RecordingSet* set_self(lua_State* L) { return lua_self<RecordingSet>(L, g_recording_set_class); }

// A pair of the script's own keeps the value of the track it points to under the pointer's offset
// in the pair (keep_argument's key); a set keeps the values of its own pair's tracks under keys of
// its own (the offset of its first track is the offset of the `tracks` member, under which the
// binding keeps what is assigned to the member, and drops it when that is a value of a value class).
int32_t pair_key(const TrackPair* pair, int32_t slot) {
    return static_cast<int32_t>(reinterpret_cast<const unsigned char*>(&pair->tracks[slot]) -
                                reinterpret_cast<const unsigned char*>(pair));
}
constexpr int32_t set_track_key(int32_t slot) { return LuaBinding::kOwnKeys - slot; }
// The set whose own pair lies at stack index `pair` (a view of set.tracks), pushed; null, with
// nothing pushed, for a pair of the script's own.
const RecordingSet* push_set_of_pair(lua_State* L, int pair, const TrackPair* p) {
    LuaBinding::push_kept_value(L, pair, LuaBinding::kViewOwnerKey);
    const auto* set = static_cast<const RecordingSet*>(LuaBinding::test_native(L, &g_recording_set_class.descriptor, -1));
    if (set && &set->tracks == p) return set;
    lua_pop(L, 1);
    return nullptr;
}
// Pushes the script value of track `slot` of the pair at `pair` and returns true: what the pair,
// or the set whose own pair it is, keeps for it. False, with nothing pushed, when the slot is
// empty or its track's value is no longer kept (or was finalised since).
bool push_kept_track(lua_State* L, int pair, int32_t slot) {
    pair = lua_absindex_compat(L, pair);
    const auto* p = static_cast<const TrackPair*>(LuaBinding::to_native(L, &g_track_pair_class.descriptor, pair, nullptr));
    const FrameTrack* track = p->tracks[slot];
    if (!track) return false;
    if (LuaBinding::kept_value_reaches(L, pair, pair_key(p, slot), &g_frame_track_class.descriptor, track)) {
        LuaBinding::push_kept_value(L, pair, pair_key(p, slot));
        return true;
    }
    if (!push_set_of_pair(L, pair, p)) return false;
    const int set = lua_gettop(L);
    if (!LuaBinding::kept_value_reaches(L, set, set_track_key(slot), &g_frame_track_class.descriptor, track)) {
        lua_pop(L, 1);
        return false;
    }
    LuaBinding::push_kept_value(L, set, set_track_key(slot));
    lua_remove(L, set);
    return true;
}
// Keeps the value at `value` (nil: drops what was kept) as track `slot` of the pair at `pair`: with
// the set whose own pair it is, else with the pair itself.
void keep_track(lua_State* L, int pair, int32_t slot, int value) {
    pair = lua_absindex_compat(L, pair);
    value = lua_absindex_compat(L, value);
    auto* p = static_cast<TrackPair*>(LuaBinding::to_native(L, &g_track_pair_class.descriptor, pair, nullptr));
    if (push_set_of_pair(L, pair, p)) {
        LuaBinding::keep_with_owner(L, -1, set_track_key(slot), value);
        lua_pop(L, 1);
    } else {
        LuaBinding::keep_with_owner(L, pair, pair_key(p, slot), value);
    }
}
// The set's tracks for a call that reads or refills them: each still the track the set keeps the
// value of, else a script error (a track finalised by a script's own call).
const TrackPair& checked_tracks(lua_State* L) {
    const RecordingSet* s = set_self(L);
    for (int32_t k = 0; k < 2; ++k) {
        const FrameTrack* track = s->tracks.tracks[k];
        if (track && !LuaBinding::kept_value_reaches(L, 1, set_track_key(k), &g_frame_track_class.descriptor, track))
            luaL_error(L, "RecordingSet: its FrameTrack has been destroyed");
    }
    return s->tracks;
}
void construct_set(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    new (object) RecordingSet(services_arg(L, first));
    // The set reaches its services through the registry it was made with.
    LuaBinding::keep_constructor_argument(L, first, 0);
}
int set_capture(lua_State* L) {
    const TrackPair& tracks = checked_tracks(L);
    Recording* r = recording_arg(L, 2);
    r->capture(lua_check_int64(L, 3), lua_check_int64(L, 4), tracks);
    return 0;
}
int set_clear_loads(lua_State* L) {
    set_self(L)->clear_loads();
    return 0;
}
int set_copy_tracks(lua_State* L) {
    const TrackPair& tracks = checked_tracks(L);
    recording_arg(L, 2)->copy_from_tracks(tracks);
    return 0;
}
int set_apply(lua_State* L) {
    const TrackPair& tracks = checked_tracks(L);
    recording_arg(L, 2)->apply_to_tracks(tracks);
    return 0;
}
int set_load_and_apply(lua_State* L) {
    checked_tracks(L);
    RecordingSet* s = set_self(L);
    push_header(L, s->load_and_apply(lua_check_file_name(L, 2), true));
    return 1;
}
int set_read_header(lua_State* L) {
    RecordingSet* s = set_self(L);
    push_header(L, s->load_and_apply(lua_check_file_name(L, 2), false));
    return 1;
}
int set_load_count(lua_State* L) {
    lua_pushinteger(L, set_self(L)->load_count());
    return 1;
}
// The set's own pair, not a copy, so that `set.tracks:set(slot, track)` changes the set's tracks;
// the reference keeps the set's script value (argument 1 of the member read), so the set outlives
// every reference into it. Assigning a pair copies it in, and the set keeps the value of each of
// its tracks (the pair may go, or take other tracks, while the set still points at them).
int push_set_tracks(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_track_pair_class.descriptor, field);
}
int set_set_tracks(lua_State* L, int arg, void* field) {
    auto* tracks = static_cast<TrackPair*>(field);
    const auto* given = static_cast<const TrackPair*>(LuaBinding::to_native(L, &g_track_pair_class.descriptor, arg, nullptr));
    int values[2];
    for (int32_t k = 0; k < 2; ++k) {
        if (!given->tracks[k]) lua_pushnil(L);
        else if (!push_kept_track(L, arg, k)) luaL_argerror(L, arg, "a TrackPair whose tracks are still kept expected");
        values[k] = lua_gettop(L);
    }
    const TrackPair copy = *given;  // the pair may be the set's own
    for (int32_t k = 0; k < 2; ++k) {
        tracks->tracks[k] = copy.tracks[k];
        LuaBinding::keep_with_owner(L, 1, set_track_key(k), values[k]);
    }
    lua_pop(L, 2);
    return 0;
}
void set_members(LuaClassBuilder& b) {
    b.add_member("tracks", &RecordingSet::tracks, set_set_tracks, push_set_tracks);
}
constexpr LuaMethod kSetMethods[] = {{"capture", set_capture},       {"clear_loads", set_clear_loads},
                                     {"copy_tracks", set_copy_tracks}, {"apply", set_apply},
                                     {"load_and_apply", set_load_and_apply}, {"read_header", set_read_header}};
constexpr LuaProperty kSetProperties[] = {{"load_count", set_load_count, nullptr}};
const LuaClassSpec kSetSpec{.name = "RecordingSet",
                            .bound = &g_recording_set_class,
                            .storage = kLuaStorageObject,
                            .alignment = 8,
                            .size_of = lua_size_of<RecordingSet>,
                            .construct = construct_set,
                            .ctor_arg_count = 1,
                            .destruct = lua_destruct<RecordingSet>,
                            .methods = kSetMethods,
                            .properties = kSetProperties,
                            .members = set_members};
LUA_REGISTER_CLASS(kSetSpec);

int32_t slot_arg(lua_State* L, int arg) {
    int32_t slot = 0;
    g_track_slot_class.descriptor.to_native(L, &g_track_slot_class.descriptor, arg, &slot);
    return slot == 1 ? 1 : 0;
}
int pair_set(lua_State* L) {
    auto* pair = lua_self<TrackPair>(L, g_track_pair_class);
    const int32_t slot = slot_arg(L, 2);
    pair->tracks[slot] = lua_optional_native<FrameTrack>(L, g_frame_track_class, 3);
    // The pair, or the set whose own pair it is, keeps the track it points to (nil drops it).
    lua_settop(L, 3);
    keep_track(L, 1, slot, 3);
    return 0;
}
// The track's own value where the pair or its set keeps it.
int pair_get(lua_State* L) {
    auto* pair = lua_self<TrackPair>(L, g_track_pair_class);
    const int32_t slot = slot_arg(L, 2);
    if (!pair->tracks[slot]) {
        lua_pushnil(L);
        return 1;
    }
    if (push_kept_track(L, 1, slot)) return 1;
    // A track no kept value reaches (bytes copied in from elsewhere) may have been collected.
    return luaL_error(L, "TrackPair: its FrameTrack has been destroyed");
}
constexpr LuaMethod kPairMethods[] = {{"set", lua_writes<pair_set>}, {"get", pair_get}};
const LuaClassSpec kPairSpec = lua_constructible_value_class<TrackPair>(
    {.name = "TrackPair",
     .bound = &g_track_pair_class,
     .alignment = 8,
     .methods = kPairMethods});
LUA_REGISTER_CLASS(kPairSpec);

const LuaEnumValue kSlots[] = {{"first", 0}, {"second", 1}};
const LuaClassSpec kSlotSpec{.name = "TrackSlot", .bound = &g_track_slot_class, .storage = kLuaStorageEnum,
                             .alignment = 4, .enum_values = kSlots, .enum_default = &kSlots[0]};
LUA_REGISTER_CLASS(kSlotSpec);

// FrameTrack(): push(tick, payload text) appends an item {tick, payload}; count; tick(i) (1-based).
FrameTrack* track_self(lua_State* L) { return lua_self<FrameTrack>(L, g_frame_track_class); }
int track_push(lua_State* L) {
    FrameTrack* t = track_self(L);
    const int64_t tick = lua_check_int64(L, 2);
    size_t n = 0;
    const char* payload = luaL_optlstring(L, 3, "", &n);
    if (n > 1 << 20) return luaL_argerror(L, 3, "payload too large");
    unsigned char item[8 + (1 << 10)];
    const size_t size = 8 + (n < (1 << 10) ? n : (1 << 10));
    std::memcpy(item, &tick, 8);
    std::memcpy(item + 8, payload, size - 8);
    lua_pushboolean(L, t->append(item, static_cast<int32_t>(size)));
    return 1;
}
int track_count(lua_State* L) {
    lua_pushinteger(L, track_self(L)->count());
    return 1;
}
int track_tick(lua_State* L) {
    FrameTrack* t = track_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 1 || i > t->count()) {
        lua_pushnil(L);
        return 1;
    }
    push_int64(L, t->tick_at(t->head + static_cast<int32_t>(i) - 1));
    return 1;
}
void construct_track(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) FrameTrack(); }
constexpr LuaMethod kTrackMethods[] = {{"push", track_push}, {"tick", track_tick}};
constexpr LuaProperty kTrackProperties[] = {{"count", track_count, nullptr}};
const LuaClassSpec kTrackSpec{.name = "FrameTrack",
                              .bound = &g_frame_track_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<FrameTrack>,
                              .construct = construct_track,
                              .destruct = lua_destruct<FrameTrack>,
                              .methods = kTrackMethods,
                              .properties = kTrackProperties};
LUA_REGISTER_CLASS(kTrackSpec);

// RecordingStamp: a tick and an owner value (a script-value member).
struct RecordingStamp {
    int64_t tick = 0;
    int32_t owner_ref = -1;
};
void stamp_members(LuaClassBuilder& b) {
    b.add_tick_field("tick", offsetof(RecordingStamp, tick)).add_script_ref_field("owner", offsetof(RecordingStamp, owner_ref));
}
void destruct_stamp(LuaClassDescriptor*, void* object) {
    auto* stamp = static_cast<RecordingStamp*>(object);
    if (script_calling_state()) LuaBinding::release_ref(script_calling_state(), &stamp->owner_ref);
}
const LuaClassSpec kStampSpec{.name = "RecordingStamp",
                              .bound = &g_recording_stamp_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<RecordingStamp>,
                              .construct = lua_construct_default<RecordingStamp>,
                              .destruct = destruct_stamp,
                              .members = stamp_members};
LUA_REGISTER_CLASS(kStampSpec);

}  // namespace
