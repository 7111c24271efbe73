#pragma once
// The skin's framed pieces (panel backgrounds, frames, bars) drawn over a rectangle.
#include <cstdint>

#include "ui/core/ui_context.h"

constexpr int32_t kUiSkinPieceCount = 28;
constexpr int32_t kUiSkinPieceModeCount = 5;
// The skin pieces' atlas rectangles follow each other from this index.
constexpr int32_t kUiSkinPieceAtlasBase = 600;
// The colour pieces are drawn in unless the caller gives its own.
constexpr Colour32 kUiSkinColour{255, 255, 255, 255};

// Draws piece 0-27 stretched over the rectangle (the mode and cut are kept for the skin's framed
// forms); the elements added, 0 for a piece or mode outside its range.
int32_t ui_draw_skin_piece(int32_t piece, DrawList2D* list, const UiContext& context, Colour32 colour, float x, float y,
                           float w, float h, float alpha, float cut, int32_t mode);

// The alternative panel background: skin piece 23 over the rectangle in the skin colour, mode 3.
int32_t ui_draw_alt_background(DrawList2D* list, const UiContext& context, float x, float y, float w, float h,
                               float alpha);

// The skinned boxes of the list and tile widgets: a box of a skin-piece kind filled with the
// caller's colour, and the overlay layer drawn over the last box.
struct UiSkin {
    // The overlay is skin piece kOverlayKind in the skin colour, shape 3.
    static constexpr int32_t kOverlayKind = 26;
    // Box of `kind` over the rectangle (the mode value and the shape byte as ui_draw_skin_piece
    // takes them); the elements added, 0 for a kind or shape outside the skin.
    static int32_t draw_box(int32_t kind, DrawList2D* list, const UiContext& context, Colour32 colour, float x, float y,
                            float w, float h, float alpha, float mode_value, uint8_t shape);
    static int32_t draw_box_overlay(DrawList2D* list, const UiContext& context, float x, float y, float w, float h,
                                    float alpha);
};
