/*
 * Serves blob loads from a map of byte vectors: open hands out a stream that points into the map,
 * read copies and advances it, and close deletes it.
 */
#pragma once
// An in-memory file source for blob loads in tests: named byte strings, read whole.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "script/binding/blob_registry.h"

class MemoryBlobFiles final : public BlobFileSource {
public:
    std::map<std::string, std::vector<uint8_t>> files;
    int opens = 0;

    BlobStream* open(const char* path, uint32_t, uint32_t) override {
        auto it = files.find(path);
        if (it == files.end()) return nullptr;
        ++opens;
        // The stream borrows the vector, so its entry must stay in `files` until close.
        return new BlobStream{&it->second, 0};
    }
    uint32_t read(BlobStream* stream, void* buffer, uint32_t n) override {
        auto* bytes = static_cast<std::vector<uint8_t>*>(stream->handle);
        const uint64_t left = bytes->size() - stream->position;
        // Reads stop at the end: with 10 bytes, position 8 and n = 4, two are copied.
        const uint32_t k = static_cast<uint32_t>(n < left ? n : left);
        std::memcpy(buffer, bytes->data() + stream->position, k);
        stream->position += k;
        return k;
    }
    void close(BlobStream* stream) override { delete stream; }
    int64_t size(BlobStream* stream) override { return static_cast<int64_t>(static_cast<std::vector<uint8_t>*>(stream->handle)->size()); }
};
