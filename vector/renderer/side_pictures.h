#pragma once
// The pictures of a match's two sides: one picture is built per side from the side's graphics,
// and both are drawn side by side over a banner. A side's picture is its graphic for its team (or
// its first graphic when it keeps none under the team's id) drawn by the vector renderer; a side
// without graphics shows the named texture of its team.
#include <cstdint>

#include "vector/graphics/graphic_sets.h"

class NamedResourceHandle;
class NamedResourceService;
class VectorRenderer;
class DrawList2D;
struct UiContext;
struct UiTargetSize;

// The resource name of a side picture that is a named texture: the side's team id.
constexpr const char* kSidePictureFormat = "side_picture_%d";
// The kind of target a side's graphic is drawn into (the renderer's size for it).
constexpr const char* kSidePictureKind = "emblem";

// The side's data as the picture builder reads it: the team id that begins it.
struct SidePictureData {
    int32_t team_id;
};

// Replaces *out with the picture of the side (a counted handle): its graphic drawn by the renderer
// when the side's set holds one, else the resource service's texture of the team; none without
// either or without the side's data. The previous handle is released.
void render_side_picture(const GraphicSet666* side_graphics, VectorRenderer* renderer, NamedResourceService* resources,
                         const void* side_data, NamedResourceHandle** out);

// Draws the left picture at (x, y) and the right one ending at x + width, each at its own pixel
// size and the given alpha; a missing or unloaded picture draws nothing. Returns the elements
// added.
int32_t draw_side_pictures(UiContext* context, const UiTargetSize* target, DrawList2D* list, float x, float y,
                           float width, float alpha, const void* left_data, NamedResourceHandle* left_picture,
                           const void* right_data, NamedResourceHandle* right_picture, int32_t flags);
