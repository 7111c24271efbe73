/*
 * Hands out space in dynamic GPU buffers for data that changes each frame, by two schemes. A
 * NamedBuffer steps through equal segments and wraps round by a counter. An UploadRing cuts
 * 16-byte-rounded pieces from one buffer and pushes what does not fit into nodes chained behind
 * it. Its end_frame, called on the head, passes down the chain, lets the read limit follow the
 * write position one frame late and retires idle nodes. The last part makes NamedBuffer available
 * to scripts.
 */
#include "render/upload_ring.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "render/render_model.h"
#include "script/binding/heap.h"
#include "script/binding/lua_class.h"

// ---- NamedBuffer ----

void NamedBuffer::create(RenderDevice* device, uint32_t element_size, uint32_t segments, uint32_t bind, const char* text,
                         const BufferFormatDesc& format) {
    *this = NamedBuffer{};
    context = device->immediate;
    // The name was zeroed by the reset above, so copying at most 31 characters always leaves a
    // terminator; longer names are cut.
    if (text) std::strncpy(name, text, sizeof(name) - 1);
    segment_size = (element_size + 31) & ~31u;
    segment_count = segments;
    FixedName128 debug_name;
    FixedName128::assign(&debug_name, name);
    // The product is taken in 64 bits so that an oversized request is seen as such and leaves the
    // buffer at kNoBuffer instead of wrapping to a small size.
    const uint64_t bytes = uint64_t{segment_size} * segments;
    buffer = bytes && bytes <= 0xFFFFFFFFu
                 ? device->create_buffer(debug_name, nullptr, static_cast<uint32_t>(bytes), bind, 0x14, format, kNoBuffer)
                 : kNoBuffer;
}

void NamedBuffer::destroy(RenderDevice* device) {
    if (buffer) device->destroy_buffer(buffer);
    buffer = kNoBuffer;
}

uint32_t NamedBuffer::advance() {
    const uint32_t result = used;
    used = 0;
    ++segment_counter;
    // The counter runs on and only its remainder picks the segment: with 3 segments of 128 bytes
    // the offsets go 128, 256, 0, 128. The first segment used after create is the one at 0.
    segment_offset = segment_count ? (segment_counter % segment_count) * segment_size : 0;
    return result;
}

void* NamedBuffer::map(RenderContext& ctx) {
    mapped_flag = 1;
    const BufferEntry* e = ctx.owner->buffer(buffer);
    // A segment size of 0 maps the whole buffer instead of a window of it.
    const uint32_t window = segment_size ? segment_size : (e ? e->size : 0);
    mapped = ctx.map_buffer(&range, 4, buffer, segment_offset, window);
    mapped_size = range.size;
    return mapped;
}

// ---- UploadRing ----

namespace {
constexpr uint32_t round16(uint32_t n) { return (n + 15) & ~15u; }
}  // namespace

bool UploadRing::init_node(UploadRing* node, RenderDevice* device, uint32_t size, uint32_t bind) {
    node->bind_flags = bind;
    // Counting the setup makes still_holds fail for data written before it, even if the frame
    // numbers would match.
    ++node->setups;
    FixedName128 debug_name;
    FixedName128::assign(&debug_name, "upload ring");
    node->buffer = device->create_buffer(debug_name, nullptr, size, bind, 0x14, BufferFormatDesc{0, 0, 0}, kNoBuffer);
    node->capacity = size;
    node->read_limit = size;
    node->write = 0;
    node->retire_limit = kRetireFrames;
    // Marks left from an earlier setup are kept, so this field must be null or valid on entry.
    if (!node->marks) {
        node->marks = static_cast<uint64_t*>(engine_heap().allocate(sizeof(uint64_t)));
        if (node->marks) node->marks[0] = 0;
    }
    return static_cast<bool>(node->buffer) && node->marks;
}

uint64_t UploadRing::free_space() const {
    // Equal positions mean an empty ring and give the full capacity. With capacity 1024, read
    // limit 256 and write 768 the result is 256 - 768 + 1024 = 512; the unsigned subtraction wraps
    // and the addition brings it back.
    return read_limit - write + (write >= read_limit ? capacity : 0);
}

bool UploadRing::reserve(RenderContext& ctx, UploadReservation* out, uint32_t size) {
    *out = UploadReservation{};
    const uint64_t e = round16(size);
    if (!buffer || e == 0) return false;
    // The free bytes lie in [write, read limit) once writing has wrapped, else in [write, end)
    // and [0, read limit). Writing never reaches the read limit or the end exactly, so that a
    // full ring is never taken for an empty one.
    uint64_t offset;
    if (write < read_limit) {
        if (read_limit - write <= e) return false;
        offset = write;
        write += e;
    } else if (capacity - write <= e) {
        // The tail is too short, so the piece starts over at 0 and the tail is skipped for this
        // lap. With capacity 1024, write 944 and a rounded size of 112, only 80 bytes remain; a
        // read limit of 512 leaves room, so the offset is 0 and write becomes 112.
        if (read_limit <= e) return false;
        offset = 0;
        write = e;
    } else {
        offset = write;
        write += e;
    }
    // A successful reservation stays counted until its user lowers the count, and end_frame does
    // not count a node as idle while the count is above 0. A failed map takes its own count back.
    ++outstanding;
    void* p = ctx.map_buffer(&out->range, 4, buffer, static_cast<uint32_t>(offset), size);
    if (!p) {
        --outstanding;
        return false;
    }
    out->offset = static_cast<uint32_t>(offset);
    out->node = this;
    return true;
}

bool UploadRing::reserve_in_chain(UploadRing* head, RenderContext& ctx, UploadReservation* out, uint32_t size) {
    for (UploadRing* node = head; node; node = node->next_node(ctx.owner, size))
        if (node->reserve(ctx, out, size)) return true;
        else if (!node->buffer) return false;
    return false;
}

BufferRange UploadRing::push(RenderContext& ctx, const void* data, uint32_t size) {
    UploadReservation r;
    if (reserve(ctx, &r, size)) {
        std::memcpy(r.range.pointer, data, std::min(size, r.range.size));
        // push is done with the bytes at once, so it drops the count that reserve raised.
        --outstanding;
        ctx.unmap_buffer(&r.range, buffer);
        // Handle 5 at offset 256 gives the word 0x0000010000010005. The set bit 16 tells a real
        // range from the all-zero failure result.
        return {uint64_t{buffer.value} | 0x10000u | (uint64_t{r.offset} << 32), size};
    }
    UploadRing* n = next_node(ctx.owner, size);
    if (!n || !n->buffer) return {0, 0};
    return n->push(ctx, data, size);
}

UploadRing* UploadRing::next_node(RenderDevice* device, uint32_t size) {
    if (next) return next;
    auto* node = static_cast<UploadRing*>(engine_heap().allocate(sizeof(UploadRing)));
    if (!node) return nullptr;
    // The memory is raw, and init_node increments setups and tests marks, so both must start at
    // zero.
    std::memset(node, 0, sizeof(*node));
    const int32_t four = static_cast<int32_t>(4u * size);
    int32_t cap = four + (four + 8388607) % 8388608;
    // A tiny push must still fit its rounded size (with room to tell full from empty).
    cap = std::max(cap, static_cast<int32_t>(2 * round16(size) + 16));
    init_node(node, device, static_cast<uint32_t>(cap), bind_flags);
    // init_node has set the default limit; taking the parent's instead keeps a chain marked dirty
    // on its short limit. The node is linked even when its buffer failed, and callers test for
    // that.
    node->retire_limit = retire_limit;
    next = node;
    return node;
}

void UploadRing::end_frame(RenderDevice* device) {
    ++frames_ended;
    if (next) {
        // The next node ends its frame first, so the idle test below sees its updated read limit.
        next->end_frame(device);
        if (next->free_space() == next->capacity && next->outstanding == 0) {
            // Only consecutive idle frames count, since the other branch resets the counter. A
            // node last written in frame k becomes empty at the end of frame k + 1 at the
            // earliest, so even a limit of 1 does not retire it sooner.
            if (++next->idle_frames >= next->retire_limit) {
                destroy_chain(next, device);
                next = nullptr;
            }
        } else {
            next->idle_frames = 0;
        }
    }
    if (!marks) return;
    if (mark_count == 0) {
        marks[0] = write;
        mark_count = 1;
    } else {
        // The mark holds the write position of the previous frame end. If that was 160 and write
        // is now 320, bytes up to 160 become free and those from 160 to 320 stay protected for one
        // more frame.
        read_limit = marks[0];
        marks[0] = write;
    }
    frame_end = write;
}

void UploadRing::destroy_chain(UploadRing* node, RenderDevice* device) {
    while (node) {
        UploadRing* following = node->next;
        if (node->buffer) device->destroy_buffer(node->buffer);
        engine_heap().free(node->marks);
        engine_heap().free(node);
        node = following;
    }
}

// The head itself is not freed, as its memory belongs to the caller; the following nodes came from
// the heap and are.
void UploadRing::destroy(UploadRing* head, RenderDevice* device) {
    destroy_chain(head->next, device);
    head->next = nullptr;
    if (head->buffer) device->destroy_buffer(head->buffer);
    head->buffer = kNoBuffer;
    engine_heap().free(head->marks);
    head->marks = nullptr;
}

bool UploadRing::still_holds(const UploadRing* node, uint64_t frames, uint32_t setup) const {
    // The frame test comes before the walk, so a pointer whose hold has ended is refused without
    // searching the chain. The walk compares addresses and never reads through the given pointer.
    if (setups != setup || frames_ended > frames + 1) return false;
    for (const UploadRing* n = this; n; n = n->next)
        if (n == node) return static_cast<bool>(n->buffer);
    return false;
}

void UploadRing::mark_chain_dirty() {
    // Each existing node then retires at its first idle frame end instead of waiting for
    // kRetireFrames.
    for (UploadRing* n = this; n; n = n->next) n->retire_limit = 1;
}

// ---- NamedBuffer's script class ----
//
// NamedBuffer(device, element size, segment count, bind flags, name): a buffer of segment count
// segments of the element size rounded up to 32 bytes, owned by its script value; `release(device)`
// destroys the device buffer and `next_segment()` moves to the next segment, answering the bytes
// used in the one just finished. A value collected before its release gives its buffer back to the
// device it was made on.

LuaBoundClass g_named_buffer_class;

namespace {

struct ScriptNamedBuffer {
    NamedBuffer buffer;
    RenderDevice* device = nullptr;  // the device the buffer was made on, until its release
};

// Sizes beyond these are refused rather than handed to the device.
constexpr int32_t kNamedBufferMaxElement = 1 << 24;
constexpr int32_t kNamedBufferMaxSegments = 4096;
// This limit is needed besides the other two, whose largest values multiply to 64 GiB. Segments of
// 1 << 24 bytes pass up to 16 and fail at 17.
constexpr uint64_t kNamedBufferMaxBytes = uint64_t{1} << 28;

ScriptNamedBuffer* named_buffer_self(lua_State* L) { return lua_self<ScriptNamedBuffer>(L, g_named_buffer_class); }
RenderDevice* device_arg(lua_State* L, int arg) {
    return static_cast<RenderDevice*>(LuaBinding::to_native(L, &g_render_device_class.descriptor, arg, nullptr));
}

void construct_named_buffer(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    RenderDevice* device = device_arg(L, first);
    const int32_t element_size = lua_check_int32(L, first + 1, 1, kNamedBufferMaxElement);
    const int32_t segments = lua_check_int32(L, first + 2, 1, kNamedBufferMaxSegments);
    const auto bind = static_cast<uint32_t>(lua_check_bits32(L, first + 3));
    const char* name = luaL_checkstring(L, first + 4);
    const uint64_t bytes = ((static_cast<uint64_t>(element_size) + 31) & ~uint64_t{31}) * static_cast<uint64_t>(segments);
    if (bytes > kNamedBufferMaxBytes)
        luaL_error(L, "NamedBuffer: %d segments of %d bytes exceed %d bytes", segments, element_size,
                   static_cast<int>(kNamedBufferMaxBytes));
    // The object is constructed only after the argument checks, because a Lua error leaves this
    // function without returning here.
    auto* b = new (object) ScriptNamedBuffer();
    b->buffer.create(device, static_cast<uint32_t>(element_size), static_cast<uint32_t>(segments), bind, name,
                     BufferFormatDesc{0, 0, 0});
    // The device is remembered only when a buffer exists, which tells the destructor whether there
    // is something to destroy.
    if (b->buffer.buffer) b->device = device;
}
void destruct_named_buffer(LuaClassDescriptor*, void* object) {
    auto* b = static_cast<ScriptNamedBuffer*>(object);
    if (b->device) b->buffer.destroy(b->device);
    b->~ScriptNamedBuffer();
}

int named_buffer_release(lua_State* L) {
    ScriptNamedBuffer* b = named_buffer_self(L);
    b->buffer.destroy(device_arg(L, 2));
    // Clearing the device keeps collection from destroying the buffer again; a second release
    // finds kNoBuffer and does nothing to it.
    b->device = nullptr;
    return 0;
}
int named_buffer_next_segment(lua_State* L) {
    lua_pushinteger(L, named_buffer_self(L)->buffer.advance());
    return 1;
}

const LuaMethod kNamedBufferMethods[] = {{"release", named_buffer_release}, {"next_segment", named_buffer_next_segment}};
// The constructor and release convert their device argument through this class's descriptor.
LuaBoundClass* const kNamedBufferPrerequisites[] = {&g_render_device_class};
const LuaClassSpec kNamedBufferSpec{.name = "NamedBuffer",
                                    .bound = &g_named_buffer_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 8,
                                    .size_of = lua_size_of<ScriptNamedBuffer>,
                                    .construct = construct_named_buffer,
                                    .ctor_arg_count = 5,
                                    .destruct = destruct_named_buffer,
                                    .methods = kNamedBufferMethods,
                                    .prerequisites = kNamedBufferPrerequisites};
LUA_REGISTER_CLASS(kNamedBufferSpec);

}  // namespace
