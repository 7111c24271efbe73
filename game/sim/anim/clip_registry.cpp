/*
 * Reads named sets of weighted animation clips from Lua tables into one registry, and later groups
 * the clips' pose vectors into clusters per channel. load_set copies the whole table into plain
 * descriptions, checks the room, and only then writes the set. Sets live inside the slots of a
 * hash map keyed by name hash, and set_order points into those slots in load order. Once sets are
 * loaded, build_clusters joins them with an AnimLibrary to fill in category, duration, looping and
 * cluster indices. The lock record guards just the two shared values; loading and clustering take
 * no lock.
 */
#include "game/sim/anim/clip_registry.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/sim/anim/anim_library.h"
#include "game/sim/anim/clip_registry_script.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/lua_class.h"
#include "script/modules/key_joints.h"


ClipRegistry* g_current_clip_registry = nullptr;

namespace {

constexpr uint8_t kSharedValueDefault[16] = {};
constexpr float kDefaultTransitionSeconds = 2.0f / 3.0f;

// Sets kNamePinnedFlag in the handle's length word. The flag is OR-ed in, so interning a name that
// already carries it changes nothing.
NameHandle* intern_name(const char* text, size_t length) {
    NameHandle* h = StringPool::instance().intern(text, static_cast<uint32_t>(length));
    h->length_word |= kNamePinnedFlag;
    return h;
}

// Returns whether the field held a number. If it did not, *out keeps its value, so callers store
// their default first, as read_clip does with the half width of 45. The type test is strict: a
// numeric string counts as absent.
bool int_field(lua_State* L, int table, const char* key, int32_t* out, int32_t lo = INT32_MIN, int32_t hi = INT32_MAX) {
    lua_getfield(L, table, key);
    const bool present = lua_type(L, -1) == LUA_TNUMBER;
    if (present) *out = lua_to_int32(L, -1, key, lo, hi);
    lua_pop(L, 1);
    return present;
}

float squared_distance(const float* a, const float* b) {
    float s = 0.0f;
    for (int i = 0; i < 4; ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
    return s;
}
// Compares squared distances, which order the same way as distances. Centre 0 seeds the minimum
// and the strict comparison lets the lower index win a tie. With no centres the result is 0.
int32_t nearest_centre(const PointArray& centres, const float* p) {
    int32_t best = 0;
    float best_d = 0.0f;
    for (int32_t c = 0; c < centres.count; ++c) {
        const float d = squared_distance(reinterpret_cast<const float*>(centres.at(c)), p);
        if (c == 0 || d < best_d) best = c, best_d = d;
    }
    return best;
}

// Clusters one set with 1, 2, ... centres until the error is within the limit (or there are as
// many centres as points).
void cluster_until(PointClusterSet* set, float limit) {
    if (set->points.count == 0) return;  // an empty channel has nothing to cluster
    for (int32_t k = 1;; ++k) {
        const float error = kmeans_cluster(*set, k);
        set->leading = 1;
        // The negated test also ends the loop when the error is not a number. With a limit of 0
        // the count rises until the error is 0 or each point could have its own centre: three
        // points stop at k = 3 at the latest.
        if (!(error > limit) || k >= set->points.count) break;
    }
}
void add_point(PointClusterSet* set, const float v[4]) { set->add_point(Float4{v[0], v[1], v[2], v[3]}); }

const ClipEntry kEmptyEntry{};

}  // namespace

// FNV-1a order: xor the byte in, then multiply. Bytes from 0x80 up are sign-extended first, so
// 0x80 enters as 0xFFFFFF80 and also flips the upper 24 bits; an unsigned byte would give other
// keys for non-ASCII names. Empty text gives the basis itself.
uint32_t registry_name_hash(const char* text, size_t length) {
    uint32_t x = kFnv32Basis;
    for (size_t i = 0; i < length; ++i) {
        const char c = static_cast<char>(fold_ascii_upper(static_cast<unsigned char>(text[i])));
        x ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        x *= kFnv32Prime;
    }
    return x;
}

// Expects raw or already released memory, since the memset overwrites handles without giving them
// back. Both names then hold a reference to the shared empty name, which load_set gives back when
// it puts a real name in.
void ClipSet::init() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    name = name_add_ref(g_empty_name);
    linked_set = name_add_ref(g_empty_name);
    alternatives.capacity = kMaxAlternatives;
    clips.init(-1);
    for (PointArray& p : points) p.init(-1);
}

// Clip names are reached through the clip array, so they are given back before the array is.
// load_set calls this on a set that is being replaced and follows it with init.
void ClipSet::release() {
    for (PointArray& p : points) p.release();
    for (int32_t i = 0; i < clips.count; ++i) name_release_and_clear(clip(i).name);
    clips.release();
    clips.count = 0;
    for (int32_t i = 0; i < alternatives.count; ++i) name_release_and_clear(alternatives.names[i]);
    alternatives.count = 0;
    name_release_and_clear(name);
    name_release_and_clear(linked_set);
}

void ClipRegistry::init() {
    sets.init(-1, 0, kSetEntrySize);
    // set_order keeps raw pointers into the slots of this map, so the slots must not move. Room is
    // reserved up front for kMaxSets, and load_set refuses further loads once that many have been
    // made.
    sets.reserve(kMaxSets);
    order_count = 0;
    order_capacity = kMaxSets;
    order_reserved = 0;
    for (PointClusterSet& p : channel_points) p.init();
    clip_codes.init(16, 0);
    clip_codes.rehash(kMaxCodes);
    code_count = 0;
    for (int32_t i = 0; i < kMaxCodes; ++i) code_clip_names[i] = code_resource_names[i] = nullptr;
    lock = new ClipRegistryLock();
    std::memcpy(lock->shared_value, kSharedValueDefault, 16);
    lock->shared_int = 0;
    // Only the low 32 bits of the microsecond clock are kept, so the value wraps about every 71.6
    // minutes and can be negative.
    lock->created_us = static_cast<int32_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                std::chrono::steady_clock::now().time_since_epoch())
                                                .count());
    lock->owner = this;
    transition_seconds = kDefaultTransitionSeconds;
    // A limit of 0 asks for an exact fit; scripts can raise the limits per channel before they
    // build the clusters.
    for (float& e : cluster_error_limit) e = 0.0f;
    built = 0;
    script_flag = 0;
}

// Gives back what init and load_set acquired. With the lock pointer null, the two shared setters
// return without doing anything. code_count bounds the name loop, so it is reset only after that
// loop.
void ClipRegistry::clear() {
    delete lock;
    lock = nullptr;
    for (int32_t i = 0; i < code_count; ++i) {
        name_release_and_clear(code_clip_names[i]);
        name_release_and_clear(code_resource_names[i]);
    }
    code_count = 0;
    clip_codes.release();
    for (PointClusterSet& p : channel_points) p.release();
    order_count = 0;
    for (int32_t i = 0; i < sets.capacity(); ++i)
        if (sets.is_live(i)) {
            // A slot holds 8 bytes for the key and then the 224-byte ClipSet, 232 in all, which is
            // kSetEntrySize. Key -1 marks the slot as empty again.
            reinterpret_cast<ClipSet*>(sets.slot(i) + 8)->release();
            sets.key_at(i) = -1;
        }
    sets.fields.count = 0;
}

// The map reports a miss as an index at or past its capacity, which becomes null here. The result
// points into the map's slot, and reloading the same name replaces its contents in place.
ClipSet* ClipRegistry::find_set(uint32_t hash) const {
    const int32_t i = sets.find(static_cast<int32_t>(hash));
    if (i >= sets.capacity()) return nullptr;
    return reinterpret_cast<ClipSet*>(sets.slot(i) + 8);
}

// Codes count up from 0 in order of first use. Clips that share a resource share a code, so the
// name returned is the key of the first clip that took it, not necessarily of the clip the caller
// has in hand.
NameHandle* ClipRegistry::clip_name(int32_t code) const {
    return code >= 0 && code < code_count ? code_clip_names[code] : nullptr;
}

namespace {

// A set as its script table gives it, read whole before the registry is touched: the table's
// fields may run script code (`__index`) that loads sets into the same registry, so no room is
// checked and nothing is written until every field has been read.
struct ClipDesc {
    std::string key, resource;
    ClipEntry entry = kEmptyEntry;
};
struct SetDesc {
    std::vector<std::string> alternatives;
    bool flags_given = false;
    uint16_t flag_bits = 0;
    bool has_linked = false;
    std::string linked;
    bool has_group = false;
    int32_t group = 0;
    uint8_t enabled = 1;
    std::vector<ClipDesc> clips;
};

// The text is copied before the pop, because the pointer belongs to the Lua string and may not
// outlive its place on the stack. When the field is not a string, *out is left alone.
bool text_field(lua_State* L, int table, const char* key, std::string* out) {
    size_t length = 0;
    lua_getfield(L, table, key);
    const bool present = lua_type(L, -1) == LUA_TSTRING;
    if (present) {
        const char* s = lua_tolstring(L, -1, &length);
        out->assign(s, length);
    }
    lua_pop(L, 1);
    return present;
}

// Needs the clip table at an absolute index with its key right below it, which is how lua_next
// leaves the pair in read_set. Fields not named in the table keep the zeros of kEmptyEntry, apart
// from the half width.
ClipDesc read_clip(lua_State* L, int clip, const char* set_name) {
    ClipDesc d;
    size_t key_length = 0;
    const char* key = lua_tolstring(L, clip - 1, &key_length);
    d.key.assign(key, key_length);
    ClipEntry& e = d.entry;
    lua_getfield(L, clip, "weight");
    // The weight is the one field without a default.
    if (lua_type(L, -1) != LUA_TNUMBER)
        luaL_error(L, "clip '%s' of set '%s' needs a number weight", d.key.c_str(), set_name);
    e.weight = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    if (!text_field(L, clip, "resource", &d.resource)) d.resource = d.key;
    int_field(L, clip, "max_repeats", &e.max_repeats);
    lua_getfield(L, clip, "random_start");
    e.random_start = lua_toboolean(L, -1) ? 1 : 0;
    lua_pop(L, 1);
    e.has_angle = int_field(L, clip, "angle", &e.angle_centre) ? 1 : 0;
    e.angle_half_width = 45;
    int_field(L, clip, "half_width", &e.angle_half_width);
    int32_t tag = 0;
    // has_tag is kept apart from the value, so that tag 0 differs from no tag.
    if (int_field(L, clip, "tag", &tag, 0, UINT8_MAX)) {
        e.tag = static_cast<uint8_t>(tag);
        e.has_tag = 1;
    }
    return d;
}

SetDesc read_set(lua_State* L, int table, const char* name) {
    SetDesc d;
    std::string alternative;
    if (text_field(L, table, "alternative", &alternative)) d.alternatives.push_back(std::move(alternative));
    lua_getfield(L, table, "alternatives");
    if (lua_istable(L, -1)) {
        const auto n = static_cast<int32_t>(lua_objlen(L, -1));
        // The single "alternative" and the list share one limit of three: one plus a list of three
        // makes four and is refused. List entries that are not strings count towards the limit but
        // are not stored.
        const int32_t count = n + static_cast<int32_t>(d.alternatives.size());
        if (n > ClipSet::kMaxAlternatives || count > ClipSet::kMaxAlternatives)
            luaL_error(L, "clip set '%s' names %d alternatives (at most %d)", name, int(count),
                       int(ClipSet::kMaxAlternatives));
        for (int32_t i = 1; i <= n; ++i) {
            lua_rawgeti(L, -1, i);
            size_t length = 0;
            if (lua_type(L, -1) == LUA_TSTRING) {
                const char* s = lua_tolstring(L, -1, &length);
                d.alternatives.emplace_back(s, length);
            }
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    lua_getfield(L, table, "clips");
    const int clips = lua_gettop(L);
    if (lua_istable(L, clips)) {
        lua_pushnil(L);
        while (lua_next(L, clips)) {
            // The key's type is tested before read_clip calls lua_tolstring on it, because
            // converting a number key in place would confuse lua_next.
            if (lua_type(L, -2) != LUA_TSTRING || !lua_istable(L, -1))
                luaL_error(L, "clip set '%s': clips are tables keyed by name", name);
            d.clips.push_back(read_clip(L, lua_gettop(L), name));
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    lua_getfield(L, table, "flags");
    if (lua_istable(L, -1)) {
        d.flags_given = true;
        // Keyed by the flag enumeration's values; plain indices 1 and 2 are read as well.
        const int flags = lua_gettop(L);
        for (int j = 1; j <= 2; ++j) {
            bool given = false;
            // Enumeration keys are tried only if the flag enumeration has been set up as one;
            // plain indices work either way.
            if (g_clip_set_flag_enum.descriptor.storage_kind == kLuaStorageEnum) {
                LuaBinding::push_enum_value(L, &g_clip_set_flag_enum.descriptor, j);
                lua_gettable(L, flags);
                given = !lua_isnil(L, -1);
                lua_pop(L, 1);
            }
            lua_rawgeti(L, flags, j);
            given = given || !lua_isnil(L, -1);
            lua_pop(L, 1);
            // Index 1 sets 0x2 and index 2 sets 0x4, so both give 0x6 and bit 0 stays clear.
            // Anything but nil counts as given, even false.
            if (given) d.flag_bits |= static_cast<uint16_t>(1u << j);
        }
    }
    lua_pop(L, 1);
    d.has_linked = text_field(L, table, "linked", &d.linked);
    d.has_group = int_field(L, table, "group", &d.group);
    lua_getfield(L, table, "enabled");
    // A set without the field is enabled; otherwise Lua truthiness decides.
    d.enabled = lua_isnil(L, -1) ? 1 : static_cast<uint8_t>(lua_toboolean(L, -1));
    lua_pop(L, 1);
    return d;
}

}  // namespace

void ClipRegistry::load_set(lua_State* L, const char* name, int table) {
    // Made absolute first, because read_set pushes values and a negative index would then point
    // elsewhere.
    table = lua_absindex_compat(L, table);
    luaL_checktype(L, table, LUA_TTABLE);
    const size_t name_length = std::strlen(name);
    const uint32_t h = registry_name_hash(name, name_length);
    // Key -1 marks an empty slot in the map, so a name that hashes to it cannot be stored.
    if (static_cast<int32_t>(h) == -1) luaL_error(L, "clip set name '%s' cannot be keyed", name);
    SetDesc desc = read_set(L, table, name);

    // Room, checked once the script code the table ran is over: a load that cannot be completed
    // leaves the registry as it was.
    if (order_count >= order_capacity) luaL_error(L, "clip registry holds %d set loads already", int(kMaxSets));
    int32_t new_codes = 0;
    // Looks up without inserting, so a refusal leaves the map untouched. Clips are counted rather
    // than distinct names: two clips sharing one new resource count as two.
    for (const ClipDesc& c : desc.clips) {
        bool found = false;
        clip_codes.find_slot(StringPool::string_hash(c.resource.data(), c.resource.size()), NameArg(c.resource.c_str()),
                             &found);
        if (!found) ++new_codes;
    }
    if (code_count + new_codes > kMaxCodes) luaL_error(L, "clip registry codes exhausted (at most %d)", int(kMaxCodes));

    // The set value, built fresh; no script code runs from here on.
    bool found = false;
    const int32_t key = static_cast<int32_t>(h);
    const int32_t slot = sets.find_or_insert(&key, &found);
    auto* set = reinterpret_cast<ClipSet*>(sets.slot(slot) + 8);
    // A reload reuses the slot, so the old contents are given back before init overwrites them.
    // Set pointers already in set_order stay valid and see the new contents.
    if (found) set->release();
    sets.key_at(slot) = key;
    set->init();
    set_order[order_count++] = set;
    name_release(set->name);
    set->name = intern_name(name, name_length);
    for (const std::string& alt : desc.alternatives)
        if (set->alternatives.count < ClipSet::kMaxAlternatives)
            set->alternatives.names[set->alternatives.count++] = intern_name(alt.data(), alt.size());
    if (desc.flags_given) {
        set->flags_given = 1;
        set->flag_bits = desc.flag_bits;
    }
    if (desc.has_linked) {
        name_release(set->linked_set);
        set->linked_set = intern_name(desc.linked.data(), desc.linked.size());
    }
    set->has_int_field = desc.has_group ? 1 : 0;
    if (desc.has_group) set->int_field = desc.group;
    set->bool_field = desc.enabled;

    for (ClipDesc& c : desc.clips) {
        ClipEntry entry = c.entry;
        // Codes are keyed by the resource name (the key name when none is given).
        bool code_found = false;
        const int32_t code_slot = clip_codes.find_or_insert(NameArg(c.resource.c_str()), &code_found);
        if (code_found) {
            entry.code = *clip_codes.value_at(code_slot);
        } else {
            // The earlier check kept code_count below 256, so the code fits its byte.
            entry.code = static_cast<uint8_t>(code_count);
            code_clip_names[code_count] = intern_name(c.key.data(), c.key.size());
            code_resource_names[code_count] = intern_name(c.resource.data(), c.resource.size());
            // The map key takes a reference of its own, since clear gives back the one in
            // code_resource_names separately.
            clip_codes.key_at(code_slot) = name_add_ref(code_resource_names[code_count]);
            *clip_codes.value_at(code_slot) = entry.code;
            ++code_count;
        }
        entry.name = intern_name(c.key.data(), c.key.size());
        entry.name_hash = static_cast<int32_t>(registry_name_hash(c.key.data(), c.key.size()));
        // If the array cannot grow, the clip is dropped and its name reference given back.
        if (void* slot_memory = set->clips.insert_at(set->clips.count))
            std::memcpy(slot_memory, &entry, sizeof entry);
        else
            name_release(entry.name);
    }
}

// Works in two passes per set: the first gathers pose vectors, the second gives clips the index of
// their nearest centre, which needs the finished centres. The vectors also go into channel_points,
// which is clustered once at the end over all the sets. A clip used by two sets counts twice
// there.
void ClipRegistry::build_clusters(const AnimLibrary* library, const NameVariantTable* names) {
    built = 1;
    for (int32_t s = 0; s < sets.capacity(); ++s) {
        if (!sets.is_live(s)) continue;
        auto* set = reinterpret_cast<ClipSet*>(sets.slot(s) + 8);
        PointClusterSet local[5];
        for (PointClusterSet& p : local) p.init();
        std::vector<bool> resolved(static_cast<size_t>(set->clip_count()), false);
        for (int32_t c = 0; c < set->clip_count(); ++c) {
            ClipEntry& e = set->clip(c);
            int32_t id = library ? library->clip_id(static_cast<uint32_t>(e.name_hash)) : -1;
            // When the library lacks the clip's own name, the variant table may offer another.
            // resolve gives an index into its hash array, which starts hashes_offset bytes into
            // the table.
            if (id < 0 && names && library) {
                const int32_t i = names->resolve(static_cast<uint32_t>(e.name_hash), 0);
                if (i >= 0 && i < names->count) {
                    const uint32_t* hashes = reinterpret_cast<const uint32_t*>(names->bytes() + names->hashes_offset);
                    id = library->clip_id(hashes[i]);
                }
            }
            const AnimClip* clip = library ? library->clip(id) : nullptr;
            if (!clip) {
                anim_report("clip set names a clip the library does not hold", static_cast<uint32_t>(e.name_hash));
                continue;  // skipped: no vectors, no cluster indices
            }
            resolved[static_cast<size_t>(c)] = true;
            e.category = clip->category & 3;
            e.duration = clip->duration();
            e.looping = clip->looping() ? 1 : 0;
            float v[5][4];
            PackedKeyJoints{{clip->packed[0], clip->packed[1], clip->packed[2], clip->packed[3], clip->packed[4]}}.decode(v);
            for (int k = 0; k < 5; ++k) {
                add_point(&channel_points[k], v[k]);
                add_point(&local[k], v[k]);
            }
        }
        for (int k = 0; k < 5; ++k) {
            cluster_until(&local[k], cluster_error_limit[k]);
            // Centres of an earlier build are dropped first. Despite its name, points holds the
            // centres, not the clips' vectors.
            set->points[k].count = 0;
            for (int32_t i = 0; i < local[k].centres.count; ++i)
                if (void* slot = set->points[k].insert_at(set->points[k].count))
                    std::memcpy(slot, &local[k].centre(i).position, 16);
        }
        for (int32_t c = 0; c < set->clip_count(); ++c) {
            if (!resolved[static_cast<size_t>(c)]) continue;
            ClipEntry& e = set->clip(c);
            const AnimClip* clip = library->clip_by_hash(static_cast<uint32_t>(e.name_hash));
            if (!clip) continue;
            float v[5][4];
            PackedKeyJoints{{clip->packed[0], clip->packed[1], clip->packed[2], clip->packed[3], clip->packed[4]}}.decode(v);
            int32_t idx[5];
            for (int k = 0; k < 5; ++k) idx[k] = set->points[k].count > 0 ? nearest_centre(set->points[k], v[k]) : 0;
            // The first channel of each pair goes in the high half: indices 3 and 5 for channels 2
            // and 3 give 0x00030005.
            e.cluster_23 = static_cast<int32_t>((static_cast<uint32_t>(idx[2]) << 16) | (static_cast<uint32_t>(idx[3]) & 0xFFFF));
            e.cluster_01 = static_cast<int32_t>((static_cast<uint32_t>(idx[0]) << 16) | (static_cast<uint32_t>(idx[1]) & 0xFFFF));
            e.cluster_4 = static_cast<uint16_t>(idx[4]);
        }
        for (PointClusterSet& p : local) p.release();
    }
    for (int k = 0; k < 5; ++k) cluster_until(&channel_points[k], cluster_error_limit[k]);
}

// A result of 0 can mean category 0 as well as nothing found. Only the first clip is looked at.
int32_t ClipRegistry::set_category(const char* name, const AnimLibrary* library) const {
    const ClipSet* set = find_set(registry_name_hash(name, std::strlen(name)));
    if (!set || set->clip_count() == 0 || !library) return 0;
    const AnimClip* clip = library->clip_by_hash(static_cast<uint32_t>(set->clip(0).name_hash));
    return clip ? clip->category & 3 : 0;
}

// Does nothing before init or after clear, when there is no lock record.
void ClipRegistry::set_shared_value(const uint8_t value[16]) {
    if (!lock) return;
    std::lock_guard<std::recursive_mutex> guard(lock->mutex);
    std::memcpy(lock->shared_value, value, 16);
}

void ClipRegistry::set_shared_int(int32_t value) {
    if (!lock) return;
    std::lock_guard<std::recursive_mutex> guard(lock->mutex);
    lock->shared_int = value;
}

void ClipRegistry::make_current(ClipRegistry* registry) { g_current_clip_registry = registry; }
