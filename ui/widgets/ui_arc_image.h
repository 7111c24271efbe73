#pragma once
// The arc image: the picture node's twin that bends each frame of its texture along a ring
// segment instead of drawing it flat. Texture sources, frames, the pending-size rule, sizes and
// pointer handling are the picture node's.
#include "ui/widgets/ui_image_file.h"

class UiArcImage : public UiImageFile {
public:
    UiArcImage() = default;
    explicit UiArcImage(UiEnvironment* environment) : UiImageFile(environment) {}

    // Stored only: the new angles show at the next rebuild.
    void set_arc(float start, float end) {
        arc_start = start;
        arc_end = end;
    }
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    float arc_start = 0.0f;
    float arc_end = 0.0f;
};

extern LuaBoundClass g_ui_arc_image_class;
