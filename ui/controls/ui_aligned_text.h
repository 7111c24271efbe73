#pragma once
// Texts placed in a box by horizontal and vertical alignment (0 start, 1 and 2 centre, 3 end)
// and a pivot, optionally shrunk to fit the box's width.
#include <cstdint>

#include "ui/core/ui_context.h"

class DrawList2D;

// Draws nothing for a text of no width or height; `size_out` (when set) always gets the text's
// measured width and block height.
void ui_draw_text_aligned(const UiTargetSize* target, UiContext* ctx, DrawList2D* list, const char* text, float x,
                          float y, float w, float h, int32_t slot, float size, const Colour32* colour, float alpha,
                          int32_t v_align, int32_t h_align, float pivot_x, float pivot_y, float size_out[2] = nullptr);
// The same at the largest size up to one that fits the box's width.
void ui_draw_text_fit_width(const UiTargetSize* target, UiContext* ctx, DrawList2D* list, const char* text, float x,
                            float y, float w, float h, int32_t slot, const Colour32* colour, float alpha,
                            int32_t v_align, int32_t h_align, float pivot_x, float pivot_y,
                            float size_out[2] = nullptr);
