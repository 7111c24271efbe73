#include "script/modules/clip_tables.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/int_hash_map.h"
#include "script/binding/lua_class.h"

uint32_t clip_name_hash(const char* text) {
    uint32_t x = kFnv32Basis;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
        x ^= fold_ascii_upper(*p);
        x *= kFnv32Prime;
    }
    return x;
}

// ---- Clip records ----
void ClipInstance::direction_of(uint16_t code, float out[2]) {
    const float t = static_cast<float>(code) * kClipAngleScale - kClipAngleOffset;
    out[0] = -std::sin(t);
    out[1] = std::cos(t);
}

namespace {
// Turns (x, y) by the planar rotation (c, s).
void turn(float c, float s, const float in[2], float out[2]) {
    const float x = in[0], y = in[1];
    out[0] = c * x - s * y;
    out[1] = s * x + c * y;
}
}  // namespace

void ClipInstance::root_motion_delta(float from, float to, float scale, float out[2], float* heading) const {
    if (!data) {
        out[0] = out[1] = 0.0f;
        if (heading) *heading = 0.0f;
        return;
    }
    float p0[4], o0[4], p1[4], o1[4];
    clip_sample_root(data, from, p0, o0);
    clip_sample_root(data, to, p1, o1);
    float a[2] = {p0[0], p0[1]}, b[2] = {p1[0], p1[1]};
    if (!(data->flags & kClipPlanarRoot)) {
        // Into the start sample's frame: the inverse of its planar rotation.
        const float in_a[2] = {a[0], a[1]}, in_b[2] = {b[0], b[1]};
        turn(o0[0], -o0[1], in_a, a);
        turn(o0[0], -o0[1], in_b, b);
    }
    out[0] = (b[0] - a[0]) * scale;
    out[1] = (b[1] - a[1]) * scale;
    if (heading) *heading = p1[3] - p0[3];
}

void ClipInstance::steer_delta(float time, const float vector[2], float turn_amount, float rate, float out[2]) const {
    float remaining = time_mark - time;
    if (remaining < 0.0f) remaining = 0.0f;
    const float step = remaining * std::fabs(rate);
    float t = turn_amount > 0.0f ? turn_amount - step : turn_amount + step;
    if (t * turn_amount <= 0.0f) t = 0.0f;
    float p[4], o[4];
    clip_sample_root(data, time, p, o);
    float v[2];
    turn(o[0], -o[1], vector, v);
    const float angle = static_cast<float>(direction_b) * kClipAngleScale - kClipAngleOffset;
    float w[2];
    turn(std::cos(angle), std::sin(angle), v, w);
    const float r = t * kClipTurnUnit;
    turn(std::cos(r), std::sin(r), w, out);
}

// ---- Clip tables ----
namespace {
bool range_ok(size_t size, int64_t offset, int64_t bytes) { return offset >= 0 && bytes >= 0 && offset + bytes <= static_cast<int64_t>(size); }
}  // namespace

bool ClipTable::check(const void* blob, size_t size) {
    if (!blob || size < sizeof(ClipTable)) return false;
    const ClipTable* t = static_cast<const ClipTable*>(blob);
    if ((t->pairs_offset & 3) || (t->records_offset & 7) || (t->names_offset & 3)) return false;
    if (!range_ok(size, t->pairs_offset, int64_t{8} * t->slot_count)) return false;
    if (!range_ok(size, t->names_offset, 4)) return false;
    const int32_t n = t->record_count();
    if (n < 0 || !range_ok(size, t->records_offset, int64_t{32} * n)) return false;
    if (!range_ok(size, t->names_offset, 4 + int64_t{8} * n)) return false;
    const int32_t* offsets = reinterpret_cast<const int32_t*>(t->bytes() + t->names_offset + 4 + 4 * static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const int64_t at = int64_t{t->names_offset} + offsets[i];
        if (offsets[i] < 0 || at >= static_cast<int64_t>(size)) return false;
        if (!std::memchr(t->bytes() + at, 0, size - static_cast<size_t>(at))) return false;
    }
    for (uint32_t i = 0; i < t->slot_count; ++i) {
        const ClipPair& p = t->pairs()[i];
        if (p.hash != 0 && p.record >= n) return false;
    }
    return true;
}

const char* ClipTable::name_of(int32_t index) const {
    const int32_t n = record_count();
    if (index < 0 || index >= n) return nullptr;
    const int32_t* offsets = reinterpret_cast<const int32_t*>(bytes() + names_offset + 4 + 4 * static_cast<size_t>(n));
    return reinterpret_cast<const char*>(bytes() + names_offset + offsets[index]);
}

int32_t ClipTable::find_pair(uint32_t hash) const {
    if (slot_count == 0 || hash == 0) return -1;
    const uint32_t home = hash % slot_count;
    const ClipPair* p = pairs();
    for (uint32_t i = home; i < slot_count; ++i)
        if (p[i].hash == hash) return static_cast<int32_t>(i);
    for (uint32_t i = 0; i < home; ++i)
        if (p[i].hash == hash) return static_cast<int32_t>(i);
    return -1;
}

int32_t ClipTable::find_by_name(const char* name, ClipInstance* out) const {
    const int32_t slot = find_pair(clip_name_hash(name));
    if (slot < 0) return -1;
    const int32_t index = pairs()[slot].record;
    const ClipInstance* r = record(index);
    if (!r) return -1;
    if (out) *out = *r;
    return index;
}

void ClipTable::set_clip_data(uint32_t hash, const ClipData* data) const {
    const int32_t slot = find_pair(hash);
    if (slot < 0) return;
    const int32_t index = pairs()[slot].record;
    if (index >= 0 && index < record_count()) records()[index].data = data;
}

ClipTableHolder::~ClipTableHolder() {
    if (table) ClipTableRegistry::remove_table(table);
    name_release(name);
}

// ---- The registry ----
namespace ClipTableRegistry {
namespace {
Entry g_entries[kCapacity];
int32_t g_count = 0;
bool g_ready = false;

void ensure_ready() {
    if (g_ready) return;
    for (Entry& e : g_entries) e = Entry{-1, 0, nullptr};
    g_ready = true;
}
int32_t home_of(int32_t key) { return static_cast<int32_t>(int_hash_start(key) % static_cast<uint32_t>(kCapacity)); }

int32_t find_slot(int32_t key) {
    ensure_ready();
    int32_t i = home_of(key);
    for (int32_t n = 0; n < kCapacity; ++n) {
        if (g_entries[i].key == key) return i;
        if (g_entries[i].key == -1) return -1;
        i = i + 1 == kCapacity ? 0 : i + 1;
    }
    return -1;
}

// Is `home` cyclically in (gap, slot]?
bool home_between(int32_t gap, int32_t home, int32_t slot) {
    if (gap <= slot) return home > gap && home <= slot;
    return home > gap || home <= slot;
}

void erase_at(int32_t gap) {
    int32_t i = gap;
    for (;;) {
        i = i + 1 == kCapacity ? 0 : i + 1;
        if (g_entries[i].key == -1) break;
        if (!home_between(gap, home_of(g_entries[i].key), i)) {
            g_entries[gap] = g_entries[i];
            gap = i;
        }
    }
    g_entries[gap] = Entry{-1, 0, nullptr};
    --g_count;
}
}  // namespace

const ClipTable* find(uint32_t hash) {
    if (hash == 0) return nullptr;
    const int32_t i = find_slot(static_cast<int32_t>(hash));
    return i < 0 ? nullptr : g_entries[i].table;
}

void add_table(const ClipTable* table) {
    ensure_ready();
    for (uint32_t p = 0; p < table->slot_count; ++p) {
        const uint32_t hash = table->pairs()[p].hash;
        if (hash == 0) continue;
        const int32_t key = static_cast<int32_t>(hash);
        if (const int32_t at = find_slot(key); at >= 0) {
            g_entries[at].table = table;
            continue;
        }
        if (g_count >= kLimit) fatal_error("clip tables: the table is full");
        int32_t i = home_of(key);
        while (g_entries[i].key != -1) i = i + 1 == kCapacity ? 0 : i + 1;
        g_entries[i] = Entry{key, 0, table};
        ++g_count;
    }
}

void remove_table(const ClipTable* table) {
    for (uint32_t p = 0; p < table->slot_count; ++p) {
        const uint32_t hash = table->pairs()[p].hash;
        if (hash == 0) continue;
        const int32_t at = find_slot(static_cast<int32_t>(hash));
        if (at >= 0 && g_entries[at].table == table) erase_at(at);
    }
}

void replace(ClipTableHolder* holder, const ClipTable* table) {
    if (holder->table) remove_table(holder->table);
    holder->table = table;
    if (table) add_table(table);
}

int32_t count() { return g_count; }

void clear() {
    g_ready = false;
    g_count = 0;
    ensure_ready();
}
}  // namespace ClipTableRegistry

// ---- Clip references ----
const char* ClipRef::name() const {
    if (hash == 0) return "";
    const ClipTable* table = ClipTableRegistry::find(hash);
    if (!table) return kUnknownClipName;
    const int32_t slot = table->find_pair(hash);
    const char* n = slot >= 0 ? table->name_of(table->pairs()[slot].record) : nullptr;
    return n ? n : kUnknownClipName;
}

NameHandle* ClipRef::describe() const {
    char text[320];
    std::snprintf(text, sizeof text, "#%d %.255s (0x%08x)", static_cast<int>(index), name(), hash);
    return StringPool::instance().intern(text);
}

// ---- Clip groups ----
bool ClipGroupTable::check(const void* blob, size_t size) {
    if (!blob || size < sizeof(ClipGroupTable)) return false;
    const ClipGroupTable* g = static_cast<const ClipGroupTable*>(blob);
    if (g->count < 0 || (g->hashes_offset & 3) || (g->groups_offset & 3)) return false;
    if (!range_ok(size, g->hashes_offset, int64_t{4} * g->count) || !range_ok(size, g->groups_offset, int64_t{4} * g->count))
        return false;
    const int32_t* offsets = reinterpret_cast<const int32_t*>(g->bytes() + g->groups_offset);
    for (int32_t i = 0; i < g->count; ++i) {
        if ((offsets[i] & 1) || !range_ok(size, offsets[i], 8)) return false;
        const ClipGroup* group = reinterpret_cast<const ClipGroup*>(g->bytes() + offsets[i]);
        if (group->variant_count < 0 || !range_ok(size, offsets[i] + 8, int64_t{20} * group->variant_count)) return false;
    }
    return true;
}

int32_t ClipGroupTable::position_of(uint32_t hash) const {
    const uint32_t* hashes = reinterpret_cast<const uint32_t*>(bytes() + hashes_offset);
    for (int32_t i = 0; i < count; ++i)
        if (hashes[i] == hash) return i;
    return -1;
}

const ClipGroup* ClipGroupTable::group_at(int32_t position) const {
    if (position < 0 || position >= count) return nullptr;
    const int32_t* offsets = reinterpret_cast<const int32_t*>(bytes() + groups_offset);
    return reinterpret_cast<const ClipGroup*>(bytes() + offsets[position]);
}

int32_t ClipGroupTable::find_variant(uint32_t hash, int32_t variant) const {
    const int32_t position = position_of(hash);
    if (position < 0) return -1;
    const ClipGroup* group = group_at(position);
    if (variant < 0 || !group->has_variants) return position;
    if (group->variant_count <= 0) return -1;
    return group->variants()[variant % group->variant_count].clip_index();
}

void ClipGroup::collect_nearest(const ClipTable* table, float x, ClipCandidateList* list) const {
    if (variant_count <= 0) return;
    const ClipVariant* v = variants();
    float best = static_cast<float>(v[0].key);
    for (int32_t i = 1; i < variant_count; ++i)
        if (std::fabs(static_cast<float>(v[i].key) - x) < std::fabs(best - x)) best = static_cast<float>(v[i].key);
    for (int32_t i = 0; i < variant_count && list->count < list->capacity; ++i) {
        if (static_cast<float>(v[i].key) != best) continue;
        const ClipInstance* record = table ? table->record(v[i].clip_index()) : nullptr;
        if (!record) continue;
        ClipCandidate& c = list->items()[list->count++];
        std::memset(&c, 0, sizeof c);
        c.variant = &v[i];
        c.record = *record;
        c.clip_index = static_cast<uint16_t>(v[i].clip_index());
    }
}

int32_t binary_search_stride(const void* records, int32_t count, uint32_t key, int32_t stride) {
    const unsigned char* base = static_cast<const unsigned char*>(records);
    int32_t lo = 0, hi = count - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        uint32_t k;
        std::memcpy(&k, base + static_cast<size_t>(mid) * static_cast<size_t>(stride), 4);
        if (k == key) return mid;
        if (k < key) lo = mid + 1;
        else hi = mid - 1;
    }
    return -1;
}

// ---- Script classes ----
LuaBoundClass g_clip_group_table_class;
LuaBoundClass g_clip_group_index_class;

namespace {
struct ClipGroupIndex {
    int32_t index = -1;
};

int group_index_set(lua_State* L) {
    auto* self = lua_self<ClipGroupIndex>(L, g_clip_group_index_class);
    auto* groups = static_cast<const ClipGroupTable*>(LuaBinding::to_native(L, &g_clip_group_table_class.descriptor, 2, nullptr));
    const int32_t variant = lua_check_int32(L, 3);
    const char* name = luaL_optstring(L, 4, "");
    self->index = (name && *name) ? groups->find_variant_by_name(name, variant) : -1;
    lua_pushboolean(L, self->index >= 0);
    return 1;
}
int group_index_clear(lua_State* L) {
    lua_self<ClipGroupIndex>(L, g_clip_group_index_class)->index = -1;
    return 0;
}
void group_index_members(LuaClassBuilder& b) { b.add_int32_field("index", 0); }

const LuaMethod kGroupIndexMethods[] = {{"set", group_index_set}, {"clear", group_index_clear}};
LuaBoundClass* const kGroupIndexPrerequisites[] = {&g_clip_group_table_class};
const LuaClassSpec kClipGroupTableSpec{.name = "ClipGroupTable", .bound = &g_clip_group_table_class,
                                       .storage = kLuaStorageObject, .alignment = 4};
const LuaClassSpec kClipGroupIndexSpec = lua_constructible_value_class<ClipGroupIndex>(
    {.name = "ClipGroupIndex",
     .bound = &g_clip_group_index_class,
     .alignment = 4,
     .methods = kGroupIndexMethods,
     .members = group_index_members,
     .prerequisites = kGroupIndexPrerequisites});
LUA_REGISTER_CLASS(kClipGroupTableSpec);
LUA_REGISTER_CLASS(kClipGroupIndexSpec);
}  // namespace
