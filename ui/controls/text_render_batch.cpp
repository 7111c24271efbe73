#include "ui/controls/text_render_batch.h"

#include <cstring>

void TextRenderBatch::add(const char* text, float x, float y) {
    const uint8_t white[4] = {255, 255, 255, 255};
    add_text(text, x, y, 0.0f, 0, white, nullptr);
}

void TextRenderBatch::add_text(const char* text, float x, float y, float size, int32_t font_index,
                               const uint8_t colour[4], const void* font) {
    std::lock_guard<std::mutex> hold(lock_);
    while (reuse_ < elements_.size() && !elements_[reuse_].hidden) ++reuse_;
    if (reuse_ == elements_.size()) elements_.emplace_back();
    Element& e = elements_[reuse_++];
    e.text = text ? text : "";
    e.x = x;
    e.y = y;
    e.size = size;
    e.font_index = font_index;
    std::memcpy(e.colour, colour, 4);
    e.font = font;
    e.hidden = 0;
}

void TextRenderBatch::hide_all() {
    std::lock_guard<std::mutex> hold(lock_);
    for (Element& e : elements_) e.hidden = 1;
    reuse_ = 0;
    changed = 1;
}

void TextRenderBatch::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    elements_.clear();
    reuse_ = 0;
}

size_t TextRenderBatch::size() const {
    std::lock_guard<std::mutex> hold(lock_);
    return elements_.size();
}

size_t TextRenderBatch::visible() const {
    std::lock_guard<std::mutex> hold(lock_);
    size_t n = 0;
    for (const Element& e : elements_) n += e.hidden ? 0 : 1;
    return n;
}

void TextRenderBatch::render() {
    std::lock_guard<std::mutex> hold(lock_);
    ++render_count;
    if (renderer) renderer(renderer_user, elements_);
}
