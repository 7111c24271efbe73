#pragma once
// GPU buffer sets that the model renderer creates at start-up and refills every frame: the
// double-buffered output buffer of 48-byte elements, and the upload ring with a CPU staging copy
// and a GPU target. Mapping is write-only with no-overwrite on the device's immediate context.
#include <cstdint>

#include "render/render_context.h"
#include "render/render_device.h"

class NamedBuffer;

// Element counts the model renderer creates (the first is 16834, not 16384).
constexpr int32_t kSkinOutputLargeElements = 16834;
constexpr int32_t kSkinOutputSmallElements = 2048;
constexpr int32_t kStreamingLargeRecords = 8192;
constexpr int32_t kStreamingSmallRecords = 2048;

struct SkinOutputBuffer {
    static constexpr uint32_t kElementSize = 48;
    int32_t capacity;
    int32_t used;  // elements written this frame
    BufferHandle buffers[2];
    void* mapped;
    int32_t index;  // 0 or 1
    RenderDevice* device;
    MapRange mapping;

    static SkinOutputBuffer* init(SkinOutputBuffer* buffer, RenderDevice* device, int32_t capacity);
    // Switches to the other buffer and maps all of it; used count 0.
    static void flip_and_map(SkinOutputBuffer* buffer);
    static void release(SkinOutputBuffer* buffer);
};

struct StreamingVertexBuffer {
    static constexpr uint32_t kRecordSize = 24;
    static constexpr uint32_t kFillMarker = 0xfefefefe;
    unsigned char* staging;
    int32_t size;  // record count x 24
    int32_t reserved;
    uint32_t fill_marker;
    NamedBuffer* upload;
    BufferHandle target;
    RenderDevice* device;

    static StreamingVertexBuffer* init(StreamingVertexBuffer* buffer, RenderDevice* device, int32_t reserved, int32_t record_count);
    // Adds the staged block to the mapped upload segment (behind what other writers reserved),
    // unmaps, advances the ring and copies the segment's used bytes to the target. Returns the
    // bytes copied to the target; a staged block that does not fit is left out and its
    // reservation taken back, so the copied range holds no bytes nobody wrote.
    static int32_t flush(StreamingVertexBuffer* buffer);
    static void release(StreamingVertexBuffer* buffer, RenderDevice* device);
};

// Begin and end of frame of a SkinnedMeshBuffers set (anim/skinned_mesh_buffers.h).
struct SkinnedMeshBuffers;
struct DoubleBufferedStream {
    // Begin of frame: flips to the other half, maps both stream windows and matrix window A into
    // that half of their upload buffers and matrix window B at 0, and publishes the view (write
    // cursor 0, slot base 4096 x half, capacity 4096, slot bitset cleared). False when a window
    // does not map: the set then has no mapped view (capacity 0) and the frame must not be
    // written.
    static bool swap_and_map(SkinnedMeshBuffers* set);
};
struct DoubleBufferedStream20 {
    // End of frame: copies the used slots' draw arguments and slot records into this half of
    // their upload buffers, unmaps every window and copies the half's draw arguments and the two
    // streams to their GPU buffers.
    static void swap_and_map(SkinnedMeshBuffers* set);
};
// Fixed names of the resource layout that binds the two matrix sets, and of its two slots.
constexpr const char* kSkinnedInstanceLayout = "skinned_instances";
constexpr const char* kSkinnedMatrixSlotA = "instance_matrices_a";
constexpr const char* kSkinnedMatrixSlotB = "instance_matrices_b";

struct Pose;
// The world matrix of `joint` (read as signed 16 bits) inside the pose block.
float* pose_world_matrix(Pose* pose, int32_t joint);
// Both pointers of a two-pointer record set to null; returns the record.
void** ptr_pair_clear(void** record);
