// The text overlay's entry placement, registration list and canvas.
#include "ui/viewmodels/text_overlay.h"

#include <cstdio>
#include <new>

#include "objects/core/fw_startup.h"
#include "objects/ui/fw_canvas.h"
#include "objects/ui/fw_ui_service.h"
#include "script/binding/heap.h"

namespace {
// The overlay's own entries come from the engine heap and go back to it.
TextBatchEntry* new_entry() {
    void* block = engine_heap().allocate(sizeof(TextBatchEntry), alignof(TextBatchEntry));
    return block ? new (block) TextBatchEntry() : nullptr;
}
void free_entry(TextBatchEntry* entry) {
    entry->~TextBatchEntry();
    engine_heap().free(entry);
}
}  // namespace

TextOverlay::~TextOverlay() { clear(); }

void TextOverlay::place(TextBatchEntry* entry, int32_t x, int32_t y, const char* text, float font_size, void* parent,
                        bool style, bool registers, bool owned_entry) {
    entry->create(text, parent ? parent : panel);
    // On the overlay's own canvas the text shows through a framework text element of its panel.
    if (!parent && canvas && canvas->panel) entry->attach_element(canvas->panel);
    if (style) entry->set_style(kDefaultStyle);
    if (registers) {
        if (count < capacity) {
            owned[count] = owned_entry;
            entries[count++] = entry;
        } else {
            // The entry is still placed; it is just not kept on the list.
            if (refused++ == 0) std::fprintf(stderr, "TextOverlay: registration past %d entries refused\n", capacity);
        }
    }
    entry->set_position(x, y);
    if (!entry->disabled) entry->set_font_size(font_size);  // under the entry's own lock, when it differs
}

TextBatchEntry* TextOverlay::add_entry(int32_t x, int32_t y, const char* text, float font_size, void* parent,
                                       TextOverlayOptions options, TextBatchEntry* entry) {
    std::lock_guard<std::mutex> hold(lock);
    const bool own_canvas = parent == nullptr;
    place(entry, x, y, text, font_size, parent, own_canvas, own_canvas && options.registers(), false);
    return entry;
}

TextBatchEntry* TextOverlay::create_entry(int32_t x, int32_t y, const char* text, void* parent, float font_size) {
    std::lock_guard<std::mutex> hold(lock);
    TextBatchEntry* entry = new_entry();
    if (!entry) return nullptr;
    place(entry, x, y, text, font_size, parent, true, true, true);
    // An entry that could not be registered has no owner left: it is not kept.
    if (count == 0 || entries[count - 1] != entry) {
        entry->destroy();
        free_entry(entry);
        return nullptr;
    }
    return entry;
}

void TextOverlay::remove_entry(TextBatchEntry* entry) {
    std::lock_guard<std::mutex> hold(lock);
    bool made_here = false;
    for (int32_t i = 0; i < count; ++i) {
        if (entries[i] != entry) continue;
        made_here = owned[i];
        for (int32_t j = i; j + 1 < count; ++j) {
            entries[j] = entries[j + 1];
            owned[j] = owned[j + 1];
        }
        --count;
        entries[count] = nullptr;
        owned[count] = false;
        break;
    }
    entry->destroy();
    if (made_here) free_entry(entry);  // the overlay is the owner of what create_entry made
}

void TextOverlay::clear() {
    std::lock_guard<std::mutex> hold(lock);
    for (int32_t i = 0; i < count; ++i) {
        entries[i]->destroy();
        if (owned[i]) free_entry(entries[i]);
        entries[i] = nullptr;
        owned[i] = false;
    }
    count = 0;
    panel = nullptr;
    canvas.reset();  // entries still on its panel keep it until they let go
}

void TextOverlay::ensure_canvas() {
    std::lock_guard<std::mutex> hold(lock);
    render_context = g_fw_ui_service ? g_fw_ui_service->render_bridge : nullptr;
    auto next = std::make_unique<TextCanvas>();
    next->width = canvas_width;
    next->height = canvas_height;
    if (g_fw_state == 1) {
        // The panel and the host that shows it: size, option 16, the render bridge, update
        // value 0, one layout.
        next->panel = fw_new<FwCanvas>();
        if (next->panel) next->host = fw_new<FwCanvasHost>(next->panel);
        if (next->host) {
            next->host->set_size(canvas_width, canvas_height);
            next->host->set_option(16);
            next->host->attach_bridge(render_context);
            next->host->set_update_value(0);
            next->host->layout_update();
        }
    }
    canvas = std::move(next);
    panel = canvas.get();
}
