#pragma once
// Command lists: GPU work recorded as self-contained draw and dispatch records, back to back in a
// frame arena or (for lists kept across frames) on the engine heap. A record holds the command key,
// the scissor, a pointer to an interned stream record (vertex and index buffers, input-layout
// variant, instance count), the packed resource handles and the draw arguments, so that the render
// context executes it without looking anything up. Passes and their clear requests are built here
// too.
#include <cstddef>
#include <cstdint>

#include "render/render_context.h"
#include "render/render_device.h"
#include "render/render_state.h"

struct ArenaScope;

// An interned stream record: n streams (vertex-input streams first), then n uint32 offsets, n
// uint16 buffer handles and n uint8 strides.
struct CommandStreamRecord {
    uint8_t stream_counts;  // low nibble: vertex-input streams, high nibble: instance-input streams
    uint8_t count_flags;    // low nibble: n, bit 4: 32-bit indices
    BufferHandle index_buffer;
    uint32_t layout_id;     // vertex-format id | input-layout variant << 19; 0 none
    uint32_t instance_count;

    uint32_t stream_count() const { return count_flags & 0xF; }
    uint32_t* offsets() { return reinterpret_cast<uint32_t*>(this + 1); }
    const uint32_t* offsets() const { return reinterpret_cast<const uint32_t*>(this + 1); }
    uint16_t* handles() { return reinterpret_cast<uint16_t*>(offsets() + stream_count()); }
    const uint16_t* handles() const { return reinterpret_cast<const uint16_t*>(offsets() + stream_count()); }
    uint8_t* strides() { return reinterpret_cast<uint8_t*>(handles() + stream_count()); }
    const uint8_t* strides() const { return reinterpret_cast<const uint8_t*>(handles() + stream_count()); }
    static uint32_t size_for(uint32_t n) { return ((n * 10) & ~3u) + 12; }
};
static_assert(sizeof(CommandStreamRecord) == 12);

// Streams of an instance input follow its 12-byte head like those of a vertex input.
inline const uint8_t* instance_input_streams(const InstanceInputDesc* ii) { return reinterpret_cast<const uint8_t*>(ii + 1); }
inline const uint8_t* vertex_input_streams(const VertexInputDesc* vi) { return reinterpret_cast<const uint8_t*>(vi + 1); }

enum DrawMode : uint8_t {
    kDrawNonIndexed = 0,
    kDrawIndexed = 1,
    kDrawIndirect = 2,
    kDrawIndexedIndirect = 3,
    kDrawNoArguments = 4,
};

enum PrimitiveType : uint8_t {
    kPrimitiveTriangleList = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveTriangleListAdjacency = 2,
    kPrimitiveLineList = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePointList = 5,
};

struct DrawDesc {
    uint32_t count;        // primitives (direct draws) or draws (indirect)
    uint32_t start;        // start vertex, base vertex or argument byte offset (24 bits)
    uint32_t start_index;  // indexed: start index; indirect: low 16 bits the argument stride
    BufferHandle argument_buffer;
    uint8_t stencil_ref;
    uint8_t stencil_ref_flag;
    uint8_t mode;
    uint8_t primitive;
};

struct DispatchDesc {
    uint32_t mode;  // 0 direct, 1 indirect, other: no arguments
    uint32_t words[3];  // group counts, or {argument BufferHandle, byte offset}
};

struct DrawState {
    const ScissorRect* scissor;
    DrawBindings bindings;
    uint64_t key;
    uint32_t signature;
};

struct DispatchState {
    DrawBindings bindings;
    uint64_t key;
};

// Vertex count (or index count) and device topology of `count` primitives of a type.
struct PrimitiveCount {
    uint32_t count;
    uint32_t topology;
};
PrimitiveCount primitive_vertices(uint8_t type, uint32_t count);

// Bytes a command needs after its end so that its slot groups can be read 16 bytes at a time.
uint32_t command_tail_slack(uint32_t samplers, uint32_t resource_sets, uint32_t constant_buffers, uint32_t argument_bytes);

// The interned stream records of a list: open addressing over 20-byte keys.
struct StateBlockCache {
    struct Key {
        uint32_t vertex_hash;
        uint32_t instance_hash;
        uint64_t out_pointer;
        uint32_t signature;
    };
    struct Entry {
        Key key;
        uint64_t value;  // low byte 1: taken over from a finished list; 0: made by this list
        CommandStreamRecord* record;
    };

    Entry* entries = nullptr;
    Key empty_key{0xFFFFFFFFu, 0xFFFFFFFFu, ~uint64_t{0}, 0xFFFFFFFFu};
    uint32_t capacity = 0;
    uint32_t limit = 0;
    uint32_t count = 0;
    int32_t grow_step = -1;
    uint32_t entry_size = sizeof(Entry);

    static uint32_t hash(const Key& key);
    static bool equal(const Key& a, const Key& b);
    void clear();
    bool reserve(uint32_t n);
    Entry* find(const Key& key) const;
    // Ends the process when the cache must grow and may not (grow step 0) or cannot.
    Entry* find_or_insert(const Key& key, bool* inserted);
    void free_storage();
};

// A finished list of stream records: link, count, then the record pointers, then the keys.
struct FinishedStreamList {
    FinishedStreamList* previous;
    uint32_t count;
    CommandStreamRecord** records() { return reinterpret_cast<CommandStreamRecord**>(this + 1); }
    StateBlockCache::Key* keys() { return reinterpret_cast<StateBlockCache::Key*>(records() + count); }
};

// The two blocks a pass binds with: the override block, then the default block.
struct BindingPair {
    const RenderStateBlock* override_block;
    const RenderStateBlock* default_block;
};

struct PassViewport {
    uint16_t x, width, y, height;
    float min_depth, max_depth;
};

// The targets of a pass gathered in one argument record, for the packed forms of begin_pass: a
// zero first colour handle means no colour targets; a null viewport means none.
struct PassTargets {
    TextureHandle colours[8];
    TextureHandle depth;
    const PassViewport* viewport;
};

// The same with the pass's UAV handles (zero handles are skipped when the slots are packed).
struct PassTargetsWithUavs {
    PassTargets targets;
    uint16_t uavs[8];
};

// A pair of 64-bit bounds; the initialisers make the open range {0, INT64_MAX}.
struct ValueRange64 {
    int64_t low;
    int64_t high;

    static constexpr ValueRange64 open() { return {0, INT64_MAX}; }
    static ValueRange64* init(ValueRange64* range) {
        *range = open();
        return range;
    }
    static void reset(ValueRange64* range) { *range = open(); }
};
static_assert(sizeof(ValueRange64) == 16);

// A (data, value) pair set in one step.
struct DataValue64 {
    const void* data;
    uint64_t value;

    static DataValue64* init(DataValue64* pair, const void* data, uint64_t value) {
        pair->data = data;
        pair->value = value;
        return pair;
    }
};
static_assert(sizeof(DataValue64) == 16);

struct ClearDesc {
    uint32_t colour_op;  // 0 keep, 2 clear, 3 clear with (first, second, second, second)
    uint32_t colour[4];
    uint32_t depth_op;
    float depth;
    uint8_t target_binding;
    uint32_t stencil_op;
    uint32_t stencil;
};

ClearValues* encode_clear_values(ArenaScope* arena, const ClearDesc& desc);

class CommandList {
public:
    RenderDevice* owner = nullptr;
    ArenaScope* arena = nullptr;  // null: records on the engine heap until freed
    const RenderStateBlock* first_block = nullptr;
    const RenderStateBlock* last_block = nullptr;
    FinishedStreamList* finished = nullptr;
    uint32_t pending_slack = 0;
    uint32_t pass_index = 0;
    // Records and stream records refused because the arena had no room for them (a null draw).
    uint32_t arena_refusals = 0;
    StateBlockCache cache;

    CommandList(RenderDevice* device, ArenaScope* arena);
    ~CommandList();
    CommandList(const CommandList&) = delete;
    CommandList& operator=(const CommandList&) = delete;

    // The draw record, or null when the key names no program or when its record or its stream
    // record cannot be had (the arena's refusals are counted in arena_refusals).
    uint8_t* add_draw(const DrawDesc& desc, const DrawState& state, uint32_t** out_offsets = nullptr,
                      uint16_t** out_handles = nullptr, uint32_t** out_start_index_word = nullptr,
                      uint32_t** out_args = nullptr);
    uint8_t* add_draw_blocks(const DrawDesc& desc, uint32_t count, const RenderStateBlock* const* blocks);
    // A direct draw (indexed or not, neither instanced nor with a stencil reference) with the key,
    // scissor, streams and bindings of a record this list made, and the arguments of desc; null
    // for other records. For runs of draws that differ only in their vertices.
    uint8_t* add_draw_like(const uint8_t* previous, const DrawDesc& desc);
    // The bytes of a direct draw record (the records add_draw_like copies), with the slack its
    // slot groups need after it in *slack; 0 for other records.
    static uint32_t direct_draw_size(const uint8_t* record, uint32_t* slack);
    // Where a draw record holds the address of its stream record.
    static uint32_t stream_word_offset(const uint8_t* record);
    uint8_t* add_dispatch(const DispatchDesc& desc, const DispatchState& state);

    // Publishes the stream records this (heap) list made; the result is the new chain head.
    FinishedStreamList* finish();
    void finish_and_reset();
    static void load_finished(StateBlockCache& cache, FinishedStreamList* chain);
    static void free_finished(FinishedStreamList* chain);

    BindingPair* build_bindings(uint32_t default_count, const RenderStateBlock* const* defaults, uint32_t override_count,
                                const RenderStateBlock* const* overrides);
    BindingPair* bindings_from_block(const RenderStateBlock* block);

    RenderPass* begin_pass(uint8_t kind, const BindingPair* pair, uint32_t colour_count, const TextureHandle* colours,
                           TextureHandle depth, const PassViewport* viewport, const uint16_t* uavs);
    // begin_pass with the targets (and UAVs) taken from an argument record.
    RenderPass* begin_pass_packed(uint8_t kind, const BindingPair* pair, uint32_t colour_count, const PassTargets& targets);
    RenderPass* begin_pass_packed(uint8_t kind, const BindingPair* pair, uint32_t colour_count,
                                  const PassTargetsWithUavs& targets);
    static RenderPass* alloc_pass(ArenaScope* arena);

private:
    void* allocate(uint32_t size, uint32_t slack, uint32_t alignment);
    CommandStreamRecord* intern_streams(const VertexInputDesc* vi, const InstanceInputDesc* ii, uint32_t signature,
                                 uint32_t** out_offsets, uint16_t** out_handles);
};

inline void draw_bindings_reset(DrawBindings& b) {
    for (auto& s : b.samplers) s = 0;
    for (auto& s : b.resource_sets) s = 0;
    for (auto& s : b.constant_buffers) s = 0;
}
