/*
 * Serves files from a map of byte vectors: open hands out a heap handle tied to one entry, read
 * and write work through that handle, and close deletes it.
 */
#pragma once
// An in-memory FileSystem service for the vector tests: whole files by path.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "script/binding/file_system.h"

class MemoryFiles final : public FileSystem {
public:
    std::map<std::string, std::vector<uint8_t>> files;
    int32_t reads = 0;

    FileHandle* open(const char* path, int32_t write, int32_t, int32_t) override {
        if (write) files[path].clear();
        auto it = files.find(path);
        if (it == files.end()) return nullptr;
        // Callers get the address of the first member, which the other methods cast back to the
        // whole Handle. The pointer to the bytes stays good while other files are added, because
        // std::map does not move its elements.
        return &(new Handle{{this, 0}, &it->second})->handle;
    }
    int64_t read(FileHandle* h, void* buffer, int64_t n) override {
        ++reads;
        auto* f = reinterpret_cast<Handle*>(h);
        // At position 8 of 10 bytes a request for 5 copies 2, and at or past the end it copies 0.
        // The position itself is not moved here.
        const int64_t left = static_cast<int64_t>(f->bytes->size()) - h->position;
        const int64_t k = std::max<int64_t>(0, std::min(n, left));
        if (k) std::memcpy(buffer, f->bytes->data() + h->position, static_cast<size_t>(k));
        return k;
    }
    int64_t write(FileHandle* h, const void* data, int64_t n) override {
        auto* f = reinterpret_cast<Handle*>(h);
        const auto* p = static_cast<const uint8_t*>(data);
        f->bytes->insert(f->bytes->end(), p, p + n);
        return n;
    }
    int64_t size(FileHandle* h) override { return static_cast<int64_t>(reinterpret_cast<Handle*>(h)->bytes->size()); }
    void close(FileHandle* h) override { delete reinterpret_cast<Handle*>(h); }

private:
    struct Handle {
        FileHandle handle;
        std::vector<uint8_t>* bytes;
    };
};
