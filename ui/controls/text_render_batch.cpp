#include "ui/controls/text_render_batch.h"

void TextRenderBatch::add(const char* text, float x, float y) {
    std::lock_guard<std::mutex> hold(lock_);
    elements_.push_back({text ? text : "", x, y});
}

void TextRenderBatch::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    elements_.clear();
}

size_t TextRenderBatch::size() const {
    std::lock_guard<std::mutex> hold(lock_);
    return elements_.size();
}

void TextRenderBatch::render() {
    std::lock_guard<std::mutex> hold(lock_);
    ++render_count;
    if (renderer) renderer(renderer_user, elements_);
}
