/*
 * Saves and restores a curve definition as nested record layouts, with a matching declare, write
 * and read function at every level. A call for a member enters the definition's layout, which in
 * turn enters the grid, the code list and the header. The context carries the layout, the base
 * offset and the object for the level being handled, so each function deals with its own piece
 * alone. The three functions of a piece must agree on field names and element types, or saved data
 * will not be found again.
 */
#include "game/data/defs/curve_definition_schema.h"

#include <cstring>

#include "records/layouts/counted_arrays.h"

namespace CurveDefinitionSchema {
namespace {

constexpr const char* kCellsField = "cells";
constexpr const char* kValuesField = "values";
constexpr const char* kTagField = "tag";
constexpr const char* kFirstField = "first";
constexpr const char* kSecondField = "second";
constexpr const char* kWordsField = "words";
constexpr uint16_t kGridBytes = static_cast<uint16_t>(sizeof(QuantizedGrid));
constexpr int32_t kCodeCapacity = 64;
constexpr int32_t kHeaderWords = static_cast<int32_t>(sizeof(CurveDefinitionBase) / 4);
// Both sizes shape the saved layouts, so a changed struct has to stop the build here. The first
// also guards the cast to uint16_t above, which would silently cut a grid of more than 65535
// bytes.
static_assert(sizeof(QuantizedGrid) == 19232 && sizeof(CurveDefinitionBase) == 240);

// The index is looked up by name in this database first, and the built-in index serves only when
// the database has no such layout.
uint16_t u16_layout(const RecordDatabase& db) {
    const RecordLayout* l = db.find_layout(builtin_layout_name(BuiltinLayout::Uint16));
    return l ? l->index : builtin_index(BuiltinLayout::Uint16);
}

// ---- grid ----
void declare_grid(SchemaContext& ctx) { RecordField::add_u8(*ctx.layout, *ctx.db, kCellsField, kGridBytes); }
void write_grid(SchemaContext& ctx) {
    const RecordField* field = ctx.layout->find_field(kCellsField);
    if (!field) return;
    // The sum is formed in 64 bits so that a large base cannot wrap past the size test. A grid at
    // offset 100 needs a buffer of at least 19332 bytes; with less, nothing is written.
    const uint64_t at = static_cast<uint64_t>(ctx.base) + field->offset;
    if (at + kGridBytes > ctx.buffer->size) return;
    std::memcpy(ctx.buffer->data + at, ctx.object, kGridBytes);
}
void read_grid(SchemaContext& ctx) {
    const RecordField* field = ctx.layout->find_field(kCellsField);
    if (!field) return;
    auto* out = static_cast<uint8_t*>(ctx.object);
    const uint64_t at = static_cast<uint64_t>(ctx.base) + field->offset;
    // The common case, the block stored as bytes inside the blob, is one copy.
    if (record_field_width(*ctx.db, *field) == 1 && field->count >= kGridBytes && ctx.blob->holds(at, kGridBytes)) {
        std::memcpy(out, ctx.blob->data + at, kGridBytes);
        return;
    }
    // Handles a grid stored with another element width, with fewer cells or not wholly inside the
    // blob. The count is the smaller of the two sizes: a stored field of 16000 cells asks for
    // 16000, never for more than the 19232 bytes that out can take.
    RecordField::read_bytes_b(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, out, kCellsField,
                              field->count < kGridBytes ? field->count : kGridBytes);
}

// ---- counted list ----
void declare_list(SchemaContext& ctx) {
    CountedArray::declare(ctx, kValuesField, u16_layout(*ctx.db), kCodeCapacity);
    // The saved names differ from the members: tag holds tail_word, first holds marker and second
    // holds value. Renaming one here means renaming it in write_list and read_list too.
    RecordField::add_u16(*ctx.layout, *ctx.db, kTagField, 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kFirstField, 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kSecondField, 1);
}
void write_list(SchemaContext& ctx) {
    const auto* list = static_cast<const CodeList64*>(ctx.object);
    // Bounds the count before it is used as an array length: -3 is saved as 0 and 70 as 64. The
    // list itself is not changed.
    const int32_t n = list->count < 0 ? 0 : (list->count > kCodeCapacity ? kCodeCapacity : list->count);
    CountedArray::write_count(ctx, kValuesField, static_cast<uint16_t>(n));
    const ComposedName items = counted_array_element_name(kValuesField);
    RecordField::write_u16_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, list->entries, items.c_str(), n);
    RecordField::write_u16_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &list->tail_word, kTagField, 1);
    const uint32_t first = static_cast<uint32_t>(list->marker), second = static_cast<uint32_t>(list->value);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &first, kFirstField, 1);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &second, kSecondField, 1);
}
void read_list(SchemaContext& ctx) {
    auto* list = static_cast<CodeList64*>(ctx.object);
    const uint16_t stored = CountedArray::read_count(ctx, kValuesField);
    // The stored count may exceed what the list can take, so it is cut to 64 here, and the loop
    // also stops at the length of the stored field. A count of 20 over a field of 16 elements
    // gives 16 codes.
    const int32_t m = stored < kCodeCapacity ? stored : kCodeCapacity;
    const ComposedName items = counted_array_element_name(kValuesField);
    const RecordField* field = ctx.layout->find_field(items.c_str());
    // The width comes from the stored layout rather than from uint16_t, so elements saved in
    // another width are still stepped over correctly. Without the field the loop does not run and
    // the list ends up empty.
    const uint32_t width = field ? record_field_width(*ctx.db, *field) : 0;
    list->count = 0;
    for (int32_t i = 0; field && i < m && i < field->count; ++i) {
        bool ok = false;
        const uint64_t v = read_stored_element(*ctx.blob, uint64_t{ctx.base} + field->offset + uint64_t(i) * width,
                                               width, ctx.native(), &ok);
        // An unreadable element becomes 0 but still counts, which keeps the later codes at their
        // positions. A wider stored value keeps its low 16 bits: 0x10005 becomes 5.
        list->entries[i] = ok ? static_cast<uint16_t>(v) : 0;
        list->count = i + 1;
    }
    RecordField::read_u16(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &list->tail_word, kTagField, list->tail_word);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &list->marker, kFirstField, nullptr);
    RecordField::read_i32(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &list->value, kSecondField, nullptr);
}

// ---- header ----
void declare_header(SchemaContext& ctx) {
    RecordField::add_by_type_name_b(*ctx.layout, *ctx.db, kWordsField, kHeaderWords);
}
void write_header(SchemaContext& ctx) {
    uint32_t words[kHeaderWords];
    // The header mixes floats and integers, so its bytes are copied into words; reading it through
    // a uint32_t pointer would break the aliasing rules.
    std::memcpy(words, ctx.object, sizeof words);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, words, kWordsField, kHeaderWords);
}
void read_header(SchemaContext& ctx) {
    uint32_t words[kHeaderWords];
    // Starts from the present header, so words that the read does not fill keep their values when
    // the array is copied back. If the read reports failure, the object is not touched.
    std::memcpy(words, ctx.object, sizeof words);
    if (RecordField::read_u32_array(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, words, kWordsField, kHeaderWords))
        std::memcpy(ctx.object, words, sizeof words);
}

// ---- the definition ----
void declare_definition(SchemaContext& ctx) {
    SchemaBlob::declare_nested(ctx, kGridField, kGridLayoutName, declare_grid);
    SchemaBlob::declare_nested(ctx, kShortListField, kShortListLayoutName, declare_list);
    SchemaBlob::declare_nested(ctx, kHeaderField, kHeaderLayoutName, declare_header);
}
void write_definition(SchemaContext& ctx) {
    auto* d = static_cast<CurveDefinition*>(ctx.object);
    SchemaBlob::write_nested(ctx, kGridField, kGridLayoutName, write_grid, &d->grid, sizeof d->grid, 1);
    SchemaBlob::write_nested(ctx, kShortListField, kShortListLayoutName, write_list, &d->codes, sizeof d->codes, 1);
    // The header is the base part of the definition, so pointer and size both refer to
    // CurveDefinitionBase; the grid and the codes stay out of these 240 bytes.
    SchemaBlob::write_nested(ctx, kHeaderField, kHeaderLayoutName, write_header, static_cast<CurveDefinitionBase*>(d),
                             sizeof(CurveDefinitionBase), 1);
}
void read_definition(SchemaContext& ctx) {
    auto* d = static_cast<CurveDefinition*>(ctx.object);
    SchemaBlob::read_nested(ctx, kGridField, kGridLayoutName, read_grid, &d->grid, sizeof d->grid, 1);
    SchemaBlob::read_nested(ctx, kShortListField, kShortListLayoutName, read_list, &d->codes, sizeof d->codes, 1);
    SchemaBlob::read_nested(ctx, kHeaderField, kHeaderLayoutName, read_header, static_cast<CurveDefinitionBase*>(d),
                            sizeof(CurveDefinitionBase), 1);
}

}  // namespace

// The caller picks the field name while the layout name is fixed, so one record can embed several
// definitions that share a single layout.
void declare_member(SchemaContext& ctx, const NameArg& name) {
    SchemaBlob::declare_nested(ctx, name, kLayoutName, declare_definition);
}
void write_member(SchemaContext& ctx, const CurveDefinition& definition, const NameArg& name) {
    // The context holds a plain pointer for reading and writing alike. Dropping const is
    // acceptable because the write functions only read from the object; a new one must do the
    // same.
    SchemaBlob::write_nested(ctx, name, kLayoutName, write_definition, const_cast<CurveDefinition*>(&definition),
                             sizeof(CurveDefinition), 1);
}
void read_member(SchemaContext& ctx, CurveDefinition& definition, const NameArg& name) {
    SchemaBlob::read_nested(ctx, name, kLayoutName, read_definition, &definition, sizeof(CurveDefinition), 1);
}

}  // namespace CurveDefinitionSchema
