#pragma once
// Writers of the packed blobs that choice tables, value tables, named rows and nine-slot tables
// read: a header of offset words, the entry-name hash list at word 2, then the sections. Hashes
// are computed here from their definition (32-bit FNV-1a over sign-extended bytes).
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace choice_blob {

inline uint32_t fnv1a_signed(const std::string& s) {
    uint32_t h = 0x811C9DC5u;
    for (char c : s) {
        h ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        h *= 16777619u;
    }
    return h;
}

class Bytes {
public:
    explicit Bytes(size_t header_words) : data_(header_words * 4, 0) {}
    size_t size() const { return data_.size(); }
    void set_word(size_t i, uint32_t v) { std::memcpy(&data_[i * 4], &v, 4); }
    uint32_t offset() const { return static_cast<uint32_t>(data_.size()); }
    uint32_t append(const void* p, size_t n) {
        const uint32_t at = offset();
        const auto* b = static_cast<const unsigned char*>(p);
        data_.insert(data_.end(), b, b + n);
        while (data_.size() % 4) data_.push_back(0);
        return at;
    }
    uint32_t append_word(uint32_t v) { return append(&v, 4); }
    void align(size_t n) {
        while (data_.size() % n) data_.push_back(0);
    }
    uint32_t append_names(const std::vector<std::string>& names) {
        const uint32_t at = append_word(static_cast<uint32_t>(names.size()));
        for (const std::string& n : names) append_word(fnv1a_signed(n));
        return at;
    }
    // {count, count hash words, count uint16 offsets from the list start, texts}.
    uint32_t append_name_list(const std::vector<std::string>& names) {
        std::vector<unsigned char> list(4 + 6 * names.size(), 0);
        const uint32_t n = static_cast<uint32_t>(names.size());
        std::memcpy(list.data(), &n, 4);
        for (size_t i = 0; i < names.size(); ++i) {
            const uint32_t h = fnv1a_signed(names[i]);
            std::memcpy(&list[4 + 4 * i], &h, 4);
            const uint16_t at = static_cast<uint16_t>(list.size());
            std::memcpy(&list[4 + 4 * names.size() + 2 * i], &at, 2);
            list.insert(list.end(), names[i].begin(), names[i].end());
            list.push_back(0);
        }
        return append(list.data(), list.size());
    }
    std::string str() const { return std::string(data_.begin(), data_.end()); }

private:
    std::vector<unsigned char> data_;
};

struct ChoiceEntry {
    std::string name;
    int32_t kind = 0;
    int32_t side = 0;
    int32_t records[36][6] = {};
};

// Word 3 kinds, word 4 side flags, word 5/6 the record grid, word 7 + i entry i's records,
// 246 + i the lists, 282 + 36 a + i the lists of group a.
inline std::string choice_table(const std::vector<ChoiceEntry>& entries,
                                const std::map<int, std::vector<std::string>>& lists_by_word) {
    Bytes b(426);
    std::vector<std::string> names;
    for (const ChoiceEntry& e : entries) names.push_back(e.name);
    b.set_word(2, b.append_names(names));
    std::vector<int32_t> kinds, sides;
    for (const ChoiceEntry& e : entries) kinds.push_back(e.kind), sides.push_back(e.side);
    b.set_word(3, b.append(kinds.data(), kinds.size() * 4));
    b.set_word(4, b.append(sides.data(), sides.size() * 4));
    const uint32_t grid = b.offset();
    for (const ChoiceEntry& e : entries) b.append(e.records, sizeof e.records);
    b.set_word(5, grid);
    b.set_word(6, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) b.set_word(7 + i, grid + static_cast<uint32_t>(864 * i));
    for (const auto& [word, list] : lists_by_word) b.set_word(static_cast<size_t>(word), b.append_name_list(list));
    return b.str();
}

// Word 3/4 the value grid, word 5 + i entry i's row of 36 floats.
inline std::string value_table(const std::vector<std::pair<std::string, std::vector<float>>>& rows) {
    Bytes b(5 + rows.size());
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r.first);
    b.set_word(2, b.append_names(names));
    const uint32_t grid = b.offset();
    for (const auto& r : rows) {
        std::vector<float> row(36, 0.0f);
        for (size_t k = 0; k < r.second.size() && k < 36; ++k) row[k] = r.second[k];
        b.append(row.data(), 144);
    }
    b.set_word(3, grid);
    b.set_word(4, static_cast<uint32_t>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) b.set_word(5 + i, grid + static_cast<uint32_t>(144 * i));
    return b.str();
}

// Word 5: the array of row offsets, one per entry; rows stored in reverse entry order.
inline std::string row_table(const std::vector<std::pair<std::string, std::vector<float>>>& rows) {
    Bytes b(6);
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r.first);
    b.set_word(2, b.append_names(names));
    std::vector<uint32_t> offsets(rows.size());
    for (size_t i = rows.size(); i-- > 0;) {
        std::vector<float> row(36, 0.0f);
        for (size_t k = 0; k < rows[i].second.size() && k < 36; ++k) row[k] = rows[i].second[k];
        offsets[i] = b.append(row.data(), 144);
    }
    b.set_word(5, b.append(offsets.data(), offsets.size() * 4));
    return b.str();
}

// Word 2 the names, word 4 the default row block, word 5 + i the row block of entry i; a slot is
// {rotation, position}, position.x holding 100 row + slot for the test.
inline std::string nine_slot_table(const std::vector<std::string>& names) {
    Bytes b(5 + names.size());
    b.set_word(2, b.append_names(names));
    auto row = [&](int tag) {
        b.align(16);  // slots are 16-byte aligned
        std::vector<float> slots(18 * 8, 0.0f);
        for (int s = 0; s < 18; ++s) {
            slots[8 * s + 3] = 1.0f;
            slots[8 * s + 4] = float(100 * tag + s);
        }
        return b.append(slots.data(), slots.size() * 4);
    };
    b.set_word(4, row(0));
    for (size_t i = 0; i < names.size(); ++i) b.set_word(5 + i, row(static_cast<int>(i) + 1));
    return b.str();
}

}  // namespace choice_blob
