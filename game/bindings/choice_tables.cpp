// Choice tables, value tables and named rows over packed blobs, and the candidate filter.
#include "game/bindings/choice_tables.h"

#include <cmath>
#include <cstring>

#include "geometry/random.h"
#include "script/binding/hash.h"
#include "script/binding/lua_class.h"

namespace {
const char* const kFilterTexts[kChoiceFilterCount + 1] = {
    "",
#define CHOICE_FILTER_TEXT(k, text) text,
    CHOICE_FILTER_TEXTS(CHOICE_FILTER_TEXT)
#undef CHOICE_FILTER_TEXT
};
static_assert(sizeof(kFilterTexts) / sizeof(kFilterTexts[0]) == kChoiceFilterCount + 1);

uint32_t load_u32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
}  // namespace

bool choice_has_text(const char* name, int32_t k) {
    return k >= 1 && k <= kChoiceFilterCount && std::strstr(name, kFilterTexts[k]) != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Table base

PackedBlobTable::~PackedBlobTable() {
    BlobStore::release(handle_);
    handle_ = nullptr;
    name_release(name_);
    name_release(second_name_);
    name_ = second_name_ = nullptr;
}

const char* PackedBlobTable::second_name_text() const { return second_name_ ? second_name_->c_str() : ""; }

bool PackedBlobTable::open(BlobStore* store, const char* name, size_t length, const char** error) {
    store_ = store;
    name_ = StringPool::instance().intern(name ? name : "", static_cast<uint32_t>(name ? length : 0));
    second_name_ = StringPool::instance().intern("", 0);
    handle_ = store ? store->load(name_) : nullptr;
    if (!handle_) {
        *error = "no blob of that name";
        return false;
    }
    return true;
}

uint32_t PackedBlobTable::word(uint32_t i) const {
    return inside(uint64_t{i} * 4, 4) ? load_u32(bytes() + uint64_t{i} * 4) : 0;
}

bool PackedBlobTable::check_names(uint32_t header_words) const {
    if (size() % 4 != 0 || !inside(0, uint64_t{header_words} * 4)) return false;
    const uint32_t list = word(2);
    if (list % 4 != 0 || !inside(list, 4)) return false;
    const int32_t n = static_cast<int32_t>(load_u32(bytes() + list));
    return n >= 0 && inside(list + 4ull, uint64_t(n) * 4);
}

int32_t PackedBlobTable::entry_count() const { return static_cast<int32_t>(word(word(2) / 4)); }

int32_t PackedBlobTable::index_of(const char* text, size_t length) const {
    if (!bytes()) return -1;
    const uint32_t hash = hash_name32(text, length);
    const uint32_t list = word(2);
    const int32_t n = entry_count();
    for (int32_t i = 0; i < n; ++i)
        if (word(list / 4 + 1 + static_cast<uint32_t>(i)) == hash) return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Choice tables

const char* ChoiceNameList::name(int32_t i) const {
    if (!list || i < 0 || i >= count) return nullptr;
    uint16_t offset;
    std::memcpy(&offset, list + 4 + 4 * static_cast<size_t>(count) + 2 * static_cast<size_t>(i), 2);
    return reinterpret_cast<const char*>(list + offset);
}

bool ChoiceTable::check_list(uint32_t offset) const {
    if (offset == 0) return true;  // no list
    if (offset % 4 != 0 || !inside(offset, 4)) return false;
    const int32_t n = static_cast<int32_t>(word(offset / 4));
    if (n < 0 || !inside(offset + 4ull, uint64_t(n) * 6)) return false;
    for (int32_t i = 0; i < n; ++i) {
        uint16_t at;
        std::memcpy(&at, bytes() + offset + 4 + 4ull * uint64_t(n) + 2ull * uint64_t(i), 2);
        const uint64_t start = uint64_t{offset} + at;
        if (start >= size()) return false;
        if (!std::memchr(bytes() + start, 0, size() - start)) return false;
    }
    return true;
}

bool ChoiceTable::validate() const {
    if (!check_names(kChoiceHeaderWords)) return false;
    const int32_t n = entry_count();
    if (n > kChoiceMaxEntries) return false;
    if (!inside(word(3), 4ull * uint64_t(n)) || !inside(word(4), 4ull * uint64_t(n))) return false;
    if (word(3) % 4 || word(4) % 4 || word(5) % 4) return false;
    if (!inside(word(5), uint64_t{word(6)} * kChoiceEntryBytes)) return false;
    for (int32_t i = 0; i < n; ++i)
        if (word(7 + i) % 4 || !inside(word(7 + i), kChoiceEntryBytes)) return false;
    for (int32_t i = 0; i < kChoiceColumns; ++i)
        if (!check_list(word(kChoiceListWord + i))) return false;
    for (int32_t i = 0; i < kChoiceGroups * kChoiceColumns; ++i)
        if (!check_list(word(kChoiceGroupListWord + i))) return false;
    return true;
}

int32_t ChoiceTable::kind(int32_t e) const {
    return e < 0 || e >= entry_count() ? 0 : static_cast<int32_t>(word(word(3) / 4 + static_cast<uint32_t>(e)));
}
int32_t ChoiceTable::side(int32_t e) const {
    return e < 0 || e >= entry_count() ? 0 : static_cast<int32_t>(word(word(4) / 4 + static_cast<uint32_t>(e)));
}
const ChoiceRecord* ChoiceTable::record(int32_t e, int32_t column) const {
    if (e < 0 || e >= entry_count() || column < 1 || column > kChoiceColumns) return nullptr;
    return reinterpret_cast<const ChoiceRecord*>(bytes() + word(7 + e) + (column - 1) * kChoiceRecordBytes);
}
ChoiceNameList ChoiceTable::list_from(uint32_t offset) const {
    if (offset == 0) return {};
    return {bytes() + offset, static_cast<int32_t>(word(offset / 4))};
}
ChoiceNameList ChoiceTable::list_at(int32_t i) const {
    return i < 0 || i >= kChoiceColumns ? ChoiceNameList{} : list_from(word(kChoiceListWord + i));
}
ChoiceNameList ChoiceTable::list_in(int32_t g, int32_t i) const {
    if (g < 0 || g >= kChoiceGroups || i < 0 || i >= kChoiceColumns) return {};
    return list_from(word(kChoiceGroupListWord + kChoiceColumns * g + i));
}

// ---------------------------------------------------------------------------------------------
// Value tables and rows

bool ChoiceValueTable::validate() const {
    if (!check_names(5)) return false;
    const int32_t n = entry_count();
    if (!check_names(5 + static_cast<uint32_t>(n))) return false;
    if (!inside(word(3), uint64_t{word(4)} * kChoiceRowBytes)) return false;
    for (int32_t i = 0; i < n; ++i)
        if (word(5 + i) % 4 || !inside(word(5 + i), kChoiceRowBytes)) return false;
    return true;
}

bool ChoiceValueTable::value(int32_t e, int32_t column, float* out) const {
    if (e < 0 || e >= entry_count() || column < 1 || column > kChoiceColumns) return false;
    std::memcpy(out, bytes() + word(5 + e) + 4 * (column - 1), 4);
    return true;
}

bool NamedRowTable::validate() const {
    if (!check_names(6)) return false;
    const int32_t n = entry_count();
    const uint32_t rows = word(5);
    if (rows % 4 || !inside(rows, 4ull * uint64_t(n))) return false;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t at = word(rows / 4 + static_cast<uint32_t>(i));
        if (at % 4 || !inside(at, kChoiceRowBytes)) return false;
    }
    return true;
}

const float* NamedRowTable::row(int32_t e) const {
    if (e < 0 || e >= entry_count()) return nullptr;
    return reinterpret_cast<const float*>(bytes() + word(word(5) / 4 + static_cast<uint32_t>(e)));
}

// ---------------------------------------------------------------------------------------------
// The candidate filter

void choice_collect_candidates(const ChoiceTable& table, const ChoiceValueTable& values, const ChoiceNameList& list,
                               int32_t u, const ChoiceFilterInput& in, int32_t& state, ChoiceEmit emit, void* context) {
    auto has = [](const char* n, int32_t k) { return choice_has_text(n, k); };
    for (int32_t i = 0; i < list.count; ++i) {
        const char* n = list.name(i);
        if (!n) continue;
        if (has(n, 1) && has(n, 2) && in.p < kChoiceThresholdS) continue;
        if (has(n, 3) && in.p > kChoiceThresholdS) continue;
        if (has(n, 4) || has(n, 5)) continue;
        if (has(n, 6) && has(n, 7) && has(n, 8)) continue;
        if (has(n, 9) && has(n, 7) && has(n, 8)) continue;
        if (has(n, 10) || has(n, 11) || has(n, 12)) continue;
        if (has(n, 13)) {
            if (in.mode == 0) continue;
            if (lcg31_next_unit(state) > kChoiceDrawLimit1) continue;
        }
        if (has(n, 14) || has(n, 15)) continue;
        if (in.pair_required && !has(n, 16) && !has(n, 17)) continue;
        if (in.single_required && !has(n, 8)) continue;
        if (has(n, 18)) {
            if (in.mode != 2) continue;
            if (lcg31_next_unit(state) > kChoiceDrawLimit2) continue;
        }
        const size_t length = std::strlen(n);
        const int32_t e = table.index_of(n, length);
        const int32_t k = table.kind(e);
        float base;
        if ((k == 1 && in.p > in.q) || (k == 4 && in.p > in.o)) {
            base = kChoiceFixedBase;
        } else {
            const float* r = k == 1 || k == 2 ? in.range_k2 : k == 3 ? in.range_k3 : k == 4 ? in.range_k4 : in.range_other;
            base = r[0] + (r[1] - r[0]) * lcg31_next_unit(state);
        }
        const bool matching = table.side(e) == 0 ? in.side == 'B' : in.side == 'F';
        const float v = base + (matching ? in.matching_bias : in.other_bias);
        float f = 0.0f;
        values.value(values.index_of(n, length), u, &f);
        const float score = v + std::fabs(v) * (f - kChoiceReference) * in.spread;
        if (score > kChoiceScoreThreshold) emit(context, {n, u, score, f});
    }
}
