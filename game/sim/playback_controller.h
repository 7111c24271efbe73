#pragma once
#include <cstdint>

// What the game state needs of the match world's playback controllers: a ring of queued items
// that is updated (blend weights, finished items) and advanced by the elapsed ticks. The first
// controller of a motion driver also holds the entity's current planar position.
class PlaybackController {
public:
    virtual ~PlaybackController() = default;
    virtual void update() {}
    virtual void advance() {}
    // Queues an item of the controller's kind carrying the code (and the second node, with one more
    // reference, when given). The animation side's controllers implement the ring.
    virtual void enqueue(int32_t code, void* node, void* second_node) {
        (void)code;
        (void)node;
        (void)second_node;
    }

    float position[2] = {0.0f, 0.0f};  // x, z
};
