#pragma once
// Optional float overrides, one per parameter slot, each either a value or the unset marker,
// with a short text, six flags and six small numbers around them. Every match record carries one;
// its saved form is declared, written and read by member name.
#include <cstddef>
#include <cstdint>

#include "records/layouts/schema_blob.h"
#include "script/hosting/param_slot_id.h"

// Marks an optional float setting as not set (bit pattern 0xC922C2A0).
constexpr float kUnsetOverride = -666666.0f;

struct OverrideBlock {
    static constexpr int32_t kTextBytes = 20;
    static constexpr int32_t kOverrideCount = kParamSlotCount;
    static constexpr int32_t kFlagCount = 5;
    static constexpr int32_t kSmallCount = 6;

    char text[kTextBytes];  // zero-terminated when shorter than 20 characters
    uint8_t flag;
    uint8_t reserved[3];  // zero; not saved
    float overrides[kOverrideCount];  // position k for ParamSlotId value k
    uint8_t flags[kFlagCount];
    uint8_t small[kSmallCount];
    uint8_t reserved_end;  // zero; not saved

    OverrideBlock();
    OverrideBlock& assign(const OverrideBlock& src);
    // The 57 floats (compared as floats) and the 11 bytes after them; the text, flag, reserved
    // bytes and the last byte are not compared.
    static bool equals(const OverrideBlock& a, const OverrideBlock& b);
    // At most 19 characters, the rest zero.
    void set_text(const char* s);
    bool is_set(int32_t position) const;

    static RecordLayout* declare_schema(RecordDatabase& db);
    static void write_schema(const OverrideBlock& block, RecordDatabase& db, ByteBuffer& buffer, uint32_t base);
    static void read_schema(OverrideBlock& block, RecordDatabase& saved_db, const RecordBlob& blob, uint32_t base);
};
static_assert(offsetof(OverrideBlock, flag) == 20 && offsetof(OverrideBlock, overrides) == 24 &&
              offsetof(OverrideBlock, flags) == 252 && offsetof(OverrideBlock, small) == 257);
static_assert(sizeof(OverrideBlock) == 264);

namespace override_block_schema {

constexpr const char* kLayout = "OverrideBlock";
constexpr const char* kText = "name";
constexpr const char* kFlag = "active";
constexpr const char* kFlagNames[OverrideBlock::kFlagCount] = {"option1", "option2", "option3", "option4", "option5"};
constexpr const char* kSmallNames[OverrideBlock::kSmallCount] = {"count1", "count2", "count3",
                                                                  "count4", "count5", "count6"};
constexpr uint8_t kSmallDefaults[OverrideBlock::kSmallCount] = {2, 2, 2, 2, 2, 0};

void declare(SchemaContext& ctx);
void write(SchemaContext& ctx);
void read(SchemaContext& ctx);
extern const SchemaRecordType kType;

}  // namespace override_block_schema
