/*
 * Loads three binary tag tables into heap records and picks records of the third by tags, roles
 * and history. load_records drives each load and calls a per-table function for one record at a
 * time; tables A and B look tags up in RecordTag, table C in RecordTagC. The select methods filter
 * table C into a list of borrowed pointers, and the pick methods draw at random from such lists.
 * init must run before load, and the tables own the records until clear or release.
 */
#include "game/data/tags/tag_tables.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "game/data/tags/chunk_reader.h"
#include "game/data/tags/record_tags.h"
#include "script/binding/heap.h"
#include "script/binding/lcg31.h"

namespace {

// A fresh record starts with a held reference in each name slot, so it can be released the same
// way however far reading got.
NameHandle* empty_name() { return name_add_ref(StringPool::instance().empty()); }

// A record's block, or null when it cannot be had.
template <typename T>
T* new_record() {
    // This is raw memory: no constructor runs, so init must come before a read or a release.
    return static_cast<T*>(engine_heap().allocate(sizeof(T), 16));
}

// Reads a name into *slot; false (slot unchanged) on a damaged file.
bool read_name(ChunkReader& r, NameHandle** slot) { return r.read_name(slot); }

// Reads `count` tag names and ORs the known ones into mask. False when the file ran out.
template <int32_t (*Lookup)(const NameArg&), int32_t Unknown>
bool read_tags(ChunkReader& r, uint32_t count, Mask128& mask) {
    NameHandle* name = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (!read_name(r, &name)) break;
        const int32_t v = Lookup(NameArg(name));
        // A name outside the vocabulary is skipped, not treated as damage, and a repeat sets the
        // same bit again. Captain and Fine give bits 1 and 10.
        if (v == Unknown) continue;
        const Mask128 one{{1, 0}};
        Mask128 bit;
        mask = mask | *bits128_shift_left(&one, &bit, static_cast<uint32_t>(v));
    }
    name_release(name);
    // Also catches a count that was itself read from a damaged file, even if it came back as 0.
    return !r.damaged();
}

int32_t record_tag_lookup(const NameArg& n) { return enum_from_name(n); }
int32_t record_tag_c_lookup(const NameArg& n) { return tag_c_from_name(n); }

void push_pointer(DynArray8& array, void* p) {
    if (!array.push(p)) throw std::bad_alloc();
}

// Loads a tag table file: a version byte, the record count, then the records. `read(r, no_memory)`
// reads one record; null (after freeing what it made) ends the load at a record that cannot be
// read, or whose blocks cannot be had (no_memory then set). A file of more records than the
// memory holds is reported and none of its records stay (`drop` frees each): records that took
// every block there was would leave nothing for anything else.
template <typename Read, typename Drop>
void load_records(const NameHashMap* devices, const char* path, DynArray8& records, Read read, Drop drop) {
    DataFile file(devices, kDataMount, path);
    if (!file.opened()) return;
    ChunkReader& r = file.reader();
    r.read_value<uint8_t>();
    const uint32_t count = r.read_value<uint32_t>();
    // Records from an earlier load stay below this index and survive the rollback.
    const int32_t first = records.count;
    bool no_memory = false;
    uint32_t k = 0;
    for (; k < count && !r.damaged(); ++k) {
        // Room in the list first, so that a record read always has its place.
        if (records.count == records.capacity && !records.reserve(records.capacity > 0 ? records.capacity * 2 : 16)) {
            no_memory = true;
            break;
        }
        void* rec = read(r, no_memory);
        // Unlike a lack of memory, damage keeps the complete records already read.
        if (!rec) break;
        push_pointer(records, rec);
    }
    if (no_memory) {
        for (int32_t i = records.count - 1; i >= first; --i) drop(records.as<void*>(i));
        records.count = first;
        if (first == 0) records.release();
        std::fprintf(stderr, "tag tables: no memory for record %u of %u while loading '%s'; none of its records is kept\n",
                     k + 1, count, path);
    }
    file.finish();
}

// A fresh draw state seeded from the clock: every draw steps it first.
struct Draw {
    int32_t state = lcg31_clock_seed();
    int32_t below(int32_t n) { return lcg31_next_below(state, n); }
};

}  // namespace

// Interns both texts before releasing the old handles, since a or b may refer to the very names
// the pair holds. A null text counts as the empty string.
void NamePair::assign(const NameArg& a, const NameArg& b) {
    NameHandle* na = StringPool::instance().intern(a.c_str() ? a.c_str() : "");
    NameHandle* nb = StringPool::instance().intern(b.c_str() ? b.c_str() : "");
    name_release(first);
    first = na;
    name_release(second);
    second = nb;
}

void NamePair::release() {
    name_release_and_clear(second);
    name_release_and_clear(first);
}

void NameTripleArray::clear() {
    for (int32_t i = count - 1; i >= 0; --i) {
        NameTriple& t = triple(i);
        name_release_and_clear(t.third);
        name_release_and_clear(t.second);
        name_release_and_clear(t.first);
    }
    count = 0;
}

void TagRecordA::init() {
    name_1 = empty_name();
    name_2 = empty_name();
    name_3 = empty_name();
    tags = Mask128{{0, 0}};
}

void TagRecordA::release_names() {
    name_release_and_clear(name_3);
    name_release_and_clear(name_2);
    name_release_and_clear(name_1);
}

bool TagRecordA::has_tag(const NameArg& tag) const {
    const int32_t v = enum_from_name(tag);
    // An unknown name gives 99, which is still a valid bit position in the 128-bit mask, so it has
    // to be ruled out before the test.
    return v != kRecordTagUnknown && Mask128::test_bit(&tags, static_cast<uint32_t>(v));
}

void TagRecordB::init() {
    name = empty_name();
    pairs.init();
    std::memset(pairs.elements, 0, sizeof pairs.elements);
    tags = Mask128{{0, 0}};
}

// Frees the pair blocks and the names; bit 0 of flags also frees the record's own block, as the
// loader and clear ask for with 1.
void TagRecordB::destroy(TagRecordB* record, uint32_t flags) {
    for (int32_t i = record->pairs.count - 1; i >= 0; --i) {
        NamePair* pair;
        std::memcpy(&pair, record->pairs.at(i), sizeof pair);
        if (!pair) continue;
        pair->release();
        engine_heap().free(pair);
    }
    record->pairs.count = 0;
    name_release_and_clear(record->name);
    if (flags & 1) engine_heap().free(record);
}

bool TagRecordB::has_tag(const NameArg& tag) const {
    const int32_t v = enum_from_name(tag);
    return v != kRecordTagUnknown && Mask128::test_bit(&tags, static_cast<uint32_t>(v));
}

// load_table_c reads neither excluded_tags nor check_history, so a loaded record keeps the zeros
// set here: it excludes nothing and skips the history test until they are set.
void TagRecordC::init() {
    name = empty_name();
    triples.init();
    required_tags = excluded_tags = role_tags = Mask128{{0, 0}};
    check_history = 0;
    flag = 0;
}

void TagRecordC::release() {
    triples.clear();
    name_release_and_clear(name);
}

// Hashes the record name followed by the first name of each triple, without separators: name Cut
// with firsts Early and Late gives CutEarlyLate. Only the leading kNameHashPrefix characters
// count.
uint32_t TagRecordC::identity_hash() const {
    PathString text;
    text.init();
    if (name) text.append(name->c_str(), name->length());
    for (int32_t i = 0; i < triples.count; ++i) {
        const NameHandle* first = triples.triple(i).first;
        if (first) text.append(first->c_str(), first->length());
    }
    const size_t n = std::min<size_t>(static_cast<size_t>(text.length), kNameHashPrefix);
    return static_cast<uint32_t>(StringPool::string_hash(text.data, n));
}

bool SelectionHistory::contains(uint32_t hash) const {
    for (int32_t i = 0; i < hashes.count; ++i)
        if (hashes.as<uint32_t>(i) == hash) return true;
    return false;
}

// True also when the hash was there already; false means the push failed.
bool SelectionHistory::add(uint32_t hash) { return contains(hash) || hashes.push(hash); }

void TagTables::init() {
    records_a.init(-1);
    records_b.init(-1);
    records_c.init(-1);
}

// Appends to whatever is loaded; call clear first to replace it.
void TagTables::load(const NameHashMap* devices) {
    load_table_a(devices);
    load_table_b(devices);
    load_table_c(devices);
}

void TagTables::load_table_a(const NameHashMap* devices) {
    load_records(devices, kTagTableAPath, records_a, [](ChunkReader& r, bool& no_memory) -> void* {
        TagRecordA* rec = new_record<TagRecordA>();
        if (!rec) {
            no_memory = true;
            return nullptr;
        }
        rec->init();
        rec->tag_count = 0;
        bool ok = read_name(r, &rec->name_1) && read_name(r, &rec->name_2) && read_name(r, &rec->name_3);
        if (ok) {
            // This is the count as written in the file, so it can exceed the bits set when names
            // are unknown or repeated.
            rec->tag_count = r.read_value<uint32_t>();
            ok = read_tags<record_tag_lookup, kRecordTagUnknown>(r, rec->tag_count, rec->tags);
        }
        if (!ok) {
            rec->release_names();
            engine_heap().free(rec);
            return nullptr;
        }
        return rec;
    }, [](void* rec) {
        static_cast<TagRecordA*>(rec)->release_names();
        engine_heap().free(rec);
    });
}

void TagTables::load_table_b(const NameHashMap* devices) {
    // Scratch handles shared by the whole load: each pair takes its own references, and these two
    // are released once after the last record.
    NameHandle* first = nullptr;
    NameHandle* second = nullptr;
    load_records(devices, kTagTableBPath, records_b, [&](ChunkReader& r, bool& no_memory) -> void* {
        TagRecordB* rec = new_record<TagRecordB>();
        if (!rec) {
            no_memory = true;
            return nullptr;
        }
        rec->init();
        rec->pair_count = 0;
        rec->tag_count = 0;
        bool ok = read_name(r, &rec->name);
        if (ok) rec->pair_count = r.read_value<uint32_t>();
        for (uint32_t p = 0; ok && p < rec->pair_count; ++p) {
            ok = read_name(r, &first) && read_name(r, &second);
            // The names are read even when the list is full, to keep the reader in step with the
            // file; pair_count keeps the file's number.
            if (!ok || rec->pairs.count >= rec->pairs.capacity) continue;  // extra pairs are dropped
            NamePair* pair = new_record<NamePair>();
            if (!pair) {
                no_memory = true;
                ok = false;
                break;
            }
            pair->first = name_add_ref(first);
            pair->second = name_add_ref(second);
            rec->pairs.push_back(&pair);
        }
        if (ok) {
            rec->tag_count = r.read_value<uint32_t>();
            ok = read_tags<record_tag_lookup, kRecordTagUnknown>(r, rec->tag_count, rec->tags);
        }
        if (!ok) {
            TagRecordB::destroy(rec, 1);
            return nullptr;
        }
        return rec;
    }, [](void* rec) { TagRecordB::destroy(static_cast<TagRecordB*>(rec), 1); });
    name_release(first);
    name_release(second);
}

void TagTables::load_table_c(const NameHashMap* devices) {
    NameHandle* first = nullptr;
    NameHandle* second = nullptr;
    Name third(kTripleThirdName);
    load_records(devices, kTagTableCPath, records_c, [&](ChunkReader& r, bool& no_memory) -> void* {
        TagRecordC* rec = new_record<TagRecordC>();
        if (!rec) {
            no_memory = true;
            return nullptr;
        }
        rec->init();
        bool ok = read_name(r, &rec->name);
        const int32_t pair_count = ok ? r.read_value<int32_t>() : 0;
        for (int32_t p = 0; ok && p < pair_count; ++p) {
            ok = read_name(r, &first) && read_name(r, &second);
            if (!ok) break;
            void* slot = rec->triples.insert_at(rec->triples.count);
            if (!slot) continue;  // extra pairs are dropped
            NameTriple t{name_add_ref(first), name_add_ref(second), name_add_ref(third.get())};
            std::memcpy(slot, &t, sizeof t);
        }
        if (ok) {
            const uint32_t required = r.read_value<uint32_t>();
            ok = read_tags<record_tag_c_lookup, kRecordTagCUnknown>(r, required, rec->required_tags);
        }
        if (ok) {
            const uint32_t roles = r.read_value<uint32_t>();
            ok = read_tags<record_tag_c_lookup, kRecordTagCUnknown>(r, roles, rec->role_tags);
        }
        if (ok) {
            rec->flag = r.read_value<uint8_t>();
            // Nothing is read after the flag, so damage on this last byte must be checked here.
            ok = !r.damaged();
        }
        if (!ok) {
            rec->release();
            engine_heap().free(rec);
            return nullptr;
        }
        return rec;
    }, [](void* rec) {
        static_cast<TagRecordC*>(rec)->release();
        engine_heap().free(rec);
    });
    name_release(first);
    name_release(second);
}

// Frees the records but keeps the list storage for another load. Pointers handed out by the select
// and pick methods are dead afterwards.
void TagTables::clear() {
    for (int32_t i = 0; i < records_a.count; ++i) {
        a(i)->release_names();
        engine_heap().free(a(i));
    }
    for (int32_t i = 0; i < records_b.count; ++i) TagRecordB::destroy(b(i), 1);
    for (int32_t i = 0; i < records_c.count; ++i) {
        c(i)->release();
        engine_heap().free(c(i));
    }
    records_a.count = records_b.count = records_c.count = 0;
}

void TagTables::release() {
    clear();
    records_a.release();
    records_b.release();
    records_c.release();
}

namespace {

// The reference mask as filter asks for exactly those roles. Otherwise the record needs at least
// the filter's roles: a filter of bit 1 passes roles 1 and 2, and an empty filter passes whatever
// the roles are.
bool role_rule(const TagRecordC& rec, const Mask128& filter) {
    const Mask128 roles = Mask128::load(&rec.role_tags);
    if (filter == kRoleReferenceMask) return roles == kRoleReferenceMask;
    return (filter & roles) == filter;
}
bool excluded_rule(const TagRecordC& rec, const Mask128& have) {
    return (have & Mask128::load(&rec.excluded_tags)).empty();
}
// The cheap tests come first, so the hash is built only when the record asks for the check and a
// history was given.
bool history_rule(const TagRecordC& rec, const SelectionHistory* history) {
    return !rec.check_history || !history || !history->contains(rec.identity_hash());
}

}  // namespace

// Appends borrowed pointers to result in table order. force lifts only the required-tags test;
// roles, exclusions, history and the count of four triples still apply.
void TagTables::select_c(DynArray8& result, const Mask128& have, const Mask128& filter,
                         const SelectionHistory* history, bool force) const {
    for (int32_t i = 0; i < records_c.count; ++i) {
        const TagRecordC& rec = *c(i);
        const Mask128 required = Mask128::load(&rec.required_tags);
        // With have bits 1, 2 and 5, a requirement of 1 and 5 passes, 1 and 3 fails, and an empty
        // one passes.
        if (!force && !((have & required) == required)) continue;
        if (!role_rule(rec, filter) || !excluded_rule(rec, have)) continue;
        if (!history_rule(rec, history)) continue;
        if (rec.triples.count != 4) continue;
        push_pointer(result, c(i));
    }
}

void TagTables::select_c_flagged(DynArray8& result, const Mask128& have, const Mask128& filter,
                                 const SelectionHistory* history, uint8_t flag) const {
    for (int32_t i = 0; i < records_c.count; ++i) {
        const TagRecordC& rec = *c(i);
        const Mask128 required = Mask128::load(&rec.required_tags);
        // Unlike in select_c, a requirement equal to the reference mask is refused outright, and
        // there is no force to lift the test.
        if (required == kRoleReferenceMask || !((have & required) == required)) continue;
        if (!role_rule(rec, filter) || !excluded_rule(rec, have)) continue;
        if (rec.flag != flag) continue;
        if (!history_rule(rec, history)) continue;
        if (rec.triples.count != 4) continue;
        push_pointer(result, c(i));
    }
}

namespace {

// Adds a sequence to the end of out. For n = 5 it draws one record with the first role, up to
// three different ones without a role filter, and one with the last role. A stage without
// candidates adds nothing, so fewer than n can come out. Records differ within the middle stage,
// but one may recur across stages.
template <typename Query>
void draw_sequence(DynArray8& out, const Mask128& have, const Mask128& middle_have, int32_t n, Query query) {
    DynArray8 candidates;
    candidates.init(-1);
    Draw draw;
    const Mask128 empty{{0, 0}};
    auto draw_one = [&](bool remove) {
        const int32_t k = draw.below(candidates.count);
        push_pointer(out, candidates.as<void*>(k));
        if (remove) {
            // Closes the gap: with 5 candidates and k = 2, the two 8-byte pointers after it move
            // down.
            std::memmove(candidates.at(k), candidates.at(k + 1), static_cast<size_t>(candidates.count - k - 1) * 8);
            --candidates.count;
        }
    };
    auto draw_distinct = [&](int32_t times) {
        for (int32_t i = 0; i < times && candidates.count > 0; ++i) draw_one(true);
    };
    if (n >= 3) {
        query(candidates, have, Mask128::bit(kRoleFirst));
        if (candidates.count > 0) draw_one(false);
        // The query appends, so the list is emptied between stages; its storage is reused.
        candidates.count = 0;
        query(candidates, middle_have, empty);
        draw_distinct(n - 2);
        candidates.count = 0;
        query(candidates, middle_have, Mask128::bit(kRoleLast));
        if (candidates.count > 0) draw_one(false);
    } else {
        // For n of 1 or 2 there is no first or last stage; zero or less draws nothing.
        query(candidates, have, empty);
        draw_distinct(n);
    }
    candidates.release();
}

}  // namespace

void TagTables::pick_sequence(DynArray8& out, const SelectionHistory* history, const Mask128& have, int32_t n,
                              bool force) const {
    Mask128 middle = have;
    // Keeps records that require the kRoleFirst tag out of the middle and last stages, unless
    // force skips the required-tags test.
    Mask128::clear_bit(&middle, kRoleFirst);
    draw_sequence(out, have, middle, n, [&](DynArray8& result, const Mask128& h, const Mask128& filter) {
        select_c(result, h, filter, history, force);
    });
}

void TagTables::pick_sequence_flagged(DynArray8& out, const SelectionHistory* history, const Mask128& have,
                                      int32_t n, bool flag) const {
    // The middle and last stages get the unchanged have here, unlike in pick_sequence.
    draw_sequence(out, have, have, n, [&](DynArray8& result, const Mask128& h, const Mask128& filter) {
        select_c_flagged(result, h, filter, history, flag ? 1 : 0);
    });
}
