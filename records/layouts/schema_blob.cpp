#include "records/layouts/schema_blob.h"

#include <cstring>

namespace SchemaBlob {

RecordLayout* declare_layout(const SchemaRecordType& type, RecordDatabase& db) {
    bool existed = false;
    RecordLayout* layout = db.find_or_create_layout(type.root_name, &existed);
    if (layout && !existed && type.declare) {
        SchemaContext declare{layout, &db, nullptr, nullptr, nullptr, 0, 0};
        type.declare(declare);
    }
    return layout;
}

void write_at(const SchemaRecordType& type, RecordDatabase& db, const void* object, ByteBuffer& buffer,
              uint32_t position) {
    RecordLayout* layout = db.find_layout(type.root_name);
    if (!layout || !type.write) return;
    SchemaContext ctx{layout, &db, const_cast<void*>(object), &buffer, nullptr, position, 0};
    type.write(ctx);
}

void read_at(const SchemaRecordType& type, RecordDatabase& db, void* object, const RecordBlob& blob,
             uint32_t position) {
    if (!type.read) return;
    SchemaContext ctx{db.find_layout(type.root_name), &db, object, nullptr, &blob, position, 0};
    type.read(ctx);
}

bool save(const SchemaRecordType& type, const void* object, ByteBuffer& out, uint8_t db_flags) {
    RecordDatabase db;
    db.init();
    db.flags = db_flags;
    RecordLayout* root = declare_layout(type, db);
    const uint32_t table_size = db.serialized_size();
    const uint32_t reserved = table_size + db.largest_layout_size();
    const uint32_t appended = type.appended ? type.appended(object) : 0;
    out.init();
    if (!out.reserve(reserved + appended)) {
        db.destroy();
        return false;
    }
    const uint32_t t = db.write_table(out, 0);
    if (root && type.write) {
        SchemaContext write{root, &db, const_cast<void*>(object), &out, nullptr, t, 0};
        type.write(write);
    }
    if (appended && type.write_appended) type.write_appended(object, out.data + reserved);
    db.destroy();
    return true;
}

bool save_to(SchemaBlobSink& sink, const SchemaRecordType& type, const void* object, uint8_t db_flags) {
    ByteBuffer buffer;
    if (!save(type, object, buffer, db_flags)) return false;
    const bool accepted = sink.accept(buffer, true);
    buffer.release();
    return accepted;
}

SchemaLoadResult load(const SchemaRecordType& type, void* object, const RecordBlob& blob) {
    SchemaLoadResult result{SchemaLoadStatus::Refused, RecordTableStatus::Ok, 0, 0};
    RecordDatabase db;
    db.init();
    result.table_size = db.read_table(blob, 0, &result.table);
    RecordLayout* root = result.table_size ? db.find_layout(type.root_name) : nullptr;
    if (root && !holds_record(*root)) root = nullptr;
    if (result.table_size) result.status = root ? SchemaLoadStatus::Loaded : SchemaLoadStatus::NoLayout;
    if (root) {
        result.stated = uint64_t{result.table_size} + root->size;
        // A record that did not arrive whole is refused: its readers would take the missing part
        // as zeros, and a save after such a load would write them over the file.
        if (!root_arrived(*root, result.table_size, blob)) {
            result.status = SchemaLoadStatus::Cut;
            db.destroy();
            return result;
        }
    }
    if (type.read) {
        SchemaContext read{root, &db, object, nullptr, &blob, result.table_size, 0};
        type.read(read);
    }
    db.destroy();
    return result;
}

uint64_t stated_size(const RecordBlob& blob, const char* root_name) {
    RecordDatabase db;
    db.init();
    const uint32_t table = db.read_table(blob, 0);
    const RecordLayout* root = table ? db.find_layout(root_name) : nullptr;
    if (root && !holds_record(*root)) root = nullptr;
    const uint64_t stated = root ? uint64_t{table} + root->size : 0;
    db.destroy();
    return stated;
}

RecordField* declare_nested(SchemaContext& ctx, const NameArg& member, const char* nested_name,
                            void (*declare)(SchemaContext&), uint16_t count) {
    bool existed = false;
    RecordLayout* nested = ctx.db->find_or_create_layout(nested_name, &existed);
    if (!nested) return nullptr;
    if (!existed && declare) {
        SchemaContext inner{nested, ctx.db, nullptr, nullptr, nullptr, 0, ctx.flag};
        declare(inner);
    }
    return RecordField::add_nested(*ctx.layout, *ctx.db, member, *nested, count);
}

void write_nested(SchemaContext& ctx, const NameArg& member, const char* nested_name, void (*write)(SchemaContext&),
                  void* elements, uint32_t element_stride, int32_t n) {
    const RecordField* field = ctx.layout->find_field(member);
    RecordLayout* nested = ctx.db->find_layout(nested_name);
    if (!field || !nested || !write) return;
    if (n > field->count) n = field->count;
    for (int32_t k = 0; k < n; ++k) {
        SchemaContext inner{nested,
                            ctx.db,
                            static_cast<uint8_t*>(elements) + static_cast<size_t>(k) * element_stride,
                            ctx.buffer,
                            nullptr,
                            ctx.base + field->offset + static_cast<uint32_t>(k) * nested->size,
                            ctx.flag};
        write(inner);
    }
}

int32_t read_nested(SchemaContext& ctx, const NameArg& member, const char* nested_name, void (*read)(SchemaContext&),
                    void* elements, uint32_t element_stride, int32_t n) {
    if (!ctx.layout || !read) return 0;
    const RecordField* field = ctx.layout->find_field(member);
    RecordLayout* nested = ctx.db->find_layout(nested_name);
    if (!field || !nested) return 0;
    if (n > field->count) n = field->count;
    for (int32_t k = 0; k < n; ++k) {
        const uint64_t base = static_cast<uint64_t>(ctx.base) + field->offset + static_cast<uint64_t>(k) * nested->size;
        // Elements past the blob's end read as zeros; the base is held at the end so that it
        // cannot wrap around 32 bits back into the data.
        const uint32_t element_base = base > ctx.blob->size ? ctx.blob->size : static_cast<uint32_t>(base);
        SchemaContext inner{nested,
                            ctx.db,
                            static_cast<uint8_t*>(elements) + static_cast<size_t>(k) * element_stride,
                            nullptr,
                            ctx.blob,
                            element_base,
                            ctx.flag};
        read(inner);
    }
    return n;
}

}  // namespace SchemaBlob
