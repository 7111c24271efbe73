#pragma once
// A batch of interface text runs drawn together after the segment of draw commands they belong
// to. Besides the runs it keeps as every text run batch does, each run becomes an entry of the
// batch's text canvas (a framework text element while the framework runs). The text renderer
// that measures, arranges and draws the runs is installed as the batch's renderer. Hidden runs
// and entries stay and are reused by later runs, so a list that redraws every frame allocates
// nothing once warm.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/text_run_batch.h"

struct TextBatchEntry;
class FwUiService;
class Heap;
class FwCanvas;
class FwCanvasHost;
class FwRenderTarget;

// The panel that holds a batch's text entries, at the batch's canvas size. While the framework
// runs, it is backed by a framework canvas panel (the entries' text elements are its children)
// and the host that lays that panel out and draws it.
struct TextCanvas {
    TextCanvas() = default;
    ~TextCanvas();
    TextCanvas(const TextCanvas&) = delete;
    TextCanvas& operator=(const TextCanvas&) = delete;

    FwCanvas* panel = nullptr;     // one reference
    FwCanvasHost* host = nullptr;  // one reference
    int32_t width = 0;
    int32_t height = 0;
    // Entries placed under the canvas, in placement order.
    std::vector<TextBatchEntry*> children;
    // The clip rectangle in force (x, y, width, height) and how often it was set.
    float clip[4] = {};
    uint32_t clip_changes = 0;
};

class TextRenderBatch final : public TextRunBatch {
public:
    TextRenderBatch();
    ~TextRenderBatch() override;
    TextRenderBatch(const TextRenderBatch&) = delete;
    TextRenderBatch& operator=(const TextRenderBatch&) = delete;

    // Places one text run as an entry of the canvas: x and y are fractions of the canvas size
    // (outside [0, 1], alpha 0 or scale 0: nothing placed, the cursor kept). Entries are reused
    // in order from the cursor; a reused entry changes only what differs.
    void add_text_run(const char* text, float x, float y, float scale, int32_t font_size, const uint8_t colour[4],
                      const char* style);
    // The same with the font size already scaled (size 0 or NaN: nothing placed).
    void place_run(const char* text, float x, float y, float size, const uint8_t colour[4],
                   const char* style) override;
    // Builds the canvas for that size (the previous one, if any, is replaced; entries stay).
    void ensure_canvas(int32_t width, int32_t height);
    // Hides every entry and every run, destroys the entries and drops the canvas.
    void release_entries();
    int32_t entry_count() const { return static_cast<int32_t>(entries.size()); }
    TextBatchEntry* entry(int32_t i) const { return entries[static_cast<size_t>(i)].get(); }
    // Hides every run and entry (under the lock) and sets the cursor to 0; they stay for reuse.
    void hide_all() override;
    // Under the lock, lays out and draws the canvas, then hands the runs to the renderer.
    void render() override;

    // The entries placed through add_text_run and the index of the next one to reuse.
    std::vector<std::unique_ptr<TextBatchEntry>> entries;
    int32_t cursor = 0;
    std::unique_ptr<TextCanvas> canvas;
    // Where the canvas is drawn (null: the back buffer); one reference, released with the entries.
    FwRenderTarget* render_target = nullptr;
    // Visibility changes given to the entries (shown or hidden).
    uint32_t visibility_changes = 0;
    // The batch's own framework scope: building the canvas, rendering and releasing run inside
    // `scope` with `scope_handle` when a handle is set (none by default). The entries' changes use
    // the entries' own scopes.
    FwUiService* scope = nullptr;
    Heap* scope_handle = nullptr;
};
