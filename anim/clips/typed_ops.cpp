// The per-type operation table: rows are added at start-up by the types that use it and read by
// index afterwards.
#include "anim/clips/typed_ops.h"

#include <cstring>

#include "script/binding/fatal_error.h"

namespace {

struct TypedOpsTable {
    TypedOpsRow rows[TypedOps::kMaxTypes];
    int32_t count = 0;
};

TypedOpsTable& table() {
    static TypedOpsTable t{};
    return t;
}

// The object's row; an index that names no row ends the program rather than reading past the table.
const TypedOpsRow& row_of(const void* object) {
    int32_t type;
    std::memcpy(&type, object, sizeof type);
    const TypedOpsRow* r = TypedOps::row(type);
    if (!r) fatal_error("typed clip operations: an object whose type names no row");
    return *r;
}

}  // namespace

int32_t TypedOps::register_type(const TypedOpsRow& row) {
    TypedOpsTable& t = table();
    if (t.count >= kMaxTypes) fatal_error("typed clip operations: too many types");
    t.rows[t.count] = row;
    return t.count++;
}

const TypedOpsRow* TypedOps::row(int32_t type) {
    const TypedOpsTable& t = table();
    return type >= 0 && type < t.count ? &t.rows[type] : nullptr;
}

int32_t TypedOps::init_and_push(void* object, PtrList* list, void* extra) {
    const TypedOpsRow& r = row_of(object);
    if (list->count >= list->capacity) fatal_error("typed clip operations: the list is full");
    if (TypedOp init = r.ops[kInitOp]) init(object, &r, 0, extra);
    return PtrList::push_fixed(object, list);
}

int64_t TypedOps::call_op6(void* object, int32_t n, void* extra) {
    const TypedOpsRow& r = row_of(object);
    TypedOp query = r.ops[kQueryOp];
    return query ? query(object, &r, int64_t{n} + 1, extra) : 0;
}
