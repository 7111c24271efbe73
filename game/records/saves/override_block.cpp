/*
 * Holds a block of float overrides with a text, flags and small bytes, and saves and loads it by
 * member name. The static schema methods pack their arguments into a SchemaContext and pass it to
 * declare, write and read, which kType also bundles with the layout name. The name tables run
 * parallel to the arrays of the block, so name k must stay with element k. The layout has to be
 * declared in a database before a block is written there, since write_schema does nothing without
 * it.
 */
#include "game/records/saves/override_block.h"

#include <cstring>

#include "game/records/schema_members.h"

OverrideBlock::OverrideBlock() {
    std::memset(text, 0, sizeof text);
    flag = 0;
    std::memset(reserved, 0, sizeof reserved);
    reserved_end = 0;
    for (float& f : overrides) f = kUnsetOverride;
    // These three positions start with values of their own, so this must follow the loop that
    // fills all of them with kUnsetOverride.
    overrides[35] = 0.5f;
    overrides[47] = 0.7f;
    overrides[48] = 0.8f;
    std::memset(flags, 0, sizeof flags);
    std::memcpy(small, override_block_schema::kSmallDefaults, sizeof small);
}

OverrideBlock& OverrideBlock::assign(const OverrideBlock& src) {
    // The whole object is copied, reserved bytes included. The self test is needed because memcpy
    // must not be given overlapping ranges.
    if (&src != this) std::memcpy(static_cast<void*>(this), &src, sizeof(OverrideBlock));
    return *this;
}

bool OverrideBlock::equals(const OverrideBlock& a, const OverrideBlock& b) {
    // Text, flag and reserved bytes take no part in the comparison. Floats are compared by value,
    // so 0.0 equals -0.0, and a NaN makes a block unequal even to itself.
    for (int32_t k = 0; k < kOverrideCount; ++k)
        if (!(a.overrides[k] == b.overrides[k])) return false;
    // One compare covers both arrays, which needs small to follow flags in the struct without a
    // gap.
    return std::memcmp(a.flags, b.flags, kFlagCount + kSmallCount) == 0;
}

void OverrideBlock::set_text(const char* s) {
    // Clearing first leaves a terminating zero, as the loop fills at most kTextBytes - 1
    // characters. Null gives an empty text, and s must not point into text itself.
    std::memset(text, 0, sizeof text);
    for (int32_t i = 0; s && i < kTextBytes - 1 && s[i]; ++i) text[i] = s[i];
}

// The position is not checked and must lie in 0..kOverrideCount - 1.
bool OverrideBlock::is_set(int32_t position) const { return overrides[position] != kUnsetOverride; }

namespace override_block_schema {

void declare(SchemaContext& ctx) {
    RecordField::add_u8(*ctx.layout, *ctx.db, kText, OverrideBlock::kTextBytes);
    RecordField::add_bool(*ctx.layout, *ctx.db, kFlag, 1);
    for (const char* name : kParamSlotNames) RecordField::add_builtin(*ctx.layout, *ctx.db, name, BuiltinLayout::Float, 1);
    for (const char* name : kFlagNames) RecordField::add_bool(*ctx.layout, *ctx.db, name, 1);
    for (const char* name : kSmallNames) RecordField::add_u8(*ctx.layout, *ctx.db, name, 1);
}

void write(SchemaContext& ctx) {
    const auto* b = static_cast<const OverrideBlock*>(ctx.object);
    write_bytes_member(ctx, kText, b->text, OverrideBlock::kTextBytes);
    write_byte_member(ctx, kFlag, b->flag);
    for (int32_t k = 0; k < OverrideBlock::kOverrideCount; ++k) {
        // The float goes out as its exact bit pattern, with no conversion.
        uint32_t bits;
        std::memcpy(&bits, &b->overrides[k], 4);
        write_u32_member(ctx, kParamSlotNames[k], bits);
    }
    for (int32_t k = 0; k < OverrideBlock::kFlagCount; ++k) write_byte_member(ctx, kFlagNames[k], b->flags[k]);
    for (int32_t k = 0; k < OverrideBlock::kSmallCount; ++k) write_byte_member(ctx, kSmallNames[k], b->small[k]);
}

void read(SchemaContext& ctx) {
    // read_schema passes a null layout when the save has none; the block then keeps its values.
    if (!ctx.layout) return;
    auto* b = static_cast<OverrideBlock*>(ctx.object);
    // Twenty characters may fill the field; a wider stored text is cut to 19.
    read_text_member(ctx, kText, b->text, OverrideBlock::kTextBytes, false);
    RecordField::read_bytes_b(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &b->flag, kFlag, 1);
    const float unset = kUnsetOverride;
    for (int32_t k = 0; k < OverrideBlock::kOverrideCount; ++k) {
        read_float_member(ctx, kParamSlotNames[k], &b->overrides[k], &unset);
    }
    for (int32_t k = 0; k < OverrideBlock::kFlagCount; ++k) read_bool_member(ctx, kFlagNames[k], &b->flags[k], 0);
    for (int32_t k = 0; k < OverrideBlock::kSmallCount; ++k) {
        // The fallback comes from the same table the constructor uses for small.
        const uint8_t fallback = kSmallDefaults[k];
        RecordField::read_char(*ctx.layout, *ctx.db, *ctx.blob, ctx.base, &b->small[k], kSmallNames[k], &fallback);
    }
}

const SchemaRecordType kType{kLayout, declare, write, read};

}  // namespace override_block_schema

RecordLayout* OverrideBlock::declare_schema(RecordDatabase& db) {
    bool existed = false;
    RecordLayout* layout = db.find_or_create_layout(override_block_schema::kLayout, &existed);
    if (layout && !existed) {
        SchemaContext ctx{layout, &db, nullptr, nullptr, nullptr, 0, 0};
        override_block_schema::declare(ctx);
    }
    return layout;
}

void OverrideBlock::write_schema(const OverrideBlock& block, RecordDatabase& db, ByteBuffer& buffer, uint32_t base) {
    RecordLayout* layout = db.find_layout(override_block_schema::kLayout);
    if (!layout) return;
    // The context has a single non-const object pointer for both directions; write only reads
    // through it.
    SchemaContext ctx{layout, &db, const_cast<OverrideBlock*>(&block), &buffer, nullptr, base, 0};
    override_block_schema::write(ctx);
}

void OverrideBlock::read_schema(OverrideBlock& block, RecordDatabase& saved_db, const RecordBlob& blob, uint32_t base) {
    SchemaContext ctx{saved_db.find_layout(override_block_schema::kLayout), &saved_db, &block, nullptr, &blob, base, 0};
    override_block_schema::read(ctx);
}
