/*
 * Implements the file service over a map, with a handle that joins the service's record to the
 * stored bytes. Tests can fill or inspect `files` directly and see in `opened` each path asked
 * for, including those not found.
 */
#pragma once
// An in-memory file-system service for tests: whole files by path, written and read in place.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/services/file_system_service.h"

class MemoryFileSystem final : public FileSystemService {
public:
    std::map<std::string, std::vector<uint8_t>> files;
    std::string folder = "recordings";
    std::vector<std::string> opened;

    FileRecord* open(const char* path, bool write, bool, int32_t) override {
        opened.push_back(path);
        // Opening for writing creates or empties the entry, so the lookup below succeeds; a read
        // of an unknown path gives null.
        if (write) files[path].clear();
        auto it = files.find(path);
        if (it == files.end()) return nullptr;
        auto* f = new Handle{{this, 0}, &it->second};
        return &f->record;
    }
    uint32_t read(FileRecord* file, void* buffer, uint32_t bytes) override {
        auto* h = reinterpret_cast<Handle*>(file);
        // The position is read but not advanced, so the caller must move it. At or past the end
        // the read gives 0.
        const int64_t left = static_cast<int64_t>(h->bytes->size()) - file->position;
        const uint32_t n = left <= 0 ? 0 : (bytes < left ? bytes : static_cast<uint32_t>(left));
        if (n) std::memcpy(buffer, h->bytes->data() + file->position, n);
        return n;
    }
    uint32_t write(FileRecord* file, const void* buffer, uint32_t bytes) override {
        auto* h = reinterpret_cast<Handle*>(file);
        const auto* p = static_cast<const uint8_t*>(buffer);
        // Writes append, whatever the record's position.
        h->bytes->insert(h->bytes->end(), p, p + bytes);
        return bytes;
    }
    int32_t size(FileRecord* file) override { return static_cast<int32_t>(reinterpret_cast<Handle*>(file)->bytes->size()); }
    void close(FileRecord* file) override { delete reinterpret_cast<Handle*>(file); }
    const char* folder_name() const override { return folder.c_str(); }

private:
    struct Handle {
        // Must stay the first member: the casts between record and handle rely on their sharing an
        // address.
        FileRecord record;
        std::vector<uint8_t>* bytes;
    };
};
