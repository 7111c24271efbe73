#pragma once
// A batch of interface text runs drawn together after the segment of draw commands they belong
// to. The text renderer that measures, arranges and draws the runs is installed as the batch's
// renderer; the batch guards its runs with its lock, since runs may be added from the thread that
// builds them while the drawing thread renders. Hidden runs stay in the array and are reused by
// later runs, so a list that redraws every frame allocates nothing once warm.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class TextRenderBatch {
public:
    struct Element {
        std::string text;
        float x, y;
        float size = 0.0f;
        int32_t font_index = 0;
        uint8_t colour[4] = {255, 255, 255, 255};  // red, green, blue, alpha
        const void* font = nullptr;
        uint8_t hidden = 0;
    };
    // Measures, arranges and draws the runs of a batch (hidden ones included, flagged).
    using Renderer = void (*)(void* user, const std::vector<Element>& elements);

    static constexpr int32_t kCanvasWidth = 1920;
    static constexpr int32_t kCanvasHeight = 1080;

    void add(const char* text, float x, float y);
    // Places one run, reusing the first hidden run from the reuse cursor on.
    void add_text(const char* text, float x, float y, float size, int32_t font_index, const uint8_t colour[4],
                  const void* font);
    // Hides every run (under the lock); the runs stay for reuse.
    void hide_all();
    void clear();
    size_t size() const;
    size_t visible() const;
    // Under the lock, hands the runs to the renderer (none installed: nothing is drawn).
    void render();
    // The runs, for inspection (call while no other thread adds).
    const std::vector<Element>& elements() const { return elements_; }

    Renderer renderer = nullptr;
    void* renderer_user = nullptr;
    uint32_t render_count = 0;
    // The clip rectangle the runs are drawn under, and whether it is on.
    int32_t clip[4] = {};
    int32_t clip_enabled = 0;
    uint8_t changed = 0;
    void* text_service = nullptr;
    int32_t canvas_width = kCanvasWidth;
    int32_t canvas_height = kCanvasHeight;

private:
    mutable std::mutex lock_;
    std::vector<Element> elements_;
    size_t reuse_ = 0;
};
