// Reading, checking and writing material blobs.
#include "render/material_blob.h"

#include <cstring>

#include "render/blob_writer.h"

namespace {

// Reads a material blob in place, checks one against its byte size, and builds one. Every read
// resolves self-relative offsets: `follow` adds the stored value to the address of the field that
// holds it, so a blob works at whatever address it is loaded. `material_blob_check` walks the tree
// of lists and records through `Checker`. The accessors walk the same tree again on each call with
// no bounds tests, so they need a blob that passed the check and indices below the matching count.
// `MaterialBlobWriter::build` lays out the same tree by reserving zero offset fields and pointing
// them once their targets' positions are known.
int32_t read_i32(const unsigned char* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint32_t read_u32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
// The target of the offset at p, or null for offset 0.
const unsigned char* follow(const unsigned char* p) {
    const int32_t rel = read_i32(p);
    return rel ? p + rel : nullptr;
}

// Bounds checks over one blob.
struct Checker {
    const unsigned char* base;
    size_t size;

    // True when n whole words fit between p and the end of the blob. It divides the remaining
    // bytes instead of multiplying n, so a huge count read from the blob cannot wrap. With size 20
    // and p at byte 8, (20 - 8) / 4 allows 3 words. A p exactly at the end passes only for n = 0.
    bool words(const unsigned char* p, size_t n) const {
        if (!p || p < base) return false;
        const size_t at = static_cast<size_t>(p - base);
        return at <= size && n <= (size - at) / 4;
    }
    // The target of the offset field at p when the field and n words there are inside.
    const unsigned char* target(const unsigned char* field, size_t n, bool optional) const {
        // The field is bounds-checked before its offset is read, because it may itself lie at a
        // position the blob supplied.
        if (!words(field, 1)) return nullptr;
        const int32_t rel = read_i32(field);
        // For an optional field, returning the field itself means "valid but absent", which keeps
        // it apart from null, the failure result. A nonzero offset can never lead back to its own
        // field, so the two cases cannot be confused.
        if (rel == 0) return optional ? field : nullptr;
        // Positions are computed in 64 bits and range-checked as numbers before a pointer is
        // formed. Negative offsets are accepted as long as the target stays inside the blob: a
        // field at 40 holding -16 leads to 24.
        const int64_t at = static_cast<int64_t>(field - base) + rel;
        if (at < 0 || static_cast<uint64_t>(at) > size) return nullptr;
        const unsigned char* p = base + at;
        return words(p, n) ? p : nullptr;
    }
    // A string is required here, so offset 0 fails. The target must be strictly below size, and a
    // zero byte must occur before the end of the blob, which lets callers treat the result as a C
    // string.
    bool text(const unsigned char* field) const {
        if (!words(field, 1) || read_i32(field) == 0) return false;
        const int64_t at = static_cast<int64_t>(field - base) + read_i32(field);
        if (at < 0 || static_cast<uint64_t>(at) >= size) return false;
        return std::memchr(base + at, 0, size - static_cast<size_t>(at)) != nullptr;
    }
    // A counted list of offsets, each checked by `item`; a list offset of 0 is an empty list.
    template <typename Item>
    bool list(const unsigned char* field, size_t stride_words, Item item) const {
        const unsigned char* l = target(field, 1, true);
        if (!l) return false;
        if (l == field) return true;
        const uint32_t n = read_u32(l);
        // The whole array of entries is checked before the loop touches it, so `item` can start
        // from an entry known to be inside. The count word itself was covered by `target` asking
        // for one word.
        if (!words(l + 4, static_cast<size_t>(n) * stride_words)) return false;
        for (uint32_t k = 0; k < n; ++k)
            if (!item(l + 4 + 4 * stride_words * k)) return false;
        return true;
    }
};

// Entry m sits after the table's count word, at table + 4 + 4 * m, and holds an offset measured
// from that entry. With no table there is nothing to index, so m must be below `count()`.
const unsigned char* material_record(const unsigned char* blob, uint32_t m) {
    const unsigned char* table = follow(blob + 8);
    return follow(table + 4 + 4 * m);
}
const unsigned char* list_of(const unsigned char* record, int field) { return follow(record + field); }

}  // namespace

bool material_blob_check(const void* blob, size_t size) {
    const Checker c{static_cast<const unsigned char*>(blob), size};
    // The order matters: the three header words must be known to fit before the magic is read, and
    // a null blob must be rejected before either test.
    if (!blob || !c.words(c.base, 3) || read_u32(c.base) != kMaterialBlobMagic) return false;
    return c.list(c.base + 8, 1, [&](const unsigned char* entry) {
        // Six words cover the record's fields at bytes 0 to 20, so the reads at r + 12, r + 16 and
        // r + 20 below stay inside.
        const unsigned char* r = c.target(entry, 6, false);
        if (!r || !c.text(r) || !c.text(r + 4)) return false;
        const bool textures = c.list(r + 12, 2, [&](const unsigned char* pair) { return c.text(pair) && c.text(pair + 4); });
        const bool params = c.list(r + 16, 1, [&](const unsigned char* e) {
            const unsigned char* p = c.target(e, 2, false);
            // The word count at p + 4 may be read because `target` has confirmed two words at p.
            // The values follow at p + 8, and a count of 0 is valid even when the record ends the
            // blob.
            return p && c.text(p) && c.words(p + 8, read_u32(p + 4));
        });
        const bool options = c.list(r + 20, 1, [&](const unsigned char* e) {
            const unsigned char* o = c.target(e, 3, false);
            return o && c.text(o);
        });
        return textures && params && options;
    });
}

uint32_t MaterialBlob::count() const {
    const unsigned char* table = follow(bytes + 8);
    return table ? read_u32(table) : 0;
}
// The returned names point into the blob itself and stay valid only while its bytes do.
const char* MaterialBlob::name(uint32_t m) const { return reinterpret_cast<const char*>(follow(material_record(bytes, m))); }
const char* MaterialBlob::technique(uint32_t m) const { return reinterpret_cast<const char*>(follow(material_record(bytes, m) + 4)); }

uint32_t MaterialBlob::texture_count(uint32_t m) const {
    const unsigned char* l = list_of(material_record(bytes, m), 12);
    return l ? read_u32(l) : 0;
}
// A pair takes 8 bytes after the count word: pair k has its slot offset at 4 + 8 * k and its path
// offset at 8 + 8 * k, so pair 1 uses bytes 12 and 16 of the list.
const char* MaterialBlob::texture_slot(uint32_t m, uint32_t k) const {
    return reinterpret_cast<const char*>(follow(list_of(material_record(bytes, m), 12) + 4 + 8 * k));
}
const char* MaterialBlob::texture_path(uint32_t m, uint32_t k) const {
    return reinterpret_cast<const char*>(follow(list_of(material_record(bytes, m), 12) + 8 + 8 * k));
}

namespace {
// Parameter records vary in length with their word count, so the list holds an offset to each one
// instead of the records themselves.
const unsigned char* param_record(const unsigned char* blob, uint32_t m, uint32_t k) {
    return follow(list_of(material_record(blob, m), 16) + 4 + 4 * k);
}
const unsigned char* option_record(const unsigned char* blob, uint32_t m, uint32_t k) {
    return follow(list_of(material_record(blob, m), 20) + 4 + 4 * k);
}
}  // namespace

uint32_t MaterialBlob::param_count(uint32_t m) const {
    const unsigned char* l = list_of(material_record(bytes, m), 16);
    return l ? read_u32(l) : 0;
}
const char* MaterialBlob::param_name(uint32_t m, uint32_t k) const { return reinterpret_cast<const char*>(follow(param_record(bytes, m, k))); }
uint32_t MaterialBlob::param_word_count(uint32_t m, uint32_t k) const { return read_u32(param_record(bytes, m, k) + 4); }
const uint32_t* MaterialBlob::param_words(uint32_t m, uint32_t k) const {
    return reinterpret_cast<const uint32_t*>(param_record(bytes, m, k) + 8);
}
uint32_t MaterialBlob::option_count(uint32_t m) const {
    const unsigned char* l = list_of(material_record(bytes, m), 20);
    return l ? read_u32(l) : 0;
}
const char* MaterialBlob::option_name(uint32_t m, uint32_t k) const { return reinterpret_cast<const char*>(follow(option_record(bytes, m, k))); }
uint32_t MaterialBlob::option_value(uint32_t m, uint32_t k) const { return read_u32(option_record(bytes, m, k) + 8); }

// ---------------------------------------------------------------------------------------------
// Writer: records first, then the strings.

uint32_t MaterialBlobWriter::word_of(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

std::vector<uint8_t> MaterialBlobWriter::build() const {
    BlobWriter b;
    b.word(kMaterialBlobMagic);
    b.word(0);
    const size_t table_field = b.word(0);
    b.point(table_field, b.here());
    b.word(static_cast<uint32_t>(materials_.size()));
    std::vector<size_t> entries;
    // The entries must directly follow the count, so all are reserved before any record is
    // written. With two materials the count is at byte 12, the entries at 16 and 20 and the first
    // record at 24, which makes entry 0 hold 24 - 16 = 8.
    for (size_t i = 0; i < materials_.size(); ++i) entries.push_back(b.word(0));
    for (size_t i = 0; i < materials_.size(); ++i) {
        const Material& m = materials_[i];
        b.point(entries[i], b.here());
        const size_t rec = b.here();
        // All fields start at 0, and those of empty lists stay 0, which the check accepts and the
        // count accessors report as 0.
        for (int k = 0; k < 6; ++k) b.word(0);
        b.text(rec, m.name);
        b.text(rec + 4, m.technique);
        if (!m.textures.empty()) {
            b.point(rec + 12, b.here());
            b.word(static_cast<uint32_t>(m.textures.size()));
            for (const auto& [slot, path] : m.textures) {
                // Pairs stay adjacent because the strings are placed after the records; characters
                // written here would separate one pair from the next.
                b.text(b.word(0), slot);
                b.text(b.word(0), path);
            }
        }
        if (!m.params.empty()) {
            b.point(rec + 16, b.here());
            b.word(static_cast<uint32_t>(m.params.size()));
            std::vector<size_t> fields;
            for (size_t k = 0; k < m.params.size(); ++k) fields.push_back(b.word(0));
            for (size_t k = 0; k < m.params.size(); ++k) {
                b.point(fields[k], b.here());
                b.text(b.word(0), m.params[k].name);
                b.word(static_cast<uint32_t>(m.params[k].words.size()));
                for (uint32_t w : m.params[k].words) b.word(w);
            }
        }
        if (!m.options.empty()) {
            b.point(rec + 20, b.here());
            b.word(static_cast<uint32_t>(m.options.size()));
            std::vector<size_t> fields;
            for (size_t k = 0; k < m.options.size(); ++k) fields.push_back(b.word(0));
            for (size_t k = 0; k < m.options.size(); ++k) {
                b.point(fields[k], b.here());
                b.text(b.word(0), m.options[k].first);
                // This filler word keeps the value at byte 8 of the option record, where
                // `option_value` reads it.
                b.word(0);
                b.word(m.options[k].second);
            }
        }
    }
    return b.finish();
}
