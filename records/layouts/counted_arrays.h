#pragma once
// Counted-array members: a fixed-capacity array of which a leading part is in use, stored as a
// uint16 count field and an element field sized for the whole capacity. Each member has a
// declare, a write and a read routine that its record type's routines call once each; reading
// takes at most as many elements as the object holds and steps by the stored element size.
#include <cstdint>

#include "records/layouts/schema_blob.h"
#include "script/binding/dyn_array.h"

namespace CountedArray {

// The count field and an element field of `capacity` elements of `element_layout`.
void declare(SchemaContext& ctx, const NameArg& name, uint16_t element_layout, uint16_t capacity);
// The count field and an element field of a record element, its layout declared when new.
void declare_records(SchemaContext& ctx, const NameArg& name, const char* element_layout_name,
                     void (*declare_element)(SchemaContext&), uint16_t capacity);
void write_count(SchemaContext& ctx, const NameArg& name, uint16_t count);
// The stored count through RecordField::read_u16 with default 0.
uint16_t read_count(const SchemaContext& ctx, const NameArg& name);
// Record elements: element k at base + offset + k * the element layout's size.
void write_records(SchemaContext& ctx, const NameArg& name, const char* element_layout_name,
                   void (*write_element)(SchemaContext&), void* elements, uint32_t stride, uint16_t count);
// Reads min(count, capacity) record elements; returns how many.
int32_t read_records(SchemaContext& ctx, const NameArg& name, const char* element_layout_name,
                     void (*read_element)(SchemaContext&), void* elements, uint32_t stride, uint16_t count,
                     uint16_t capacity);

}  // namespace CountedArray

// Two uint16 values; a missing stored field reads as 0.
struct U16Pair {
    uint16_t first;
    uint16_t second;

    static void declare_member(SchemaContext& ctx, const NameArg& name, uint16_t capacity);
    static void write_member(SchemaContext& ctx, uint16_t count, const U16Pair* pairs, const NameArg& name);
    // `count` is what the caller read with RecordField::read_array_count.
    static int32_t read_member(SchemaContext& ctx, uint16_t count, U16Pair* pairs, const NameArg& name,
                               uint16_t capacity);
};
static_assert(sizeof(U16Pair) == 4);

// Two uint8 values; a missing first field reads as 0, a missing second as 10.
struct U8Pair {
    uint8_t first;
    uint8_t second;

    static void declare_member(SchemaContext& ctx, const NameArg& name, uint16_t capacity);
    static void write_member(SchemaContext& ctx, uint16_t count, const U8Pair* pairs, const NameArg& name);
    static int32_t read_member(SchemaContext& ctx, uint16_t count, U8Pair* pairs, const NameArg& name,
                               uint16_t capacity);
};
static_assert(sizeof(U8Pair) == 2);

// A 7-byte code: an int32, a uint16 and a uint8 back to back.
struct Code7 {
    uint8_t bytes[7];

    static Code7 make(int32_t value, uint16_t group, uint8_t flag);
    int32_t value() const;
    uint16_t group() const;
    uint8_t flag() const { return bytes[6]; }
};
static_assert(sizeof(Code7) == 7);

// A fixed list of codes: {int32 count, int32 capacity, capacity codes}.
template <int32_t Capacity>
struct CodeList7 {
    int32_t count;
    int32_t capacity;
    Code7 codes[Capacity];

    void init() {
        count = 0;
        capacity = Capacity;
    }
    int32_t find(const Code7& code) const;
    Code7* insert_at(int32_t index);
};

namespace CodeList7Ops {
// Index of the first code equal to `code` in all 7 bytes; -1 when none.
int32_t find(const int32_t* count, const Code7* codes, const Code7& code);
// A fresh slot at index (later codes move up), or null when the list is full.
Code7* insert_at(int32_t* count, int32_t capacity, Code7* codes, int32_t index);

// The counted-array member of a code list; the count written is the list's count.
void declare_member(SchemaContext& ctx, const NameArg& name, uint16_t capacity);
void write_member(SchemaContext& ctx, int32_t count, const Code7* codes, const NameArg& name);
// Reads min(stored count, capacity) codes and sets *count to that.
int32_t read_member(SchemaContext& ctx, uint16_t stored_count, int32_t* count, Code7* codes, int32_t capacity,
                    const NameArg& name);
}  // namespace CodeList7Ops

template <int32_t Capacity>
int32_t CodeList7<Capacity>::find(const Code7& code) const {
    return CodeList7Ops::find(&count, codes, code);
}
template <int32_t Capacity>
Code7* CodeList7<Capacity>::insert_at(int32_t index) {
    return CodeList7Ops::insert_at(&count, capacity, codes, index);
}

// Names of up to 5 entries of 33 bytes (zero-padded text).
struct Name33Array {
    static constexpr int32_t kCapacity = 5;
    static constexpr int32_t kNameBytes = 33;
    FixedArray<33, kCapacity> names;

    void init() { names.init(); }
    static void declare_member(SchemaContext& ctx, const NameArg& name);
    static void write_member(SchemaContext& ctx, const Name33Array& array, const NameArg& name);
    // Brings the array to min(stored count, 5) entries (zeroed entries appended, a longer array
    // cut), then reads that many names.
    static void read_member(SchemaContext& ctx, Name33Array& array, const NameArg& name);
};

// One 33-byte name element at `pos`, through the name element layout of the database.
void read_string33(uint8_t* dst, const RecordDatabase& db, const RecordBlob& blob, uint32_t pos);

// 140 flags stored as the bool built-in.
struct BoolArray140 {
    static constexpr int32_t kCapacity = 140;
    uint8_t values[kCapacity];

    static void declare_member(SchemaContext& ctx, const NameArg& name);
    static void write_member(SchemaContext& ctx, const BoolArray140& array, const NameArg& name);
    // Reads min(stored count, 140) bytes; the rest stay as they were.
    static void read_member(SchemaContext& ctx, BoolArray140& array, const NameArg& name);
};

// Six int32 values; a new one holds -1 and five zeros.
struct Int6Record {
    static constexpr int32_t kArrayCapacity = 2;
    int32_t values[6];

    void init() {
        values[0] = -1;
        for (int i = 1; i < 6; ++i) values[i] = 0;
    }
    static void declare_array_member(SchemaContext& ctx, const NameArg& name);
    static void write_array_member(SchemaContext& ctx, const Int6Record* records, const NameArg& name);
    static int32_t read_array_member(SchemaContext& ctx, Int6Record* records, const NameArg& name);
};
static_assert(sizeof(Int6Record) == 24);
