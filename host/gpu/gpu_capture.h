#pragma once
// Frame capture of the headless device: the draws a context logged since a point of its call log,
// written as text with what each draw read (its target, its first pixel-stage texture and the
// quads its vertices form), the way a frame debugger lists a frame. The program keeps the log of
// the current frame only and writes a capture of the frame it is asked for.
#include <cstddef>
#include <string>

namespace host::gpu {

class GpuDeviceContext;

class GpuCapture {
public:
    // Calls logged so far (the point a later capture starts from).
    static size_t call_count(const GpuDeviceContext* context);
    // Forgets the logged calls and their pipeline snapshots.
    static void clear(GpuDeviceContext* context);
    // The draws logged from call `from` on, one block per draw:
    //     draw <n> <op> target <w>x<h> texture <t>|none topology <k> vertices <count>
    //     quad <x0> <y0> <x1> <y1> uv <u0> <v0> <u1> <v1> colour <rrggbbaa>
    // Textures are numbered in the order the capture meets them and given with their size
    // ("t1:1024x1024"). The vertices are read as the interface's 20-byte vertex (position, texture
    // coordinates, four colour bytes): a triangle strip gives one quad (the box around its
    // vertices), a triangle list one quad per six indices (or vertices). Draws whose vertex
    // stride is not 20 list no quads.
    static std::string describe_draws(const GpuDeviceContext* context, size_t from);
    // The number of draw calls logged from call `from` on.
    static size_t draw_count(const GpuDeviceContext* context, size_t from);
};

}  // namespace host::gpu
