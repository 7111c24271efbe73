// The saved record of a graphic item: its header as a nested record, the flag byte, the category
// mask as four raw bytes, the id and the 64-character name; and the header file of one item.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "game/records/schema_members.h"
#include "platform/services/engine_registry.h"
#include "platform/services/service_registry.h"
#include "records/layouts/schema_blob.h"
#include "script/binding/file_system.h"
#include "vector/graphics/graphic_item.h"

namespace graphic_item_schema {

void declare(SchemaContext& ctx) {
    SchemaBlob::declare_nested(ctx, "header", graphic_header_schema::kLayout, graphic_header_schema::declare);
    RecordField::add_u8(*ctx.layout, *ctx.db, "flags", 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, "category_mask", 4);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, "id", 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, "name", GraphicItem::kNameBytes);
}

void write(SchemaContext& ctx) {
    auto* item = static_cast<GraphicItem*>(ctx.object);
    SchemaBlob::write_nested(ctx, "header", graphic_header_schema::kLayout, graphic_header_schema::write, &item->header,
                             sizeof(GraphicHeader), 1);
    write_byte_member(ctx, "flags", item->flags);
    write_bytes_member(ctx, "category_mask", &item->category_mask, 4);
    write_u32_member(ctx, "id", static_cast<uint32_t>(item->id));
    write_bytes_member(ctx, "name", item->name, GraphicItem::kNameBytes);
}

void read(SchemaContext& ctx) {
    if (!ctx.layout) return;
    auto* item = static_cast<GraphicItem*>(ctx.object);
    SchemaBlob::read_nested(ctx, "header", graphic_header_schema::kLayout, graphic_header_schema::read, &item->header,
                            sizeof(GraphicHeader), 1);
    read_u8_member(ctx, "flags", &item->flags, -1);
    RecordField::read_bytes(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, reinterpret_cast<uint8_t*>(&item->category_mask),
                            "category_mask", 4);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &item->id, "id");
    // A longer stored name is cut to 63 characters; a missing one empties the name.
    read_text_member(ctx, "name", item->name, GraphicItem::kNameBytes, true);
}

}  // namespace graphic_item_schema

const SchemaRecordType kGraphicItemRecord{graphic_item_schema::kLayout, graphic_item_schema::declare,
                                          graphic_item_schema::write, graphic_item_schema::read};

bool GraphicTable::save_header(ServiceRegistry* registry, const GraphicItem& item) {
    FileSystem* fs = require_service<FileSystem>(registry, kFileSystemName, "GraphicTable:save_header");
    if (!fs) return false;
    ByteBuffer blob;
    blob.init();
    if (!SchemaBlob::save(graphic_header_schema::kType, &item.header, blob)) return false;
    char path[96];
    std::snprintf(path, sizeof path, kHeaderFilePattern, item.id);
    const bool saved = write_whole_file(fs, path, blob.data, static_cast<int64_t>(blob.size));
    blob.release();
    // The time stamp says when a header was saved: a header that was not saved leaves it alone.
    if (!saved) return false;
    // The time of the save, to the whole second, as local calendar text.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return write_whole_file(fs, kHeaderTimeFile, text, static_cast<int64_t>(n));
}
