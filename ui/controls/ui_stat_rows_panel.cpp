// The stat rows panel's rows and drawing.
#include "ui/controls/ui_stat_rows_panel.h"

#include <algorithm>
#include <cstring>

#include "vector/draw_list_2d.h"

namespace {
constexpr Colour32 kStatRowText{255, 255, 255, 255};
}  // namespace

UiStatRowsPanel::~UiStatRowsPanel() {
    for (auto& rows : pages)
        for (StatRow& r : rows) {
            name_release(r.label);
            name_release(r.value);
        }
}

void UiStatRowsPanel::apply_style(NamedResourceService* service) {
    mode = 2;
    resource_service = service;
}

void UiStatRowsPanel::add_row(const StatRow& row) {
    StatRow copy = row;
    name_add_ref(copy.label);
    name_add_ref(copy.value);
    pages[page].push_back(copy);
}

void UiStatRowsPanel::draw_rows(DrawBuffer* buffer, ScissorStack* scissor, UiContext* ctx, float x, float y,
                                float width) {
    if (!draw_list) return;
    draw_list->clear();
    if (mode != 1) {
        draw_list->clip_enabled = 1;
        for (int32_t k = 0; k < 4; ++k) draw_list->clip[k] = static_cast<int32_t>(clip[k]);
    }
    const float a = world_alpha();
    float ry = y;
    int32_t index = 0;
    for (const StatRow& r : pages[page]) {
        if (!r.no_background) {
            Colour32 bg;
            const uint32_t word = ctx->style[index % 2 == 0 ? kStatRowStyleEven : kStatRowStyleOdd];
            std::memcpy(&bg, &word, sizeof bg);
            ctx->fill_rect(draw_list, row_x, ry, row_width, kStatRowHeight, bg, a, 0, 0.0f, 0.5f, 0.5f);
        }
        const char* label = r.label ? r.label->c_str() : "";
        const char* value = r.value ? r.value->c_str() : "";
        ctx->draw_text(nullptr, draw_list, label, r.bold ? kStatRowBoldFont : kStatRowFont, 1.0f, kStatRowText, x, ry, a,
                       nullptr);
        const float vw = ctx->measure_text(value, kStatRowFont, 1.0f);
        ctx->draw_text(nullptr, draw_list, value, kStatRowFont, 1.0f, kStatRowText, x + width - kStatRowValueInset - vw,
                       ry, a, nullptr);
        if (!no_bars) {
            const float f = r.bar_fraction > 0.0f ? std::min(r.bar_fraction, 1.0f) : 0.0f;
            ctx->fill_rect(draw_list, x, ry + kStatRowHeight - kStatRowBarHeight, width * f, kStatRowBarHeight,
                           kStatRowText, a, 0, 0.0f, 0.5f, 0.5f);
        }
        ry += kStatRowHeight;
        ++index;
    }
    draw_list->flush(scissor, buffer);
}
