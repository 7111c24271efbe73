#pragma once
// A batch of interface texts drawn together after the layer of draw commands they belong to.
// The text renderer that measures, arranges and draws the elements is installed as the batch's
// renderer; the batch guards its elements with its lock, since texts may be added from the
// thread that builds them while the drawing thread renders.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class TextRenderBatch {
public:
    struct Element {
        std::string text;
        float x, y;
    };
    // Measures, arranges and draws the elements of a batch.
    using Renderer = void (*)(void* user, const std::vector<Element>& elements);

    void add(const char* text, float x, float y);
    void clear();
    size_t size() const;
    // Under the lock, hands the elements to the renderer (none installed: nothing is drawn).
    void render();

    Renderer renderer = nullptr;
    void* renderer_user = nullptr;
    uint32_t render_count = 0;

private:
    mutable std::mutex lock_;
    std::vector<Element> elements_;
};
