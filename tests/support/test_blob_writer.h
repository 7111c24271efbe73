/*
 * Builds a blob in two passes. The first gathers the names of all groups, entries and parameters
 * into one list, so the name directory can be written at its final size. The second appends the
 * records and patches their positions into tables reserved earlier. Header and table words count
 * from the start of the blob, while offsets inside records count from the record that holds them.
 * Records refer to names by directory index, so the gathering order decides the stored numbers.
 */
#pragma once
// Writes data blobs for tests in the blob layout: header, name directory, group and entry tables,
// the optional entry-name directory, then the group and entry records. Offsets are computed here
// from the layout, independently of the readers.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "script/binding/hash.h"

// kind tells how raw is read: 0 an integer, 1 the bits of a float, 2 a boolean as 0 or 1, 3 a
// directory index that entry() looks up from text.
struct TestBlobParam {
    std::string key;
    int32_t kind;
    int32_t raw;  // for kind 3 the name index is filled in from `text`
    std::string text = {};
    static TestBlobParam integer(const std::string& k, int32_t v) { return {k, 0, v}; }
    static TestBlobParam number(const std::string& k, float v) {
        // The bit pattern is kept, not a converted integer: 1.0f becomes 0x3F800000.
        int32_t bits;
        std::memcpy(&bits, &v, 4);
        return {k, 1, bits};
    }
    static TestBlobParam boolean(const std::string& k, bool v) { return {k, 2, v ? 1 : 0}; }
    static TestBlobParam name(const std::string& k, const std::string& t) { return {k, 3, 0, t}; }
};

struct TestBlobEntry {
    std::string name;  // empty: unnamed
    std::string alt_name = {};
    std::vector<TestBlobParam> params = {};
    // Forces a parameter block with count 0 when params is empty; otherwise such an entry has no
    // block and its offset stays 0.
    bool has_params = false;
    std::vector<std::vector<std::string>> name_lists = {};  // up to five
    std::vector<TestBlobEntry> nested = {};
    bool has_extra = false;  // an extra record of four zero words
};

struct TestBlobGroup {
    std::string name;
    std::vector<int32_t> children;  // entry indices (-1 the default entry)
    std::vector<std::string> tags = {};
};

class TestBlobWriter {
public:
    std::vector<TestBlobEntry> entries;  // the entry table
    TestBlobEntry default_entry{"default_entry"};
    std::vector<TestBlobGroup> groups;   // names 0 to n - 1 of the directory; other names give the default group
    TestBlobGroup default_group{"", {}};
    bool entry_name_directory = true;

    // Returns the index of n, appending it when new. Names are not moved or removed during a
    // build, so an index handed out stays valid.
    int32_t name_index(const std::string& n) {
        for (size_t i = 0; i < names_.size(); ++i)
            if (names_[i] == n) return static_cast<int32_t>(i);
        names_.push_back(n);
        return static_cast<int32_t>(names_.size() - 1);
    }

    std::vector<uint8_t> build() {
        // Group names take indices 0 to n - 1, so the directory's index i names group i.
        names_.clear();
        // Group names must be distinct: a repeated one adds no name, and every later group would
        // then sit off its index.
        for (const TestBlobGroup& g : groups) name_index(g.name);
        collect(default_entry);
        for (const TestBlobEntry& e : entries) collect(e);
        collect_group(default_group);
        for (const TestBlobGroup& g : groups) collect_group(g);

        out_.assign(32, 0);
        const int32_t dir = directory(names_);
        set(0, 3, dir);
        dir_ = dir;
        // The extra word comes first and the table position points past it, so index -1 reaches
        // the default record. The entry table below has the same shape.
        const int32_t group_table = reserve(static_cast<int32_t>(names_.size()) + 1) + 4;
        const int32_t entry_table = reserve(static_cast<int32_t>(entries.size()) + 1) + 4;
        set(0, 5, entry_table);
        set(0, 6, group_table);
        if (entry_name_directory) {
            // Unnamed entries contribute an empty text, which keeps index i of this directory on
            // entry i.
            std::vector<std::string> entry_names;
            for (const TestBlobEntry& e : entries) entry_names.push_back(e.name);
            set(0, 4, directory(entry_names));
        }
        // entry() runs before set_word takes the buffer's address, so growth of out_ inside it
        // does no harm. A pointer taken beforehand could dangle.
        set_word(entry_table - 4, entry(default_entry));
        for (size_t i = 0; i < entries.size(); ++i) set_word(entry_table + 4 * static_cast<int32_t>(i), entry(entries[i]));
        const int32_t fallback = group(default_group);
        set_word(group_table - 4, fallback);
        // Names that are not group names lead to the default group.
        for (size_t i = 0; i < names_.size(); ++i)
            set_word(group_table + 4 * static_cast<int32_t>(i), i < groups.size() ? group(groups[i]) : fallback);
        return out_;
    }

private:
    std::vector<std::string> names_;
    std::vector<uint8_t> out_;
    int32_t dir_ = 0;

    void collect(const TestBlobEntry& e) {
        if (!e.name.empty()) name_index(e.name);
        if (!e.alt_name.empty()) name_index(e.alt_name);
        for (const TestBlobParam& p : e.params) {
            name_index(p.key);
            if (p.kind == 3) name_index(p.text);
        }
        for (const auto& list : e.name_lists)
            for (const std::string& n : list) name_index(n);
        for (const TestBlobEntry& n : e.nested) collect(n);
    }
    void collect_group(const TestBlobGroup& g) {
        if (!g.name.empty()) name_index(g.name);
        for (const std::string& t : g.tags) name_index(t);
    }
    // Appends zeroed words and returns their byte position. Fields that are not set later
    // therefore read as 0.
    int32_t reserve(int32_t words) {
        const int32_t at = static_cast<int32_t>(out_.size());
        out_.resize(out_.size() + 4 * static_cast<size_t>(words), 0);
        return at;
    }
    void set_word(int32_t position, int32_t v) { std::memcpy(out_.data() + position, &v, 4); }
    void set(int32_t record, int32_t index, int32_t v) { set_word(record + 4 * index, v); }
    // Layout: count, n hashes, n offsets from the directory's own start, then the texts. For "ab"
    // and "c" the five words take 20 bytes, the offsets are 20 and 23, and the 25 bytes used are
    // padded to 28, so the next record starts on a word.
    int32_t directory(const std::vector<std::string>& texts) {
        const int32_t n = static_cast<int32_t>(texts.size());
        const int32_t at = reserve(1 + 2 * n);
        set(at, 0, n);
        for (int32_t i = 0; i < n; ++i) {
            set(at, 1 + i, static_cast<int32_t>(hash_name32(texts[i].c_str())));
            set(at, 1 + n + i, static_cast<int32_t>(out_.size()) - at);
            out_.insert(out_.end(), texts[i].begin(), texts[i].end());
            out_.push_back(0);
        }
        while (out_.size() % 4) out_.push_back(0);
        return at;
    }
    // Writes a 14-word record and, behind it, the blocks it points to. Absent names are stored as
    // -1, absent blocks as offset 0.
    int32_t entry(const TestBlobEntry& e) {
        const int32_t at = reserve(14);
        set(at, 1, dir_ - at);
        set(at, 2, e.name.empty() ? -1 : name_index(e.name));
        set(at, 3, e.alt_name.empty() ? -1 : name_index(e.alt_name));
        set(at, 4, static_cast<int32_t>(e.nested.size()));
        if (e.has_params || !e.params.empty()) {
            const int32_t p = reserve(3 + 4 * static_cast<int32_t>(e.params.size()));
            set(p, 1, dir_ - p);
            set(p, 2, static_cast<int32_t>(e.params.size()));
            for (size_t i = 0; i < e.params.size(); ++i) {
                const TestBlobParam& item = e.params[i];
                // Four words per parameter after the three-word head: the second one starts at
                // word 7, with its key in word 8.
                const int32_t base = 3 + 4 * static_cast<int32_t>(i);
                set(p, base + 1, name_index(item.key));
                set(p, base + 2, item.kind);
                set(p, base + 3, item.kind == 3 ? name_index(item.text) : item.raw);
            }
            set(at, 5, p - at);
        }
        // Five lists fill words 6 to 10. Further lists are not written, though their names are
        // still in the directory.
        for (size_t k = 0; k < e.name_lists.size() && k < 5; ++k) {
            const auto& list = e.name_lists[k];
            const int32_t l = reserve(3 + static_cast<int32_t>(list.size()));
            set(l, 1, dir_ - l);
            set(l, 2, static_cast<int32_t>(list.size()));
            for (size_t i = 0; i < list.size(); ++i) set(l, 3 + static_cast<int32_t>(i), name_index(list[i]));
            set(at, 6 + static_cast<int32_t>(k), l - at);
        }
        if (e.has_extra) set(at, 12, reserve(4) - at);
        if (!e.nested.empty()) {
            const int32_t table = reserve(static_cast<int32_t>(e.nested.size()));
            set(at, 13, table - at);
            for (size_t k = 0; k < e.nested.size(); ++k) {
                // The recursive call may move the buffer, so at and table are positions, not
                // pointers. The child's offset counts from the parent record, not from the table.
                const int32_t child = entry(e.nested[k]);
                set(table, static_cast<int32_t>(k), child - at);
            }
        }
        return at;
    }
    // Word 4 holds -at, which leads from the record back to the start of the blob. Empty child and
    // tag lists still get an offset, with count 0.
    int32_t group(const TestBlobGroup& g) {
        const int32_t at = reserve(9);
        set(at, 1, g.name.empty() ? -1 : name_index(g.name));
        set(at, 2, static_cast<int32_t>(g.children.size()));
        set(at, 3, static_cast<int32_t>(g.tags.size()));
        set(at, 4, -at);
        set(at, 5, dir_ - at);
        const int32_t children = reserve(static_cast<int32_t>(g.children.size()));
        for (size_t k = 0; k < g.children.size(); ++k) set(children, static_cast<int32_t>(k), g.children[k]);
        const int32_t tags = reserve(static_cast<int32_t>(g.tags.size()));
        for (size_t k = 0; k < g.tags.size(); ++k) set(tags, static_cast<int32_t>(k), name_index(g.tags[k]));
        set(at, 7, children - at);
        set(at, 8, tags - at);
        return at;
    }
};

// Blob bytes at a 16-byte boundary, as the library loads them.
struct AlignedBlob {
    std::vector<uint64_t> words;
    size_t size = 0;
    // Rounds up to whole words and adds one spare, so an empty blob still has storage: 20 bytes
    // give 3 + 1 words. size keeps the exact byte count.
    explicit AlignedBlob(const std::vector<uint8_t>& bytes) : words((bytes.size() + 7) / 8 + 1), size(bytes.size()) {
        if (!bytes.empty()) std::memcpy(words.data(), bytes.data(), bytes.size());
    }
    const void* data() const { return words.data(); }
    void* data() { return words.data(); }
};
