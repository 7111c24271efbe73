// Script classes of the online record store: the record queue, its rows, the request kind
// enumeration and the board request classes (each a subclass of the web-service request class).
#include "online/web/record_store_script.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "online/platform/online_service_script.h"
#include "online/web/service_request_script.h"
#include "platform/files/user_file_script.h"
#include "script/binding/peer_endpoint_script.h"
#include "script/binding/stack_ref.h"

LuaBoundClass g_record_service_kind_enum;
LuaBoundClass g_record_schema_class;
LuaBoundClass g_record_value_class;
LuaBoundClass g_record_requester_class;
LuaBoundClass g_stored_record_class;
LuaBoundClass g_async_request_queue_class;
LuaBoundClass g_board_fields_request_class;
LuaBoundClass g_board_body_request_class;
LuaBoundClass g_board_number_request_class;
LuaBoundClass g_board_rows_request_class;
LuaBoundClass g_member_row_request_class;
LuaBoundClass g_number_path_request_class;
LuaBoundClass g_board_summary_request_class;

namespace {

// Fields of the member row that its reply reader reports besides the row.
constexpr const char* kMemberRowFirstField = "score";
constexpr const char* kMemberRowSecondField = "rank";
// The iteration field of a schema container's metatable: a function giving (next, state, control).
constexpr const char* kSchemaIterateField = "__iterate";

int push_text(lua_State* L, const std::string& t) {
    lua_pushlstring(L, t.data(), t.size());
    return 1;
}

// ---- rows ----

StoredRecord* row_self(lua_State* L) { return lua_self<StoredRecord>(L, g_stored_record_class); }
int row_member_id(lua_State* L) {
    return g_platform_identity_class.descriptor.push(L, &g_platform_identity_class.descriptor, &row_self(L)->member_id);
}
int row_name(lua_State* L) { return push_text(L, row_self(L)->name); }
int row_position(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(row_self(L)->position));
    return 1;
}
int push_record_value(lua_State* L, const RecordSchema* schema, std::vector<uint8_t> bytes) {
    void* p = LuaBinding::new_instance(L, &g_record_value_class.descriptor, static_cast<int32_t>(sizeof(ScriptRecordValue)), 0);
    new (p) ScriptRecordValue{schema, std::move(bytes)};
    return 1;
}
// The row's record as a RecordValue of its own (a copy: the value may outlive the row).
int row_data(lua_State* L) {
    const StoredRecord* r = row_self(L);
    return push_record_value(L, r->schema, r->record);
}
const LuaProperty kRowProperties[] = {
    {"member_id", row_member_id}, {"name", row_name}, {"data", row_data}, {"position", row_position}};

int push_row(lua_State* L, const StoredRecord& r) {
    void* p = LuaBinding::new_instance(L, &g_stored_record_class.descriptor, static_cast<int32_t>(sizeof(StoredRecord)), 0);
    new (p) StoredRecord(r);
    return 1;
}

// ---- the queue ----

AsyncRequestQueue* queue_arg(lua_State* L, int i) {
    return static_cast<AsyncRequestQueue*>(LuaBinding::to_native(L, &g_async_request_queue_class.descriptor, i, nullptr));
}
AsyncRequestQueue* queue_self(lua_State* L) { return queue_arg(L, 1); }

// A reference to one of the queue's schemas (nil for none).
int push_schema(lua_State* L, const RecordSchema* s) {
    if (!s) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_record_schema_class.descriptor, s);
}

// One schema from a schema object, or from a table {name = text, variant, option_a, option_b,
// fields = {{name, offset, type}, ...}}.
RecordSchema schema_from(lua_State* L, int index) {
    index = lua_absindex_compat(L, index);
    if (lua_isuserdata(L, index))
        return *static_cast<const RecordSchema*>(LuaBinding::to_native(L, &g_record_schema_class.descriptor, index, nullptr));
    luaL_checktype(L, index, LUA_TTABLE);
    RecordSchema s;
    lua_getfield(L, index, "name");
    s.name = luaL_checkstring(L, -1);
    lua_pop(L, 1);
    for (auto [key, field] : {std::pair{"variant", &s.variant}, {"option_a", &s.option_a}, {"option_b", &s.option_b}}) {
        lua_getfield(L, index, key);
        *field = lua_opt_int32(L, -1, 0);
        lua_pop(L, 1);
    }
    lua_getfield(L, index, "fields");
    if (lua_istable(L, -1)) {
        const int fields = lua_gettop(L);
        const int32_t n = LuaStackRef{L, fields}.length();
        for (int32_t i = 1; i <= n; ++i) {
            lua_rawgeti(L, fields, i);
            luaL_checktype(L, -1, LUA_TTABLE);
            RowSchemaField f;
            lua_getfield(L, -1, "name");
            f.name = luaL_checkstring(L, -1);
            lua_getfield(L, -2, "offset");
            const lua_Number offset = luaL_checknumber(L, -1);
            lua_getfield(L, -3, "type");
            f.kind = lua_check_int32(L, -1);
            if (f.kind < 0 || f.kind >= kRowFieldKinds) luaL_error(L, "schema field type %d is not 0 to 4", f.kind);
            // Checked as a number: an integer conversion would wrap an offset past 64 bits.
            if (!(offset >= 0 && offset <= static_cast<lua_Number>(kRowRecordBound)) ||
                offset != static_cast<lua_Number>(static_cast<int64_t>(offset)) ||
                !row_field_in_bound(static_cast<int64_t>(offset), f.kind))
                luaL_error(L, "schema field '%s': offset %s is past the record's bound (a field of %d bytes starts "
                           "at a whole offset from 0 to %d)",
                           f.name.c_str(), lua_tostring(L, -2), static_cast<int>(kRowFieldWidths[f.kind]),
                           static_cast<int>(kRowRecordBound - kRowFieldWidths[f.kind]));
            f.offset = static_cast<uint32_t>(offset);
            lua_pop(L, 4);
            s.fields.push_back(std::move(f));
        }
    }
    lua_pop(L, 1);
    return s;
}

int queue_add_schemas(lua_State* L) {
    AsyncRequestQueue* q = queue_self(L);
    const int32_t length = LuaStackRef{L, 2}.length();
    std::vector<RecordSchema> collected;
    if (lua_getmetatable(L, 2)) {
        lua_getfield(L, -1, kSchemaIterateField);
        lua_remove(L, -2);
        if (!lua_isnil(L, -1)) {
            lua_pushvalue(L, 2);
            lua_call(L, 1, 3);  // next, state, control
            const int base = lua_gettop(L) - 2;
            while (static_cast<int32_t>(collected.size()) < length) {
                lua_pushvalue(L, base);
                lua_pushvalue(L, base + 1);
                lua_pushvalue(L, base + 2);
                lua_call(L, 2, 2);
                if (lua_isnil(L, -2)) {
                    lua_pop(L, 2);
                    break;
                }
                collected.push_back(schema_from(L, -1));
                lua_pop(L, 1);
                lua_replace(L, base + 2);  // the new control value
            }
            lua_settop(L, base - 1);
        } else {
            lua_pop(L, 1);
        }
    }
    if (collected.empty() && lua_istable(L, 2)) {
        lua_pushnil(L);
        while (lua_next(L, 2) != 0 && static_cast<int32_t>(collected.size()) < length) {
            collected.push_back(schema_from(L, -1));
            lua_pop(L, 1);
        }
        if (static_cast<int32_t>(collected.size()) >= length) lua_settop(L, 2);
    }
    if (!q->add_schemas(collected)) luaL_error(L, "the queue holds at most %d schemas", kQueueSchemaCapacity);
    return 0;
}
int queue_clear_cache(lua_State* L) {
    queue_self(L)->clear_cache();
    return 0;
}
int queue_is_busy(lua_State* L) {
    lua_pushboolean(L, queue_self(L)->is_busy());
    return 1;
}
int queue_schema_count(lua_State* L) {
    lua_pushinteger(L, queue_self(L)->schema_count());
    return 1;
}
int queue_schema_at(lua_State* L) {
    AsyncRequestQueue* q = queue_self(L);
    return push_schema(L, q->schema_at(lua_check_int32(L, 2)));
}
int queue_find_schema(lua_State* L) {
    AsyncRequestQueue* q = queue_self(L);
    return push_schema(L, q->find_schema(luaL_checkstring(L, 2)));
}
// submit(service, record value, requester or nil) -> an operation handle. The queue copies the
// record's bytes at once; without a requester the submission ends cancelled.
int queue_submit(lua_State* L) {
    AsyncRequestQueue* q = queue_self(L);
    auto* s = static_cast<OnlineService*>(LuaBinding::to_native(L, &g_online_service_class.descriptor, 2, nullptr));
    const auto* value = static_cast<const ScriptRecordValue*>(LuaBinding::to_native(L, &g_record_value_class.descriptor, 3, nullptr));
    if (!value->schema) luaL_argerror(L, 3, "the record has no schema");
    const RecordRequester* requester = nullptr;
    if (!lua_isnoneornil(L, 4))
        requester = static_cast<const RecordRequester*>(LuaBinding::to_native(L, &g_record_requester_class.descriptor, 4, nullptr));
    std::unique_ptr<AsyncOperation> op = q->submit(*s, value->view(), requester);
    push_operation_box(L, op.release());  // the script owns the handle
    return 1;
}

// ---- schemas, record values and requesters ----

const RecordSchema* schema_self(lua_State* L) { return lua_self<RecordSchema>(L, g_record_schema_class); }
int schema_name(lua_State* L) { return push_text(L, schema_self(L)->name); }
template <int32_t RecordSchema::*Field>
int schema_int(lua_State* L) {
    lua_pushinteger(L, schema_self(L)->*Field);
    return 1;
}
int schema_size(lua_State* L) {
    lua_pushinteger(L, schema_self(L)->record_size());
    return 1;
}
// The fields as a list of {name, offset, type}, the form add_schemas reads.
int schema_fields(lua_State* L) {
    const RecordSchema* s = schema_self(L);
    lua_createtable(L, static_cast<int>(s->fields.size()), 0);
    int i = 0;
    for (const RecordSchemaField& f : s->fields) {
        lua_createtable(L, 0, 3);
        push_text(L, f.name);
        lua_setfield(L, -2, "name");
        lua_pushinteger(L, f.offset);
        lua_setfield(L, -2, "offset");
        lua_pushinteger(L, f.kind);
        lua_setfield(L, -2, "type");
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}
const LuaProperty kSchemaProperties[] = {{"name", schema_name},
                                         {"variant", schema_int<&RecordSchema::variant>},
                                         {"option_a", schema_int<&RecordSchema::option_a>},
                                         {"option_b", schema_int<&RecordSchema::option_b>},
                                         {"size", schema_size}};
const LuaMethod kSchemaMethods[] = {{"fields", schema_fields}};

// RecordValue(schema, bytes or nil): the bytes given, else a zeroed record of the schema's size.
void construct_record_value(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const auto* schema = static_cast<const RecordSchema*>(LuaBinding::to_native(L, &g_record_schema_class.descriptor, first, nullptr));
    std::vector<uint8_t> bytes;
    if (lua_isnoneornil(L, first + 1)) {
        bytes.assign(schema->record_size(), 0);
    } else {
        size_t n = 0;
        const char* b = luaL_checklstring(L, first + 1, &n);
        bytes.assign(b, b + n);
    }
    new (object) ScriptRecordValue{schema, std::move(bytes)};
}
ScriptRecordValue* value_self(lua_State* L) { return lua_self<ScriptRecordValue>(L, g_record_value_class); }
const RecordSchemaField& value_field(lua_State* L, const ScriptRecordValue& v) {
    const char* name = luaL_checkstring(L, 2);
    const RecordSchemaField* f = v.schema ? v.schema->find_field(name) : nullptr;
    if (!f) luaL_argerror(L, 2, "the record's schema has no field of that name");
    if (!row_field_within(*f, v.bytes.size())) luaL_argerror(L, 2, "the record is too short for that field");
    return *f;
}
int value_data(lua_State* L) {
    const ScriptRecordValue* v = value_self(L);
    lua_pushlstring(L, reinterpret_cast<const char*>(v->bytes.data()), v->bytes.size());
    return 1;
}
int value_size(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(value_self(L)->bytes.size()));
    return 1;
}
int value_schema(lua_State* L) { return push_schema(L, value_self(L)->schema); }
// field(name) -> the field's value, little-endian; fields narrower than 8 bytes are signed.
int value_get(lua_State* L) {
    const ScriptRecordValue* v = value_self(L);
    const RecordSchemaField& f = value_field(L, *v);
    const uint32_t width = kRowFieldWidths[f.kind];
    int64_t x = 0;
    std::memcpy(&x, v->bytes.data() + f.offset, width);
    if (width < 8 && (x >> (8 * width - 1)) & 1) x |= -(int64_t{1} << (8 * width));
    lua_pushinteger(L, static_cast<lua_Integer>(x));
    return 1;
}
// set_field(name, integer): stores the low bytes of the field's width.
int value_set(lua_State* L) {
    ScriptRecordValue* v = value_self(L);
    const RecordSchemaField& f = value_field(L, *v);
    const int64_t x = static_cast<int64_t>(luaL_checkinteger(L, 3));
    std::memcpy(v->bytes.data() + f.offset, &x, kRowFieldWidths[f.kind]);
    return 0;
}
const LuaProperty kValueProperties[] = {{"data", value_data}, {"size", value_size}, {"schema", value_schema}};
const LuaMethod kValueMethods[] = {{"field", value_get}, {"set_field", value_set}};

// RecordRequester(name): who asks; an empty name gets cancelled requests.
void construct_requester(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    new (object) RecordRequester{luaL_checkstring(L, first)};
}
int requester_name(lua_State* L) { return push_text(L, lua_self<RecordRequester>(L, g_record_requester_class)->name); }
const LuaProperty kRequesterProperties[] = {{"name", requester_name}};
int queue_progress_text(lua_State* L) { return push_text(L, queue_self(L)->progress_text()); }
int queue_progress(lua_State* L) {
    lua_pushinteger(L, queue_self(L)->progress());
    return 1;
}
const LuaMethod kQueueMethods[] = {{"clear_cache", queue_clear_cache},   {"is_busy", queue_is_busy},
                                   {"schema_count", queue_schema_count}, {"schema_at", queue_schema_at},
                                   {"find_schema", queue_find_schema},   {"progress_text", queue_progress_text},
                                   {"progress", queue_progress},         {"add_schemas", queue_add_schemas},
                                   {"submit", queue_submit}};

// ---- board requests ----

template <typename T>
void construct_board_request(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const auto* e = static_cast<const PeerEndpoint*>(LuaBinding::to_native(L, &g_peer_endpoint_class.descriptor, first, nullptr));
    new (object) T(WebConnection{e->value, 0xc0000, 0});
}
std::string text_arg(lua_State* L, int i) { return luaL_checkstring(L, i); }

int fields_send(lua_State* L) {
    BoardFieldsRequest::send_from_script(L, lua_self<BoardFieldsRequest>(L, g_board_fields_request_class));
    return 0;
}
int fields_read_number(lua_State* L) {
    lua_pushinteger(L, lua_self<BoardFieldsRequest>(L, g_board_fields_request_class)->read_number());
    return 1;
}
int body_send(lua_State* L) {
    lua_self<BoardBodyRequest>(L, g_board_body_request_class)->send(text_arg(L, 2), text_arg(L, 3), lua_check_int32(L, 4));
    return 0;
}
int number_send(lua_State* L) {
    lua_self<BoardNumberRequest>(L, g_board_number_request_class)->send(lua_check_int32(L, 2));
    return 0;
}
int number_path_send(lua_State* L) {
    lua_self<NumberPathRequest>(L, g_number_path_request_class)->send(lua_check_int32(L, 2));
    return 0;
}
// send(board, first, second, members (a list of texts or nil), list flag, variant)
int rows_send(lua_State* L) {
    auto* r = lua_self<BoardRowsRequest>(L, g_board_rows_request_class);
    std::optional<std::vector<std::string>> members;
    if (lua_istable(L, 5)) {
        members.emplace();
        const int32_t n = LuaStackRef{L, 5}.length();
        for (int32_t i = 1; i <= n; ++i) {
            lua_rawgeti(L, 5, i);
            members->push_back(luaL_checkstring(L, -1));
            lua_pop(L, 1);
        }
    }
    luaL_checktype(L, 6, LUA_TBOOLEAN);
    r->send(text_arg(L, 2), lua_check_int32(L, 3), lua_check_int32(L, 4), members ? &*members : nullptr, lua_toboolean(L, 6) != 0,
            lua_check_int32(L, 7));
    return 0;
}
// read_reply(queue) -> a list of rows
int rows_read_reply(lua_State* L) {
    auto* r = lua_self<BoardRowsRequest>(L, g_board_rows_request_class);
    AsyncRequestQueue* q = queue_arg(L, 2);
    const std::vector<StoredRecord> rows = read_rows(*r, [q](const std::string& n) { return q->find_schema(n); });
    lua_createtable(L, static_cast<int>(rows.size()), 0);
    int i = 0;
    for (const StoredRecord& row : rows) {
        push_row(L, row);
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}
int member_send(lua_State* L) {
    lua_self<MemberRowRequest>(L, g_member_row_request_class)->send(text_arg(L, 2), lua_check_int32(L, 3));
    return 0;
}
int64_t record_field(const StoredRecord& row, const char* name) {
    if (!row.schema) return 0;
    const RowSchemaField* f = row.schema->find_field(name);
    if (!f) return 0;
    const uint32_t width = kRowFieldWidths[f->kind];
    if (!row_field_within(*f, row.record.size())) return 0;
    int64_t v = 0;
    std::memcpy(&v, row.record.data() + f->offset, width);  // little-endian, zero-extended
    if (width < 8 && (v >> (8 * width - 1)) & 1) v |= -(int64_t{1} << (8 * width));
    return v;
}
// read_reply(queue, service) -> nothing when not found; else {member_id, name, position, data,
// first_value, second_value}
int member_read_reply(lua_State* L) {
    auto* r = lua_self<MemberRowRequest>(L, g_member_row_request_class);
    AsyncRequestQueue* q = queue_arg(L, 2);
    auto* s = static_cast<OnlineService*>(LuaBinding::to_native(L, &g_online_service_class.descriptor, 3, nullptr));
    StoredRecord row;
    if (!read_member_row(*r, [q](const std::string& n) { return q->find_schema(n); }, *s->user_name(), *s->identity(),
                         &row))
        return 0;
    lua_createtable(L, 0, 6);
    g_platform_identity_class.descriptor.push(L, &g_platform_identity_class.descriptor, &row.member_id);
    lua_setfield(L, -2, "member_id");
    push_text(L, row.name);
    lua_setfield(L, -2, "name");
    lua_pushinteger(L, static_cast<lua_Integer>(row.position));
    lua_setfield(L, -2, "position");
    push_record_value(L, row.schema, row.record);
    lua_setfield(L, -2, "data");
    lua_pushinteger(L, static_cast<lua_Integer>(record_field(row, kMemberRowFirstField)));
    lua_setfield(L, -2, "first_value");
    lua_pushinteger(L, static_cast<lua_Integer>(record_field(row, kMemberRowSecondField)));
    lua_setfield(L, -2, "second_value");
    return 1;
}
// send(optional integer, optional board text, variant)
int summary_send(lua_State* L) {
    auto* r = lua_self<BoardSummaryRequest>(L, g_board_summary_request_class);
    std::optional<int32_t> number;
    if (!lua_isnoneornil(L, 2)) number = lua_check_int32(L, 2);
    std::optional<std::string> board;
    if (!lua_isnoneornil(L, 3)) board = text_arg(L, 3);
    r->send(number, board ? &*board : nullptr, lua_opt_int32(L, 4, 0));
    return 0;
}
int summary_read_reply(lua_State* L) {
    const BoardSummary s = lua_self<BoardSummaryRequest>(L, g_board_summary_request_class)->read_summary();
    lua_createtable(L, 4, 0);
    lua_pushinteger(L, s.summary_id);
    lua_rawseti(L, -2, 1);
    push_text(L, s.summary_name);
    lua_rawseti(L, -2, 2);
    lua_pushinteger(L, s.summary_count);
    lua_rawseti(L, -2, 3);
    if (s.extra_present) {
        lua_pushinteger(L, s.summary_extra);
        lua_rawseti(L, -2, 4);
    }
    return 1;
}

const LuaMethod kFieldsMethods[] = {{"send", fields_send}, {"read_number", fields_read_number}};
const LuaMethod kBodyMethods[] = {{"send", body_send}};
const LuaMethod kNumberMethods[] = {{"send", number_send}};
const LuaMethod kRowsMethods[] = {{"send", rows_send}, {"read_reply", rows_read_reply}};
const LuaMethod kMemberMethods[] = {{"send", member_send}, {"read_reply", member_read_reply}};
const LuaMethod kNumberPathMethods[] = {{"send", number_path_send}};
const LuaMethod kSummaryMethods[] = {{"send", summary_send}, {"read_reply", summary_read_reply}};

LuaBoundClass* const kBoardPrerequisites[] = {&g_peer_endpoint_class, &g_stored_record_class,
                                              &g_async_request_queue_class, &g_online_service_class,
                                              &g_platform_identity_class};

// A board request class: a subclass of the web-service request with its own methods; those that
// scripts may make take (endpoint, requester, service data).
template <typename T>
constexpr LuaClassSpec board_request(const char* name, LuaBoundClass* bound, std::span<const LuaMethod> methods,
                                     bool constructible) {
    return LuaClassSpec{.name = name,
                        .bound = bound,
                        .base = &g_service_json_request_class,
                        .storage = kLuaStorageObject,
                        .alignment = 8,
                        .size_of = lua_size_of<T>,
                        .construct = constructible ? construct_board_request<T> : nullptr,
                        .ctor_arg_count = constructible ? 3 : 0,
                        .destruct = lua_destruct<T>,
                        .methods = methods,
                        .prerequisites = kBoardPrerequisites};
}

const LuaEnumValue kKindValues[] = {{"kind_a", 0}, {"kind_b", 1}, {"kind_c", 2}, {"kind_d", 3}};
LuaBoundClass* const kValuePrerequisites[] = {&g_record_schema_class};
LuaBoundClass* const kRowPrerequisites[] = {&g_platform_identity_class, &g_record_value_class};
const LuaClassSpec kKindSpec{.name = "RecordServiceKind", .bound = &g_record_service_kind_enum,
                             .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kKindValues,
                             .enum_default = &kKindValues[0]};
const LuaClassSpec kRowSpec{.name = "StoredRecord",
                            .bound = &g_stored_record_class,
                            .storage = kLuaStorageObject,
                            .alignment = 8,
                            .size_of = lua_size_of<StoredRecord>,
                            .destruct = lua_destruct<StoredRecord>,
                            .properties = kRowProperties,
                            .prerequisites = kRowPrerequisites};
const LuaClassSpec kSchemaSpec{.name = "RecordSchema",
                               .bound = &g_record_schema_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .methods = kSchemaMethods,
                               .properties = kSchemaProperties};
const LuaClassSpec kValueSpec{.name = "RecordValue",
                              .bound = &g_record_value_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<ScriptRecordValue>,
                              .construct = construct_record_value,
                              .ctor_arg_count = 2,
                              .destruct = lua_destruct<ScriptRecordValue>,
                              .methods = kValueMethods,
                              .properties = kValueProperties,
                              .prerequisites = kValuePrerequisites};
const LuaClassSpec kRequesterSpec{.name = "RecordRequester",
                                  .bound = &g_record_requester_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 8,
                                  .size_of = lua_size_of<RecordRequester>,
                                  .construct = construct_requester,
                                  .ctor_arg_count = 1,
                                  .destruct = lua_destruct<RecordRequester>,
                                  .properties = kRequesterProperties};
LuaBoundClass* const kQueuePrerequisites[] = {&g_record_schema_class, &g_record_value_class, &g_record_requester_class};
const LuaClassSpec kQueueSpec{.name = "AsyncRequestQueue", .bound = &g_async_request_queue_class,
                              .storage = kLuaStorageObject, .alignment = 8, .methods = kQueueMethods,
                              .prerequisites = kQueuePrerequisites};
const LuaClassSpec kFieldsSpec =
    board_request<BoardFieldsRequest>("BoardFieldsRequest", &g_board_fields_request_class, kFieldsMethods, false);
const LuaClassSpec kBodySpec =
    board_request<BoardBodyRequest>("BoardBodyRequest", &g_board_body_request_class, kBodyMethods, false);
const LuaClassSpec kNumberSpec =
    board_request<BoardNumberRequest>("BoardNumberRequest", &g_board_number_request_class, kNumberMethods, false);
const LuaClassSpec kRowsSpec =
    board_request<BoardRowsRequest>("BoardRowsRequest", &g_board_rows_request_class, kRowsMethods, false);
const LuaClassSpec kMemberSpec =
    board_request<MemberRowRequest>("MemberRowRequest", &g_member_row_request_class, kMemberMethods, true);
const LuaClassSpec kNumberPathSpec =
    board_request<NumberPathRequest>("NumberPathRequest", &g_number_path_request_class, kNumberPathMethods, false);
const LuaClassSpec kSummarySpec =
    board_request<BoardSummaryRequest>("BoardSummaryRequest", &g_board_summary_request_class, kSummaryMethods, true);

LUA_REGISTER_CLASS(kKindSpec);
LUA_REGISTER_CLASS(kSchemaSpec);
LUA_REGISTER_CLASS(kValueSpec);
LUA_REGISTER_CLASS(kRequesterSpec);
LUA_REGISTER_CLASS(kRowSpec);
LUA_REGISTER_CLASS(kQueueSpec);
LUA_REGISTER_CLASS(kFieldsSpec);
LUA_REGISTER_CLASS(kBodySpec);
LUA_REGISTER_CLASS(kNumberSpec);
LUA_REGISTER_CLASS(kRowsSpec);
LUA_REGISTER_CLASS(kMemberSpec);
LUA_REGISTER_CLASS(kNumberPathSpec);
LUA_REGISTER_CLASS(kSummarySpec);

}  // namespace
