#pragma once
// Builds position-independent blobs (tests and tools): words are appended, self-relative offset
// fields point at positions patched once everything is laid out, and texts go at the end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class BlobWriter {
public:
    std::vector<uint8_t> out;

    size_t word(uint32_t v) {
        const size_t at = out.size();
        out.resize(at + 4);
        std::memcpy(out.data() + at, &v, 4);
        return at;
    }
    size_t bytes(const void* data, size_t n) {
        const size_t at = out.size();
        out.resize(at + n);
        if (n) std::memcpy(out.data() + at, data, n);
        return at;
    }
    void align(size_t a) {
        while (out.size() % a) out.push_back(0);
    }
    size_t here() const { return out.size(); }
    void set(size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }
    // The offset field at `field` will name `target` (relative to `base`, the field by default).
    void point(size_t field, size_t target) { point_from(field, target, field); }
    void point_from(size_t field, size_t target, size_t base) { fixes_.push_back({field, target, base}); }
    // The offset field will name a zero-terminated copy of the text, relative to `base`.
    void text(size_t field, const std::string& s) { text_from(field, s, field); }
    void text_from(size_t field, const std::string& s, size_t base) { strings_.push_back({field, base, s}); }
    std::vector<uint8_t> finish() {
        for (const Text& t : strings_) {
            point_from(t.field, out.size(), t.base);
            out.insert(out.end(), t.s.begin(), t.s.end());
            out.push_back(0);
            align(4);
        }
        for (const Fix& f : fixes_) {
            const int32_t rel = static_cast<int32_t>(static_cast<int64_t>(f.target) - static_cast<int64_t>(f.base));
            std::memcpy(out.data() + f.field, &rel, 4);
        }
        return out;
    }

private:
    struct Fix {
        size_t field, target, base;
    };
    struct Text {
        size_t field, base;
        std::string s;
    };
    std::vector<Fix> fixes_;
    std::vector<Text> strings_;
};
