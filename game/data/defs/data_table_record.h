#pragma once
// A keyed record of a data table: its id and a 32-bit code word. Tables store codes as bytes, so
// a code assigned from script keeps only the value's low byte (the whole word is rewritten).
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"

struct DataTableRecord {
    int32_t id;
    uint32_t code;
};
static_assert(sizeof(DataTableRecord) == 8 && offsetof(DataTableRecord, code) == 4);

// Stores value & 0xFF, widened to 32 bits, in the record's code word (the whole word is
// rewritten): the script setter of the data-table record class.
inline void set_low_byte_field(DataTableRecord& record, int32_t value) { record.code = static_cast<uint32_t>(value) & 0xFFu; }

// "DataTableRecord": scripts make one with DataTableRecord() and read and set `id` and `code`.
extern LuaBoundClass g_data_table_record_class;
