#pragma once
// The draw buffer of interface drawing. Draw lists append their finished draw commands to its
// layers and their text batches to the slot beside each layer; a flush then begins the frame's
// pass, runs each layer's commands through the render context and renders the layer's text batch
// after them, in order, and rewinds the buffer's arena for the next frame. A buffer draws to the
// back buffer or, when filled with one, to a texture target.
//
// The buffer holds each text batch it is handed (`TextRunBatch::hold`) until its flush has
// rendered it, so the draw list that made the batch may be freed before the flush. The command
// records themselves live in the buffer's arena and name textures and buffers by handle.
#include <cstdint>

#include "host/core/ref_counted.h"
#include "render/command_list.h"
#include "render/render_context.h"
#include "script/binding/arena.h"
#include "script/binding/dyn_array.h"

class TextRunBatch;
struct TextureImage;
struct LuaBoundClass;

class DrawBuffer {
public:
    static constexpr int32_t kLayerCapacity = 128;

    // Takes the renderer from the render system; size is the bytes of the frame arena. When that
    // block cannot be had the buffer is left without it (has_block() false) for its maker to
    // retry with take_block() or give up on; a label whose copy cannot be had leaves label() null.
    DrawBuffer(const char* label, int32_t size);
    ~DrawBuffer();
    DrawBuffer(const DrawBuffer&) = delete;
    DrawBuffer& operator=(const DrawBuffer&) = delete;

    // Prepares the frame's pass: into the target's texture, or into the back buffer when null.
    void fill(TextureImage* target);
    // Submits every layer and text batch and resets the buffer for the next frame.
    void flush();
    // Opens a layer with its text batch slot, holding the batch (null: none); false (nothing
    // changed) when the layers are all taken.
    bool open_layer(TextRunBatch* batch);
    // Takes back the last layer opened (its batch's hold given back), as though never opened.
    void close_last_layer();
    // Frees every layer's storage, last to first; the layer count becomes 0.
    void release_blocks();
    // Gives back the holds on the text batches (a batch whose list has gone goes with it); the
    // batch count becomes 0.
    void release_batches();

    const char* label() const { return label_; }
    bool has_block() const { return block != nullptr; }
    // Allocates the frame arena's block and opens its scope; false (nothing changed) when the
    // block cannot be had.
    bool take_block();

    RenderDevice* renderer;
    TextureImage* target = nullptr;
    unsigned char* block = nullptr;
    Arena arena{};
    ArenaScope* scope = nullptr;
    RenderPass* pass = nullptr;
    const ClearValues* pass_options = nullptr;
    // Combined first into every draw that a draw list flushes into the buffer (null: none).
    const RenderStateBlock* base_block = nullptr;
    int32_t layer_count = 0;
    int32_t layer_capacity = kLayerCapacity;
    DynArray8 layers[kLayerCapacity];  // const uint8_t* command records
    int32_t batch_count = 0;
    int32_t batch_capacity = kLayerCapacity;
    TextRunBatch* batches[kLayerCapacity] = {};
    uint64_t reserved[2] = {};

private:
    // The buffer's own copy of its label (a script's label string may be collected).
    char* label_ = nullptr;
    size_t block_bytes_ = 0;
};

// An object released through its own release operation.
class Releasable {
public:
    virtual void release() = 0;

protected:
    ~Releasable() = default;
};

// The record a render-to-texture view keeps: a word and three owned objects, the second held
// through its reference-counted base. Made on the engine heap.
struct RenderViewRecord {
    uint32_t word;
    Releasable* first;
    host::RefCounted* second;
    Releasable* third;
};

// Releases the third object, then the second, then the first (null ones skipped), clears the
// word and frees the record.
void release_view_record(RenderViewRecord* record);

// Begin-pass options of layers drawn without options of their own: nothing is cleared.
extern const ClearValues kDrawBufferDefaultOptions;

// The draw buffer's script class.
extern LuaBoundClass g_draw_buffer_class;
