#include "ui/controls/text_render_batch.h"

#include <cmath>

#include "objects/core/fw_startup.h"
#include "objects/ui/fw_canvas.h"
#include "objects/ui/fw_named_proxy.h"
#include "objects/ui/fw_render_bridge.h"
#include "objects/ui/fw_ui_service.h"
#include "script/binding/saturating_cast.h"
#include "ui/controls/text_batch_entry.h"
#include "ui/controls/ui_tweens.h"

TextCanvas::~TextCanvas() {
    if (host) {
        host->detach_root();
        host->release();
    }
    if (panel) panel->release();
}

TextRenderBatch::TextRenderBatch() = default;
TextRenderBatch::~TextRenderBatch() { release_entries(); }

// Draw lists that make their own batch get the interface's.
[[maybe_unused]] const bool s_draw_list_text_batches =
    (g_text_run_batch_maker = []() -> TextRunBatch* { return new TextRenderBatch(); }, true);

namespace {
// The service to enter for the batch's scope: none while the batch has no handle.
FwUiService* scope_of(const TextRenderBatch& b) { return b.scope_handle ? b.scope : nullptr; }
}  // namespace

void TextRenderBatch::ensure_canvas(int32_t width, int32_t height) {
    FwUiScope in_scope(scope_of(*this), scope_handle);
    std::lock_guard<std::mutex> hold(lock_);
    canvas_width = width;
    canvas_height = height;
    auto next = std::make_unique<TextCanvas>();
    next->width = width;
    next->height = height;
    if (g_fw_state == 1) {
        // The framework panel and its host: size, option 16, update value 0, one layout.
        next->panel = fw_new<FwCanvas>();
        if (next->panel) next->host = fw_new<FwCanvasHost>(next->panel);
        if (next->host) {
            next->host->set_size(width, height);
            next->host->set_option(16);
            next->host->attach_bridge(g_fw_ui_service ? g_fw_ui_service->render_bridge : nullptr);
            next->host->set_update_value(0);
            next->host->layout_update();
        }
    }
    // Entries already placed move to the new canvas (their elements to its panel).
    if (canvas) next->children = std::move(canvas->children);
    for (auto& e : entries) {
        e->parent = next.get();
        if (e->element || next->panel) e->attach_element(next->panel);
    }
    canvas = std::move(next);
}

void TextRenderBatch::add_text_run(const char* text, float x, float y, float scale, int32_t font_size,
                                   const uint8_t colour[4], const char* style) {
    if (scale == 0.0f || std::isnan(scale)) return;
    place_run(text, x, y, static_cast<float>(font_size) * scale, colour, style);
}

void TextRenderBatch::place_run(const char* text, float x, float y, float size, const uint8_t colour[4],
                                const char* style) {
    // Negated tests so that NaN fractions and sizes are refused too.
    if (!(x >= 0.0f && x <= kTweenFull) || !(y >= 0.0f && y <= kTweenFull) || colour[3] == 0 || !(size != 0.0f) ||
        std::isnan(size))
        return;
    if (!canvas) ensure_canvas(kCanvasWidth, kCanvasHeight);
    std::lock_guard<std::mutex> hold(lock_);
    // The fractions are in [0, 1] (refused above otherwise), so the pixels lie on the canvas; the
    // conversion holds them to the int's range whatever size the canvas was built at.
    const int32_t px = saturating_cast<int32_t>(x * static_cast<float>(canvas_width));
    const int32_t py = saturating_cast<int32_t>(y * static_cast<float>(canvas_height));
    if (clip_changed) {
        for (int i = 0; i < 4; ++i) canvas->clip[i] = static_cast<float>(clip[i]);
        ++canvas->clip_changes;
        if (canvas->panel)
            canvas->panel->clip = FwPtr<FwObject>::adopt(fw_new<FwRectGeometry>(canvas->clip[0], canvas->clip[1],
                                                                                canvas->clip[2], canvas->clip[3]));
        clip_changed = 0;
    }
    TextBatchEntry* e;
    if (cursor == static_cast<int32_t>(entries.size())) {
        entries.push_back(std::make_unique<TextBatchEntry>());
        e = entries.back().get();
        e->create(text, canvas.get());
        canvas->children.push_back(e);
        if (canvas->panel) e->attach_element(canvas->panel);
    } else {
        e = entries[static_cast<size_t>(cursor)].get();
        if (e->state != 2) {
            e->hidden = 0;
            e->state = 2;
            e->show_element(true);
            ++visibility_changes;
        }
    }
    e->update_run(text, px, py, size, colour, style);
    ++cursor;
}

void TextRenderBatch::release_entries() {
    FwUiScope in_scope(scope_of(*this), scope_handle);
    hide_all();
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& e : entries) e->destroy();
    entries.clear();
    canvas.reset();
    if (render_target) render_target->release();
    render_target = nullptr;
}

void TextRenderBatch::hide_all() {
    std::lock_guard<std::mutex> hold(lock_);
    hide_runs();
    for (auto& e : entries) {
        if (e->state == 1) continue;
        e->hidden = 1;
        e->state = 1;
        e->show_element(false);
        ++visibility_changes;
    }
    cursor = 0;
    changed = 1;
}

void TextRenderBatch::render() {
    FwUiScope in_scope(scope_of(*this), scope_handle);
    std::lock_guard<std::mutex> hold(lock_);
    ++render_count;
    if (canvas && canvas->host) {
        canvas->host->set_update_value(render_count);
        canvas->host->layout_update();
        canvas->host->second_layout_step();
        // Framework drawing goes into the batch's target (the back buffer when none).
        if (canvas->host->bridge) canvas->host->bridge->set_render_target(render_target);
        canvas->host->draw(0);
        // The runs are submitted at once, so that they lie over the segment they belong to and
        // under everything drawn after it.
        if (canvas->host->bridge) canvas->host->bridge->end_pass();
    }
    hand_runs();
}
