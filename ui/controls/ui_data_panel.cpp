// The small data panels' shared shape: services, image painter, shared texts and countdowns.
#include "ui/controls/ui_data_panel.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/text/text_table.h"
#include "ui/core/ui_context.h"
#include "vector/draw_list_2d.h"

// A null context or an id outside 0 to kUiStyleCount - 1 falls back to kUiNoStyleColour before the
// table is touched. The word's bytes are copied as they lie in memory, so the table must hold its
// channels in the byte order of Colour32.
Colour32 ui_panel_style(const UiContext* ctx, int32_t id) {
    const uint32_t word = ctx && id >= 0 && id < kUiStyleCount ? ctx->style[id] : kUiNoStyleColour;
    Colour32 c;
    std::memcpy(&c, &word, sizeof c);
    return c;
}

void ui_panel_fill(DrawList2D* list, UiContext* ctx, float x, float y, float w, float h, int32_t style, float alpha) {
    if (list && ctx) ctx->fill_rect(list, x, y, w, h, ui_panel_style(ctx, style), alpha, 0, 0.0f, 0.5f, 0.5f);
}

// ---- shared texts

NameHandle* ui_keyed_text(const char* key) { return name_add_ref(*text_lookup(NameArg(key))); }

NameHandle* ui_keyed_text_variant(const char* key, int32_t variant) {
    return name_add_ref(*text_lookup_variant(NameArg(key), variant));
}

NameHandle* ui_format_name(const char* format, ...) {
    char text[1025];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return StringPool::instance().intern(text);
}

NameHandle* ui_int_text(int32_t value) { return ui_format_name("%d", value); }

// The slot is switched before the old name is released, so it never points at a released name.
// Taking the name the slot already holds works too, since `owned` brings a reference of its own.
void ui_name_take(NameHandle*& slot, NameHandle* owned) {
    NameHandle* old = slot;
    slot = owned;
    name_release(old);
}

void ui_name_set(NameHandle*& slot, const char* text) { ui_name_take(slot, StringPool::instance().intern(text ? text : "")); }

const char* ui_name_text(const NameHandle* name) { return name ? name->c_str() : ""; }

bool ui_name_empty(const NameHandle* name) { return !name || name->length() == 0; }

int32_t ui_line_breaks(const NameHandle* name) { return name ? ui_count_newlines(name->c_str()) : 0; }

// C++ leaves the cast undefined for NaN and for values outside the int32 range, so those cases
// return first. INT32_MAX has no exact float; 2147483648.0f is the first float above it, hence the
// >= test.
int32_t ui_float_to_int(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

float ui_count_share(float second, float sum, float when_empty) { return sum == 0.0f ? when_empty : second / sum; }

// ---- countdowns

int32_t ui_countdown_seconds(const host::SystemTime& date) {
    const int64_t now = host::file_time_to_unix_seconds(host::file_time_now());
    // Only the copy is changed. Clearing its milliseconds puts the target on a whole second.
    host::SystemTime local = date;
    local.day_of_week = 0;
    local.milliseconds = 0;
    int64_t local_time = 0, utc = 0;
    if (!host::system_time_to_file_time(local, &local_time) || !host::file_time_local_to_utc(local_time, &utc))
        return 0;
    const int64_t target = host::file_time_to_unix_seconds(utc);
    // A date 90 seconds ahead gives 90,000,000 here and 90 in the end; a past date gives a
    // negative count. Narrowing to float rounds off the tiny error of the double product, so
    // truncation does not lose a second. Above 16,777,216 seconds a float no longer holds every
    // whole second, so the count becomes approximate.
    const int64_t micro = (target - now) * 1000000;
    return ui_float_to_int(static_cast<float>(static_cast<double>(micro) * kUiCountdownTime));
}

void ui_days_hours_text(int64_t seconds, char* out, size_t size) {
    const long long s = seconds, days = s / 86400;
    // 172,799 seconds are still one whole day and print as 47h; 172,800 print as 2d 0h, and
    // 200,000 as 2d 7h. Negative spans also take this branch.
    if (days < 2) std::snprintf(out, size, kUiHoursFormat, s / 3600);
    else std::snprintf(out, size, kUiDaysFormat, days, (s % 86400) / 3600);
}

// A negative count keeps its sign, so -7200 reads -2h, whereas ui_age_text raises negative ages to
// 0 first.
NameHandle* ui_countdown_text(int32_t seconds) {
    char text[48];
    ui_days_hours_text(seconds, text, sizeof text);
    return StringPool::instance().intern(text);
}

void ui_age_text(int64_t age_seconds, char* out, size_t size) { ui_days_hours_text(age_seconds < 0 ? 0 : age_seconds, out, size); }

// ---- counted handles

float ui_handle_width(const NamedResourceHandle* h) { return h ? static_cast<float>(h->width()) : 0.0f; }
float ui_handle_height(const NamedResourceHandle* h) { return h ? static_cast<float>(h->height()) : 0.0f; }

int32_t ui_draw_picture(DrawList2D* list, const NamedResourceHandle* h, float x, float y, float w, float h_,
                        Colour32 colour, float alpha) {
    if (!list || !h) return -1;
    return list->add_quad(h->texture_resource(), x, y, w, h_, UvRect{0, 0, 1, 1}, kQuadRect, 0.0f, colour, alpha, 0, 0,
                          0.5f, 0.5f);
}

void UiPanelServices::init(UiEnvironment* environment) {
    if (!environment) return;
    texture_service = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
    graphic_service = environment->find(kEnvVectorRenderer);
}

// Null also comes back when init() found no texture service. set_image() stores that null, so a
// failed lookup drops the previous image.
NamedResourceHandle* UiPanelServices::acquire(const char* name) const {
    return texture_service && name ? texture_service->acquire(name) : nullptr;
}

// ---- the panel

UiDataPanel::UiDataPanel(UiEnvironment* environment, UiPanelPainter kind) : UiPanelElement(environment, 0, 0) {
    services.init(environment);
    painter = kind;
}

UiDataPanel::~UiDataPanel() { services.release(); }

// release() clears the image slot, so the destructor's own release() finds null there after a
// disposal.
void UiDataPanel::dispose() {
    UiNode::dispose();
    services.release();
}

void UiDataPanel::paint_panel(DrawList2D* list, UiContext* ctx, float x, float y, float w, float h, float cut_a,
                              float cut_b, float alpha, bool state) {
    if (!list || !ctx) return;
    switch (painter) {
    case UiPanelPainter::kBand:
    case UiPanelPainter::kBandUnlessState:
        if (painter == UiPanelPainter::kBand || !state)
            ui_panel_fill(list, ctx, x, y, w, h, kUiPanelBandStyle, alpha);
        return;
    case UiPanelPainter::kNone: return;
    default: break;
    }
    // The three image kinds share this branch; the state flag changes only the element's draw flag
    // while an image is present.
    if (NamedResourceHandle* image = services.image) {
        const int32_t e = list->add_shaped_quad(image->texture_resource(), x, y, w, h, UvRect{0, 0, 1, 1},
                                                kQuadCutBottomRightTopLeft, cut_a, cut_b, kUiPanelColour, alpha, 0);
        // The element's flag is the inverse of the state flag.
        if (e >= 0) list->element(e).draw_flags = state ? 0 : 1;
        return;
    }
    // Reached only without an image. kImageOnly matches neither test and paints nothing.
    if (painter == UiPanelPainter::kImageOrBase || (painter == UiPanelPainter::kImageOrBaseUnlessState && !state))
        ui_panel_base_paint(kUiPanelBasePiece, list, ctx, x, y, w, h, alpha);
}

