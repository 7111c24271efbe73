#pragma once
// Script classes of the online record store.
#include "online/web/async_request_queue.h"
#include "script/binding/lua_class.h"

// A record as scripts hold it: its schema (one of a queue's, which outlives it with the session)
// and its own copy of the bytes, handed to the queue as a RecordValue.
struct ScriptRecordValue {
    const RecordSchema* schema = nullptr;
    std::vector<uint8_t> bytes;
    RecordValue view() const { return RecordValue{schema, bytes.data(), static_cast<int32_t>(bytes.size())}; }
};

extern LuaBoundClass g_record_service_kind_enum;
extern LuaBoundClass g_record_schema_class;
extern LuaBoundClass g_record_value_class;
extern LuaBoundClass g_record_requester_class;
extern LuaBoundClass g_stored_record_class;
extern LuaBoundClass g_async_request_queue_class;
extern LuaBoundClass g_board_fields_request_class;
extern LuaBoundClass g_board_body_request_class;
extern LuaBoundClass g_board_number_request_class;
extern LuaBoundClass g_board_rows_request_class;
extern LuaBoundClass g_member_row_request_class;
extern LuaBoundClass g_number_path_request_class;
extern LuaBoundClass g_board_summary_request_class;
