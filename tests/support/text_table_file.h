#pragma once
// Builds text-table files for tests: int32 count, then per pair int32 length + key bytes, int32
// length + text bytes, all little-endian, written here independently of the loader.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline std::string text_table_file(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put32(static_cast<uint32_t>(pairs.size()));
    for (const auto& [key, text] : pairs) {
        put32(static_cast<uint32_t>(key.size()));
        out += key;
        put32(static_cast<uint32_t>(text.size()));
        out += text;
    }
    return out;
}
