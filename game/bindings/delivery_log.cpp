// The delivery log: appends with eviction of the oldest record, the saved form of a record and of
// the log as a counted member of its owner, and the script classes of the record and the log.
#include "game/bindings/delivery_log.h"

#include <cstring>

#include "game/data/defs/script_args.h"
#include "records/layouts/counted_arrays.h"
#include "records/layouts/schema_blob.h"
#include "script/binding/lua_class.h"

// Drives saving, loading and script binding of a delivery record from one table, kRows, which
// gives the name, offset and kind of each member. The log is a flat array with a live count,
// oldest record first: append drops the front when full, read_member sets the count before the
// fields are read, and the script queries walk back from the end. The same record functions serve
// a single record through SchemaBlob and the log's entries through CountedArray. Scripts add
// records through log_delivery, which checks its arguments before it appends.
LuaBoundClass g_delivery_record_class;
LuaBoundClass g_delivery_log_class;
LuaBoundClass g_delivery_code_b2_enum;
extern LuaBoundClass g_delivery_kind_enum;   // code_c
extern LuaBoundClass g_delivery_class_enum;  // code_b

namespace {

// Names the layout both for a single record and for the log's elements, so the two saved forms
// share one description.
constexpr const char* kRecordLayout = "DeliveryRecord";

// The record's members: script and stored name, field, kind. The stored order is the table's
// order; the script order is kScriptOrder below, over the same rows.
enum class Kind : uint8_t { kU32, kU8, kCode, kBool, kFloat, kVector };
struct Row {
    const char* name;
    int32_t offset;
    Kind kind;
};
// The field's own identifier becomes its stored and script name. Renaming a struct field therefore
// changes both: data saved under the old name is no longer found by read_record, and scripts must
// use the new name.
#define ROW(field, kind) {#field, static_cast<int32_t>(offsetof(DeliveryRecord, field)), Kind::kind}
constexpr Row kRows[] = {
    ROW(key, kU32),       ROW(word_1, kU32),    ROW(small_0, kU8),     ROW(small_1, kU8),     ROW(byte_0, kU8),
    ROW(word_2, kU32),    ROW(word_3, kU32),    ROW(code_e, kCode),    ROW(code_b, kCode),    ROW(code_b2, kCode),
    ROW(code_c, kCode),   ROW(switch_0, kBool), ROW(switch_1, kBool),  ROW(switch_2, kBool),  ROW(byte_1, kU8),
    ROW(amount, kFloat),  ROW(switch_3, kBool), ROW(vector_0, kVector), ROW(vector_1, kVector), ROW(vector_2, kVector),
    ROW(vector_3, kVector),
};
#undef ROW
static_assert(std::size(kRows) == 21);
// Script member order, as indices into kRows.
constexpr uint8_t kScriptOrder[] = {0, 1, 2, 3, 6, 5, 4, 7, 8, 9, 10, 11, 12, 13, 16, 15, 17, 18, 19, 14, 20};
// Compares lengths only. The indices must also be a permutation of 0 to 20: a repeated one would
// bind a member twice and leave another invisible to scripts. Entries 4 to 6 are 6, 5, 4, so
// scripts get word_3, word_2, byte_0 where the stored order is byte_0, word_2, word_3.
static_assert(std::size(kScriptOrder) == std::size(kRows));

// Gives a byte pointer, not a typed one. The four-byte kinds are therefore moved with memcpy in
// the functions below.
uint8_t* field_of(void* record, const Row& r) { return static_cast<uint8_t*>(record) + r.offset; }
const uint8_t* field_of(const void* record, const Row& r) { return static_cast<const uint8_t*>(record) + r.offset; }

void declare_record(SchemaContext& ctx) {
    RecordLayout& l = *ctx.layout;
    const RecordDatabase& db = *ctx.db;
    for (const Row& r : kRows) {
        switch (r.kind) {
        case Kind::kU32: RecordField::add_by_type_name_b(l, db, r.name, 1); break;
        case Kind::kU8: RecordField::add_u8(l, db, r.name, 1); break;
        case Kind::kCode: RecordField::add_builtin(l, db, r.name, BuiltinLayout::Char, 1); break;
        case Kind::kBool: RecordField::add_bool(l, db, r.name, 1); break;
        case Kind::kFloat: RecordField::add_float(l, db, r.name, 1); break;
        // A vector is declared as 16 raw bytes, so the layout knows nothing of its components.
        // write_record and read_record must keep to the same size.
        case Kind::kVector: l.add_field(db, record_name_hash(r.name), kRawLayout, 16, r.name); break;
        }
    }
}

void write_record(SchemaContext& ctx) {
    const void* rec = ctx.object;
    const RecordLayout& l = *ctx.layout;
    const RecordDatabase& db = *ctx.db;
    for (const Row& r : kRows) {
        const uint8_t* f = field_of(rec, r);
        switch (r.kind) {
        // Both kinds are four bytes wide and share the u32 writer. The float goes through as its
        // bit pattern, with no numeric conversion: 1.0 is written as 0x3F800000.
        case Kind::kU32:
        case Kind::kFloat: {
            uint32_t v;
            std::memcpy(&v, f, 4);
            RecordField::write_u32_array(l, db, *ctx.buffer, ctx.base, &v, r.name, 1);
            break;
        }
        case Kind::kU8:
        case Kind::kCode:
        case Kind::kBool: RecordField::write_bytes(l, db, *ctx.buffer, ctx.base, f, r.name, 1); break;
        case Kind::kVector: RecordField::write_bytes(l, db, *ctx.buffer, ctx.base, f, r.name, 16); break;
        }
    }
}

void read_record(SchemaContext& ctx) {
    // Without a stored layout nothing can be looked up, so the record keeps what it already held.
    if (!ctx.layout) return;
    void* rec = ctx.object;
    const RecordLayout& l = *ctx.layout;
    const RecordDatabase& db = *ctx.db;
    const RecordBlob& blob = *ctx.blob;
    const bool native = ctx.native();
    for (const Row& r : kRows) {
        uint8_t* f = field_of(rec, r);
        const RecordField* field = l.find_field(r.name);
        if (!field) {
            // A member absent from the stored layout keeps its current value, except that a vector
            // is zeroed. Callers must therefore set the other fields before reading.
            if (r.kind == Kind::kVector) std::memset(f, 0, 16);
            continue;
        }
        // The width comes from the stored layout, not from kRows, so a member saved with another
        // integer size is still converted to the field's type.
        const uint32_t width = record_field_width(db, *field);
        switch (r.kind) {
        case Kind::kU32: {
            uint32_t v = 0;
            // Goes through a local so that a failed read leaves the field as it was.
            if (read_uint_elements_by_width(width, *field, blob, ctx.base, &v, 1, native)) std::memcpy(f, &v, 4);
            break;
        }
        case Kind::kU8:
        case Kind::kCode:
        case Kind::kBool: read_byte_elements_by_width(width, *field, blob, ctx.base, f, 1, native); break;
        case Kind::kFloat: {
            float v = 0;
            // Widths 4 and 8 are read as floating point. Any other width is taken as an integer
            // and converted, so a stored two-byte 7 becomes 7.0.
            if (width == 4 || width == 8) {
                RecordField::read_floats(width, *field, blob, ctx.base, &v, 1, native);
            } else {
                int32_t i = 0;
                // This break leaves the switch, so a failed integer read skips the memcpy below
                // and the field keeps its value.
                if (!read_int_elements_by_width(width, *field, blob, ctx.base, &i, 1, native)) break;
                v = static_cast<float>(i);
            }
            std::memcpy(f, &v, 4);
            break;
        }
        case Kind::kVector: {
            // The sum is made in 64 bits so that it cannot wrap: base 0xFFFFFFF8 plus offset 16
            // gives 0x100000008, which the range test can judge, where 32 bits would give 8.
            const uint64_t at = static_cast<uint64_t>(ctx.base) + field->offset;
            if (blob.holds(at, 16))
                std::memcpy(f, blob.data + at, 16);
            else
                std::memset(f, 0, 16);
            break;
        }
        }
    }
}

const SchemaRecordType kRecordType{kRecordLayout, declare_record, write_record, read_record};

}  // namespace

RecordLayout* DeliveryRecord::declare_schema(RecordDatabase& db) { return SchemaBlob::declare_layout(kRecordType, db); }

void DeliveryRecord::write_schema(const DeliveryRecord& r, RecordDatabase& db, ByteBuffer& buffer, uint32_t position) {
    SchemaBlob::write_at(kRecordType, db, &r, buffer, position);
}

void DeliveryRecord::read_schema(DeliveryRecord& r, RecordDatabase& db, const RecordBlob& blob, uint32_t position) {
    SchemaBlob::read_at(kRecordType, db, &r, blob, position);
}

DeliveryRecord* DeliveryLog::append(const DeliveryRecord& values) {
    // When full, the records move down one slot: entries[1] lands in entries[0], the oldest is
    // lost and the last slot becomes free. A pointer taken earlier still addresses the same slot,
    // which now holds the next newer record. A count above the capacity is handled as full.
    if (count >= kCapacity) {
        std::memmove(&entries[0], &entries[1], sizeof(DeliveryRecord) * (kCapacity - 1));
        count = kCapacity - 1;
    }
    if (count < 0) count = 0;
    DeliveryRecord* r = &entries[count++];
    *r = values;
    // A new record starts with this switch off, whatever the caller passed in.
    r->switch_1 = 0;
    return r;
}

DeliveryRecord* DeliveryLog::insert_slot(int32_t i) {
    // i may equal count, which opens a slot at the end and moves nothing. A full log is refused
    // here, where append would evict.
    if (count >= kCapacity || i < 0 || i > count) return nullptr;
    // Shifts the tail up by one. With count 5 and i 2, entries 2 to 4 move to 3 to 5. The returned
    // slot still holds its old bytes, so the caller must fill it.
    std::memmove(&entries[i + 1], &entries[i], sizeof(DeliveryRecord) * static_cast<size_t>(count - i));
    ++count;
    return &entries[i];
}

void DeliveryLog::declare_member(RecordLayout& owner, RecordDatabase& db, const char* name) {
    SchemaContext ctx{&owner, &db, nullptr, nullptr, nullptr, 0, 0};
    CountedArray::declare_records(ctx, name, kRecordLayout, declare_record, kCapacity);
}

void DeliveryLog::write_member(const RecordLayout& owner, RecordDatabase& db, ByteBuffer& buffer, uint32_t base,
                               const char* name) const {
    // The context's layout pointer is not const, hence the cast; write_record reads through it as
    // const. The object stays null because the entries are passed separately.
    SchemaContext ctx{const_cast<RecordLayout*>(&owner), &db, nullptr, &buffer, nullptr, base, 0};
    // Clamps the count to 0 through kCapacity before the 16-bit cast. Without this a count of -1
    // would be saved as 65535.
    const int32_t n = count < 0 ? 0 : (count > kCapacity ? kCapacity : count);
    CountedArray::write_records(ctx, name, kRecordLayout, write_record, const_cast<DeliveryRecord*>(entries),
                                sizeof(DeliveryRecord), static_cast<uint16_t>(n));
}

void DeliveryLog::read_member(const RecordLayout& stored, RecordDatabase& db, const RecordBlob& blob, uint32_t base,
                              const char* name) {
    SchemaContext ctx{const_cast<RecordLayout*>(&stored), &db, nullptr, nullptr, &blob, base, 0};
    const uint16_t stored_count = CountedArray::read_count(ctx, name);
    // A stored count above the capacity is cut to it, so the entries array cannot be overrun.
    const int32_t n = stored_count < kCapacity ? stored_count : kCapacity;
    // An out-of-range count is reset first, because the loop below uses it as an index.
    if (count < 0 || count > kCapacity) count = 0;
    // Opens slots at the end until n are live. n is at most kCapacity, so insert_slot cannot
    // return null here. Slots that were already live are not cleared, and a member missing from
    // the stored layout keeps its old value there.
    while (count < n) {
        DeliveryRecord* r = insert_slot(count);
        // The integer, byte and switch fields start at zero; the float and the vectors are read.
        std::memset(static_cast<void*>(r), 0, offsetof(DeliveryRecord, amount));
        // Cleared separately because this switch lies beyond amount, outside the range of the
        // memset.
        r->switch_3 = 0;
    }
    // Also covers a log that held more than n records: the surplus is dropped from the end.
    count = n;
    CountedArray::read_records(ctx, name, kRecordLayout, read_record, entries, sizeof(DeliveryRecord),
                               static_cast<uint16_t>(n), kCapacity);
}

namespace {

// ---- script classes ----

void record_members(LuaClassBuilder& b) {
    for (uint8_t i : kScriptOrder) {
        const Row& r = kRows[i];
        switch (r.kind) {
        case Kind::kU32: b.add_uint32_field(r.name, r.offset); break;
        case Kind::kU8: b.add_uint8_field(r.name, r.offset); break;
        case Kind::kBool: b.add_bool_field(r.name, r.offset); break;
        case Kind::kFloat: b.add_float_field(r.name, r.offset); break;
        case Kind::kVector: b.add_value_field_b(r.name, r.offset); break;
        case Kind::kCode:
            // Row has no room for an enum class, so the code members are told apart by offset.
            // code_b, code_b2 and code_c get their enums, and code_e falls through to a plain
            // byte.
            if (r.offset == static_cast<int32_t>(offsetof(DeliveryRecord, code_b)))
                b.add_value_field<g_delivery_class_enum>(r.name, r.offset);
            else if (r.offset == static_cast<int32_t>(offsetof(DeliveryRecord, code_b2)))
                b.add_value_field<g_delivery_code_b2_enum>(r.name, r.offset);
            else if (r.offset == static_cast<int32_t>(offsetof(DeliveryRecord, code_c)))
                b.add_value_field<g_delivery_kind_enum>(r.name, r.offset);
            else
                b.add_uint8_field(r.name, r.offset);
            break;
        }
    }
}
int record_small_total(lua_State* L) {
    lua_pushinteger(L, lua_self<DeliveryRecord>(L, g_delivery_record_class)->small_total());
    return 1;
}
const LuaProperty kRecordProperties[] = {{"small_total", record_small_total, nullptr}};
LuaBoundClass* const kRecordPrerequisites[] = {&g_delivery_class_enum, &g_delivery_code_b2_enum,
                                               &g_delivery_kind_enum, &g_float4_value_class};
const LuaClassSpec kRecordSpec{.name = "DeliveryRecord", .bound = &g_delivery_record_class, .alignment = 16,
                               .properties = kRecordProperties, .members = record_members,
                               .prerequisites = kRecordPrerequisites};
LUA_REGISTER_CLASS(kRecordSpec);

const LuaEnumValue kCodeB2[] = {{"none", 0}, {"code_1", 1}, {"code_2", 2}, {"code_3", 3}};
const LuaClassSpec kCodeB2Spec{.name = "DeliveryCodeB2", .bound = &g_delivery_code_b2_enum,
                               .storage = kLuaStorageEnum, .alignment = 1, .enum_values = kCodeB2,
                               .enum_default = kCodeB2};
LUA_REGISTER_CLASS(kCodeB2Spec);

DeliveryLog* log_self(lua_State* L) { return lua_self<DeliveryLog>(L, g_delivery_log_class); }
int push_record(lua_State* L, DeliveryRecord* r) {
    if (!r) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_delivery_record_class.descriptor, r);
}
int log_count(lua_State* L) {
    lua_pushinteger(L, log_self(L)->count);
    return 1;
}
int log_record_at(lua_State* L) {
    DeliveryLog* log = log_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // Scripts count from 1, the array from 0: index 1 is the oldest record and index count the
    // newest. The range is tested at full lua_Integer width, before the cast could fold a large
    // number into it. Other indices give nil.
    return push_record(L, i >= 1 && i <= log->count ? log->record_at(static_cast<int32_t>(i - 1)) : nullptr);
}
// Keeps the low eight bits without a range check: 300 becomes 44.
uint8_t byte_arg(lua_State* L, int arg) { return static_cast<uint8_t>(luaL_checkinteger(L, arg)); }
bool bool_arg(lua_State* L, int arg) {
    // Accepts real booleans only. A nil or a number raises an error instead of being read by Lua's
    // truth rules.
    luaL_checktype(L, arg, LUA_TBOOLEAN);
    return lua_toboolean(L, arg) != 0;
}
int log_delivery(lua_State* L) {
    DeliveryLog* log = log_self(L);
    // Filled as a local and appended at the end, so an argument check that raises an error leaves
    // the log unchanged.
    DeliveryRecord r{};
    // The argument order is neither the struct's nor the table's: word_1 comes before key, word_3
    // before word_2 and small_1 before small_0. Scripts pass these by position, so reordering the
    // lines without their numbers is harmless, but changing the numbers breaks callers.
    r.word_1 = static_cast<uint32_t>(luaL_checkinteger(L, 2));
    r.key = static_cast<uint32_t>(luaL_checkinteger(L, 3));
    r.word_3 = static_cast<uint32_t>(luaL_checkinteger(L, 4));
    r.word_2 = static_cast<uint32_t>(luaL_checkinteger(L, 5));
    r.small_1 = byte_arg(L, 6);
    r.small_0 = byte_arg(L, 7);
    r.code_e = byte_arg(L, 8);
    // The number given is one past the highest value, as the message shows: 3 allows 0 to 2. The
    // enum codes are checked where the plain bytes are truncated.
    r.code_b = static_cast<uint8_t>(check_enum_arg(L, 9, g_delivery_class_enum, 3, "delivery class out of range (0 to 2)"));
    r.byte_0 = byte_arg(L, 10);
    r.code_b2 = static_cast<uint8_t>(check_enum_arg(L, 11, g_delivery_code_b2_enum, 4, "code out of range (0 to 3)"));
    r.code_c = static_cast<uint8_t>(check_enum_arg(L, 12, g_delivery_kind_enum, 5, "delivery kind out of range (0 to 4)"));
    r.byte_1 = byte_arg(L, 13);
    r.switch_0 = bool_arg(L, 14);
    // Still checked, so position 15 must hold a boolean and the later arguments keep their places.
    bool_arg(L, 15);  // read, never stored
    r.switch_2 = bool_arg(L, 16);
    r.amount = static_cast<float>(luaL_checknumber(L, 17));
    Float4ValueA* vectors[] = {&r.vector_0, &r.vector_1, &r.vector_2, &r.vector_3};
    // The vectors take arguments 18 to 21, which puts switch_3 at 22.
    for (int k = 0; k < 4; ++k)
        g_float4_value_class.descriptor.to_native(L, &g_float4_value_class.descriptor, 18 + k, vectors[k]);
    r.switch_3 = bool_arg(L, 22);
    return push_record(L, log->append(r));
}
int log_reset(lua_State* L) {
    // Only the count is reset and the old bytes stay. append overwrites a whole slot when it is
    // used again.
    log_self(L)->count = 0;
    return 0;
}
void append_record(lua_State* L, DeliveryRecord* r) {
    push_record(L, r);
    // Expects the table on top of the stack on entry. Once the record is pushed the table is at
    // -2, and its length plus one is the next free index. rawseti pops the record, so the table is
    // on top again for the next call.
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
}
int log_recent(lua_State* L) {
    DeliveryLog* log = log_self(L);
    const lua_Integer n = luaL_checkinteger(L, 2);
    lua_newtable(L);
    lua_Integer taken = 0;
    // Newest first: with 5 records and n of 3 the result holds entries 4, 3 and 2. A zero or
    // negative n gives an empty table, and a large n stops at the oldest record.
    for (int32_t i = log->count - 1; i >= 0 && taken < n; --i, ++taken) append_record(L, &log->entries[i]);
    return 1;
}
// The member to match is a template argument, so by_key and by_word share this one body.
template <uint32_t DeliveryRecord::*M>
int log_by(lua_State* L) {
    DeliveryLog* log = log_self(L);
    // The same cast as in log_delivery, so a number that wrapped when it was stored still matches:
    // -1 finds 0xFFFFFFFF.
    const auto value = static_cast<uint32_t>(luaL_checkinteger(L, 2));
    // An absent argument has type -1 and nil has type 0, so both mean no limit. An explicit limit
    // of 0 returns an empty table.
    const bool limited = lua_type(L, 3) > LUA_TNIL;
    const lua_Integer limit = limited ? luaL_checkinteger(L, 3) : 0;
    lua_newtable(L);
    lua_Integer found = 0;
    for (int32_t i = log->count - 1; i >= 0 && (!limited || found < limit); --i) {
        if (log->entries[i].*M != value) continue;
        append_record(L, &log->entries[i]);
        ++found;
    }
    return 1;
}
int32_t log_size() { return static_cast<int32_t>(sizeof(DeliveryLog)); }
void log_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // init prepares the log in memory supplied by the binding; nothing is allocated here.
    static_cast<DeliveryLog*>(object)->init();
}

const LuaMethod kLogMethods[] = {{"record_at", log_record_at}, {"log_delivery", log_delivery},
                                 {"reset", log_reset},         {"recent", log_recent},
                                 {"by_key", log_by<&DeliveryRecord::key>}, {"by_word", log_by<&DeliveryRecord::word_1>}};
const LuaProperty kLogProperties[] = {{"count", log_count, nullptr}};
LuaBoundClass* const kLogPrerequisites[] = {&g_delivery_record_class, &g_delivery_code_b2_enum};
const LuaClassSpec kLogSpec{.name = "DeliveryLog", .bound = &g_delivery_log_class, .alignment = 16,
                            .size_of = log_size, .construct = log_construct, .methods = kLogMethods,
                            .properties = kLogProperties, .prerequisites = kLogPrerequisites};
LUA_REGISTER_CLASS(kLogSpec);

}  // namespace
