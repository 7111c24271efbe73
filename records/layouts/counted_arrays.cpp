#include "records/layouts/counted_arrays.h"

#include <cstring>

#include "script/binding/heap.h"

namespace {

// Element layouts and their fields, the same on every save and load.
constexpr const char* kU16PairLayout = "pair_u16";
constexpr const char* kU8PairLayout = "pair_u8";
constexpr const char* kName33Layout = "name33";
constexpr const char* kInt6Layout = "int6";
constexpr const char* kCode7Layout = "code7";
constexpr const char* kFirstField = "first";
constexpr const char* kSecondField = "second";
constexpr const char* kTextField = "text";
constexpr const char* kInt6Fields[6] = {"v1", "v2", "v3", "v4", "v5", "v6"};
constexpr const char* kCodeValueField = "value";
constexpr const char* kCodeGroupField = "group";
constexpr const char* kCodeFlagField = "flag";

uint16_t builtin_of(const RecordDatabase& db, BuiltinLayout type) {
    const RecordLayout* layout = db.find_layout(builtin_layout_name(type));
    return layout ? layout->index : builtin_index(type);
}

uint16_t min_count(uint16_t count, int32_t capacity) {
    return count < capacity ? count : static_cast<uint16_t>(capacity);
}

// ---- element routines ----------------------------------------------------------------------

void declare_u16_pair(SchemaContext& ctx) {
    RecordField::add_u16(*ctx.layout, *ctx.db, kFirstField, 1);
    RecordField::add_u16(*ctx.layout, *ctx.db, kSecondField, 1);
}
void write_u16_pair(SchemaContext& ctx) {
    const auto* pair = static_cast<const U16Pair*>(ctx.object);
    RecordField::write_u16_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &pair->first, kFirstField, 1);
    RecordField::write_u16_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &pair->second, kSecondField, 1);
}
void read_u16_pair(SchemaContext& ctx) {
    auto* pair = static_cast<U16Pair*>(ctx.object);
    RecordField::read_u16(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &pair->first, kFirstField, 0);
    RecordField::read_u16(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &pair->second, kSecondField, 0);
}

void declare_u8_pair(SchemaContext& ctx) {
    RecordField::add_u8(*ctx.layout, *ctx.db, kFirstField, 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, kSecondField, 1);
}
void write_u8_pair(SchemaContext& ctx) {
    const auto* pair = static_cast<const U8Pair*>(ctx.object);
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &pair->first, kFirstField, 1);
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &pair->second, kSecondField, 1);
}
void read_u8_pair(SchemaContext& ctx) {
    auto* pair = static_cast<U8Pair*>(ctx.object);
    const uint8_t first_default = 0;
    const uint8_t second_default = 10;
    RecordField::read_u8(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &pair->first, kFirstField, &first_default);
    RecordField::read_u8(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &pair->second, kSecondField, &second_default);
}

void declare_int6(SchemaContext& ctx) {
    for (const char* field : kInt6Fields) RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, field, 1);
}
void write_int6(SchemaContext& ctx) {
    const auto* record = static_cast<const Int6Record*>(ctx.object);
    for (int i = 0; i < 6; ++i) {
        const uint32_t v = static_cast<uint32_t>(record->values[i]);
        RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &v, kInt6Fields[i], 1);
    }
}
void read_int6(SchemaContext& ctx) {
    auto* record = static_cast<Int6Record*>(ctx.object);
    for (int i = 0; i < 6; ++i) {
        const int32_t fallback = i == 0 ? -1 : 0;
        RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &record->values[i], kInt6Fields[i], &fallback);
    }
}

void declare_code7(SchemaContext& ctx) {
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kCodeValueField, 1);
    RecordField::add_u16(*ctx.layout, *ctx.db, kCodeGroupField, 1);
    RecordField::add_u8(*ctx.layout, *ctx.db, kCodeFlagField, 1);
}
void write_code7(SchemaContext& ctx) {
    const auto* code = static_cast<const Code7*>(ctx.object);
    const uint32_t value = static_cast<uint32_t>(code->value());
    const uint16_t group = code->group();
    const uint8_t flag = code->flag();
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &value, kCodeValueField, 1);
    RecordField::write_u16_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &group, kCodeGroupField, 1);
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &flag, kCodeFlagField, 1);
}
void read_code7(SchemaContext& ctx) {
    auto* code = static_cast<Code7*>(ctx.object);
    int32_t value = code->value();
    uint16_t group = code->group();
    uint8_t flag = code->flag();
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &value, kCodeValueField, nullptr);
    RecordField::read_u16(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &group, kCodeGroupField, group);
    RecordField::read_u8(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &flag, kCodeFlagField, nullptr);
    *code = Code7::make(value, group, flag);
}

void declare_name33(SchemaContext& ctx) { RecordField::add_u8(*ctx.layout, *ctx.db, kTextField, 33); }

}  // namespace

// ---- the pattern ---------------------------------------------------------------------------

namespace CountedArray {

void declare(SchemaContext& ctx, const NameArg& name, uint16_t element_layout, uint16_t capacity) {
    RecordField::add_u16(*ctx.layout, *ctx.db, counted_array_count_name(name).c_str(), 1);
    const ComposedName element = counted_array_element_name(name);
    ctx.layout->add_field(*ctx.db, record_name_hash(element.c_str()), element_layout, capacity, element.c_str());
}

void declare_records(SchemaContext& ctx, const NameArg& name, const char* element_layout_name,
                     void (*declare_element)(SchemaContext&), uint16_t capacity) {
    RecordField::add_u16(*ctx.layout, *ctx.db, counted_array_count_name(name).c_str(), 1);
    SchemaBlob::declare_nested(ctx, counted_array_element_name(name).c_str(), element_layout_name, declare_element,
                               capacity);
}

void write_count(SchemaContext& ctx, const NameArg& name, uint16_t count) {
    RecordField::write_u16_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &count,
                                 counted_array_count_name(name).c_str(), 1);
}

uint16_t read_count(const SchemaContext& ctx, const NameArg& name) { return RecordField::read_array_count(ctx, name); }

void write_records(SchemaContext& ctx, const NameArg& name, const char* element_layout_name,
                   void (*write_element)(SchemaContext&), void* elements, uint32_t stride, uint16_t count) {
    write_count(ctx, name, count);
    SchemaBlob::write_nested(ctx, counted_array_element_name(name).c_str(), element_layout_name, write_element,
                             elements, stride, count);
}

int32_t read_records(SchemaContext& ctx, const NameArg& name, const char* element_layout_name,
                     void (*read_element)(SchemaContext&), void* elements, uint32_t stride, uint16_t count,
                     uint16_t capacity) {
    const uint16_t n = min_count(count, capacity);
    if (n == 0) return 0;
    return SchemaBlob::read_nested(ctx, counted_array_element_name(name).c_str(), element_layout_name, read_element,
                                   elements, stride, n);
}

}  // namespace CountedArray

// ---- pairs ---------------------------------------------------------------------------------

void U16Pair::declare_member(SchemaContext& ctx, const NameArg& name, uint16_t capacity) {
    CountedArray::declare_records(ctx, name, kU16PairLayout, declare_u16_pair, capacity);
}
void U16Pair::write_member(SchemaContext& ctx, uint16_t count, const U16Pair* pairs, const NameArg& name) {
    CountedArray::write_records(ctx, name, kU16PairLayout, write_u16_pair, const_cast<U16Pair*>(pairs), sizeof(U16Pair),
                                count);
}
int32_t U16Pair::read_member(SchemaContext& ctx, uint16_t count, U16Pair* pairs, const NameArg& name,
                             uint16_t capacity) {
    return CountedArray::read_records(ctx, name, kU16PairLayout, read_u16_pair, pairs, sizeof(U16Pair), count, capacity);
}

void U8Pair::declare_member(SchemaContext& ctx, const NameArg& name, uint16_t capacity) {
    CountedArray::declare_records(ctx, name, kU8PairLayout, declare_u8_pair, capacity);
}
void U8Pair::write_member(SchemaContext& ctx, uint16_t count, const U8Pair* pairs, const NameArg& name) {
    CountedArray::write_records(ctx, name, kU8PairLayout, write_u8_pair, const_cast<U8Pair*>(pairs), sizeof(U8Pair),
                                count);
}
int32_t U8Pair::read_member(SchemaContext& ctx, uint16_t count, U8Pair* pairs, const NameArg& name,
                            uint16_t capacity) {
    return CountedArray::read_records(ctx, name, kU8PairLayout, read_u8_pair, pairs, sizeof(U8Pair), count, capacity);
}

// ---- codes ---------------------------------------------------------------------------------

Code7 Code7::make(int32_t value, uint16_t group, uint8_t flag) {
    Code7 c;
    std::memcpy(c.bytes, &value, 4);
    std::memcpy(c.bytes + 4, &group, 2);
    c.bytes[6] = flag;
    return c;
}
int32_t Code7::value() const {
    int32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}
uint16_t Code7::group() const {
    uint16_t v;
    std::memcpy(&v, bytes + 4, 2);
    return v;
}

namespace CodeList7Ops {

int32_t find(const int32_t* count, const Code7* codes, const Code7& code) {
    for (int32_t i = 0; i < *count; ++i) {
        if (std::memcmp(codes[i].bytes, code.bytes, sizeof(Code7)) == 0) return i;
    }
    return -1;
}

Code7* insert_at(int32_t* count, int32_t capacity, Code7* codes, int32_t index) {
    if (*count >= capacity || index < 0 || index > *count) return nullptr;
    std::memmove(codes + index + 1, codes + index, static_cast<size_t>(*count - index) * sizeof(Code7));
    *count += 1;
    return codes + index;
}

void declare_member(SchemaContext& ctx, const NameArg& name, uint16_t capacity) {
    CountedArray::declare_records(ctx, name, kCode7Layout, declare_code7, capacity);
}

void write_member(SchemaContext& ctx, int32_t count, const Code7* codes, const NameArg& name) {
    CountedArray::write_records(ctx, name, kCode7Layout, write_code7, const_cast<Code7*>(codes), sizeof(Code7),
                                static_cast<uint16_t>(count < 0 ? 0 : count));
}

int32_t read_member(SchemaContext& ctx, uint16_t stored_count, int32_t* count, Code7* codes, int32_t capacity,
                    const NameArg& name) {
    const uint16_t n = min_count(stored_count, capacity);
    const int32_t read = CountedArray::read_records(ctx, name, kCode7Layout, read_code7, codes, sizeof(Code7), n,
                                                    static_cast<uint16_t>(capacity));
    if (read > 0 || n == 0) *count = n;
    return read;
}

}  // namespace CodeList7Ops

// ---- names of 33 bytes ---------------------------------------------------------------------

void Name33Array::declare_member(SchemaContext& ctx, const NameArg& name) {
    CountedArray::declare_records(ctx, name, kName33Layout, declare_name33, kCapacity);
}

void Name33Array::write_member(SchemaContext& ctx, const Name33Array& array, const NameArg& name) {
    const uint16_t count = min_count(static_cast<uint16_t>(array.names.count < 0 ? 0 : array.names.count), kCapacity);
    CountedArray::write_count(ctx, name, count);
    const RecordField* field = ctx.layout->find_field(counted_array_element_name(name).c_str());
    const RecordLayout* element = ctx.db->find_layout(kName33Layout);
    if (!field || !element) return;
    const RecordField* text = element->find_field(kTextField);
    if (!text) return;
    for (uint16_t k = 0; k < count && k < field->count; ++k) {
        const uint64_t at = static_cast<uint64_t>(ctx.base) + field->offset + static_cast<uint64_t>(k) * element->size +
                            text->offset;
        if (at + kNameBytes > ctx.buffer->size) return;
        std::memcpy(ctx.buffer->data + at, const_cast<Name33Array&>(array).names.at(k), kNameBytes);
    }
}

void read_string33(uint8_t* dst, const RecordDatabase& db, const RecordBlob& blob, uint32_t pos) {
    const RecordLayout* element = db.find_layout(kName33Layout);
    if (!element) return;
    const RecordField* text = element->find_field(kTextField);
    if (!text) {
        std::memset(dst, 0, Name33Array::kNameBytes);
        return;
    }
    const uint64_t at = static_cast<uint64_t>(pos) + text->offset;
    const uint64_t stored = static_cast<uint64_t>(text->count) * record_field_width(db, *text);
    std::memset(dst, 0, Name33Array::kNameBytes);
    if (stored <= static_cast<uint64_t>(Name33Array::kNameBytes)) {
        // Only the stored field's own bytes: what follows it belongs to other fields.
        if (blob.holds(at, stored)) std::memcpy(dst, blob.data + at, static_cast<size_t>(stored));
        return;
    }
    if (!blob.holds(at, stored)) return;
    size_t length = 0;
    while (length < stored && blob.data[at + length]) ++length;
    if (length > Name33Array::kNameBytes - 1) length = Name33Array::kNameBytes - 1;
    std::memcpy(dst, blob.data + at, length);
}

void Name33Array::read_member(SchemaContext& ctx, Name33Array& array, const NameArg& name) {
    if (!ctx.layout) return;
    const uint16_t n = min_count(CountedArray::read_count(ctx, name), kCapacity);
    while (array.names.count < n) {
        void* slot = array.names.insert_at(array.names.count);
        if (!slot) break;
        std::memset(slot, 0, kNameBytes);
    }
    array.names.count = n;
    const RecordField* field = ctx.layout->find_field(counted_array_element_name(name).c_str());
    const RecordLayout* element = ctx.db->find_layout(kName33Layout);
    if (!field || !element) return;
    for (uint16_t k = 0; k < n && k < field->count; ++k) {
        const uint64_t at = static_cast<uint64_t>(ctx.base) + field->offset + static_cast<uint64_t>(k) * element->size;
        read_string33(static_cast<uint8_t*>(array.names.at(k)), *ctx.db, *ctx.blob,
                      at > ctx.blob->size ? ctx.blob->size : static_cast<uint32_t>(at));
    }
}

// ---- flags ---------------------------------------------------------------------------------

void BoolArray140::declare_member(SchemaContext& ctx, const NameArg& name) {
    CountedArray::declare(ctx, name, builtin_of(*ctx.db, BuiltinLayout::Bool), kCapacity);
}

void BoolArray140::write_member(SchemaContext& ctx, const BoolArray140& array, const NameArg& name) {
    CountedArray::write_count(ctx, name, kCapacity);
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, array.values,
                             counted_array_element_name(name).c_str(), kCapacity);
}

void BoolArray140::read_member(SchemaContext& ctx, BoolArray140& array, const NameArg& name) {
    if (!ctx.layout) return;
    const uint16_t n = min_count(CountedArray::read_count(ctx, name), kCapacity);
    if (n == 0) return;
    RecordField::read_bytes_b(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, array.values,
                              counted_array_element_name(name).c_str(), n);
}

// ---- six-integer records -------------------------------------------------------------------

void Int6Record::declare_array_member(SchemaContext& ctx, const NameArg& name) {
    CountedArray::declare_records(ctx, name, kInt6Layout, declare_int6, kArrayCapacity);
}

void Int6Record::write_array_member(SchemaContext& ctx, const Int6Record* records, const NameArg& name) {
    CountedArray::write_records(ctx, name, kInt6Layout, write_int6, const_cast<Int6Record*>(records), sizeof(Int6Record),
                                kArrayCapacity);
}

int32_t Int6Record::read_array_member(SchemaContext& ctx, Int6Record* records, const NameArg& name) {
    if (!ctx.layout) return 0;
    return CountedArray::read_records(ctx, name, kInt6Layout, read_int6, records, sizeof(Int6Record),
                                      CountedArray::read_count(ctx, name), kArrayCapacity);
}
