#pragma once
// The document link of match, team, player and struct item records, graph slots and vector
// graphic items. A link is in force when `linked` is non-zero and neither reference is -1; only
// then is `document_id` the linked document's id. Links are copied field by field.
#include <cstddef>
#include <cstdint>

#include "records/layouts/schema_blob.h"

struct GraphicHeader {
    uint16_t linked;
    uint8_t pad0[2];
    int32_t ref_a;
    int32_t ref_b;
    int32_t document_id;
    uint8_t b0, b1, b2, b3;
    uint8_t tail[3];
    uint8_t pad1;

    void init() {
        linked = 0;
        pad0[0] = pad0[1] = 0;
        ref_a = ref_b = document_id = -1;
        b0 = b1 = 0;
        b2 = b3 = 5;
        tail[0] = tail[1] = tail[2] = 255;
        pad1 = 0;
    }
    bool in_force() const { return linked != 0 && ref_a != -1 && ref_b != -1; }
};
static_assert(sizeof(GraphicHeader) == 24 && offsetof(GraphicHeader, ref_a) == 4 &&
              offsetof(GraphicHeader, ref_b) == 8 && offsetof(GraphicHeader, document_id) == 12 &&
              offsetof(GraphicHeader, b0) == 16 && offsetof(GraphicHeader, tail) == 20);

// Copies the 23 bytes of the link field by field.
void copy_graphic_header(GraphicHeader& dst, const GraphicHeader& src);

namespace graphic_header_schema {
constexpr const char* kLayout = "GraphicHeader";
void declare(SchemaContext& ctx);
void write(SchemaContext& ctx);
// Missing fields keep their values.
void read(SchemaContext& ctx);
extern const SchemaRecordType kType;
}  // namespace graphic_header_schema

// Pushes a copy of the link as a `GraphicHeader` script value (nil for null).
struct lua_State;
struct LuaBoundClass;
extern LuaBoundClass g_graphic_header_class;
int push_graphic_header(lua_State* L, const GraphicHeader* header);
// The push callback of a read-only `GraphicHeader` member (the field is the link).
int push_graphic_header_member(lua_State* L, const void* field);
