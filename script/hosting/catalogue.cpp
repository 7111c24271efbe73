// Record catalogues and their script class.
#include "script/hosting/catalogue.h"

#include <cstring>
#include <new>

#include "geometry/random.h"
#include "script/binding/heap.h"
#include "script/binding/tick_time.h"
#include "script/binding/value_classes.h"
#include "script/hosting/data_blob.h"

// The 64 is the 48-byte head, the text's terminator and 15 for rounding up. With 2 aliases and a
// 5-character text, 5 + 64 + 64 = 133 is cut to 128, which holds the 118 bytes in use.
size_t CatalogRecord::padded_size() const { return (std::strlen(text()) + 32 * static_cast<size_t>(alias_count) + 64) & ~size_t{15}; }

StringTableAsset::StringTableAsset() { index_.init(16, -1); }
StringTableAsset::~StringTableAsset() {
    name_release_and_clear(name_);
    if (owns_heap_buffer_) engine_heap().free(heap_buffer_);
    index_.destroy();
}

// Handing over the same buffer again frees nothing; null frees the owned one and ends ownership.
// block_ is not touched here, so a replacement block must be bound before its buffer is adopted,
// or block_ is left pointing into freed memory.
void StringTableAsset::adopt_heap_buffer(unsigned char* buffer) {
    if (owns_heap_buffer_ && heap_buffer_ != buffer) engine_heap().free(heap_buffer_);
    heap_buffer_ = buffer;
    owns_heap_buffer_ = buffer != nullptr;
}

// The new name is interned before the old handle is released, so the argument may be this asset's
// own name_text().
void StringTableAsset::set_name(const char* name) {
    NameHandle* interned = StringPool::instance().intern(name ? name : "");
    name_release(name_);
    name_ = interned;
}

namespace {

int32_t word_at(const unsigned char* p, int64_t offset) {
    int32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}
// True when a zero byte lies from `at` up to, but not including, the smaller of `limit` and
// `size`: with size 100, at 96 and limit 128, only bytes 96 to 99 are searched.
bool terminated(const unsigned char* block, int64_t size, int64_t at, int64_t limit) {
    if (at < 0 || at >= size) return false;
    const int64_t end = limit < size ? limit : size;
    return end > at && std::memchr(block + at, 0, static_cast<size_t>(end - at)) != nullptr;
}

}  // namespace

// The checks use locals alone, and the index and fields are replaced only after the last one, so a
// refused block leaves an earlier binding in force. Groups and records are read in place: the
// block must stay put while bound and start at an address aligned for CatalogRecord.
bool StringTableAsset::bind(const unsigned char* block, size_t size) {
    const int64_t s = static_cast<int64_t>(size);
    if (!block || s < 12) return false;
    // Word 0 is the group count, word 1 the offset of the name directory, word 2 that of the group
    // table; string list offsets start at byte 12.
    const int32_t n = word_at(block, 0), dir = word_at(block, 4), table = word_at(block, 8);
    if (n < 0 || dir < 0 || dir % 4 || table < 0 || table % 4) return false;
    // The name directory (count, hashes, offsets, texts): one name per group.
    if (dir + 4 > s || word_at(block, dir) != n || dir + 4 + 8 * int64_t{n} > s) return false;
    // The n hashes come before the n text offsets, hence n + i: with n = 3, the offset of name 1
    // is at dir + 4 + 16 = dir + 20. It counts from dir, not from the block start.
    for (int32_t i = 0; i < n; ++i)
        if (!terminated(block, s, dir + int64_t{word_at(block, dir + 4 + 4 * (int64_t{n} + i))}, s)) return false;
    if (table + 12 * int64_t{n} > s) return false;
    const auto* groups = reinterpret_cast<const CatalogGroup*>(block + table);
    // Groups may share records and string lists, but a block cannot make the check walk more than
    // one record per 4 of its bytes in all, and a shared list is checked once: a hostile count
    // costs no more than the file's size.
    int64_t record_budget = s / 4;
    std::vector<bool> checked_lists(static_cast<size_t>((s - 12) / 4));
    for (int32_t g = 0; g < n; ++g) {
        int64_t at = groups[g].first_record;
        for (uint32_t r = 0; r < groups[g].record_count; ++r) {
            if (--record_budget < 0) return false;
            if (at % static_cast<int64_t>(alignof(CatalogRecord)) || at + 48 > s) return false;
            const auto* record = reinterpret_cast<const CatalogRecord*>(block + at);
            // The alias area must end before the block does, not at its end, since the text needs
            // at least its terminator.
            if (!std::memchr(record->name, 0, sizeof(record->name)) || record->alias_count < 0 ||
                at + 48 + 32 * int64_t{record->alias_count} >= s)
                return false;
            for (int32_t k = 0; k < record->alias_count; ++k)
                if (!terminated(block, s, at + 48 + 32 * k, at + 48 + 32 * (k + 1))) return false;
            if (!terminated(block, s, at + 48 + 32 * int64_t{record->alias_count}, s)) return false;
            // padded_size runs strlen on the text, so this step has to follow the terminator
            // check. The new position may lie past the block; the next pass tests it.
            at += static_cast<int64_t>(record->padded_size());
        }
        const int64_t slot = 12 + 4 * int64_t{groups[g].string_list};
        // This test also bounds the index into checked_lists, so it must come first: a block of
        // 100 bytes has 22 flags, and indexes up to 21 pass.
        if (slot + 4 > s) return false;
        if (checked_lists[groups[g].string_list]) continue;
        if (!string_table_validate(block, size, word_at(block, slot))) return false;
        checked_lists[groups[g].string_list] = true;
    }
    index_.clear();
    index_.rehash(n > 0 ? n : 1);
    for (int32_t i = 0; i < n; ++i) {
        const char* text = reinterpret_cast<const char*>(block + dir + word_at(block, dir + 4 + 4 * (int64_t{n} + i)));
        bool found = false;
        const int32_t slot = index_.find_or_insert(text, &found);
        if (slot < 0) continue;
        // Only a new entry gets a name handle; a repeated text has just its index overwritten.
        if (!found) name_handle_from_text(text, &index_.key_at(slot));
        std::memcpy(index_.value_at(slot), &i, 4);  // a text seen twice keeps the later index
    }
    block_ = block;
    size_ = size;
    group_count_ = n;
    groups_ = groups;
    return true;
}

// find reports a miss as a slot at or beyond the capacity. When two groups share a name, only the
// later one can be reached here.
const CatalogGroup* StringTableAsset::group(const char* name) const {
    if (!block_ || index_.capacity <= 0) return nullptr;
    const int32_t slot = index_.find(name);
    if (slot >= index_.capacity) return nullptr;
    int32_t i;
    std::memcpy(&i, index_.value_at(slot), 4);
    return &groups_[i];
}

// Needs a bound block and 0 <= i < group_count(), neither of which is tested. The name is read
// from the block rather than the index, so empty and repeated names are returned too.
const char* StringTableAsset::group_name(int32_t i) const {
    const int32_t dir = word_at(block_, 4);
    return reinterpret_cast<const char*>(block_ + dir + word_at(block_, dir + 4 + 4 * (int64_t{group_count_} + i)));
}

// Each record is found by stepping over the one before it. No bounds are tested here: the walk
// relies on bind having taken the same steps. The pointers lead into the block and last only as
// long as it does.
std::vector<const CatalogRecord*> StringTableAsset::records(const CatalogGroup* g) const {
    std::vector<const CatalogRecord*> out;
    if (!g) return out;
    const unsigned char* at = block_ + g->first_record;
    for (uint32_t r = 0; r < g->record_count; ++r) {
        const auto* record = reinterpret_cast<const CatalogRecord*>(at);
        out.push_back(record);
        at += record->padded_size();
    }
    return out;
}

// The group holds an index into the offset words, not an offset: index 3 reads the word at byte
// 24, which counts from the block start.
const unsigned char* StringTableAsset::string_list(const CatalogGroup* g) const {
    if (!g) return nullptr;
    return block_ + word_at(block_, 12 + 4 * int64_t{g->string_list});
}

// The generator advances only when there is a choice: a group that is unknown, empty or of one
// record leaves `state` as it was. With 5 records, a draw of 17 gives index 2. The result is the
// record's first alias, or its text when it has none.
const char* StringTableAsset::pick_random(int32_t* state, const char* group_name) const {
    const std::vector<const CatalogRecord*> all = records(group(group_name));
    if (all.empty()) return nullptr;
    size_t index = 0;
    if (all.size() >= 2) index = static_cast<size_t>(lcg31_advance(*state)) % all.size();
    return all[index]->first_text();
}

// Whether the generator advances depends on the number of matches, not on the group's size: ten
// records with one match need no draw.
const char* StringTableAsset::pick_random_of_kind(int32_t* state, const char* group_name, int32_t kind) const {
    std::vector<const CatalogRecord*> matching;
    for (const CatalogRecord* r : records(group(group_name)))
        if (r->kind == kind) matching.push_back(r);
    if (matching.empty()) return nullptr;
    size_t index = 0;
    if (matching.size() >= 2) index = static_cast<size_t>(lcg31_advance(*state)) % matching.size();
    return matching[index]->first_text();
}

// Records of another kind are left out, but those whose tags do not fit stay in the list with
// score 0 and kCatalogNoMatch. The cooldown is looked up by record name alone, so records of the
// same name in different groups share it.
std::vector<CatalogCandidate> StringTableAsset::collect_candidates(const char* group_name, const Bitset256& required,
                                                                   int32_t kind, NameCooldownMap& cooldowns,
                                                                   int64_t now) const {
    std::vector<CatalogCandidate> out;
    for (const CatalogRecord* r : records(group(group_name))) {
        if (r->kind != kind) continue;
        CatalogCandidate c{r, 0.0f, cooldowns.remaining(r->name, now), kCatalogNoMatch};
        if (r->tags.subset_of(required)) {
            const int32_t h = r->tags.count();
            // No tags give 1, one tag 2, three tags 7, so even a record without tags scores above
            // the 0 of a misfit.
            c.score = static_cast<float>(h * (h + 1) / 2 + 1);
            c.match = static_cast<float>(static_cast<double>(c.remaining) * kSecondsPerTick) > 0.0f ? kCatalogCooling
                                                                                                  : kCatalogAvailable;
        }
        out.push_back(c);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Script classes.

LuaBoundClass g_string_table_asset_class;
LuaBoundClass g_catalog_match_class;

namespace {

StringTableAsset* self(lua_State* L) { return lua_self<StringTableAsset>(L, g_string_table_asset_class); }
// Expects the value on top of the stack and its array just below; the value is popped.
void append_top(lua_State* L) { lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1); }

// Without a bound block the result is an empty table. A name used by two groups finds the later
// group both times and so has one entry.
int asset_string_lists(lua_State* L) {
    StringTableAsset* a = self(L);
    lua_newtable(L);
    for (int32_t g = 0; a->has_block() && g < a->group_count(); ++g) {
        const char* name = a->group_name(g);
        const CatalogGroup* group = a->group(name);
        if (!group) continue;  // an empty name is no key of the index: its group has no entry
        const StringTableRef ref{a->string_list(group)};
        if (ref.count() <= 0) continue;
        lua_createtable(L, ref.count(), 0);
        for (int32_t i = 0; i < ref.count(); ++i) {
            lua_pushstring(L, ref.text(i));
            append_top(L);
        }
        lua_setfield(L, -2, name);
    }
    return 1;
}
int asset_string_list(lua_State* L) {
    StringTableAsset* a = self(L);
    const CatalogGroup* g = a->group(luaL_checkstring(L, 2));
    // An unknown group returns no value at all, whereas pick and pick_of_kind return an explicit
    // nil.
    if (!g) return 0;
    const StringTableRef ref{a->string_list(g)};
    return g_string_table_ref_class.descriptor.push(L, &g_string_table_ref_class.descriptor, &ref);
}
// records_named(group, name): an array of {name, text} tables of the group's records of that name.
int asset_records_named(lua_State* L) {
    StringTableAsset* a = self(L);
    const char* group_name = luaL_checkstring(L, 2);
    const char* name = luaL_checkstring(L, 3);
    lua_newtable(L);
    for (const CatalogRecord* r : a->records(a->group(group_name))) {
        if (std::strcmp(r->name, name) != 0) continue;
        lua_createtable(L, 0, 2);
        lua_pushstring(L, r->name);
        lua_setfield(L, -2, "name");
        lua_pushstring(L, r->text());
        lua_setfield(L, -2, "text");
        append_top(L);
    }
    return 1;
}
int asset_candidates(lua_State* L) {
    StringTableAsset* a = self(L);
    const char* group_name = luaL_checkstring(L, 2);
    const auto* required = static_cast<const Bitset256*>(LuaBinding::to_native(L, &g_bitset256_class.descriptor, 3, nullptr));
    const int32_t kind = lua_check_int32(L, 4);
    auto* cooldowns = static_cast<NameCooldownMap*>(LuaBinding::to_native(L, &g_name_cooldown_map_class.descriptor, 5, nullptr));
    const int64_t now = lua_check_int64(L, 6);
    const std::vector<CatalogCandidate> found =
        a->collect_candidates(group_name, *required, kind, *cooldowns, now);
    // Nothing is returned only when the group has no record of the kind. Misfits by tag are still
    // listed, so a script must look at `match`.
    if (found.empty()) return 0;
    lua_createtable(L, static_cast<int>(found.size()), 0);
    for (const CatalogCandidate& c : found) {
        lua_createtable(L, 0, 6);
        lua_pushstring(L, c.record->name);
        lua_setfield(L, -2, "name");
        lua_createtable(L, c.record->alias_count, 0);
        for (int32_t k = 0; k < c.record->alias_count; ++k) {
            lua_createtable(L, 0, 1);
            lua_pushstring(L, c.record->alias(k));
            lua_setfield(L, -2, "name");
            append_top(L);
        }
        lua_setfield(L, -2, "aliases");
        lua_pushnumber(L, c.score);
        lua_setfield(L, -2, "score");
        lua_pushstring(L, group_name);
        lua_setfield(L, -2, "group");
        lua_pushstring(L, c.record->text());
        lua_setfield(L, -2, "text");
        LuaBinding::push_enum_value(L, &g_catalog_match_class.descriptor, c.match);
        lua_setfield(L, -2, "match");
        append_top(L);
    }
    return 1;
}
// Points into the script's own Lcg31 object, so a pick advances the generator the script holds.
int32_t* generator_arg(lua_State* L, int arg) {
    return &lua_out_native<Lcg31>(L, g_lcg31_class, arg)->state;
}
void push_text(lua_State* L, const char* text) {
    if (text)
        lua_pushstring(L, text);
    else
        lua_pushnil(L);
}
int asset_pick(lua_State* L) {
    StringTableAsset* a = self(L);
    int32_t* state = generator_arg(L, 2);
    push_text(L, a->pick_random(state, luaL_checkstring(L, 3)));
    return 1;
}
int asset_pick_of_kind(lua_State* L) {
    StringTableAsset* a = self(L);
    int32_t* state = generator_arg(L, 2);
    const char* group_name = luaL_checkstring(L, 3);
    push_text(L, a->pick_random_of_kind(state, group_name, lua_check_int32(L, 4)));
    return 1;
}
int asset_has_group(lua_State* L) {
    StringTableAsset* a = self(L);
    lua_pushboolean(L, a->has_group(luaL_checkstring(L, 2)));
    return 1;
}

constexpr LuaMethod kAssetMethods[] = {{"string_lists", asset_string_lists},   {"string_list", asset_string_list},
                                       {"records_named", asset_records_named}, {"candidates", asset_candidates},
                                       {"pick", asset_pick},                   {"pick_of_kind", asset_pick_of_kind},
                                       {"has_group", asset_has_group}};
const LuaClassSpec kAssetSpec{.name = "StringTableAsset",
                              .bound = &g_string_table_asset_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .methods = kAssetMethods};
LUA_REGISTER_CLASS(kAssetSpec);

// The numbers must stay equal to CatalogMatch, whose values asset_candidates pushes through this
// class.
const LuaEnumValue kMatchValues[] = {{"no_match", 0}, {"cooling", 1}, {"available", 2}, {"reserved", 3}};
const LuaClassSpec kMatchSpec{.name = "CatalogMatch", .bound = &g_catalog_match_class, .storage = kLuaStorageEnum,
                              .alignment = 4, .enum_values = kMatchValues, .enum_default = &kMatchValues[0]};
LUA_REGISTER_CLASS(kMatchSpec);

}  // namespace

// The map's values are bare pointers: records added from outside the buffer are not freed here.
TextMapAsset::~TextMapAsset() {
    map_.destroy();
    if (heap_buffer_) engine_heap().free(heap_buffer_);
}

// The map is cleared only after all checks, so a refused block leaves the earlier entries in
// place. A successful bind drops them, including those put in by add.
bool TextMapAsset::bind(const unsigned char* block, size_t size) {
    const int64_t s = static_cast<int64_t>(size);
    if (!block || s < 8) return false;
    const int32_t n = word_at(block, 0), dir = word_at(block, 4);
    if (n < 0 || dir < 0 || dir % 4 || 8 + 4 * int64_t{n} > s) return false;
    if (dir + 4 > s || word_at(block, dir) != n || dir + 4 + 8 * int64_t{n} > s) return false;
    for (int32_t i = 0; i < n; ++i) {
        if (!terminated(block, s, dir + int64_t{word_at(block, dir + 4 + 4 * (int64_t{n} + i))}, s)) return false;
        // The sign needs its own test: an offset of -8 would put the text at byte 8 and could pass
        // the terminator check, though its head starts before the block.
        const int64_t record = word_at(block, 8 + 4 * int64_t{i});
        if (record < 0 || !terminated(block, s, record + 16, s)) return false;
    }
    map_.clear();
    for (int32_t i = 0; i < n; ++i) {
        const char* name = reinterpret_cast<const char*>(block + dir + word_at(block, dir + 4 + 4 * (int64_t{n} + i)));
        add(name, block + word_at(block, 8 + 4 * int64_t{i}));  // an empty name cannot be a key: left out
    }
    return true;
}

// Stores the pointer, not the text, so the record must outlive its entry. A name already present
// keeps its key and gets the new record; false means the map took no key for the name.
bool TextMapAsset::add(const char* name, const unsigned char* record) {
    bool found = false;
    const int32_t slot = map_.find_or_insert(name, &found);
    if (slot < 0) return false;
    if (!found) name_handle_from_text(name, &map_.key_at(slot));
    std::memcpy(map_.value_at(slot), &record, sizeof(record));
    return true;
}

// A record stored as null gives the same answer as an unknown name.
const char* TextMapAsset::get(const NameArg& name) const {
    if (map_.capacity <= 0) return nullptr;
    const int32_t slot = map_.find(name);
    if (slot >= map_.capacity) return nullptr;
    const unsigned char* record = nullptr;
    std::memcpy(&record, map_.value_at(slot), sizeof(record));
    return record ? reinterpret_cast<const char*>(record + 16) : nullptr;
}

LuaBoundClass g_text_map_asset_class;

namespace {

TextMapAsset* map_self(lua_State* L) { return lua_self<TextMapAsset>(L, g_text_map_asset_class); }
int map_get(lua_State* L) {
    TextMapAsset* m = map_self(L);
    push_text(L, m->get(luaL_checkstring(L, 2)));
    return 1;
}
// walk: visits every entry and has no effect.
int map_walk(lua_State* L) {
    map_self(L);
    return 0;
}
constexpr LuaMethod kMapMethods[] = {{"get", map_get}, {"walk", map_walk}};
const LuaClassSpec kMapSpec{.name = "TextMapAsset",
                            .bound = &g_text_map_asset_class,
                            .storage = kLuaStorageObject,
                            .alignment = 8,
                            .methods = kMapMethods};
LUA_REGISTER_CLASS(kMapSpec);

}  // namespace
