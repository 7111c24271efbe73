#pragma once
// Per-frame GPU data: NamedBuffer, a dynamic buffer divided into per-frame segments (scripts make
// their own through its script class, upload_ring.cpp), and
// UploadRing, a chain of dynamic buffers into which transient data is copied, each byte protected
// until the frame after the one that wrote it has ended.
#include <cstdint>

#include "render/render_context.h"

class NamedBuffer {
public:
    void create(RenderDevice* device, uint32_t element_size, uint32_t segment_count, uint32_t bind_flags, const char* name,
                const BufferFormatDesc& format);
    void destroy(RenderDevice* device);
    // Moves to the next segment; returns the bytes used in the one just finished.
    uint32_t advance();
    // Maps the current segment for writing on the given context.
    void* map(RenderContext& ctx);

    RenderContext* context = nullptr;
    uint32_t* used_counter = nullptr;
    void* mapped = nullptr;
    uint32_t used = 0;
    uint32_t segment_offset = 0;
    uint32_t mapped_size = 0;
    char name[32] = {};
    uint32_t mapped_flag = 0;
    BufferHandle buffer = kNoBuffer;
    uint32_t segment_size = 0;
    uint32_t segment_count = 0;
    uint32_t segment_counter = 0;
    MapRange range{};
};

// {bits 0-15 buffer handle, bit 16 set, bits 32-63 byte offset} and the size.
struct BufferRange {
    uint64_t word;
    uint32_t size;
};

struct UploadReservation {
    MapRange range;
    uint32_t offset;
    struct UploadRing* node;
};

struct UploadRing {
    static constexpr uint32_t kRetireFrames = 30;

    uint32_t capacity;
    uint64_t write;
    uint64_t read_limit;
    uint64_t frame_end;
    uint32_t idle_frames;
    uint32_t retire_limit;
    uint64_t* marks;
    uint32_t mark_count;
    BufferHandle buffer;
    int32_t outstanding;
    uint32_t bind_flags;
    UploadRing* next;
    // Frames this node has ended, and how often it was set up: bytes written while frames_ended
    // was k stay as written while it is at most k + 1 and the setup count is unchanged.
    uint64_t frames_ended;
    uint32_t setups;

    // Sets up a cleared node with its buffer; false when the buffer cannot be made.
    static bool init_node(UploadRing* node, RenderDevice* device, uint32_t size, uint32_t bind_flags);
    // Copies the bytes into this node, or into the next nodes when they do not fit here.
    BufferRange push(RenderContext& ctx, const void* data, uint32_t size);
    // Reserves and maps size bytes in this node only; false when they do not fit.
    bool reserve(RenderContext& ctx, UploadReservation* out, uint32_t size);
    static bool reserve_in_chain(UploadRing* head, RenderContext& ctx, UploadReservation* out, uint32_t size);
    UploadRing* next_node(RenderDevice* device, uint32_t size);
    void end_frame(RenderDevice* device);
    static void destroy_chain(UploadRing* node, RenderDevice* device);
    // Releases the head's buffer and every following node.
    static void destroy(UploadRing* head, RenderDevice* device);
    void mark_chain_dirty();
    // Bytes free for new data.
    uint64_t free_space() const;
    // Whether bytes reserved in `node` (a node of this chain or a stale pointer) while this head
    // had ended `frames` frames and been set up `setup` times still hold what was written. A
    // node retires only frames after its bytes are free, so a node found at a stale address was
    // made after the hold ended and fails the frame test.
    bool still_holds(const UploadRing* node, uint64_t frames, uint32_t setup) const;
};
