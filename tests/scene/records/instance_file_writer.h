#pragma once
// Writes instance files for tests: the index (count, then {length, name, 0, first, count} per
// entry), then 60-byte source records.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct InstanceFileWriter {
    struct Entry {
        std::string name;
        int32_t first;
        int32_t count;
    };
    std::vector<Entry> entries;
    std::vector<uint8_t> records;

    InstanceFileWriter& run(const std::string& name, int32_t first, int32_t count) {
        entries.push_back({name, first, count});
        return *this;
    }
    // A source record: position, heading, the copied values (24..47 filled with `fill`), flags
    // and the two trailing values.
    InstanceFileWriter& record(float x, float y, float z, float heading, uint32_t flags, float fill = 0.5f) {
        float r[15] = {x, y, z, 0.0f, heading, 0.0f, fill, fill, fill, fill, fill, fill, 0.0f, 7.0f, 8.0f};
        std::memcpy(&r[12], &flags, 4);
        const auto* b = reinterpret_cast<const uint8_t*>(r);
        records.insert(records.end(), b, b + 60);
        return *this;
    }
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        put(out, static_cast<uint32_t>(entries.size()));
        for (const Entry& e : entries) {
            put(out, static_cast<uint32_t>(e.name.size()));
            out.insert(out.end(), e.name.begin(), e.name.end());
            out.push_back(0);
            put(out, static_cast<uint32_t>(e.first));
            put(out, static_cast<uint32_t>(e.count));
        }
        out.insert(out.end(), records.begin(), records.end());
        return out;
    }
    static void put(std::vector<uint8_t>& out, uint32_t v) {
        const auto* b = reinterpret_cast<const uint8_t*>(&v);
        out.insert(out.end(), b, b + 4);
    }
};
