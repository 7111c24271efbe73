#pragma once
// The text runs of a draw list: each run the list is handed is kept here, with the clip rectangle
// it is drawn under, until the draw buffer renders the batch after the segment of draw commands
// it belongs to. Rendering hands the runs to the installed renderer. The batch guards its runs
// with its lock, since runs may be added from the thread that builds them while the drawing
// thread renders. Hidden runs stay in the array and are reused by later runs, so a list that
// redraws every frame allocates nothing once warm.
//
// The interface's text batch extends this one: its runs also become entries of a text canvas. A
// draw list makes its batch through `make_text_run_batch`, so that it gets the interface's batch
// whenever the interface is part of the program.
//
// A batch made on the heap is counted: its maker holds it, and so does every draw buffer segment
// it waits in until the buffer's flush has rendered it, so a list freed between its flush into a
// buffer and the buffer's own flush (a node collected or disposed in the same frame) leaves the
// buffer a batch that still lives. The last `drop` deletes it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class TextRunBatch {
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

    // The canvas the runs' positions are fractions of.
    static constexpr int32_t kCanvasWidth = 1920;
    static constexpr int32_t kCanvasHeight = 1080;

    TextRunBatch() = default;
    virtual ~TextRunBatch() = default;
    TextRunBatch(const TextRunBatch&) = delete;
    TextRunBatch& operator=(const TextRunBatch&) = delete;

    void add(const char* text, float x, float y);
    // Places one run, reusing the first hidden run from the reuse cursor on.
    void add_text(const char* text, float x, float y, float size, int32_t font_index, const uint8_t colour[4],
                  const void* font);
    // Places the run on the batch's text canvas, when it has one (this batch has none: nothing).
    // x and y are fractions of the canvas size; the size is the font size already scaled.
    virtual void place_run(const char* text, float x, float y, float size, const uint8_t colour[4], const char* style);
    // Hides every run (under the lock); they stay for reuse.
    virtual void hide_all();
    void clear();
    size_t size() const;
    size_t visible() const;
    // Under the lock, hands the runs to the renderer (none installed: nothing is drawn).
    virtual void render();
    // The runs, for inspection (call while no other thread adds).
    const std::vector<Element>& elements() const { return elements_; }

    // Another holder of a heap-made batch; `drop` gives a hold back and deletes the batch with
    // the last one. A new batch has one hold, its maker's.
    void hold() { holds_.fetch_add(1, std::memory_order_relaxed); }
    void drop() {
        if (holds_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    Renderer renderer = nullptr;
    void* renderer_user = nullptr;
    uint32_t render_count = 0;
    // The clip rectangle the runs are drawn under, and whether it is on.
    int32_t clip[4] = {};
    int32_t clip_enabled = 0;
    uint8_t changed = 0;
    // Set when the clip rectangle or its switch changed; the next placed run hands it on.
    uint8_t clip_changed = 0;
    void* text_service = nullptr;
    int32_t canvas_width = kCanvasWidth;
    int32_t canvas_height = kCanvasHeight;

protected:
    // Marks every run hidden and rewinds the reuse cursor; the caller holds the lock.
    void hide_runs();
    // Hands the runs to the renderer, when one is installed; the caller holds the lock.
    void hand_runs();

    mutable std::mutex lock_;

private:
    std::vector<Element> elements_;
    size_t reuse_ = 0;
    std::atomic<int32_t> holds_{1};
};

// What makes the batch of a draw list that has none. The interface installs its own maker at
// start-up; without one, a draw list gets a plain TextRunBatch.
using TextRunBatchMaker = TextRunBatch* (*)();
extern TextRunBatchMaker g_text_run_batch_maker;

// A new batch from the installed maker (a plain one when none is installed); the caller holds it
// and gives it back with `drop`.
TextRunBatch* make_text_run_batch();
