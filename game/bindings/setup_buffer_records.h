#pragma once
// Fixed-size buffer records embedded in match state blocks: a record ending in a set of 19
// graphics with their buffers, the larger setup record that holds it, and the engine object that
// holds a setup record and exchanges its transform state with a tagged slot table. The records
// are copied member by member, never as one block, because their graphic items point into their
// own buffers. (The match state's own buffer-set record, with its graph area and graphic-id map,
// is game/records/buffer_set_record.h; the match-records module sits below this one.)
#include <cstddef>
#include <cstdint>

#include "vector/graphics/graphic_sets.h"

// Copies each buffer of [first, last) to consecutive destinations, one whole buffer at a time;
// returns the end of the destination range.
Bytes8K* copy_bytes8k_range(const Bytes8K* first, const Bytes8K* last, Bytes8K* destination);

// The engine-built leading part of a buffer set record.
struct SetupEnginePart {
    static constexpr size_t kTailBytes = 34190;
    static constexpr uint8_t kInitialByte = 29;
    alignas(16) float vectors[32];  // 128 bytes
    uint64_t word_a;
    uint32_t word_b;
    uint64_t word_c;
    uint8_t byte_d;
    uint8_t tail[kTailBytes];

    SetupEnginePart();
};
static_assert(offsetof(SetupEnginePart, word_a) == 128 && offsetof(SetupEnginePart, word_b) == 136 &&
              offsetof(SetupEnginePart, word_c) == 144 && offsetof(SetupEnginePart, byte_d) == 152 &&
              offsetof(SetupEnginePart, tail) == 153);

struct SetupBufferSet {
    SetupEnginePart engine;
    GraphicSet19 graphics;
    int32_t optional_word;
    uint8_t has_optional_word;

    SetupBufferSet();
    SetupBufferSet(const SetupBufferSet&) = delete;
    SetupBufferSet& operator=(const SetupBufferSet& other) {
        assign(*this, other);
        return *this;
    }
    // Member-wise copy; the buffers and the engine tail move only between distinct records, and
    // the destination's mapped items are renamed to point into its own buffers. The optional word
    // is copied only when the source holds one.
    static void assign(SetupBufferSet& destination, const SetupBufferSet& source);
};

struct SetupBufferRecord {
    static constexpr int32_t kItems = 12;
    static constexpr int32_t kItemBytes = 60;
    uint8_t lead[16];
    uint64_t word;
    float scale;  // 6.0
    uint8_t items[kItems][kItemBytes];
    float limit;  // 666.0
    float offset;
    uint32_t words_a[11];
    float bound_lo;  // +infinity
    float bound_hi;  // +infinity
    float bias;
    uint32_t words_b[13];
    SetupBufferSet buffers;
    uint8_t flag;

    SetupBufferRecord();
    SetupBufferRecord(const SetupBufferRecord&) = delete;
    SetupBufferRecord& operator=(const SetupBufferRecord& other) {
        assign(*this, other);
        return *this;
    }
    static void assign(SetupBufferRecord& destination, const SetupBufferRecord& source);
};

// The scene's table the holder exchanges its transform state with: 96 slots of 112 bytes, then
// 96 tags; a holder owns the first slot tagged kSetupSlotTag.
constexpr uint32_t kSetupSlotTag = 0x348F1364u;
struct SetupSlot {
    alignas(16) float vectors[5][4];
    int32_t ints[4];
    uint8_t reserved[2];
    uint8_t marker;
    uint8_t pad[13];
};
static_assert(sizeof(SetupSlot) == 112 && offsetof(SetupSlot, ints) == 80 && offsetof(SetupSlot, marker) == 98);
struct TaggedSlotTable {
    static constexpr int32_t kSlots = 96;
    SetupSlot slots[kSlots];
    uint32_t tags[kSlots];

    // The first slot with the tag, or null.
    SetupSlot* find(uint32_t tag);
};
static_assert(sizeof(TaggedSlotTable) == 96 * 112 + 96 * 4);

struct alignas(16) SetupTransform {
    float values[4];
};
struct alignas(16) SetupCachedTransform {
    float values[8];
};

// The scene node a holder is attached to: applies a slot for a transform value and computes the
// 32-byte transform of a value.
struct SetupSceneNode {
    virtual ~SetupSceneNode() = default;
    virtual void apply_slot(SetupSlot& slot, const SetupTransform& value) = 0;
    virtual void transform_for(const SetupTransform& value, SetupCachedTransform& out) = 0;
};

// A reference-counted object the holder shares; released through its own slot.
struct SetupSharedObject {
    virtual ~SetupSharedObject() = default;
    int32_t references = 1;
    int32_t exported_int = 0;
    uint8_t exported_byte = 0;
    void add_ref() { ++references; }
    // Drops one reference, destroying the object with the last one.
    void release() {
        if (--references == 0) delete this;
    }
};

class SetupRecordHolder {
public:
    static constexpr size_t kSize = 193968;

    SetupRecordHolder();
    virtual ~SetupRecordHolder();
    SetupRecordHolder(const SetupRecordHolder&) = delete;
    SetupRecordHolder& operator=(const SetupRecordHolder&) = delete;

    virtual SetupBufferRecord* record() { return &record_; }
    virtual SetupSceneNode* scene_node() { return node_; }
    virtual SetupSharedObject* interface_object() { return embedded_; }
    // Writes the transform state into the holder's tagged slot; false (nothing written) when
    // the table has no such slot.
    virtual bool write_slot(TaggedSlotTable& table) const;
    // Hands the tagged slot and the transform value to the scene node, then caches the node's
    // transform for the value; false (nothing changed) without a tagged slot or a node.
    virtual bool read_slot(TaggedSlotTable& table);

    // Takes one reference on each shared object given.
    void attach(SetupSceneNode* node, SetupSharedObject* helper, SetupSharedObject* embedded);

    uint32_t class_identity = 0;
    SetupTransform transform_value{};
    const SetupCachedTransform* current_transform = nullptr;
    SetupTransform state_vectors[5]{};
    int32_t state_ints[3]{};
    SetupSharedObject* helper_ = nullptr;
    SetupSharedObject* embedded_ = nullptr;
    SetupBufferRecord record_;
    SetupCachedTransform cached_transform{};
    SetupSceneNode* node_ = nullptr;
    uint8_t reserved_[368];  // the rest of the engine object
};
static_assert(sizeof(SetupRecordHolder) == SetupRecordHolder::kSize);
