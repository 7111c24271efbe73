#pragma once
// Test writers for schema blobs: a saved blob is taken apart by an independent reader of the
// layout table and put together again in the other byte order, or with chosen members dropped,
// widened to another built-in or given another element count. Records are re-packed element by
// element, so the reshaped blob holds the same values under the new layouts.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "records/layouts/schema_blob.h"
#include "tests/records/record_test_support.h"

namespace blob_test {

using records_test::fnv;

struct Field {
    uint32_t hash;
    uint32_t offset;
    uint16_t layout;
    uint16_t count;
    uint32_t source_hash = 0;  // the name whose values the field takes when rebuilt (0: its own)
};
struct Layout {
    uint32_t hash;
    uint32_t size;
    std::vector<Field> fields;  // in offset order
};
struct Table {
    uint8_t version = 1;
    uint8_t flags = 0;
    std::vector<Layout> layouts;  // layout i has index i
    uint32_t size = 0;            // bytes of the table in the blob
};

// Widths and signedness of the built-ins, by index from 65000.
inline uint32_t builtin_width(uint16_t index) {
    static const uint32_t widths[13] = {1, 1, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 16};
    return index == 0xFFFF ? 1 : widths[index - 65000];
}
inline bool builtin_signed(uint16_t index) {
    return index == 65002 || index == 65004 || index == 65006 || index == 65008;
}

inline uint64_t get(const std::vector<uint8_t>& b, size_t pos, uint32_t width, bool big) {
    uint64_t v = 0;
    for (uint32_t i = 0; i < width; ++i) {
        const uint64_t byte = pos + i < b.size() ? b[pos + i] : 0;
        v |= big ? byte << (8 * (width - 1 - i)) : byte << (8 * i);
    }
    return v;
}
inline void put(std::vector<uint8_t>& b, size_t pos, uint64_t v, uint32_t width, bool big) {
    if (b.size() < pos + width) b.resize(pos + width, 0);
    for (uint32_t i = 0; i < width; ++i) b[pos + i] = uint8_t(big ? v >> (8 * (width - 1 - i)) : v >> (8 * i));
}

// Reads the layout table of a blob written in little-endian order.
inline Table parse(const std::vector<uint8_t>& b) {
    Table t;
    size_t p = 0;
    auto u8 = [&] { return uint8_t(get(b, p++, 1, false)); };
    auto u16 = [&] { uint16_t v = uint16_t(get(b, p, 2, false)); p += 2; return v; };
    auto u32 = [&] { uint32_t v = uint32_t(get(b, p, 4, false)); p += 4; return v; };
    if (u32() != 0x1234EDBC) return t;
    t.version = u8();
    t.flags = u8();
    const uint16_t n = u16();
    std::vector<uint32_t> hash_of(n);
    for (uint16_t i = 0; i < n; ++i) {
        const uint32_t h = u32();
        hash_of[u16()] = h;
    }
    for (uint16_t i = 0; i < n; ++i) {
        Layout l;
        l.hash = hash_of[i];
        const uint16_t m = u16();
        l.size = u32();
        for (uint16_t f = 0; f < m; ++f) {
            Field field;
            field.hash = u32();
            field.offset = u32();
            field.layout = u16();
            field.count = u16();
            l.fields.push_back(field);
        }
        std::sort(l.fields.begin(), l.fields.end(), [](const Field& a, const Field& c) { return a.offset < c.offset; });
        t.layouts.push_back(l);
    }
    t.size = uint32_t(p);
    return t;
}

inline void emit_table(std::vector<uint8_t>& out, const Table& t, bool big) {
    size_t p = 0;
    auto w = [&](uint64_t v, uint32_t width) { put(out, p, v, width, big); p += width; };
    w(0x1234EDBC, 4);
    w(t.version, 1);
    w(t.flags & ~1u, 1);  // stored names are not carried over
    w(t.layouts.size(), 2);
    for (size_t i = 0; i < t.layouts.size(); ++i) {
        w(t.layouts[i].hash, 4);
        w(i, 2);
    }
    for (const Layout& l : t.layouts) {
        w(l.fields.size(), 2);
        w(l.size, 4);
        for (const Field& f : l.fields) {
            w(f.hash, 4);
            w(f.offset, 4);
            w(f.layout, 2);
            w(f.count, 2);
        }
    }
}

inline int find_layout(const Table& t, const std::string& name) {
    for (size_t i = 0; i < t.layouts.size(); ++i) {
        if (t.layouts[i].hash == fnv(name)) return int(i);
    }
    return -1;
}

// One change of a member: drop it, or store it as `builtin` (a built-in index) with `count`
// elements (0 keeps the count); a `rename` stores it under another name (its values are not
// carried over, as a reader looking for the old name would see it, unless `carry` is set, as a
// writer of another layout version would have stored them).
struct Edit {
    std::string layout;
    std::string field;
    bool drop = false;
    uint16_t builtin = 0;
    uint16_t count = 0;
    std::string rename = {};
    bool carry = false;
};

class Reshaper {
public:
    Reshaper(const std::vector<uint8_t>& blob, std::string root) : in_(blob), root_(std::move(root)) {
        from_ = parse(blob);
        to_ = from_;
    }

    // Applies the edits to the layouts and lays every changed layout out again.
    Reshaper& apply(const std::vector<Edit>& edits) {
        for (const Edit& e : edits) {
            const int li = find_layout(to_, e.layout);
            if (li < 0) continue;
            auto& fields = to_.layouts[li].fields;
            for (size_t f = 0; f < fields.size(); ++f) {
                if (fields[f].hash != fnv(e.field)) continue;
                if (e.drop) {
                    fields.erase(fields.begin() + long(f));
                } else {
                    if (e.builtin) fields[f].layout = e.builtin;
                    if (e.count) fields[f].count = e.count;
                    if (!e.rename.empty()) {
                        if (e.carry) fields[f].source_hash = fields[f].hash;
                        fields[f].hash = fnv(e.rename);
                    }
                }
                break;
            }
        }
        // Sizes depend on nested layouts: repeat until stable.
        for (int pass = 0; pass < 8; ++pass) {
            for (Layout& l : to_.layouts) {
                uint32_t offset = 0;
                for (Field& f : l.fields) {
                    f.offset = offset;
                    offset += width_of(to_, f.layout) * f.count;
                }
                l.size = offset;
            }
        }
        return *this;
    }

    // The blob in the chosen byte order under the edited layouts.
    std::vector<uint8_t> build(bool big) const {
        std::vector<uint8_t> out;
        emit_table(out, to_, big);
        const uint32_t base = uint32_t(out.size());
        const int root = find_layout(from_, root_);
        if (root >= 0) {
            out.resize(base + to_.layouts[root].size, 0);
            copy_record(out, big, root, from_.size, base);
        }
        return out;
    }

private:
    static uint32_t width_of(const Table& t, uint16_t layout) {
        if (layout >= 65000) return builtin_width(layout);
        return t.layouts[layout].size;
    }

    // Copies record `li` from the source position to the destination position, field by field.
    void copy_record(std::vector<uint8_t>& out, bool big, int li, size_t src, size_t dst) const {
        const Layout& from = from_.layouts[li];
        const Layout& to = to_.layouts[li];
        for (const Field& tf : to.fields) {
            const Field* sf = nullptr;
            const uint32_t wanted = tf.source_hash ? tf.source_hash : tf.hash;
            for (const Field& f : from.fields) {
                if (f.hash == wanted) sf = &f;
            }
            if (!sf) continue;
            const uint16_t n = std::min(sf->count, tf.count);
            for (uint16_t k = 0; k < n; ++k) {
                if (sf->layout < 65000) {
                    copy_record(out, big, sf->layout, src + sf->offset + size_t(k) * from_.layouts[sf->layout].size,
                                dst + tf.offset + size_t(k) * to_.layouts[tf.layout].size);
                    continue;
                }
                copy_scalar(out, big, *sf, tf, src + sf->offset, dst + tf.offset, k);
            }
        }
    }

    void copy_scalar(std::vector<uint8_t>& out, bool big, const Field& sf, const Field& tf, size_t src, size_t dst,
                     uint16_t k) const {
        const uint32_t sw = builtin_width(sf.layout);
        const uint32_t tw = builtin_width(tf.layout);
        if (sf.layout == 65012) {  // vectors: four floats
            for (int c = 0; c < 4; ++c) put(out, dst + k * 16 + c * 4, get(in_, src + k * 16 + c * 4, 4, false), 4, big);
            return;
        }
        uint64_t v = get(in_, src + size_t(k) * sw, sw, false);
        const bool float_in = sf.layout == 65010 || sf.layout == 65011;
        const bool float_out = tf.layout == 65010 || tf.layout == 65011;
        if (float_in || float_out) {
            double d;
            if (sf.layout == 65010) {
                float f;
                uint32_t bits = uint32_t(v);
                std::memcpy(&f, &bits, 4);
                d = f;
            } else if (sf.layout == 65011) {
                std::memcpy(&d, &v, 8);
            } else {
                d = double(int64_t(v));
            }
            if (tf.layout == 65010) {
                float f = float(d);
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                v = bits;
            } else if (tf.layout == 65011) {
                std::memcpy(&v, &d, 8);
            } else {
                v = uint64_t(int64_t(d));
            }
        } else if (builtin_signed(sf.layout) && sw < 8 && (v >> (8 * sw - 1)) & 1) {
            v |= ~0ull << (8 * sw);  // sign-extend into the wider field
        }
        put(out, dst + size_t(k) * tw, v, tw, big);
    }

    std::vector<uint8_t> in_;
    std::string root_;
    Table from_;
    Table to_;
};

// The blob in the other byte order, nothing else changed.
inline std::vector<uint8_t> other_order(const std::vector<uint8_t>& blob, const std::string& root) {
    return Reshaper(blob, root).apply({}).build(true);
}
inline std::vector<uint8_t> reshape(const std::vector<uint8_t>& blob, const std::string& root,
                                    const std::vector<Edit>& edits, bool big = false) {
    return Reshaper(blob, root).apply(edits).build(big);
}

// Byte position of a field of the root record in a little-endian blob; -1 when missing.
inline long root_field_pos(const std::vector<uint8_t>& blob, const std::string& root, const std::string& field) {
    const Table t = parse(blob);
    const int li = find_layout(t, root);
    if (li < 0) return -1;
    for (const Field& f : t.layouts[li].fields) {
        if (f.hash == fnv(field)) return long(t.size + f.offset);
    }
    return -1;
}

// Byte position of a nested field in a little-endian blob, from the root record down a path of
// (layout, field) steps (the first element of each nested member); -1 when a step is missing.
inline long field_pos(const std::vector<uint8_t>& blob, const std::vector<std::pair<std::string, std::string>>& path) {
    const Table t = parse(blob);
    long pos = long(t.size);
    for (const auto& [layout, field] : path) {
        const int li = find_layout(t, layout);
        if (li < 0) return -1;
        long step = -1;
        for (const Field& f : t.layouts[li].fields) {
            if (f.hash == fnv(field)) step = long(f.offset);
        }
        if (step < 0) return -1;
        pos += step;
    }
    return pos;
}

inline std::vector<uint8_t> save(const SchemaRecordType& type, const void* object) {
    ByteBuffer b;
    b.init();
    if (!SchemaBlob::save(type, object, b)) return {};
    std::vector<uint8_t> bytes(b.data, b.data + b.size);
    b.release();
    return bytes;
}
inline SchemaLoadResult load(const SchemaRecordType& type, void* object, const std::vector<uint8_t>& bytes) {
    const RecordBlob blob{bytes.data(), uint32_t(bytes.size())};
    return SchemaBlob::load(type, object, blob);
}

}  // namespace blob_test
