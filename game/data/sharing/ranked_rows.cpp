// Reading ranked rows from a reply and laying their numbers out by the row schema.
#include "game/data/sharing/ranked_rows.h"

#include <cjson/cJSON.h>

#include <cstdlib>
#include <cstring>

#include "online/service_request.h"
#include "online/web/service_text_helpers.h"
#include "script/binding/fatal_error.h"

namespace {

// A reply item's integer value: a number past the range its destination holds (a rank is 32
// bits, a row value 64) reads as 0, as a missing one does, rather than a wrapped or undefined one.
int64_t item_integer(const cJSON* object, const char* key, int64_t lo = INT64_MIN, int64_t hi = INT64_MAX) {
    return cjson_integer(cJSON_GetObjectItem(object, key), lo, hi);
}

// Writes the value at the field's offset, lowest byte first, so that read_value can rebuild it
// with the same shifts on any host. The kind indexes the width table and must be checked before it
// is used; an unknown one is fatal here, while read_value answers 0 for it.
void store_value(std::vector<uint8_t>& buffer, const RowSchemaField& f, int64_t v) {
    if (f.kind < 0 || f.kind >= kRowFieldKinds) fatal_error("ranked rows: a field of unknown kind");
    const uint32_t width = kRowFieldWidths[f.kind];
    // A field that ends past the buffer is skipped, and read_value then gives 0 for it by the same
    // test.
    if (static_cast<uint64_t>(f.offset) + width > buffer.size()) return;
    uint8_t bytes[8];
    const uint64_t u = static_cast<uint64_t>(v);
    for (uint32_t i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(u >> (8 * i));
    // The low bytes alone are kept: in a field one byte wide, 300 (0x12C) is stored as 44 (0x2C).
    std::memcpy(buffer.data() + f.offset, bytes, width);
}

int64_t read_value(const std::vector<uint8_t>& buffer, const RowSchema* schema, const char* field) {
    const RowSchemaField* f = schema ? schema->find_field(field) : nullptr;
    if (!f || f->kind < 0 || f->kind >= kRowFieldKinds) return 0;
    const uint32_t width = kRowFieldWidths[f->kind];
    if (static_cast<uint64_t>(f->offset) + width > buffer.size()) return 0;
    uint64_t u = 0;
    for (uint32_t i = 0; i < width; ++i) u |= static_cast<uint64_t>(buffer[f->offset + i]) << (8 * i);
    // The kind decides the sign: two bytes FF FF of kind 1 read as 65535, while four bytes FF of
    // kind 2 read as -1.
    switch (f->kind) {
        case 0: return static_cast<uint8_t>(u);
        case 1: return static_cast<uint16_t>(u);
        case 2: return static_cast<int32_t>(static_cast<uint32_t>(u));
        default: return static_cast<int64_t>(u);
    }
}

}  // namespace

// Each row borrows the schema pointer found in the collection, so that schema must stay alive for
// as long as the rows are read.
std::vector<RowRecord> read_ranked_rows(const ServiceJsonRequest& request, const RowSchemaCollection& schemas) {
    std::vector<RowRecord> rows;
    if (request.state() != kWebStateDone) return rows;
    cJSON* root = cJSON_Parse(request.reply_text());
    const cJSON* list = root ? cJSON_GetObjectItem(root, rows_keys::kList) : nullptr;
    const RowSchema* schema = schemas.find(rows_keys::kSchemaName);
    uint64_t blob = 0;
    if (schema)
        for (const RowSchemaField& f : schema->fields) {
            // A field of unknown kind adds nothing to the size; it turns fatal in store_value, if
            // it is one of the four named in kFields.
            if (f.kind < 0 || f.kind >= kRowFieldKinds) continue;
            blob = std::max<uint64_t>(blob, row_field_end(f));
        }
    for (const cJSON* e = cJSON_IsArray(list) ? list->child : nullptr; e; e = e->next) {
        RowRecord row;
        const cJSON* name = cJSON_GetObjectItem(e, rows_keys::kUserName);
        row.user_name = Name(cJSON_IsString(name) ? name->valuestring : "");
        std::memset(&row.user_id, 0, sizeof row.user_id);
        const cJSON* id = cJSON_GetObjectItem(e, rows_keys::kUserId);
        PathString text;
        text.init();
        // Only a string id is read; one sent as a JSON number leaves the text empty and gives id
        // 0.
        if (cJSON_IsString(id)) text.append(id->valuestring);
        // The runtime's 32-bit decimal conversion, sign-extended.
        const int32_t id32 = static_cast<int32_t>(std::strtol(text.data, nullptr, 10));
        // An id text of "-1" therefore becomes 0xFFFFFFFFFFFFFFFF.
        row.user_id.id = static_cast<uint64_t>(static_cast<int64_t>(id32));
        row.user_id.kind = kOnlineUserIdNumeric;
        row.rank = static_cast<int32_t>(item_integer(e, rows_keys::kRank, INT32_MIN, INT32_MAX));
        row.schema = schema;
        row.values.assign(blob, 0);
        for (int k = 0; k < 4; ++k) {
            // Reply keys and schema fields are paired by index, not by name: the reply's "plays"
            // lands in value_4.
            const RowSchemaField* f = schema ? schema->find_field(rows_keys::kFields[k]) : nullptr;
            if (f) store_value(row.values, *f, item_integer(e, rows_keys::kValues[k]));
        }
        rows.push_back(std::move(row));
    }
    cJSON_Delete(root);
    return rows;
}

// RankedRow is a plain struct without a destructor, so whoever takes these rows must release each
// name reference added here.
std::vector<RankedRow> ranked_rows_of(const std::vector<RowRecord>& rows) {
    std::vector<RankedRow> out;
    for (const RowRecord& r : rows) {
        RankedRow v{};
        v.user_id = r.user_id;
        v.rank = r.rank;
        v.user_name = name_add_ref(r.user_name.get());
        // The first three values are narrowed to 32 bits even if their field is wider; only the
        // fourth keeps 64.
        v.value_1 = static_cast<int32_t>(read_value(r.values, r.schema, rows_keys::kFields[0]));
        v.value_2 = static_cast<int32_t>(read_value(r.values, r.schema, rows_keys::kFields[1]));
        v.value_3 = static_cast<int32_t>(read_value(r.values, r.schema, rows_keys::kFields[2]));
        v.value_4 = read_value(r.values, r.schema, rows_keys::kFields[3]);
        out.push_back(v);
    }
    return out;
}
