#pragma once
// Writes interpolation-set blobs for tests: a 20-byte header whose words at 12 and 16 give the
// offsets of the set count and of the record-offset table, the count, the table, then one record
// per set (8 unread bytes, code, active word, sample count, 4 unread bytes, 32-byte samples).
#include <cstdint>
#include <cstring>
#include <vector>

struct BlobSample {
    float px, py, ax, ay, hx, hy, radius;
};
struct BlobSet {
    int32_t code = 0;
    int32_t active = 1;
    std::vector<BlobSample> samples;
};

class InterpolationBlobWriter {
public:
    std::vector<BlobSet> sets;

    std::vector<uint8_t> write() const {
        std::vector<uint8_t> out(20, 0xCD);  // unread header bytes are filled, not zero
        put32(out, 12, 20);
        put32(out, 16, 24);
        push32(out, static_cast<uint32_t>(sets.size()));
        const size_t table = out.size();
        out.resize(out.size() + 4 * sets.size());
        for (size_t i = 0; i < sets.size(); ++i) {
            put32(out, table + 4 * i, static_cast<uint32_t>(out.size()));
            const BlobSet& s = sets[i];
            push32(out, 0xAAAAAAAAu);
            push32(out, 0xBBBBBBBBu);
            push32(out, static_cast<uint32_t>(s.code));
            push32(out, static_cast<uint32_t>(s.active));
            push32(out, static_cast<uint32_t>(s.samples.size()));
            push32(out, 0xCCCCCCCCu);
            for (const BlobSample& p : s.samples) {
                for (float f : {p.px, p.py, p.ax, p.ay, p.hx, p.hy, p.radius}) pushf(out, f);
                push32(out, 0xDDDDDDDDu);
            }
        }
        return out;
    }
    static void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) out[at + k] = static_cast<uint8_t>(v >> (8 * k));  // little-endian
    }
    static void push32(std::vector<uint8_t>& out, uint32_t v) {
        out.resize(out.size() + 4);
        put32(out, out.size() - 4, v);
    }
    static void pushf(std::vector<uint8_t>& out, float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        push32(out, v);
    }
};
