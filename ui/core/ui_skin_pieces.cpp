// The skin pieces' drawing.
#include "ui/core/ui_skin_pieces.h"

// Turns a piece number into one of the atlas sprites that follow each other from 600, so piece 23
// is sprite 623, and reports success as 1 or 0. The background and box helpers are thin calls into
// it and share its range checks.
int32_t ui_draw_skin_piece(int32_t piece, DrawList2D* list, const UiContext& context, Colour32 colour, float x, float y,
                           float w, float h, float alpha, float cut, int32_t mode) {
    if (piece < 0 || piece >= kUiSkinPieceCount || mode < 0 || mode >= kUiSkinPieceModeCount) return 0;
    return context.draw_sprite(list, kUiSkinPieceAtlasBase + piece, 0, x, y, w, h, cut, colour, alpha, 0) >= 0 ? 1 : 0;
}

int32_t ui_draw_alt_background(DrawList2D* list, const UiContext& context, float x, float y, float w, float h,
                               float alpha) {
    return ui_draw_skin_piece(23, list, context, kUiSkinColour, x, y, w, h, alpha, 0.0f, 3);
}

// The mode value goes in as the cut and the shape byte as the mode, so a shape of 5 or more draws
// nothing.
int32_t UiSkin::draw_box(int32_t kind, DrawList2D* list, const UiContext& context, Colour32 colour, float x, float y,
                         float w, float h, float alpha, float mode_value, uint8_t shape) {
    return ui_draw_skin_piece(kind, list, context, colour, x, y, w, h, alpha, mode_value, shape);
}

int32_t UiSkin::draw_box_overlay(DrawList2D* list, const UiContext& context, float x, float y, float w, float h,
                                 float alpha) {
    return ui_draw_skin_piece(kOverlayKind, list, context, kUiSkinColour, x, y, w, h, alpha, 0.0f, 3);
}
