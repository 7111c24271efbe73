#pragma once
// 2-D draw lists: the finished draw commands of one interface element and its text batch, handed
// to a DrawBuffer when the element has been drawn; and the scissor stack of interface drawing.
#include <cstdint>

#include "render/render_state.h"
#include "script/binding/dyn_array.h"

class DrawBuffer;
class TextRenderBatch;

// Nested clip rectangles; the top one clips what is drawn.
struct ScissorStack {
    static constexpr int32_t kCapacity = 32;
    int32_t count = 0;
    ScissorRect rects[kCapacity];

    // False (nothing pushed) when full.
    bool push(const ScissorRect& rect);
    void pop();
    const ScissorRect* top() const { return count ? &rects[count - 1] : nullptr; }
};

class DrawList2D {
public:
    // capacity: the commands the list reserves room for; second_size: the room of its vertex data.
    DrawList2D(int32_t capacity, int32_t second_size);
    ~DrawList2D();
    DrawList2D(const DrawList2D&) = delete;
    DrawList2D& operator=(const DrawList2D&) = delete;

    // Appends a finished draw command (a command record of the render backend); false when the
    // list cannot grow.
    bool add_command(const uint8_t* command);
    void clear() { commands.count = 0; }
    int32_t command_count() const { return commands.count; }

    // Submits the commands into the buffer's last layer, first opening a layer with a text batch
    // slot (holding this list's batch) when the buffer has none, when this list has a text batch
    // or when new_layer is set. A buffer whose layers are all taken refuses the list: it is
    // reported and nothing is written. The list is emptied either way.
    void flush(ScissorStack* scissor, DrawBuffer* buffer);

    DynArray8 commands;  // const uint8_t* command records
    TextRenderBatch* text_batch = nullptr;
    uint8_t new_layer = 0;
    int32_t capacity;
    int32_t second_size;
    uint32_t refused = 0;  // flushes refused because the buffer was full
};
