#pragma once
// World frames: a snapshot of the match world's components for one list of entities, appended
// to a byte buffer section by section, and the playback that applies two stored frames with a
// blend factor. Within a section, entities with equal values share one stored copy (a palette
// with one index per entity). Frames hold the components' own bytes and are read back by the same
// build in the same run; the reader still checks every tag, size, count, index and length.
#include <cstddef>
#include <cstdint>

#include "script/hosting/component_table.h"
#include "script/modules/named_target_ref.h"

struct ByteBuffer;

inline constexpr int32_t kFrameSlotCount = 33;
inline constexpr uint32_t kFrameSectionTag = 0x464D5753u;  // "SWMF" little-endian
inline constexpr int32_t kFrameSectionCount = 32;

enum class FrameSectionKind : uint8_t {
    kPalette,    // tagged palette section over a table
    kIndex4,     // untagged index section of 4-byte values
    kPosePairs,  // the pose targets of every listed entity
    kRaw,        // one block copied as it is
};

// A cursor over one stored frame that knows where the data ends.
struct WorldFrameCursor {
    const uint8_t* data;
    int32_t position;
    int32_t end;

    bool take(void* out, int32_t n);
    int32_t left() const { return end - position; }
};

struct FrameSectionRow;

// The recorder: 33 reference slots (slot k at index k - 1) naming the world's tables and blocks.
class WorldFrameWriter : public NamedTargetRef {
public:
    using NamedTargetRef::NamedTargetRef;
    void* slots[kFrameSlotCount] = {};

    // Binds the object to an entity list: stores the reference in the entity-list cell and
    // returns the cell, which the frame operations take.
    const EntityList* const* set_cell(const EntityList* list) {
        list_ref_ = list;
        return &list_ref_;
    }
    const EntityList* const* cell() const { return &list_ref_; }

    // Appends one frame for the listed entities, growing the buffer. False, with the buffer's
    // length as before, when a slot the sections use is null, the buffer cannot grow or a palette
    // refuses a value.
    bool write_frame(ByteBuffer* out, void* context, const EntityList* const* list_cell);
    // Nothing null among the slots the sections use.
    bool check() const;

private:
    const EntityList* list_ref_ = nullptr;
};

// The playback object: the same slots, reader numbering (13 the move choices, 14 the 32-byte
// records; no pose-link slot).
class WorldFrameReader : public NamedTargetRefEx {
public:
    using NamedTargetRefEx::NamedTargetRefEx;
    void* slots[kFrameSlotCount] = {};

    const EntityList* const* set_cell(const EntityList* list) {
        list_ref_ = list;
        return &list_ref_;
    }
    const EntityList* const* cell() const { return &list_ref_; }

    // Reads one frame from each cursor and applies them: frame A first, then frame B over it,
    // except the option choices (B's blended towards A's by t) and the pose targets (A's, or B's
    // when t is exactly 1). Stops at the first section that fails its checks (sections before it
    // stay applied) and returns false; false without reading when a slot in use is null.
    bool read_frames(WorldFrameCursor* b, void* context, WorldFrameCursor* a, float t, const EntityList* const* list_cell);
    bool check() const;

private:
    const EntityList* list_ref_ = nullptr;
};

struct LuaBoundClass;
extern LuaBoundClass g_world_frame_writer_class;
extern LuaBoundClass g_world_frame_reader_class;

// The section table, in frame order.
const FrameSectionRow* frame_section_rows();
