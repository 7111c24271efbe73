// The text overlay's entry placement, registration list and canvas.
#include "ui/viewmodels/text_overlay.h"

#include <cstdio>

TextOverlay::~TextOverlay() { clear(); }

void TextOverlay::place(TextBatchEntry* entry, int32_t x, int32_t y, const char* text, float font_size, void* parent,
                        bool style, bool registers, bool owned_entry) {
    entry->create(text, parent ? parent : panel);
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
    auto* entry = new TextBatchEntry();
    place(entry, x, y, text, font_size, parent, true, true, true);
    // An entry that could not be registered has no owner left: it is not kept.
    if (count == 0 || entries[count - 1] != entry) {
        entry->destroy();
        delete entry;
        return nullptr;
    }
    return entry;
}

void TextOverlay::remove_entry(TextBatchEntry* entry) {
    std::lock_guard<std::mutex> hold(lock);
    for (int32_t i = 0; i < count; ++i) {
        if (entries[i] != entry) continue;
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
}

void TextOverlay::clear() {
    std::lock_guard<std::mutex> hold(lock);
    for (int32_t i = 0; i < count; ++i) {
        entries[i]->destroy();
        if (owned[i]) delete entries[i];
        entries[i] = nullptr;
        owned[i] = false;
    }
    count = 0;
    panel = nullptr;
    canvas_ = 0;
}

void TextOverlay::ensure_canvas() {
    std::lock_guard<std::mutex> hold(lock);
    canvas_ = 1;
    panel = &canvas_;
}
