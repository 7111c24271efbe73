#include "vector/draw_list_2d.h"

#include <cstdio>

#include "platform/ui/draw_buffer.h"
#include "script/binding/fatal_error.h"

bool ScissorStack::push(const ScissorRect& rect) {
    if (count >= kCapacity) return false;
    rects[count++] = rect;
    return true;
}

void ScissorStack::pop() {
    if (count) --count;
}

DrawList2D::DrawList2D(int32_t capacity_arg, int32_t second_size_arg) : capacity(capacity_arg), second_size(second_size_arg) {
    commands.init(-1);
}

DrawList2D::~DrawList2D() { commands.release(); }

bool DrawList2D::add_command(const uint8_t* command) { return commands.push(command); }

void DrawList2D::flush(ScissorStack*, DrawBuffer* buffer) {
    const bool open = buffer->layer_count == 0 || buffer->batch_count == 0 || text_batch || new_layer;
    if (open && !buffer->open_layer(text_batch)) {
        ++refused;
        std::fprintf(stderr, "draw buffer: all %d layers are taken; a draw list of %d commands is dropped\n",
                     DrawBuffer::kLayerCapacity, commands.count);
        commands.count = 0;
        return;
    }
    DynArray8& layer = buffer->layers[buffer->layer_count - 1];
    for (int32_t i = 0; i < commands.count; ++i) {
        if (!layer.push(commands.as<const uint8_t*>(i))) fatal_error();
    }
    commands.count = 0;
}
