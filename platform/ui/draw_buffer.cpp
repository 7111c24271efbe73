/*
 * Gathers the interface's drawing for a frame and submits it to the immediate context. fill
 * prepares the render pass for a texture or the back buffer, open_layer stacks layers with an
 * optional text batch each, and flush plays them in order and empties the buffer. The pass lives
 * in an arena over one heap block, so it is valid only until flush resets the scope. fill with a
 * device, and flush in every case, need the scope that take_block creates.
 */
#include "platform/ui/draw_buffer.h"

#include <cstring>
#include <new>

#include "platform/render/render_target_binding.h"
#include "platform/ui/text_run_batch.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

const ClearValues kDrawBufferDefaultOptions{0, 0xFF, 0, 0};

DrawBuffer::DrawBuffer(const char* label, int32_t size) : renderer(g_render_system.device) {
    if (label) {
        const size_t n = std::strlen(label);
        // The label is copied, so the caller's string need not outlive the buffer. If the
        // allocation fails, construction goes on without the copy.
        label_ = static_cast<char*>(engine_heap().allocate(n + 1));
        if (label_) std::memcpy(label_, label, n + 1);
    }
    for (DynArray8& layer : layers) layer.init(-1);
    block_bytes_ = size > 0 ? static_cast<size_t>(size) : 0;
    // A failure is not reported here; block stays null, and a later take_block can try again.
    take_block();
}

// Acquires block and scope together or neither, so a non-null block means that the scope exists
// too.
bool DrawBuffer::take_block() {
    if (block) return true;
    // A size of 0 still takes 16 bytes, so that a non-null block can stand for success; the arena
    // is given the real size, 0.
    block = static_cast<unsigned char*>(engine_heap().allocate(block_bytes_ ? block_bytes_ : 16, 16));
    if (!block) return false;
    void* memory = engine_heap().allocate(sizeof(ArenaScope), alignof(ArenaScope));
    if (!memory) {
        engine_heap().free(block);  // as a block that cannot be had
        block = nullptr;
        return false;
    }
    arena.init(block, block_bytes_);
    // The scope object sits on the heap, outside the arena it manages, so resetting the arena
    // leaves it intact.
    scope = new (memory) ArenaScope();
    scope->begin(&arena, 0);
    return true;
}

DrawBuffer::~DrawBuffer() {
    if (scope) {
        // The scope must end before the block is freed, because its allocations lie in that block.
        scope->end();
        engine_heap().free(scope);
        scope = nullptr;
    }
    engine_heap().free(block);
    block = nullptr;
    release_batches();
    release_blocks();
    engine_heap().free(label_);
}

// Without a device only the target is recorded. flush then finds no context and submits no pass.
void DrawBuffer::fill(TextureImage* target_arg) {
    target = target_arg;
    RenderDevice* device = renderer;
    if (!device) return;

    // The pass's state: the interface's feature value over the global and device defaults. The
    // temporary block lives in a scratch scope; the bindings built from it live as long as the
    // pass, in the frame scope.
    alignas(16) unsigned char scratch_region[256];
    Arena scratch_arena;
    scratch_arena.init(scratch_region, sizeof(scratch_region));
    ArenaScope scratch;
    scratch.begin(&scratch_arena, 0);
    RenderStateDesc desc{};
    desc.presence = kPresenceFeatureBits;
    desc.feature_bits = {g_render_system.interface_state_flag ? 2u : 0u, 2u};
    const RenderStateBlock* state = RenderStateBlock::create_from_desc(&scratch, desc);
    const RenderStateBlock* blocks[3];
    uint32_t n = 0;
    // Missing blocks are skipped, so n counts the entries packed at the front. The order runs from
    // the general defaults to this pass's own state.
    for (const RenderStateBlock* b : {g_render_system.global_default_block,
                                      static_cast<const RenderStateBlock*>(device->default_block), state})
        if (b) blocks[n++] = b;
    CommandList list(device, scope);
    const BindingPair* bindings = list.build_bindings(n, blocks, 0, nullptr);
    // Only now may the scratch scope end, because build_bindings reads the state block stored in
    // it.
    scratch.end();

    RenderPass* p = CommandList::alloc_pass(scope);
    if (!p) throw std::bad_alloc();  // the frame's draw fails as every allocation that cannot be had
    p->bindings = bindings;
    p->kind = 0;
    p->depth_format = 255;
    if (target) {
        const TextureHandle handle = texture_image_handle(target);
        const TextureEntry* e = handle ? device->texture(handle) : nullptr;
        p->colour_count = p->colour_count_again = handle ? 1 : 0;
        p->colours[0] = handle;
        p->colour_formats[0] = e ? static_cast<uint8_t>(e->format) : 0;
        p->has_viewport = 0;
        pass_options = g_render_system.texture_target_options;
    } else {
        const TextureHandle handle = device->back_buffer ? device->textures.handle_of(device->back_buffer) : kNoTexture;
        p->colour_count = p->colour_count_again = handle ? 1 : 0;
        p->colours[0] = handle;
        p->colour_formats[0] = device->back_buffer ? static_cast<uint8_t>(device->back_buffer->format) : 0;
        gpu::Viewport v{0, 0, static_cast<float>(device->width), static_cast<float>(device->height), 0, 0};
        // An active viewport on the immediate context replaces the full device size.
        if (device->immediate && device->immediate->back_buffer_viewport_active) v = device->immediate->back_buffer_viewport;
        // The fraction is cut toward zero, so a width of 1279.6 is stored as 1279.
        p->viewport_x = static_cast<uint16_t>(static_cast<int32_t>(v.top_left_x));
        p->viewport_width = static_cast<uint16_t>(static_cast<int32_t>(v.width));
        p->viewport_y = static_cast<uint16_t>(static_cast<int32_t>(v.top_left_y));
        p->viewport_height = static_cast<uint16_t>(static_cast<int32_t>(v.height));
        p->min_depth = v.min_depth;
        // A depth range of 0 to 0, as in the default viewport above, becomes 0 to 1; other ranges
        // are kept.
        p->max_depth = v.min_depth == 0.0f && v.max_depth == 0.0f ? 1.0f : v.max_depth;
        p->has_viewport = 1;
        pass_options = nullptr;
    }
    pass = p;
}

// Both limits are checked before anything changes, so a refusal leaves the buffer as it was. A
// null batch still takes a slot, which keeps layers and batches at matching indexes. The hold is
// paired with a drop in close_last_layer or release_batches.
bool DrawBuffer::open_layer(TextRunBatch* batch) {
    if (layer_count >= layer_capacity || batch_count >= batch_capacity) return false;
    layers[layer_count].count = 0;
    ++layer_count;
    if (batch) batch->hold();
    batches[batch_count++] = batch;
    return true;
}

// Undoes the latest open_layer and does nothing on an empty buffer. Commands left in the layer are
// discarded when open_layer reuses it and sets its count to 0.
void DrawBuffer::close_last_layer() {
    if (layer_count > 0) --layer_count;
    if (batch_count <= 0) return;
    TextRunBatch*& batch = batches[--batch_count];
    if (batch) batch->drop();
    batch = nullptr;
}

void DrawBuffer::flush() {
    RenderContext* context = renderer ? renderer->immediate : nullptr;
    for (int32_t i = 0; i < layer_count; ++i) {
        DynArray8& layer = layers[i];
        // A layer without commands begins no pass unless pass_options is set, as it can be for a
        // texture target; its text batch is rendered either way.
        if (context && pass && (layer.count || pass_options))
            context->begin_pass(*pass, pass_options ? pass_options : &kDrawBufferDefaultOptions);
        for (int32_t c = 0; c < layer.count; ++c) {
            const uint8_t* command = layer.as<const uint8_t*>(c);
            if (command && context) context->apply_state_key(command);
        }
        if (i < batch_count && batches[i]) batches[i]->render();
        layer.count = 0;
    }
    release_batches();
    release_blocks();
    // This gives up the memory behind pass, so the pointer is cleared right after and fill must
    // run again before the next flush that draws.
    scope->reset();
    pass = nullptr;
    pass_options = nullptr;
    arena.cursor = arena.start;
}

void DrawBuffer::release_blocks() {
    for (int32_t i = layer_count - 1; i >= 0; --i) layers[i].release();
    layer_count = 0;
}

// Drops the holds taken by open_layer, last first. Clearing each slot and the count makes a second
// call harmless, as when the destructor follows flush.
void DrawBuffer::release_batches() {
    for (int32_t i = batch_count - 1; i >= 0; --i) {
        if (batches[i]) batches[i]->drop();
        batches[i] = nullptr;
    }
    batch_count = 0;
}

// Accepts null. The members are released in reverse order before the record itself goes back to
// engine_heap, so it must have been allocated there, and the caller's pointer is dead afterwards.
void release_view_record(RenderViewRecord* record) {
    if (!record) return;
    if (record->third) record->third->release();
    if (record->second) record->second->release();
    if (record->first) record->first->release();
    record->word = 0;
    engine_heap().free(record);
}
