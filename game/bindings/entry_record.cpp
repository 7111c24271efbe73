/*
 * Gives an entry its contents, copies them, shortens its labels and moves it to and from the saved
 * form. The two derived bytes are computed when a document record is taken in; copying and saving
 * carry them along without computing them again. Saving and loading find the layout by name and do
 * nothing if the database lacks it, so it must be there first. The member name strings tie
 * declare_schema, write_schema and read_schema together and must agree in all three.
 */
#include "game/bindings/entry_record.h"

#include <cstring>

#include "game/records/schema_members.h"
#include "platform/text/text_table.h"
#include "startup/property_types.h"

// Each blob is constructed under its own type's name, which also selects its handler and layout
// when it is saved. The padding is zeroed too.
EntryRecord& EntryRecord::reset() {
    header.reset();
    PropertyBlob::construct(main_values, PropertyBlob::type_name(PropertyBlobType::Main));
    PropertyBlob::construct(more_values, PropertyBlob::type_name(PropertyBlobType::More));
    source_id = 0;
    derived_a = derived_b = 0;
    pad0[0] = pad0[1] = 0;
    r_value = 0;
    labels_forceable = keep_labels = 0;
    pad1[0] = pad1[1] = 0;
    return *this;
}

EntryRecord& EntryRecord::assign_head(EntryRecord& d, const EntryRecord& s) {
    // Without this check, the preset below would wipe the option value of an entry copied onto
    // itself.
    if (&d == &s) return d;
    // Must come before the header copy; after it, it would overwrite a value the source does have.
    d.header.option_value = -1;
    EntryHeader::assign(d.header, s.header);
    return d;
}

EntryRecord& EntryRecord::assign(EntryRecord& d, const EntryRecord& s) {
    // Needed besides the check in assign_head, which ends only that call and would let the blobs
    // be copied onto themselves.
    if (&d == &s) return d;
    assign_head(d, s);
    d.main_values.copy_from(s.main_values.type(), s.main_values.data, s.main_values.byte_count);
    d.more_values.copy_from(s.more_values.type(), s.more_values.data, s.more_values.byte_count);
    assign_trailing(d, s);
    return d;
}

// Padding is not copied, so two equal entries may still differ byte for byte.
void EntryRecord::assign_trailing(EntryRecord& d, const EntryRecord& s) {
    d.source_id = s.source_id;
    d.derived_a = s.derived_a;
    d.derived_b = s.derived_b;
    d.r_value = s.r_value;
    d.labels_forceable = s.labels_forceable;
    d.keep_labels = s.keep_labels;
}

void EntryRecord::fill_from_document(const DocRecord2256& d) {
    std::memcpy(&header, &d.header, sizeof(EntryHeader));
    // Cleared after the raw copy, so the document's own value for this byte never reaches the
    // entry.
    header.byte_c = 0;
    // Joins the two words with the low one first: words 2 and 1 give 0x100000002.
    auto type_of = [](const DocBlob& b) { return b.type_word[0] | (static_cast<uint64_t>(b.type_word[1]) << 32); };
    // A document blob may say more than the entry's 1,050 bytes: the copy is cut.
    main_values.copy_from(type_of(d.first), d.first.bytes, d.first.byte_count);
    more_values.copy_from(type_of(d.second), d.second.bytes, d.second.byte_count);
    source_id = d.id;
    // Read from the blob just filled, so the copies above must come first.
    const float a = main_values.scale();
    const float b = main_values.value_of(kDerivedName);
    const float c = kDerive[0] - b;
    // The cast drops the fraction, so adding 0.5 rounds to nearest. With b = 0.25, c is 0.75 and
    // 75.5 becomes 75.
    derived_a = static_cast<uint8_t>(static_cast<int32_t>(c * kDerive[1] + kDerive[2]));
    const float t = c * kDerive[3] + kDerive[4];
    // Continuing with c = 0.75 and a = 2: t is 7.5, its square times 2 is 112.5, and adding 0.5
    // gives 113.
    derived_b = static_cast<uint8_t>(static_cast<int32_t>(t * t * a + kDerive[5]));
    labels_forceable = (d.flags >> 1) & 1;
    keep_labels = d.flags & 1;
}

void EntryRecord::relabel(bool force) {
    // Kept labels change only if they are forceable and the caller forces; force alone is not
    // enough. Labels that are not kept change either way.
    if (keep_labels && !(labels_forceable && force)) return;
    char a[EntryHeader::kLabelBytes] = {};
    char b[EntryHeader::kLabelBytes] = {};
    a[0] = header.label_a[0];
    if (header.label_b[0]) {
        // The first character, a hyphen and the looked-up text, cut to the field's 19 characters.
        const NameHandle* const* text = text_lookup(NameArg(kRelabelTextKey));
        const char* tail = text && *text ? (*text)->c_str() : "";
        b[0] = header.label_b[0];
        b[1] = '-';
        // Fills indexes 2 to 18 at most, which leaves the last zero byte of b as the terminator.
        // An empty text leaves just the character and the hyphen.
        for (int i = 2; i + 1 < EntryHeader::kLabelBytes && *tail; ++i) b[i] = *tail++;
    }
    // Copies the whole zero-filled buffer, so nothing of a longer old label stays behind the new
    // one.
    std::memcpy(header.label_a, a, sizeof a);
    std::memcpy(header.label_b, b, sizeof b);
}

// ---- saved form ----------------------------------------------------------------------------------

RecordLayout* EntryRecord::declare_schema(RecordDatabase& db) {
    bool existed = false;
    RecordLayout* l = db.find_or_create_layout(kLayout, &existed);
    // A layout that already exists is returned as it is; going on would add its fields a second
    // time.
    if (!l || existed) return l;
    RecordField::add_u8(*l, db, "derived_a", 1);
    RecordField::add_u8(*l, db, "derived_b", 1);
    RecordField::add_by_type_name_a(*l, db, "r_value", 1);
    RecordField::add_nested(*l, db, "meta", *EntryHeader::declare_schema(db), 1);
    RecordField::add_nested(*l, db, "main_values", *PropertyBlob::declare_schema(PropertyBlobType::Main, db), 1);
    RecordField::add_nested(*l, db, "more_values", *PropertyBlob::declare_schema(PropertyBlobType::More, db), 1);
    RecordField::add_by_type_name_b(*l, db, "source_id", 1);
    RecordField::add_bool(*l, db, "labels_forceable", 1);
    RecordField::add_bool(*l, db, "keep_labels", 1);
    return l;
}

namespace {

constexpr const char* kEntryTextKeys[] = {EntryRecord::kRelabelTextKey};
const TextKeyList s_entry_text_keys("entry record", kEntryTextKeys, 1);

// One blob member through its type's registered handler; the stored layout's size, 0 when the
// record has no such member.
uint32_t write_values(const PropertyBlob& blob, PropertyBlobType type, const char* member, const RecordLayout& l,
                      RecordDatabase& db, ByteBuffer& buffer, uint32_t position) {
    // Offsets come from the layout in the database, not from the C++ struct, so the blob lands
    // where that layout puts it: position 64 and offset 8 write at 72.
    const RecordField* f = l.find_field(member);
    if (!f) return 0;
    const RecordLayout* stored = db.layout_at(f->layout);
    const char* type_name = PropertyBlob::type_name(type);
    property_blob_write(blob, property_type_registry().find_handler(type_name), db.find_layout(type_name), db, buffer,
                        position + f->offset);
    // The blob has been written by now, so a 0 here means that the member's own layout was not
    // found.
    return stored ? stored->size : 0;
}

}  // namespace

uint32_t EntryRecord::write_main_values(const EntryRecord& e, const RecordLayout& l, RecordDatabase& db,
                                        ByteBuffer& buffer, uint32_t position) {
    return write_values(e.main_values, PropertyBlobType::Main, "main_values", l, db, buffer, position);
}
uint32_t EntryRecord::write_more_values(const EntryRecord& e, const RecordLayout& l, RecordDatabase& db,
                                        ByteBuffer& buffer, uint32_t position) {
    return write_values(e.more_values, PropertyBlobType::More, "more_values", l, db, buffer, position);
}

void EntryRecord::write_schema(const EntryRecord& e, RecordDatabase& db, ByteBuffer& buffer, uint32_t position) {
    RecordLayout* l = db.find_layout(kLayout);
    if (!l) return;
    SchemaContext ctx{l, &db, const_cast<EntryRecord*>(&e), &buffer, nullptr, position, 0};
    write_byte_member(ctx, "derived_a", e.derived_a);
    write_byte_member(ctx, "derived_b", e.derived_b);
    // The cast keeps the bits: -1 is stored as 0xFFFFFFFF, and read_i32 takes it back as a signed
    // value.
    write_u32_member(ctx, "r_value", static_cast<uint32_t>(e.r_value));
    auto at = [&](const char* name) { return position + l->find_field(name)->offset; };
    // The header is stored as "meta", not under its C++ name.
    EntryHeader::write_schema(e.header, db, buffer, at("meta"));
    write_main_values(e, *l, db, buffer, position);
    write_more_values(e, *l, db, buffer, position);
    write_u32_member(ctx, "source_id", e.source_id);
    write_byte_member(ctx, "labels_forceable", e.labels_forceable);
    write_byte_member(ctx, "keep_labels", e.keep_labels);
}

void EntryRecord::read_schema(EntryRecord& e, RecordDatabase& db, const RecordBlob& blob, uint32_t position) {
    RecordLayout* l = db.find_layout(kLayout);
    if (!l) return;
    SchemaContext ctx{l, &db, &e, nullptr, &blob, position, 0};
    read_u8_member(ctx, "derived_a", &e.derived_a, -1);
    read_u8_member(ctx, "derived_b", &e.derived_b, -1);
    RecordField::read_i32(*l, db, blob, position, &e.r_value, "r_value");
    // Runs a reader only if the layout has the member; otherwise that part of e keeps what it
    // held.
    auto nested = [&](const char* name, auto read) {
        if (const RecordField* f = l->find_field(name)) {
            // Added in 64 bits so the sum cannot wrap, then limited to the blob's end: position 96
            // plus offset 8 in a 100-byte blob gives 100.
            const uint64_t at = static_cast<uint64_t>(position) + f->offset;
            read(at > blob.size ? blob.size : static_cast<uint32_t>(at));
        }
    };
    nested("meta", [&](uint32_t at) { EntryHeader::read_schema(e.header, db, blob, at); });
    nested("main_values", [&](uint32_t at) {
        PropertyBlob::read_schema(e.main_values, PropertyBlobType::Main, db, blob, at);
    });
    nested("more_values", [&](uint32_t at) {
        PropertyBlob::read_schema(e.more_values, PropertyBlobType::More, db, blob, at);
    });
    if (l->find_field("source_id")) RecordField::read_u32_array(*l, db, blob, position, &e.source_id, "source_id", 1);
    read_u8_member(ctx, "labels_forceable", &e.labels_forceable, -1);
    read_u8_member(ctx, "keep_labels", &e.keep_labels, -1);
}
