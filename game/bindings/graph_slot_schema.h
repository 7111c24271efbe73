#pragma once
// The saved form of a graph slot: packed_header (the graphic header record), flags, id, name
// (30 characters), short_name (18) and graphic_id. A reader keeps every field whose member the
// blob lacks, except the two names, which a missing member clears.
#include "records/layouts/schema_blob.h"

namespace graph_slot_schema {
constexpr const char* kLayout = "GraphSlot";
void declare(SchemaContext& ctx);
void write(SchemaContext& ctx);
void read(SchemaContext& ctx);
}  // namespace graph_slot_schema
extern const SchemaRecordType kGraphSlotRecord;
