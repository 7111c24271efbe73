// Struct values saved as records: a kind becomes a layout, each element of each saved field a
// raw field of its own, so a value saved under one definition of its kind loads under another.
#include <cstdio>
#include <cstring>

#include "records/structs/struct_schema.h"

namespace {

// Saves a struct value as a table of layouts followed by one record, and loads it back by matching
// names. save_blob declares the layouts of the kind and its nested kinds in a temporary database,
// writes the table, then lets write_record copy the fields in. load_blob rebuilds the database
// from the blob and read_record looks up each field of the current kind, taking defaults where the
// stored layout has no match. Layouts must be declared before write_record runs, since it writes
// nothing for a kind whose layout it cannot find.
constexpr const char* kLayoutPrefix = "struct:";

const StructField* field_of(const StructKind& kind, int32_t slot) { return kind.field_at_slot(slot); }

// Element i of a Struct field as a value, or null when it does not lie inside the value.
StructValue* nested_element(const StructValue* value, const StructField& field, int32_t i) {
    // The sum is 64 bits wide so that it cannot wrap. With a length of 20, offset 8 and width 6,
    // element 1 ends exactly at 20 and is accepted, while element 2 would end at 26 and gives
    // null.
    const uint64_t start = static_cast<uint64_t>(field.offset) + static_cast<uint64_t>(i) * field.width;
    if (field.offset < 0 || start + field.width > value->length() || field.width < StructValue::kHeader) return nullptr;
    return reinterpret_cast<StructValue*>(const_cast<uint8_t*>(value->data()) + start);
}

// Same range rule as nested_element, but without requiring room for a value header.
uint8_t* element_bytes(StructValue* value, const StructField& field, int32_t i) {
    const uint64_t start = static_cast<uint64_t>(field.offset) + static_cast<uint64_t>(i) * field.width;
    if (field.offset < 0 || start + field.width > value->length()) return nullptr;
    return value->data() + start;
}

// Saturates instead of truncating: a base of 5000000000 cut to 32 bits would become 705032704 and
// point at unrelated bytes, whereas the limit puts it at the blob's end.
uint32_t clamp_base(uint64_t base, uint32_t limit) { return base > limit ? limit : static_cast<uint32_t>(base); }

}  // namespace

namespace StructSchema {

// Saving and loading must build the same text, because it is the only link between a kind and its
// stored layout. A kind "item" gives "struct:item".
ComposedName layout_name_of(const StructKind& kind) {
    ComposedName out;
    std::snprintf(out.text, sizeof(out.text), "%s%s", kLayoutPrefix, kind.name ? kind.name->c_str() : "");
    return out;
}

// Element 2 of "hp" is "hp[2]", and a single-element field still gets "[0]", so raising its count
// later keeps the first element loadable.
ComposedName element_name_of(const StructField& field, int32_t index) {
    ComposedName out;
    std::snprintf(out.text, sizeof(out.text), "%s[%d]", field.name ? field.name->c_str() : "", index);
    return out;
}

void declare_layout(RecordDatabase& db, const StructKind& kind, RecordLayout** out) {
    bool existed = false;
    RecordLayout* layout = db.find_or_create_layout(layout_name_of(kind).c_str(), &existed);
    if (out) *out = layout;
    // The layout is handed out before this return, so a caller nesting an already declared kind
    // still gets its index, and no field is added twice.
    if (!layout || existed) return;
    for (int32_t s = 0; s < kind.fields.capacity; ++s) {
        if (!kind.fields.is_live(s)) continue;
        const StructField& f = *field_of(kind, s);
        if (!f.saved()) continue;
        if (f.kind == StructFieldKind::Struct) {
            if (!g_struct_registry || f.nested_kind >= g_struct_registry->kinds.count) continue;
            RecordLayout* nested = nullptr;
            // The nested layout has to exist first, because the field below records its index.
            declare_layout(db, g_struct_registry->kinds.kinds[f.nested_kind], &nested);
            if (nested) layout->add_field(db, record_name_hash(NameArg(f.name)), nested->index, f.count, NameArg(f.name));
            continue;
        }
        for (int32_t i = 0; i < f.count; ++i) {
            const ComposedName element = element_name_of(f, i);
            // For raw fields the record's count is the element's width in bytes, which the reader
            // later uses as the stored width.
            layout->add_field(db, record_name_hash(element.c_str()), kRawLayout, f.width, element.c_str());
        }
    }
}

// Copies the value's saved fields into the buffer, with base as the start of its record. Elements
// that do not fit the value or the buffer are skipped without an error.
void write_record(const StructValue* value, RecordDatabase& db, ByteBuffer& buffer, uint32_t base) {
    const StructKind* kind = value->kind();
    if (!kind) return;
    const RecordLayout* layout = db.find_layout(layout_name_of(*kind).c_str());
    if (!layout) return;
    for (int32_t s = 0; s < kind->fields.capacity; ++s) {
        if (!kind->fields.is_live(s)) continue;
        const StructField& f = *field_of(*kind, s);
        if (!f.saved()) continue;
        if (f.kind == StructFieldKind::Struct) {
            const RecordField* rf = layout->find_field(NameArg(f.name));
            const RecordLayout* element_layout = rf ? db.layout_at(rf->layout) : nullptr;
            if (!element_layout) continue;
            for (int32_t i = 0; i < f.count && i < rf->count; ++i) {
                const StructValue* element = nested_element(value, f, i);
                if (!element) break;
                // With base 100, field offset 8 and a layout size of 12, element 2 starts at 132.
                const uint64_t at = static_cast<uint64_t>(base) + rf->offset + static_cast<uint64_t>(i) * element_layout->size;
                if (at > buffer.size) break;
                write_record(element, db, buffer, static_cast<uint32_t>(at));
            }
            continue;
        }
        for (int32_t i = 0; i < f.count; ++i) {
            const RecordField* rf = layout->find_field(element_name_of(f, i).c_str());
            const uint8_t* src = element_bytes(const_cast<StructValue*>(value), f, i);
            if (!rf || !src) continue;
            const uint32_t n = rf->count < f.width ? rf->count : f.width;
            const uint64_t at = static_cast<uint64_t>(base) + rf->offset;
            if (at + n > buffer.size) continue;  // a buffer sized for the record always holds it
            std::memcpy(buffer.data + at, src, n);
        }
    }
}

// Fills the value according to its current kind, not the stored one, so stored fields that the
// kind no longer has are ignored.
void read_record(StructValue* value, const RecordDatabase& db, const RecordBlob& blob, uint32_t base) {
    const StructKind* kind = value->kind();
    if (!kind) return;
    const RecordLayout* layout = db.find_layout(layout_name_of(*kind).c_str());
    if (!layout) {
        reset_defaults(value);
        return;
    }
    // The stored table's byte order decides; stored codes and texts are bytes either way.
    const bool native = db.native_order == 1;
    for (int32_t s = 0; s < kind->fields.capacity; ++s) {
        if (!kind->fields.is_live(s)) continue;
        const StructField& f = *field_of(*kind, s);
        // These fields keep whatever the value already holds.
        if (f.kind == StructFieldKind::Function || f.transient) continue;
        if (f.kind == StructFieldKind::Struct) {
            const RecordField* rf = layout->find_field(NameArg(f.name));
            if (!rf) {
                set_field_default(value, f, kStructIndexWhole);
                continue;
            }
            const RecordLayout* element_layout = db.layout_at(rf->layout);
            const int32_t m = element_layout ? rf->count : 0;
            int32_t i = 0;
            // With two elements stored and four in the current kind, 0 and 1 are read and the loop
            // below gives 2 and 3 their defaults. It also covers a stop at an element outside the
            // value.
            for (; i < m && i < f.count; ++i) {
                StructValue* element = nested_element(value, f, i);
                if (!element) break;
                const uint64_t at = static_cast<uint64_t>(base) + rf->offset + static_cast<uint64_t>(i) * element_layout->size;
                // element_layout only supplies the spacing; the nested call finds its layout by
                // the name of the element's own kind.
                read_record(element, db, blob, clamp_base(at, blob.size));
            }
            for (; i < f.count; ++i) set_field_default(value, f, i);
            continue;
        }
        for (int32_t i = 0; i < f.count; ++i) {
            const RecordField* rf = layout->find_field(element_name_of(f, i).c_str());
            uint8_t* dst = element_bytes(value, f, i);
            // Later elements lie even further out, so the first miss ends the field.
            if (!dst) break;
            if (!rf) {
                set_field_default(value, f, i);
                continue;
            }
            const uint64_t p = static_cast<uint64_t>(base) + rf->offset;
            const uint32_t w = rf->count;
            if (f.kind == StructFieldKind::String) {
                // A zero width would make the terminator below land on the byte before the field.
                if (f.width == 0) continue;
                const uint32_t n = w < f.width ? w : f.width;
                if (blob.holds(p, n)) std::memcpy(dst, blob.data + p, n);
                else std::memset(dst, 0, n);
                // Text stored in 32 bytes and read into 16 is cut to 15 bytes and this terminator.
                dst[f.width - 1] = 0;
                continue;
            }
            uint32_t v = 0;
            bool ok = false;
            if (w == 1 || w == 2 || w == 4) {
                v = static_cast<uint32_t>(read_stored_element(blob, p, w, native, &ok));
            } else {
                // For a Number these are the bits of its default float, which the width switch
                // copies unchanged.
                v = static_cast<uint32_t>(f.default_int());
            }
            switch (f.width) {
                // Narrowing keeps the low bits: a stored 300 becomes 44 in one byte.
                case 1: dst[0] = static_cast<uint8_t>(v); break;
                case 2: {
                    const uint16_t h = static_cast<uint16_t>(v);
                    std::memcpy(dst, &h, 2);
                    break;
                }
                case 4: std::memcpy(dst, &v, 4); break;
                default: break;
            }
        }
    }
}

// Returns false when the value has no kind or the buffer cannot be reserved.
bool save_blob(const StructValue* value, ByteBuffer& out) {
    out.init();
    const StructKind* kind = value->kind();
    if (!kind) return false;
    RecordDatabase db;
    db.init();
    declare_layout(db, *kind);
    // Both sizes depend on the declared layouts. The largest layout is enough for the value's
    // record, whichever layout that is.
    const uint32_t reserved = db.serialized_size() + db.largest_layout_size();
    if (!out.reserve(reserved)) {
        db.destroy();
        return false;
    }
    // The returned position is where the record begins, after the table.
    const uint32_t t = db.write_table(out, 0);
    write_record(value, db, out, t);
    db.destroy();
    return true;
}

// The value must already have its kind; the blob does not choose it. Reading goes on whatever the
// status, so a table without the kind's layout leaves the value at its defaults.
RecordTableStatus load_blob(StructValue* value, const RecordBlob& blob) {
    RecordDatabase db;
    db.init();
    RecordTableStatus status = RecordTableStatus::Ok;
    const uint32_t t = db.read_table(blob, 0, &status);
    read_record(value, db, blob, t);
    db.destroy();
    return status;
}

}  // namespace StructSchema
