/*
 * Loads templates and named entries into growable arrays and serves counts, lookups, a pointer
 * index and a random template choice from them. Call init before anything else and release at the
 * end. The entry arrays have two element types, so work across kinds goes through one helper that
 * visits them in kind order, and callers count the visits to find their kind. Loading appends, so
 * a second load without clearing adds the entries again. Entry pointers handed out point into
 * array storage: clearing ends them, and growth may move them.
 */
#include "game/data/defs/definition_tables.h"

#include <cstring>

#include "game/data/tags/chunk_reader.h"
#include "script/binding/lcg31.h"

const char* const kEntryFilePaths[kEntryKindCount] = {
    "tables/feed_entries_0.bin", "tables/feed_entries_1.bin", "tables/feed_entries_2.bin",
    "tables/feed_entries_3.bin", "tables/feed_entries_4.bin", "tables/feed_entries_5.bin",
    "tables/feed_entries_6.bin"};

void DefinitionTemplate::init() {
    id = 0;
    // The shared empty name is counted like any other, so text_key is not null after init and
    // release has exactly one reference to drop.
    text_key = name_add_ref(StringPool::instance().empty());
    key_a = key_b = min_a = min_b = 0;
    kinds.init(-1);
}

void DefinitionTemplate::release() {
    name_release_and_clear(text_key);
    kinds.release();
}

void copy_template(DefinitionTemplate& to, const DefinitionTemplate& from) {
    // Without this test, copying a template onto itself would reset its kinds count below and lose
    // the list before it is read.
    if (&to == &from) return;
    to.id = from.id;
    if (to.text_key != from.text_key) name_assign(to.text_key, from.text_key);
    to.key_a = from.key_a;
    to.key_b = from.key_b;
    to.min_a = from.min_a;
    to.min_b = from.min_b;
    // Only the count is reset, so repeated copies into one template reuse its storage. The target
    // must already be initialised, since its old name and capacity are read.
    to.kinds.count = 0;
    if (from.kinds.capacity > to.kinds.capacity) to.kinds.reserve(from.kinds.capacity);
    for (int32_t i = 0; i < from.kinds.count; ++i) {
        void* slot = to.kinds.insert_at(to.kinds.count);
        if (!slot) break;
        *static_cast<uint8_t*>(slot) = *from.kinds.at(i);
    }
}

void DefinitionTables::init() {
    templates.init(-1);
    entries_0.init(-1);
    entries_1.init(-1);
    entries_2.init(-1);
    entries_3.init(-1);
    entries_4.init(-1);
    entries_5.init(-1);
    entries_6.init(-1);
}

namespace {

// The visit order is the kind number, 0 to 6. Callers rely on it, so swapping two of these calls
// would swap two kinds everywhere. The callback must be generic because kinds 0 to 2 hold
// NamedEntry and 3 to 6 hold NamedEntryEx.
template <typename F>
void for_each_array(const DefinitionTables& t, F f) {
    f(const_cast<DynArray<sizeof(NamedEntry)>&>(t.entries_0));
    f(const_cast<DynArray<sizeof(NamedEntry)>&>(t.entries_1));
    f(const_cast<DynArray<sizeof(NamedEntry)>&>(t.entries_2));
    f(const_cast<DynArray<sizeof(NamedEntryEx)>&>(t.entries_3));
    f(const_cast<DynArray<sizeof(NamedEntryEx)>&>(t.entries_4));
    f(const_cast<DynArray<sizeof(NamedEntryEx)>&>(t.entries_5));
    f(const_cast<DynArray<sizeof(NamedEntryEx)>&>(t.entries_6));
}

// The text before the first zero of a block of N bytes, interned.
template <size_t N>
NameHandle* intern_block(const char (&block)[N]) {
    const void* end = std::memchr(block, 0, N);
    // A block without a zero is taken at full width, so 20 filled bytes give a 20-character name.
    // The caller owns the returned reference.
    const size_t n = end ? static_cast<size_t>(static_cast<const char*>(end) - block) : N;
    return StringPool::instance().intern(block, static_cast<uint32_t>(n));
}

}  // namespace

void DefinitionTables::clear_entries() {
    for_each_array(*this, [](auto& a) {
        // The arrays hold raw bytes and run no destructors themselves, so each entry is destroyed
        // by hand. Setting the count to 0 afterwards keeps a later pass from destroying it twice.
        for (int32_t i = a.count - 1; i >= 0; --i) reinterpret_cast<NamedEntry*>(a.at(i))->~NamedEntry();
        a.count = 0;
    });
}

void DefinitionTables::release() {
    clear_entries();
    for_each_array(*this, [](auto& a) { a.release(); });
    // Each template owns a name reference and a kinds list of its own, which must go before the
    // array storage that holds them.
    for (int32_t i = 0; i < templates.count; ++i) reinterpret_cast<DefinitionTemplate*>(templates.at(i))->release();
    templates.release();
}

int32_t DefinitionTables::count_of_kind(uint8_t entry_kind) const {
    int32_t counts[kEntryKindCount];
    int32_t k = 0;
    for_each_array(*this, [&](auto& a) { counts[k++] = a.count; });
    return entry_kind < kEntryKindCount ? counts[entry_kind] : 0;
}

NamedEntry* DefinitionTables::entry(uint8_t entry_kind, int32_t i) const {
    NamedEntry* found = nullptr;
    int32_t k = 0;
    for_each_array(*this, [&](auto& a) {
        // The increment runs on every visit, whatever the other tests give, so k stays equal to
        // the kind. A kind above 6 or an index out of range leaves the result null.
        if (k++ == entry_kind && i >= 0 && i < a.count) found = reinterpret_cast<NamedEntry*>(a.at(i));
    });
    return found;
}

void DefinitionTables::index_entries(EntryIndex& index) const {
    for_each_array(*this, [&](auto& a) {
        for (int32_t i = 0; i < a.count; ++i)
            if (!index.append(reinterpret_cast<NamedEntry*>(a.at(i)))) return;
    });
}

void DefinitionTables::load_files(const NameHashMap* devices) {
    load_templates(devices);
    for (uint8_t k = 0; k < kEntryKindCount; ++k) load_entries(devices, k);
}

void DefinitionTables::load_templates(const NameHashMap* devices) {
    DataFile file(devices, kDataMount, kTemplateFilePath);
    if (!file.opened()) return;
    ChunkReader& r = file.reader();
    // The file starts with a byte that is not used. It must still be consumed, or the count would
    // be read one byte early.
    r.read_value<uint8_t>();
    const int32_t n = r.read_value<int32_t>();
    for (int32_t k = 0; k < n && !r.damaged(); ++k) {
        DefinitionTemplate t;
        t.init();
        t.id = r.read_value<uint16_t>();
        char block[140];
        r.read(block, sizeof block);
        NameHandle* key = intern_block(block);
        // The reference to the empty name from init is dropped here, and t takes over the one that
        // came with the interned key.
        name_release(t.text_key);
        t.text_key = key;
        t.key_a = r.read_value<uint8_t>();
        t.key_b = r.read_value<uint8_t>();
        t.min_a = r.read_value<uint8_t>();
        t.min_b = r.read_value<uint8_t>();
        const int32_t m = r.read_value<int32_t>();
        for (int32_t i = 0; i < m && !r.damaged(); ++i) {
            const uint8_t kind = r.read_value<uint8_t>();
            // The loop condition saw the reader before this read, so a second test keeps a byte
            // from beyond the end out of the list.
            if (r.damaged()) break;
            void* slot = t.kinds.insert_at(t.kinds.count);
            if (!slot) break;
            *static_cast<uint8_t*>(slot) = kind;
        }
        // A template cut short by the end of the file is dropped whole. In that case, or when the
        // table cannot grow, t still owns its name and list and must release them.
        void* slot = r.damaged() ? nullptr : templates.insert_at(templates.count);
        if (!slot) {
            t.release();
            break;
        }
        // The bytes are moved, not copied: the table now owns the name reference and the kinds
        // storage, so t must not be released after this.
        std::memcpy(slot, &t, sizeof t);
    }
    file.finish();
}

void DefinitionTables::load_entries(const NameHashMap* devices, uint8_t entry_kind) {
    DataFile file(devices, kDataMount, kEntryFilePaths[entry_kind]);
    if (!file.opened()) return;
    ChunkReader& r = file.reader();
    const int32_t n = r.read_value<int32_t>();
    int32_t k = 0;
    for_each_array(*this, [&](auto& a) {
        if (k++ != entry_kind) return;
        const bool extras = entry_kind_has_extras(entry_kind);
        for (int32_t e = 0; e < n && !r.damaged(); ++e) {
            // A plain record is 56 bytes: id 2, short name 20, long name 30, value 4. Kinds with
            // extras put three bytes at 52 to 54, which moves the value to 55 and makes the record
            // 59 bytes.
            uint8_t raw[59];
            r.read(raw, extras ? 59 : 56);
            if (r.damaged()) break;
            void* slot = a.insert_at(a.count);
            if (!slot) break;
            // The slot is raw storage, so the entry has to be constructed before its setters run.
            NamedEntry* entry = construct_named_entry(slot, entry_kind);
            uint16_t id;
            std::memcpy(&id, raw, 2);
            entry->set_id(id);
            char short_block[20], long_block[30];
            std::memcpy(short_block, raw + 2, 20);
            std::memcpy(long_block, raw + 22, 30);
            NameHandle* name = intern_block(short_block);
            entry->set_short_name(name);
            name_release(name);
            name = intern_block(long_block);
            entry->set_long_name(name);
            name_release(name);
            if (extras) {
                auto* ex = static_cast<NamedEntryEx*>(entry);
                ex->extra_1 = raw[52];
                ex->extra_2 = raw[53];
                ex->extra_3 = raw[54];
            }
            uint32_t value;
            std::memcpy(&value, raw + (extras ? 55 : 52), 4);
            entry->set_value(value);
        }
    });
    file.finish();
}

bool DefinitionTables::pick_template(uint8_t key_a, uint8_t key_b, uint8_t level_a, uint8_t level_b,
                                     DynArray<1>& wanted, DefinitionTemplate& out, int32_t* index) const {
    DynArray4 matches;
    matches.init(-1);
    for (int32_t i = 0; i < templates.count; ++i) {
        const DefinitionTemplate& t = template_at(i);
        // Keys must be equal, while levels are lower bounds: min_a 3 passes for level_a 3 or 5 and
        // fails for 2.
        if (t.key_a != key_a || t.key_b != key_b || t.min_a > level_a || t.min_b > level_b) continue;
        bool shares = false;
        for (int32_t k = 0; k < t.kinds.count && !shares; ++k)
            for (int32_t w = 0; w < wanted.count && !shares; ++w) shares = *t.kinds.at(k) == *wanted.at(w);
        // If the match list cannot grow, the search stops and the choice is made among the
        // positions gathered so far.
        if (shares && !matches.push(i)) break;
    }
    const bool found = matches.count > 0;
    if (found) {
        // The generator is seeded from the clock on each call and keeps no state between calls.
        // The draw is made only when there is at least one match.
        int32_t state = lcg31_clock_seed();
        const int32_t chosen = matches.as<int32_t>(lcg31_next_below(state, matches.count));
        copy_template(out, template_at(chosen));
        if (index) *index = chosen;
    }
    matches.release();
    wanted.release();
    return found;
}
