#pragma once
// The pictures of a match's two sides: one picture is built per side from the side's data, and
// both are drawn side by side over a banner. The side blocks are opaque here; the picture
// builder reads only the team id that begins the side's second data block.
#include <cstdint>

class NamedResourceHandle;
class NamedResourceService;
class VectorRenderer;
class DrawList2D;
struct UiContext;
struct UiTargetSize;

// The resource name of a side picture: the side's team id.
constexpr const char* kSidePictureFormat = "side_picture_%d";

// Replaces *out with the picture of the side (a counted handle taken from the resource service;
// none without a service or without data). The previous handle is released.
void render_side_picture(const void* side_block, VectorRenderer* renderer, NamedResourceService* resources,
                         const void* side_data, NamedResourceHandle** out);

// Draws the left picture at (x, y) and the right one ending at x + width, each at its own pixel
// size and the given alpha; a missing or unloaded picture draws nothing. Returns the elements
// added.
int32_t draw_side_pictures(UiContext* context, const UiTargetSize* target, DrawList2D* list, float x, float y,
                           float width, float alpha, const void* left_data, NamedResourceHandle* left_picture,
                           const void* right_data, NamedResourceHandle* right_picture, int32_t flags);
