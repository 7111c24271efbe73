/*
 * Turns two parts and a flag word into one self-describing blob, a layout table with a single
 * record behind it, and back. Saving declares the layouts in a temporary database, sizes the
 * buffer from them, then writes the table and the record. Loading reads the table first and finds
 * each member by name in the stored layout. In both directions the table's size is the base that
 * member offsets are added to, and each part's own routines handle its bytes through a
 * SchemaContext.
 */
#include "game/records/saves/script_state_blob.h"

#include <cstring>

namespace {

RecordLayout* declare_part(RecordDatabase& db, const ScriptStatePart& part) {
    // With null returned, the caller leaves this part's member out of the root layout, and
    // write_part then skips it too.
    if (!part.type) return nullptr;
    bool existed = false;
    RecordLayout* layout = db.find_or_create_layout(part.type->root_name, &existed);
    // Two parts of the same type share one layout, which must get its fields only once.
    if (layout && !existed && part.type->declare) {
        SchemaContext ctx{layout, &db, nullptr, nullptr, nullptr, 0, 0};
        part.type->declare(ctx);
    }
    return layout;
}

void write_part(RecordDatabase& db, ByteBuffer& buffer, const RecordLayout& root, const ScriptStatePart& part,
                const char* member, uint32_t base) {
    const RecordField* field = root.find_field(member);
    if (!part.type || !part.type->write || !field) return;
    RecordLayout* layout = db.find_layout(part.type->root_name);
    SchemaContext ctx{layout, &db, part.object, &buffer, nullptr, base + field->offset, 0};
    part.type->write(ctx);
}

void read_part(RecordDatabase& db, const RecordBlob& blob, const RecordLayout& root, const ScriptStatePart& part,
               const char* member, uint32_t base) {
    const RecordField* field = root.find_field(member);
    if (!part.type || !part.type->read || !field) return;
    const uint64_t position = static_cast<uint64_t>(base) + field->offset;
    SchemaContext ctx{db.find_layout(part.type->root_name), &db, part.object, nullptr, &blob,
                      position > blob.size ? blob.size : static_cast<uint32_t>(position), 0};
    part.type->read(ctx);
}

}  // namespace

RecordLayout* ScriptStateBlob::declare_schema(RecordDatabase& db) const {
    bool existed = false;
    RecordLayout* root = db.find_or_create_layout(kLayout, &existed);
    if (!root || existed) return root;
    if (RecordLayout* a = declare_part(db, part_a)) RecordField::add_nested(*root, db, kPartA, *a, 1);
    if (RecordLayout* b = declare_part(db, part_b)) RecordField::add_nested(*root, db, kPartB, *b, 1);
    root->add_field(db, record_name_hash(kFlags), kRawLayout, 2, kFlags);
    return root;
}

void ScriptStateBlob::write_schema(RecordDatabase& db, ByteBuffer& buffer, uint32_t base) const {
    const RecordLayout* root = db.find_layout(kLayout);
    if (!root) return;
    write_part(db, buffer, *root, part_a, kPartA, base);
    write_part(db, buffer, *root, part_b, kPartB, base);
    if (const RecordField* field = root->find_field(kFlags)) {
        if (buffer.data && static_cast<uint64_t>(base) + field->offset + 2 <= buffer.size) {
            std::memcpy(buffer.data + base + field->offset, &flags, 2);
        }
    }
}

bool ScriptStateBlob::save(ByteBuffer& out) const {
    RecordDatabase db;
    db.init();
    declare_schema(db);
    const uint32_t table = db.serialized_size();
    out.init();
    // The root holds both parts inline, so neither part's own layout can be larger than it.
    const bool ok = out.reserve(table + db.largest_layout_size());
    if (ok) {
        db.write_table(out, 0);
        write_schema(db, out, table);
    }
    db.destroy();
    return ok;
}

bool ScriptStateBlob::load_blob(const RecordBlob& blob) {
    RecordDatabase db;
    db.init();
    const uint32_t table = db.read_table(blob, 0);
    const RecordLayout* root = table ? db.find_layout(kLayout) : nullptr;
    if (root && !SchemaBlob::holds_record(*root)) root = nullptr;
    // Must come before kept is released, since a refusal has to leave everything as it was.
    if (root && !SchemaBlob::root_arrived(*root, table, blob)) {
        db.destroy();
        return false;
    }
    // A blob without a state record still replaces the kept copy, while the parts and flags stay
    // unchanged. The blob passed in must not point into kept, whose bytes go first.
    kept.release();
    kept.assign(blob.data, blob.size);
    if (root) {
        read_part(db, blob, *root, part_a, kPartA, table);
        read_part(db, blob, *root, part_b, kPartB, table);
        if (const RecordField* field = root->find_field(kFlags)) {
            const uint64_t position = static_cast<uint64_t>(table) + field->offset;
            // A flag word that passes the blob's end thus reads as 0; a layout without the member
            // leaves flags alone.
            flags = 0;
            if (blob.holds(position, 2)) std::memcpy(&flags, blob.data + position, 2);
        }
    }
    db.destroy();
    return root != nullptr;
}
