#pragma once
// The shared text overlay: creates, styles, positions and sizes interface text entries under one
// lock, and keeps the fixed-capacity list of entries that stay on screen until removed.
#include <cstdint>
#include <memory>
#include <mutex>

#include "ui/controls/text_batch_entry.h"
#include "ui/controls/text_render_batch.h"
#include "script/binding/lua_class.h"

class FwRenderBridge;

// Registration options: the flag counts only when present and true.
struct TextOverlayOptions {
    uint8_t register_flag = 0;
    uint8_t present = 0;
    bool registers() const { return present && register_flag; }
};

class TextOverlay {
public:
    static constexpr int32_t kCapacity = 128;
    static constexpr const char* kDefaultStyle = "OverlayDefaultText";  // 18 characters

    ~TextOverlay();

    // Places a caller-owned entry. With an explicit parent it is never styled or registered.
    TextBatchEntry* add_entry(int32_t x, int32_t y, const char* text, float font_size, void* parent,
                              TextOverlayOptions options, TextBatchEntry* entry);
    // A new overlay-owned entry, always styled and registered (when there is room).
    TextBatchEntry* create_entry(int32_t x, int32_t y, const char* text, void* parent, float font_size);
    // Takes the entry off the list (keeping the order of the rest) and destroys its element; an
    // entry that create_entry made is freed as well.
    void remove_entry(TextBatchEntry* entry);
    // Destroys every registered entry (freeing the overlay's own) and drops the canvas.
    void clear();
    // Makes the overlay's full-screen canvas (the default parent of its texts): a framework
    // canvas panel and the host that shows it, over the framework interface's render bridge.
    void ensure_canvas();

    int32_t count = 0;
    int32_t capacity = kCapacity;
    TextBatchEntry* entries[kCapacity] = {};
    bool owned[kCapacity] = {};
    // The default parent of the overlay's texts (the canvas below), null until it is made.
    void* panel = nullptr;
    uint32_t refused = 0;  // registrations past the capacity
    // Where the overlay's canvas lives while it exists.
    int32_t canvas_width = 1920, canvas_height = 1080;
    // The framework interface's render bridge, copied when the canvas is made.
    FwRenderBridge* render_context = nullptr;
    // The canvas: its framework panel and host exist while the framework runs.
    std::unique_ptr<TextCanvas> canvas;
    // Held for every operation; tests can observe the order with entry locks.
    std::mutex lock;

private:
    void place(TextBatchEntry* entry, int32_t x, int32_t y, const char* text, float font_size, void* parent,
               bool style, bool registers, bool owned_entry);
};

extern LuaBoundClass g_text_overlay_class;
