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
