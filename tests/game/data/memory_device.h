/*
 * Serves byte vectors kept under path names through the FileDevice interface, and builds such
 * vectors field by field. The constructor enters the object under the data mount of its own device
 * map, which a loader receives from map(). open records the path, selects the vector and rewinds
 * the one shared stream, so a single file can be open at a time. read copies from the stream's
 * position and does not advance it.
 */
#pragma once
// Data files in memory for loader tests: a file device over named byte vectors, mounted under
// the data mount of a device map, and a little-endian writer for the files' fields.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/data/tags/chunk_reader.h"
#include "script/binding/name_hash_map.h"

class MemoryFiles : public FileDevice {
public:
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> opened;
    int closes = 0;

    MemoryFiles() {
        devices.init(16);
        bool found = false;
        NameHandle* mount = StringPool::instance().intern(kDataMount);
        const int32_t slot = devices.find_or_insert(NameArg(mount), &found);
        devices.key_at(slot) = mount;
        // The map stores the object's address as raw bytes, so a MemoryFiles must not be moved or
        // copied.
        FileDevice* self = this;
        std::memcpy(devices.value_at(slot), &self, sizeof self);
    }
    ~MemoryFiles() override { devices.release_all(); }

    const NameHashMap* map() const { return &devices; }

    FileStream* open(const char* path, int32_t, int32_t, int32_t) override {
        opened.emplace_back(path);
        auto it = files.find(path);
        if (it == files.end()) return nullptr;
        current = &it->second;
        stream = {this, 0};
        return &stream;
    }
    void close(FileStream*) override { ++closes; }
    int32_t read(FileStream* s, void* buffer, int32_t size) override {
        // Past the end, left is negative and the result 0; with 10 bytes, position 8 and size 4 it
        // is 2.
        const int64_t left = static_cast<int64_t>(current->size()) - s->position;
        const int32_t n = static_cast<int32_t>(left < size ? left : size);
        if (n > 0) std::memcpy(buffer, current->data() + s->position, static_cast<size_t>(n));
        return n < 0 ? 0 : n;
    }

private:
    NameHashMap devices;
    FileStream stream{this, 0};
    std::vector<uint8_t>* current = nullptr;
};

struct LeWriter {
    std::vector<uint8_t> bytes;
    LeWriter& u8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    LeWriter& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    LeWriter& text(const std::string& s, size_t width) {
        // Longer text is cut at width without a terminator, shorter text is padded with zeros.
        for (size_t i = 0; i < width; ++i) bytes.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
        return *this;
    }
    LeWriter& fill(uint8_t v, size_t n) {
        bytes.insert(bytes.end(), n, v);
        return *this;
    }
};
