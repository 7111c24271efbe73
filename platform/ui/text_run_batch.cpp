#include "platform/ui/text_run_batch.h"

#include <cstring>

constinit TextRunBatchMaker g_text_run_batch_maker = nullptr;

TextRunBatch* make_text_run_batch() { return g_text_run_batch_maker ? g_text_run_batch_maker() : new TextRunBatch(); }

void TextRunBatch::add(const char* text, float x, float y) {
    const uint8_t white[4] = {255, 255, 255, 255};
    add_text(text, x, y, 0.0f, 0, white, nullptr);
}

void TextRunBatch::add_text(const char* text, float x, float y, float size, int32_t font_index,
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

void TextRunBatch::place_run(const char*, float, float, float, const uint8_t*, const char*) {}

void TextRunBatch::hide_runs() {
    for (Element& e : elements_) e.hidden = 1;
    reuse_ = 0;
}

void TextRunBatch::hide_all() {
    std::lock_guard<std::mutex> hold(lock_);
    hide_runs();
    changed = 1;
}

void TextRunBatch::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    elements_.clear();
    reuse_ = 0;
}

size_t TextRunBatch::size() const {
    std::lock_guard<std::mutex> hold(lock_);
    return elements_.size();
}

size_t TextRunBatch::visible() const {
    std::lock_guard<std::mutex> hold(lock_);
    size_t n = 0;
    for (const Element& e : elements_) n += e.hidden ? 0 : 1;
    return n;
}

void TextRunBatch::hand_runs() {
    if (renderer) renderer(renderer_user, elements_);
}

void TextRunBatch::render() {
    std::lock_guard<std::mutex> hold(lock_);
    ++render_count;
    hand_runs();
}
