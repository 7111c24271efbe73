/*
 * Holds the vocabulary as interned names and joins it to attribute records and row sets loaded
 * from data files. init must come first, since it interns the names and reserves both maps that
 * load fills; release gives all of them up. load runs in two passes: the attribute file fills the
 * entries, whose row keys then decide which row files are opened. Lookups go through entry and
 * rows_of, and an absent key comes back as null or as a no-value constant.
 */
#include "game/data/defs/catalogue_table.h"

#include <cctype>
#include <cstring>

#include "game/data/tags/chunk_reader.h"

namespace {

#define CATALOGUE_TEXT(name) #name,
constexpr const char* kKeyTexts[] = {CATALOGUE_KEY_LIST(CATALOGUE_TEXT)};
constexpr const char* kGroupTexts[] = {CATALOGUE_GROUP_LIST(CATALOGUE_TEXT)};
#undef CATALOGUE_TEXT

// Works at compile time, where std::strcmp cannot be used. The loop stops at the first difference
// or at the end of a, so the last comparison also settles the lengths: "Cup" against "CupRun" ends
// on a zero and an R, and differs.
constexpr bool same(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}
// Groups whose names are key names.
constexpr int32_t kSharedNames[][2] = {{17, 52}, {23, 58}, {27, 62}, {30, 65}, {32, 67}};
// Stops the build when a listed pair drifts apart, as after inserting a key before SoftForm (group
// 17, key 52), or when two keys share a text. Unique key texts mean that key_index can stop at its
// first match.
constexpr bool shared_names_hold() {
    for (const auto& p : kSharedNames)
        if (!same(kGroupTexts[p[0]], kKeyTexts[p[1]])) return false;
    for (int i = 0; i < kCatalogueKeyCount; ++i)
        for (int j = i + 1; j < kCatalogueKeyCount; ++j)
            if (same(kKeyTexts[i], kKeyTexts[j])) return false;
    return true;
}
static_assert(shared_names_hold());

}  // namespace

const char* catalogue_key_text(int32_t v) { return v >= 0 && v < kCatalogueKeyCount ? kKeyTexts[v] : ""; }
const char* catalogue_group_text(int32_t v) { return v >= 0 && v < kCatalogueGroupCount ? kGroupTexts[v] : ""; }

void CatalogueEntry::init(int32_t k) {
    // Zeroing covers the padding and the reserved word too. The defaults have to come after it,
    // because 0 is a real key, group and flag.
    std::memset(this, 0, sizeof *this);
    map_key = k;
    key = kCatalogueNoKey;
    group = kCatalogueNoGroup;
    row_key = kCatalogueNoKey;
    tier = 4;
    flag = kCatalogueNoFlag;
    weight = -1.0f;
    param_a = kCatalogueParamDefault;
    param_b = kCatalogueParamDefault;
}

void CatalogueTable::init() {
    for (int32_t v = 0; v < kCatalogueKeyCount; ++v) key_names[v] = StringPool::instance().intern(kKeyTexts[v]);
    for (int32_t v = 0; v < kCatalogueGroupCount; ++v) group_names[v] = StringPool::instance().intern(kGroupTexts[v]);
    entries.init(-1, 0, sizeof(CatalogueEntry));
    entries.reserve(135);
    row_sets.init(-1, 0, sizeof(CatalogueRowSet));
    row_sets.reserve(136);
}

void CatalogueTable::release() {
    for (NameHandle*& n : key_names) name_release_and_clear(n);
    for (NameHandle*& n : group_names) name_release_and_clear(n);
    entries.release();
    row_sets.release();
}

namespace {

// The slot of a key, inserted when new; -1 when the key is new and the map is at its limit.
template <size_t N>
int32_t slot_for(IntHashMap<N>& map, int32_t key, bool* found) {
    // Searching before testing the limit lets a full map still update the keys it has; only a new
    // key is refused. An index at or past the capacity means not found.
    const int32_t slot = map.find(key);
    if (slot < map.capacity()) {
        *found = true;
        return slot;
    }
    if (map.fields.count >= map.fields.limit) return -1;
    return map.find_or_insert(&key, found);
}

}  // namespace

void CatalogueTable::row_path(uint8_t row_key, PathString& out) const {
    out.init();
    // row_key indexes key_names directly, so it must be below 135; load skips entries that break
    // this. Key 6, CupRun, gives tables/catalogue/cuprun.bin.
    out.format(kCatalogueRowPathFormat, key_names[row_key]->c_str());
    // std::tolower is defined for unsigned char values and EOF, so a negative char has to be cast
    // first.
    for (int32_t i = 0; i < out.length; ++i)
        out.data[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out.data[i])));
}

void CatalogueTable::load(const NameHashMap* devices) {
    {
        DataFile file(devices, kDataMount, kCatalogueAttributePath);
        if (!file.opened()) return;
        ChunkReader& r = file.reader();
        const uint32_t n = r.read_value<uint32_t>();
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t words[6];
            double params[2];
            r.read(words, sizeof words);
            r.read(params, sizeof params);
            // The count comes from the file, so this test ends the loop when reading fails, before
            // an incomplete record reaches the map.
            if (r.damaged()) break;
            const int32_t key = static_cast<int32_t>(words[0] & 0xFF);
            bool found = false;
            const int32_t slot = slot_for(entries, key, &found);
            if (slot < 0) break;
            auto* e = reinterpret_cast<CatalogueEntry*>(entries.slot(slot));
            // A key that occurs twice keeps one slot, and the later record overwrites the earlier
            // one.
            if (!found) e->init(key);
            e->key = static_cast<uint8_t>(key);
            e->group = static_cast<uint8_t>(words[1]);
            e->row_key = static_cast<uint8_t>(words[2]);
            e->tier = static_cast<uint8_t>(words[3]);
            // Word 4 holds the bits of a float: 0x3F800000 becomes 1.0, where a numeric cast would
            // give 1065353216.
            std::memcpy(&e->weight, &words[4], 4);
            e->flag = static_cast<uint8_t>(words[5]);
            e->param_a = params[0];
            e->param_b = params[1];
        }
        file.finish();
    }
    for (int32_t k = 0; k < kCatalogueKeyCount; ++k) {
        const CatalogueEntry* e = entry(static_cast<uint8_t>(k));
        if (!e || e->row_key >= kCatalogueNoKey) continue;
        const int32_t r_key = e->row_key;
        // Several keys may name one row key, whose file then needs reading once. A set from an
        // earlier load is kept as well.
        if (row_sets.find(r_key) < row_sets.capacity()) continue;
        PathString path;
        row_path(e->row_key, path);
        DataFile file(devices, kDataMount, path.data);
        if (!file.opened()) continue;
        ChunkReader& r = file.reader();
        const uint32_t n = r.read_value<uint32_t>();
        // Testing before a slot is taken keeps a file without a readable count from leaving an
        // empty set in the map.
        if (r.damaged()) {
            file.finish();
            continue;
        }
        bool found = false;
        const int32_t slot = slot_for(row_sets, r_key, &found);
        if (slot < 0) break;
        auto* set = reinterpret_cast<CatalogueRowSet*>(row_sets.slot(slot));
        set->row_key = r_key;
        set->count = 0;
        set->capacity = CatalogueRowSet::kRows;
        std::memset(set->zero, 0, sizeof set->zero);
        for (uint32_t i = 0; i < n; ++i) {
            CatalogueRow row;
            r.read(&row, sizeof row);
            // Rows read before a failure stay in the set, and count covers just those. Extra rows
            // are read but not stored: 15 sound rows leave count at 12.
            if (r.damaged()) break;
            if (set->count < set->capacity) set->rows[set->count++] = row;
        }
        file.finish();
    }
}

const CatalogueEntry* CatalogueTable::entry(uint8_t key) const {
    const int32_t slot = entries.find(key);
    return slot < entries.capacity() ? reinterpret_cast<const CatalogueEntry*>(entries.slot(slot)) : nullptr;
}

const CatalogueRowSet* CatalogueTable::rows_of(uint8_t row_key) const {
    const int32_t slot = row_sets.find(row_key);
    return slot < row_sets.capacity() ? reinterpret_cast<const CatalogueRowSet*>(row_sets.slot(slot)) : nullptr;
}

uint8_t CatalogueTable::group_of(uint8_t key) const {
    const CatalogueEntry* e = entry(key);
    return e ? e->group : kCatalogueNoGroup;
}

uint8_t CatalogueTable::flag_of(uint8_t key) const {
    const CatalogueEntry* e = entry(key);
    return e ? e->flag : kCatalogueNoFlag;
}

uint8_t CatalogueTable::key_index(const NameHandle* name) const {
    // Comparing pointers is enough because init interned the names. A group name that is also a
    // key name, such as Cracked, gives that key's index, 62.
    for (int32_t v = 0; v < kCatalogueKeyCount; ++v)
        if (key_names[v] == name) return static_cast<uint8_t>(v);
    return kCatalogueNoKey;
}
