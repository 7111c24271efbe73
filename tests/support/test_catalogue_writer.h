/*
 * Lays out a catalogue, or a text map, front to back in one growing byte buffer. Space for each
 * table is added first and filled in as the data behind it gets its position. Table rows hold
 * positions from the start of the block, whereas name and string offsets count from the directory
 * or list that contains them. Alignment is restored after texts, because these end on arbitrary
 * bytes.
 */
#pragma once
// Writes record catalogues for tests: header {group count, directory offset, group table offset},
// the string-list table from byte 12, the name directory, the group table, the records of each
// group (48-byte head, 32-byte aliases, text padded to 16) and the string lists; and text maps:
// {count, directory offset}, the record offsets from byte 8, the name directory, then each record
// (16-byte head holding the text's length, the text) on a 4-byte boundary.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "script/binding/hash.h"

// Tags are bit numbers 0 to 255, which fill the first 32 bytes of the record head.
struct TestCatalogRecord {
    std::vector<int> tags;
    std::string name;
    uint8_t kind = 0;
    std::vector<std::string> aliases = {};
    std::string text = {};
};
struct TestCatalogGroup {
    std::string name;
    std::vector<TestCatalogRecord> records;
    std::vector<std::string> strings = {};
};

class TestCatalogWriter {
public:
    std::vector<TestCatalogGroup> groups;

    std::vector<uint8_t> build() {
        const int32_t n = static_cast<int32_t>(groups.size());
        // The string-list table is sized here but filled last, once the lists have positions. With
        // three groups the directory starts at byte 24.
        out_.assign(12 + 4 * static_cast<size_t>(n), 0);
        put(0, n);
        // Name directory.
        const int32_t dir = static_cast<int32_t>(out_.size());
        put(4, dir);
        grow(4 + 8 * n);
        put(dir, n);
        for (int32_t i = 0; i < n; ++i) {
            put(dir + 4 + 4 * i, static_cast<int32_t>(hash_name32(groups[i].name.c_str())));
            put(dir + 4 + 4 * (n + i), static_cast<int32_t>(out_.size()) - dir);
            text(groups[i].name);
        }
        align(16);
        const int32_t table = static_cast<int32_t>(out_.size());
        put(8, table);
        grow(12 * n);
        // Each row holds the position of the group's first record, the record count and the
        // group's own index, which is also its directory index.
        for (int32_t g = 0; g < n; ++g) {
            align(16);
            put(table + 12 * g, static_cast<int32_t>(out_.size()));
            put(table + 12 * g + 4, static_cast<int32_t>(groups[g].records.size()));
            put(table + 12 * g + 8, g);
            for (const TestCatalogRecord& r : groups[g].records) record(r);
        }
        for (int32_t g = 0; g < n; ++g) {
            align(4);
            const int32_t list = static_cast<int32_t>(out_.size());
            put(12 + 4 * g, list);
            const auto& s = groups[g].strings;
            const int32_t k = static_cast<int32_t>(s.size());
            grow(4 + 8 * k);
            put(list, k);
            for (int32_t i = 0; i < k; ++i) {
                // The k words after the count stay 0; the offsets follow them, in the place they
                // have in the name directory.
                put(list + 4 + 4 * (k + i), static_cast<int32_t>(out_.size()) - list);
                text(s[i]);
            }
        }
        align(4);
        return out_;
    }

private:
    std::vector<uint8_t> out_;
    void grow(int32_t n) { out_.resize(out_.size() + static_cast<size_t>(n), 0); }
    // Overwrites four bytes that must already exist; it does not grow the buffer.
    void put(int32_t at, int32_t v) { std::memcpy(out_.data() + at, &v, 4); }
    void text(const std::string& s) {
        out_.insert(out_.end(), s.begin(), s.end());
        out_.push_back(0);
    }
    void align(size_t a) {
        while (out_.size() % a) out_.push_back(0);
    }
    void record(const TestCatalogRecord& r) {
        const size_t at = out_.size();
        grow(48);
        // Tag 19 sets bit 3 of byte 2, the value 0x08.
        for (int b : r.tags) out_[at + static_cast<size_t>(b / 8)] |= static_cast<uint8_t>(1u << (b % 8));
        // At most ten characters are copied, so byte 42 stays 0 and ends even a cut name before
        // the kind in byte 43.
        std::memcpy(out_.data() + at + 32, r.name.c_str(), r.name.size() < 10 ? r.name.size() : 10);
        out_[at + 43] = r.kind;
        put(static_cast<int32_t>(at + 44), static_cast<int32_t>(r.aliases.size()));
        for (const std::string& a : r.aliases) {
            const size_t slot = out_.size();
            grow(32);
            // Copying at most 31 characters leaves the slot's last byte 0 as terminator.
            std::memcpy(out_.data() + slot, a.c_str(), a.size() < 31 ? a.size() : 31);
        }
        text(r.text);
        // Records start on a multiple of 16, so padding the buffer also pads the record. A
        // five-character text with one alias takes 48 + 32 + 6 = 86 bytes, padded to 96; the
        // formula gives 101 rounded down to 96.
        align(16);
        // The record's size is (strlen(text) + 32 m + 64) rounded down to 16.
        const size_t expected = (r.text.size() + 32 * r.aliases.size() + 64) & ~size_t{15};
        if (out_.size() - at != expected) out_.clear();  // the writer and the layout disagree: an empty, refused block
    }
};

struct TestTextMapEntry {
    std::string name;
    std::string text;
};

inline std::vector<uint8_t> build_test_text_map(const std::vector<TestTextMapEntry>& entries) {
    const int32_t n = static_cast<int32_t>(entries.size());
    std::vector<uint8_t> out(8 + 4 * static_cast<size_t>(n), 0);
    // Takes a position and reads out.data() on each call, so it keeps working after the vector has
    // moved.
    const auto put = [&](size_t at, int32_t v) { std::memcpy(out.data() + at, &v, 4); };
    const auto text = [&](const std::string& t) {
        out.insert(out.end(), t.begin(), t.end());
        out.push_back(0);
    };
    const auto align = [&] {
        while (out.size() % 4) out.push_back(0);
    };
    put(0, n);
    const size_t dir = out.size();
    put(4, static_cast<int32_t>(dir));
    out.resize(dir + 4 + 8 * static_cast<size_t>(n), 0);
    put(dir, n);
    for (int32_t i = 0; i < n; ++i) {
        put(dir + 4 + 4 * static_cast<size_t>(i), static_cast<int32_t>(hash_name32(entries[i].name.c_str())));
        put(dir + 4 + 4 * static_cast<size_t>(n + i), static_cast<int32_t>(out.size() - dir));
        text(entries[i].name);
    }
    for (int32_t i = 0; i < n; ++i) {
        // For one entry "a" with text "hi", the directory is at 12 and its name ends at 26, so the
        // record starts at 28. Its text ends at 47 and the block at 48.
        align();
        const size_t record = out.size();
        put(8 + 4 * static_cast<size_t>(i), static_cast<int32_t>(record));
        out.resize(record + 16, 0);
        // The length leaves out the terminating zero that follows the text.
        put(record, static_cast<int32_t>(entries[i].text.size()));
        text(entries[i].text);
    }
    align();
    return out;
}
