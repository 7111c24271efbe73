// The grid cell record: geometry, cursor animations, the panning image and panels.
#include "ui/widgets/ui_grid_item.h"

#include <algorithm>
#include <cmath>

#include "geometry/random.h"
#include "ui/core/ui_panel_element.h"
#include "ui/widgets/ui_grid_view.h"

namespace {
// Gives each text field its own reference to the empty name, so the fields are never null and the
// destructor can release them without a check.
NameHandle* empty_ref() { return name_add_ref(g_empty_name); }
void release_names(DynArray8& names) {
    for (int32_t i = 0; i < names.count; ++i) name_release(names.as<NameHandle*>(i));
    names.release();
}
}  // namespace

UiGridItem::UiGridItem()
    : ScriptBoundObject(this),
      lock_text(empty_ref()),
      title(empty_ref()),
      subtitle(empty_ref()),
      top_caption(empty_ref()),
      bottom_caption(empty_ref()),
      corner_label(empty_ref()) {
    tweens.init();
    title_pages.init(-1);
    subtitle_pages.init(-1);
}

// reset drops the tweens, pan tween and panels first; then each name gives back the one reference
// its field holds.
UiGridItem::~UiGridItem() {
    reset();
    release_names(title_pages);
    release_names(subtitle_pages);
    for (NameHandle* n : {lock_text, title, subtitle, top_caption, bottom_caption, corner_label}) name_release(n);
}

// A span of n cells covers n - 1 gaps. With cells 100 wide and spacing 10, column 2 with span 3
// starts 220 from the origin and is 320 wide. Spans must be at least 1, since 0 - 1 wraps around
// in unsigned arithmetic.
void ui_grid_lattice_rect(uint32_t row, uint32_t column, uint32_t row_span, uint32_t column_span, float cw, float ch,
                          float sp, float origin_x, float origin_y, float& x, float& y, float& w, float& h) {
    x = origin_x + static_cast<float>(column) * (cw + sp);
    y = origin_y + static_cast<float>(row) * (ch + sp);
    w = static_cast<float>(column_span) * cw + static_cast<float>(column_span - 1) * sp;
    h = static_cast<float>(row_span) * ch + static_cast<float>(row_span - 1) * sp;
}

void UiGridItem::rect(float& x, float& y, float& w, float& h) const {
    if (grid && UiGridView::is_placed(*this)) {
        ui_grid_lattice_rect(row, column, row_span, column_span, grid->cell_width, grid->cell_height, grid->spacing,
                             grid->absolute_x(), grid->absolute_y(), x, y, w, h);
    }
    // Growth is split evenly between the sides: width 100 at scale 1.2 becomes 120 and x moves
    // left by 10. A new cell has scale 0, so its rectangle is empty until the scale is set.
    const float w2 = w * scale, h2 = h * scale;
    x -= (w2 - w) * 0.5f;
    y -= (h2 - h) * 0.5f;
    w = w2;
    h = h2;
}

float UiGridItem::world_alpha() const {
    if (!grid) return alpha_factor;
    const float parent = grid->parent ? grid->parent->world_alpha() : 1.0f;
    return parent * grid->alpha * alpha_factor;
}

bool UiGridItem::contains_cursor() const { return grid && grid->cursor_cell() == this; }

void UiGridItem::start_pulse(float in, float hold) {
    tweens.remove_finished();
    // Runs before the new tweens are appended, so they do not receive this state themselves.
    for (int32_t i = 0; i < tweens.count(); ++i) tweens.at(i)->set_state(2);
    // Both tweens end together at in + hold. With in 5 and hold 10, d is 2: pulse waits 2 and runs
    // 13, pulse_delayed waits 5 and runs 10.
    const float d = std::floor(in * 0.5f);
    pulse = 0.4f;
    auto* a = new FloatTween(&pulse, 0.4f, 1.0f, d, in + hold - d, 3);
    tweens.append(a);
    a->advance(0.0f);
    pulse_delayed = 0.0f;
    auto* b = new FloatTween(&pulse_delayed, 0.0f, 1.0f, in, hold, 3);
    tweens.append(b);
    b->advance(0.0f);
}

void UiGridItem::start_highlight(float duration) {
    tweens.remove_finished();
    for (int32_t i = 0; i < tweens.count(); ++i) tweens.at(i)->set_state(3);
    // Starts from the current highlight, so an interrupted change goes on without a jump; at 1 no
    // tween is needed.
    if (highlight < 1.0f) {
        auto* t = new FloatTween(&highlight, highlight, 1.0f, 0.0f, duration, 2);
        tweens.append(t);
        t->advance(0.0f);
    }
}

void UiGridItem::start_pan_image(float tw, float th, float speed, float cw, float ch, float sp, int32_t& state) {
    const float W = static_cast<float>(column_span) * cw + static_cast<float>(column_span - 1) * sp;
    const float H = static_cast<float>(row_span) * ch + static_cast<float>(row_span - 1) * sp;
    // u and v are the shares of the texture the tile shows, at most 1. A tile 200 wide on a 400
    // texture gives u 0.5, so the pan ends at 0.5, and at speed 50 it takes 0.5 * 400 / 50 = 4.
    const float u = tw > 0.0f ? std::clamp(W / tw, 0.0f, 1.0f) : 1.0f;
    const float v = th > 0.0f ? std::clamp(H / th, 0.0f, 1.0f) : 1.0f;
    lcg31_advance(state);
    const float r = lcg31_next_unit(state);
    pan_image.pan_phase = 0.0f;
    pan_image.pan_start = 0.0f;
    pan_image.pan_end = 1.0f - u;
    // Picks a random vertical band that stays inside the texture: v 0.5 and r 0.6 give 0.3 to 0.8.
    // The caller's random state moves on with each call.
    pan_image.pan_v0 = (1.0f - v) * r;
    pan_image.pan_v1 = pan_image.pan_v0 + v;
    delete pan_image.tween;
    const float rise = speed > 0.0f ? (1.0f - u) * tw / speed : 0.0f;
    pan_image.tween = new PulseTween(&pan_image.pan_phase, rise, 0.0f);
}

void UiGridItem::drop_panel(UiNode*& slot, uint8_t& present) {
    if (!present) return;
    UiNode* old = slot;
    // The slot is emptied before the panel is told and released, so code reached from either call
    // finds no panel here.
    slot = nullptr;
    present = 0;
    if (auto* p = dynamic_cast<UiPanelElement*>(old)) p->on_cell_detach();
    if (old) old->release();
}

void UiGridItem::set_panel(UiNode*& slot, uint8_t& present, UiNode* panel) {
    // Setting the panel the slot holds keeps it (dropping first could free it).
    if (present && slot == panel) return;
    // The new reference is taken before the old panel goes, in case the old one held the last
    // reference to the new. A null panel just empties the slot.
    if (panel) panel->add_ref();
    drop_panel(slot, present);
    slot = panel;
    present = panel ? 1 : 0;
}

void UiGridItem::set_content_panel(UiNode* panel) { set_panel(content_panel, has_content_panel, panel); }
void UiGridItem::set_overlay_panel(UiNode* panel) { set_panel(overlay_panel, has_overlay_panel, panel); }

void UiGridItem::release_panels() {
    drop_panel(content_panel, has_content_panel);
    drop_panel(overlay_panel, has_overlay_panel);
}

void UiGridItem::reset() {
    tweens.clear();
    delete pan_image.tween;
    // Nulled because the destructor calls reset again, which would otherwise delete the tween
    // twice.
    pan_image.tween = nullptr;
    release_panels();
}

void UiGridItem::update_rect() {
    float x = rect_x, y = rect_y, w = rect_w, h = rect_h;
    rect(x, y, w, h);
    rect_x = x;
    rect_y = y;
    rect_w = w;
    rect_h = h;
}
