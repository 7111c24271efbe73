// The notice banner's queue, its slide and fade state machine, the four notice painters and its
// script class.
#include "ui/widgets/ui_notice_banner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/text/text_table.h"
#include "render/texture_resource.h"
#include "script/binding/named_resource_service.h"
#include "ui/controls/state_tween_set.h"
#include "ui/controls/ui_tweens.h"
#include "ui/core/ui_constants.h"
#include "ui/core/ui_skin_names.h"
#include "ui/widgets/ui_item_list.h"
#include "vector/draw_list_2d.h"

// Queues notices and shows the front one on a banner that slides in, waits and then slides out or
// fades over to the next. Each update advances the two transition tweens and then runs one handler
// for the current state; the handlers start the next tween, change the state and drop finished
// notices. Drawing rebuilds a cached draw list when it is stale and picks a painter by the kind of
// the front notice. The queue owns counted title and body handles, so a path that removes or
// replaces a notice must release both. Scripts fill and steer the queue through the class
// registered at the end.
LuaBoundClass g_ui_notice_banner_class;
LuaBoundClass g_ui_notice_side_enum;
LuaBoundClass g_ui_notice_transition_enum;
LuaBoundClass g_ui_notice_kind_enum;

// These length checks stop the build if an edit changes the size of the texture name or of one of
// the icon tags.
static_assert(std::char_traits<char>::length(kNoticeIconTextureName) == 37);
static_assert(std::char_traits<char>::length(kNoticeIconTags[0]) == 6 &&
              std::char_traits<char>::length(kNoticeIconTags[1]) == 7 &&
              std::char_traits<char>::length(kNoticeIconTags[2]) == 7 &&
              std::char_traits<char>::length(kNoticeIconTags[3]) == 6);

namespace {
// The five icon rectangles of the icon image, in the order of the tags, then the default one.
// They share one v range; the last tag's rectangle starts at u = 0.
constexpr UvRect kNoticeIconUv[5] = {{0.6f, 0.0f, 0.8f, 1.0f},
                                     {0.4f, 0.0f, 0.6f, 1.0f},
                                     {0.2f, 0.0f, 0.4f, 1.0f},
                                     {0.0f, 0.0f, 0.2f, 1.0f},
                                     {0.8f, 0.0f, 1.0f, 1.0f}};
// The value comes first and its label second, so "12" with the label "pts" reads "12 pts". The
// first format serves part 0 of a summary, the other one parts 2 and 4.
constexpr const char* kSummaryFirstFormat = "%s %s";
constexpr const char* kSummaryFormat = "%s %s";

// The colour of style id n (the no-colour value outside the style table).
Colour32 style_colour(const UiContext* ctx, int32_t id) {
    // The range test comes before the table read, so a negative or too large id never indexes the
    // style table.
    const uint32_t word = id >= 0 && id < kUiStyleCount ? ctx->style[id] : kUiNoStyleColour;
    Colour32 c;
    std::memcpy(&c, &word, sizeof c);
    return c;
}

bool has_text(const NameHandle* n) { return n && n->c_str()[0] != '\0'; }

// Counts the newlines plus one: "a\nb" gives 2 and an empty text gives 1.
int32_t line_count(const char* text) {
    return 1 + static_cast<int32_t>(std::count(text, text + std::strlen(text), '\n'));
}
}  // namespace

// Appends one interned handle for each part, and the caller gives them back with release_names.
// Empty parts inside the text are kept but one after a final delimiter is not: "a,,b" gives "a",
// "" and "b", while "a," gives only "a". A null or empty text adds nothing.
void split_name(const char* text, char delimiter, std::vector<NameHandle*>& out) {
    if (!text) return;
    const size_t n = std::strlen(text);
    size_t pos = 0;
    while (pos < n) {
        const char* hit = static_cast<const char*>(std::memchr(text + pos, delimiter, n - pos));
        const size_t end = hit ? static_cast<size_t>(hit - text) : n;
        // A longer part is cut to kNoticePartLength - 1 characters. The scan still continues
        // behind the delimiter, so the cut-off rest does not turn up as a part of its own.
        const size_t length = std::min(end - pos, static_cast<size_t>(kNoticePartLength - 1));
        out.push_back(StringPool::instance().intern(text + pos, static_cast<uint32_t>(length)));
        pos = end + 1;
    }
}

void release_names(std::vector<NameHandle*>& names) {
    for (NameHandle* n : names) name_release(n);
    names.clear();
}

// Both tweens are built on the address of a member, so the banner must stay where it is in memory
// while they live. They start out marked done, since no transition is running until a handler
// restarts one.
UiNoticeBanner::UiNoticeBanner(UiEnvironment* environment) : UiNode(environment, 128, 128) {
    notices.reserve(16);
    if (environment) resource_service = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
    if (resource_service) icon_texture = resource_service->acquire(kNoticeIconTextureName);
    slide_tween = new FloatTween(&x_offset, 0.0f, 0.0f, 0.0f, 0.0f, kNoticeEaseOut);
    slide_tween->done = 1;
    fade_tween = new FloatTween(&fade_level, 1.0f, 1.0f, 0.0f, 0.0f, kNoticeEaseOut);
    fade_tween->done = 1;
}

// Gives back what the queue still holds. After dispose the tween pointers are null, and deleting
// them again does nothing.
UiNoticeBanner::~UiNoticeBanner() {
    clear_queue();
    named_resource_release(icon_texture);
    delete slide_tween;
    delete fade_tween;
}

void UiNoticeBanner::clear_queue() {
    for (UiNotice& n : notices) {
        name_release(n.title);
        name_release(n.body);
    }
    notices.clear();
}

// Releases the two handles before erasing the entry, because erasing alone would lose the
// references. An empty queue is left as it is, which lets the slide-out handler call this without
// a check.
void UiNoticeBanner::remove_front() {
    if (notices.empty()) return;
    name_release(notices.front().title);
    name_release(notices.front().body);
    notices.erase(notices.begin());
}

void UiNoticeBanner::push_notice(int32_t tag, const char* title, const char* body, float duration, uint8_t kind) {
    // A new persistent notice takes the place of earlier ones, so they are removed before it joins
    // the end of the queue. Timed notices stay in their order.
    if (!notices.empty() && duration == kNoticePersistent) remove_persistent();
    StringPool& pool = StringPool::instance();
    // The notice starts with no elapsed time and not started; the flag is set later, when on_idle
    // or on_fading_out brings it on show. Null texts become empty ones, so the handles can be read
    // without a null text.
    notices.push_back(UiNotice{pool.intern(title ? title : ""), pool.intern(body ? body : ""), tag, duration, 0.0f, 0,
                               kind});
}

void UiNoticeBanner::remove_persistent() {
    // Walking from the back means that an erase shifts only entries already visited. With three
    // notices i runs 2, 1, 0, and an empty queue skips the loop.
    for (size_t i = notices.size(); i-- > 0;) {
        if (notices[i].duration != kNoticePersistent) continue;
        name_release(notices[i].title);
        name_release(notices[i].body);
        notices.erase(notices.begin() + static_cast<std::ptrdiff_t>(i));
    }
    invalidate();
}

// Changes the front notice in place, keeping its kind and its started flag, and does nothing on an
// empty queue. No transition runs, so the new text appears with the next redraw.
void UiNoticeBanner::replace_current(int32_t tag, const char* title, const char* body, float duration) {
    if (notices.empty()) return;
    UiNotice& n = notices.front();
    StringPool& pool = StringPool::instance();
    // Both new texts are interned before the old handles go, so the arguments may point into the
    // old texts or be equal to them.
    NameHandle* t = pool.intern(title ? title : "");
    NameHandle* b = pool.intern(body ? body : "");
    name_release(n.title);
    name_release(n.body);
    n.title = t;
    n.body = b;
    n.tag = tag;
    n.duration = duration;
    // Resetting the time gives the new text its full duration.
    n.elapsed = 0.0f;
    invalidate();
}

// Drops the front notice at once, with no transition and no change of state.
void UiNoticeBanner::pop_front() { remove_front(); }

namespace {
// Runs the transition tween again from `from` to `target` over the notice transition time, at once
// (no delay); no tween, nothing.
void restart_transition(FloatTween* t, float from, float target, uint8_t easing) {
    if (!t) return;
    t->delay = 0.0f;
    t->duration = kNoticeTransitionSeconds;
    t->begin_value = from;
    // The tween takes a start and a change, not an end value: going from 40 to 0 stores a change
    // of -40.
    t->change = target - from;
    t->loop_kind = kTweenLoopDefault;
    t->easing_kind = easing;
    tween_restart(t);
}
}  // namespace

// Starts from the present x_offset, so reversing a slide halfway does not jump. A slide towards
// 300 stopped at 120 runs back from 120 to 0, again over the full transition time.
void UiNoticeBanner::restart_slide(float target, uint8_t easing) {
    restart_transition(slide_tween, x_offset, target, easing);
}

void UiNoticeBanner::restart_fade(float target, uint8_t easing) {
    restart_transition(fade_tween, fade_level, target, easing);
}

// A missing tween counts as finished, so the state machine still moves on after dispose has
// deleted both.
bool UiNoticeBanner::slide_done() const { return !slide_tween || slide_tween->done; }
bool UiNoticeBanner::fade_done() const { return !fade_tween || fade_tween->done; }

void UiNoticeBanner::dismiss_all() {
    // Notices queued behind the one on show stay and follow it once the banner has slid out.
    if (state == kNoticeIdle || notices.empty()) {
        // With nothing on show there is nothing to animate, so the whole queue can go at once.
        clear_queue();
        return;
    }
    // The banner slides out here under the fade transition too. The front notice stays in the
    // queue until on_sliding_out sees the slide finished.
    restart_slide(0.0f, kNoticeEaseOut);
    state = kNoticeSlidingOut;
}

// Starts the way out that the transition setting asks for: a fade goes on to the next notice with
// the banner in place, a slide takes the whole banner away first. The notice itself is removed by
// the handler of the state entered here.
void UiNoticeBanner::dismiss_current() {
    if (transition == kNoticeFade) {
        // A second call while the fade runs must not restart it, or repeated calls would keep it
        // from finishing; the slide branch has the same guard.
        if (state == kNoticeFadingOut) return;
        restart_fade(0.0f, kNoticeEaseOut);
        state = kNoticeFadingOut;
    } else {
        if (state == kNoticeSlidingOut) return;
        restart_slide(0.0f, kNoticeEaseOut);
        state = kNoticeSlidingOut;
    }
}

// Waits for a first notice, marks it started and slides the banner by its own width, to the
// positive side for kNoticeSlideRight and to the negative side otherwise.
void UiNoticeBanner::on_idle(float) {
    if (notices.empty()) return;
    notices.front().started = 1;
    restart_slide(width() * (side == kNoticeSlideRight ? 1.0f : -1.0f), kNoticeEaseIn);
    state = kNoticeSlidingIn;
    invalidate();
}

// Redraws on each update of the slide, the last one included, so that the cached list follows the
// moving offset.
void UiNoticeBanner::on_sliding_in(float) {
    if (slide_done()) state = kNoticeShowing;
    invalidate();
}

void UiNoticeBanner::on_showing(float dt) {
    if (!notices.empty()) {
        UiNotice& n = notices.front();
        n.elapsed += dt;
        // A duration of zero or less never times out. With a duration of 3 and a dt of 0.5 the
        // sixth call reaches 3.0 and starts the dismissal.
        if (n.duration > 0.0f && n.elapsed >= n.duration) dismiss_current();
    } else if (slide_done() && fade_done()) {
        restart_slide(0.0f, kNoticeEaseOut);
        state = kNoticeSlidingOut;
    }
}

void UiNoticeBanner::on_sliding_out(float) {
    if (slide_done()) {
        state = kNoticeIdle;
        // The notice is removed only now, so its text stays visible all the way out. If more are
        // queued, on_idle starts the next one on a following update.
        remove_front();
    }
    invalidate();
}

void UiNoticeBanner::on_fading_out(float) {
    if (fade_done()) {
        if (!notices.empty()) {
            remove_front();
            // The swap happens while the content is fully faded out, and the next notice becomes
            // the started one without passing through the idle state.
            if (!notices.empty()) notices.front().started = 1;
        }
        // The level goes back to 1 even if the queue is now empty, or later content would stay
        // invisible. In that case the state passes through fading in to showing, where on_showing
        // slides the empty banner out.
        restart_fade(1.0f, kNoticeEaseOut);
        state = kNoticeFadingIn;
    }
    invalidate();
}

void UiNoticeBanner::on_fading_in(float) {
    if (fade_done()) state = kNoticeShowing;
    invalidate();
}

// Runs one handler for the state found on entry, so a state set by a handler takes effect with the
// next update. The handlers are virtual, which is how a derived banner changes single states.
void UiNoticeBanner::run_state(float dt) {
    switch (state) {
        case kNoticeIdle: on_idle(dt); break;
        case kNoticeSlidingIn: on_sliding_in(dt); break;
        case kNoticeShowing: on_showing(dt); break;
        case kNoticeSlidingOut: on_sliding_out(dt); break;
        case kNoticeFadingOut: on_fading_out(dt); break;
        case kNoticeFadingIn: on_fading_in(dt); break;
        default: break;
    }
}

void UiNoticeBanner::update(float dt) {
    if (tweens.count() > 0) {
        tweens.update(dt);
        invalidate();
    }
    update_children(dt);
    // The transition tweens advance before the state runs, so a handler sees a tween finish in the
    // same update. Both may be null after dispose.
    if (slide_tween) slide_tween->update(dt);
    if (fade_tween) fade_tween->update(dt);
    run_state(dt);
}

void UiNoticeBanner::dispose() {
    UiNode::dispose();
    named_resource_release(icon_texture);
    // The pointers are cleared as the resources go, because the destructor and update still look
    // at them afterwards.
    icon_texture = nullptr;
    delete slide_tween;
    slide_tween = nullptr;
    delete fade_tween;
    fade_tween = nullptr;
}

void UiNoticeBanner::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    // The list is rebuilt only if it is stale or if the atlas changed, since the quads hold atlas
    // coordinates. In the idle state it is cleared and left empty.
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        if (state != kNoticeIdle) {
            const float x = absolute_x(), y = absolute_y(), w = width(), h = height();
            const float alpha = world_alpha(), scale = world_scale();
            draw_background(ctx, x, y, w, h, alpha, scale);
            if (!notices.empty()) {
                const UiNotice& n = notices.front();
                // Only the content fades; the background gets the plain alpha and stays steady
                // while notices change over. A world alpha of 0.8 at a fade level of 0.5 draws the
                // content at 0.4.
                const float a = alpha * fade_level;
                switch (n.kind) {
                    case kNoticeMarkers: draw_marker_notice(ctx, draw_list, x, y, w, h, a, scale, n); break;
                    case kNoticeWords: draw_word_notice(ctx, draw_list, x, y, w, h, a, scale, n); break;
                    case kNoticeSummary: draw_summary_notice(ctx, draw_list, x, y, w, h, a, scale, n); break;
                    // Any other kind falls back to plain text. This painter gets no notice and
                    // reads the front of the queue itself, so a derived class can also call it
                    // with an empty queue.
                    default: draw_text_notice(ctx, draw_list, x, y, w, h, a, scale); break;
                }
            }
        }
        cache_valid = 1;
        cache_valid_b = 1;
    }
    draw_list->flush(scissor, buffer);
}

void UiNoticeBanner::draw_background(UiContext* ctx, float x, float y, float w, float h, float alpha, float) {
    ctx->draw_sprite_ex(draw_list, kNoticeBackgroundSprite, side == kNoticeSlideRight ? 0 : 1, x, y, w, h, 0.0f,
                        Colour32{255, 255, 255, 255}, alpha, false, 0, 0.0f, 3);
}

// Centres a lone title in the height, or stacks title and body around the middle line. With h 60
// and a line height of 20 the title starts at y + 20 alone, but at y + 10 with a body, which then
// starts at y + 30. On the right side each line ends at the inset, so its width is measured first.
void UiNoticeBanner::draw_text_notice(UiContext* ctx, DrawList2D* list, float x, float y, float w, float h,
                                      float alpha, float scale) {
    if (notices.empty()) return;
    const UiNotice& n = notices.front();
    const Colour32 colour = style_colour(ctx, kNoticeTextStyle);
    const bool right = side == kNoticeSlideRight;
    const bool body = has_text(n.body);
    if (has_text(n.title)) {
        const float lh = ctx->set_font_size(kNoticeTitleFont, scale);
        const float block = body ? 2.0f * lh : lh;
        const float ty = y + (h - block) * 0.5f;
        const float tx = right ? x + w - text_inset - ctx->measure_text(n.title->c_str(), kNoticeTitleFont, scale)
                               : x + text_inset;
        ctx->draw_text(nullptr, list, n.title->c_str(), kNoticeTitleFont, scale, colour, tx, ty, alpha, nullptr);
    }
    if (body) {
        const float bx = right ? x + w - text_inset - ctx->measure_text(n.body->c_str(), kNoticeBodyFont, scale)
                               : x + text_inset;
        ctx->draw_text(nullptr, list, n.body->c_str(), kNoticeBodyFont, scale, colour, bx, y + h * 0.5f, alpha,
                       nullptr);
    }
}

// Draws a row of markers from a comma-separated title, from left to right on either side, each
// with a mark or a short text inside. Parts beyond kNoticeMaxMarkers are not drawn.
void UiNoticeBanner::draw_marker_notice(UiContext* ctx, DrawList2D* list, float x, float y, float, float h,
                                        float alpha, float, const UiNotice& n) {
    if (!has_text(n.title)) return;
    const float cy = y + h * 0.5f;
    const float top = cy - kMarkerHalfHeight;
    float mx = x + kMarkerRowStart;
    std::vector<NameHandle*> parts;
    split_name(n.title->c_str(), ',', parts);
    const UiAtlasRect marker = ctx->atlas_rect(kNoticeMarkerSprite);
    const UiAtlasRect inner = ctx->atlas_rect(kNoticeInnerMarkSprite);
    const Colour32 colour = style_colour(ctx, kNoticeTextStyle);
    TextureResource* atlas = ctx->atlas_texture ? ctx->atlas_texture->texture_resource() : nullptr;
    const int32_t count = std::min<int32_t>(static_cast<int32_t>(parts.size()), kNoticeMaxMarkers);
    for (int32_t i = 0; i < count; ++i) {
        const char* part = parts[i]->c_str();
        list->add_quad(atlas, mx, top, kMarkerSize, kMarkerSize, UvRect{marker.left, marker.top, marker.right, marker.bottom},
                       3, 0.0f, kNoticeIconColour, alpha, 0, 0, 0.5f, 0.5f);
        // Only a part that equals the special text exactly gets the inner mark in place of its
        // text.
        if (std::strcmp(part, kMarkerSpecialText) == 0) {
            list->add_quad(atlas, mx + kInnerMarkInset, top + kInnerMarkInset, kInnerMarkSize, kInnerMarkSize,
                           UvRect{inner.left, inner.top, inner.right, inner.bottom}, 3, 0.0f, kNoticeIconColour, alpha,
                           0, 0, 0.5f, 0.5f);
        } else {
            const float full = ctx->measure_text(part, kNoticeSmallFont, 1.0f);
            // Text too wide for the marker is shrunk to fit and narrower text is never enlarged:
            // twice kMarkerTextWidth gives a scale of 0.5. The width is then measured again at
            // that scale for centring.
            const float s = full > kMarkerTextWidth ? kMarkerTextWidth / full : 1.0f;
            const float tw = ctx->measure_text(part, kNoticeSmallFont, s);
            if (s != 0.0f) {
                const float block = static_cast<float>(line_count(part)) * ctx->set_font_size(kNoticeSmallFont, s);
                if (block > 0.0f && tw > 0.0f) {
                    ctx->draw_text(nullptr, list, part, kNoticeSmallFont, s, colour,
                                   mx + kInnerMarkSize + kMarkerTextNudgeX - tw * 0.5f, cy - block * 0.5f, alpha,
                                   nullptr);
                }
            }
        }
        mx += kMarkerPitch;
    }
    // The handles are released only after the loop, because part points into them.
    release_names(parts);
}

// Compares only the start of the part, so text after a tag does not matter. The first matching tag
// wins, and 4 selects the default rectangle behind the four tagged ones.
int32_t UiNoticeBanner::icon_rect_index(const char* part) {
    for (int32_t i = 0; i < 4; ++i) {
        if (std::strncmp(part, kNoticeIconTags[i], std::strlen(kNoticeIconTags[i])) == 0) return i;
    }
    return 4;
}

// Lays out the words and icons of a space-separated title along one line. On the right side it
// works from the last part backwards, so the line ends at the inset and still reads from left to
// right.
void UiNoticeBanner::draw_word_notice(UiContext* ctx, DrawList2D* list, float x, float y, float w, float h,
                                      float alpha, float scale, const UiNotice& n) {
    if (!has_text(n.title)) return;
    std::vector<NameHandle*> parts;
    split_name(n.title->c_str(), ' ', parts);
    const bool right = side == kNoticeSlideRight;
    const int32_t dir = right ? -1 : 1;
    const int32_t count = static_cast<int32_t>(parts.size());
    int32_t i = right ? count - 1 : 0;
    float cursor = right ? x + (w - text_inset) : x + text_inset;
    const float lo = right ? x : cursor;
    const float hi = right ? x + w - text_inset : cursor + w;
    auto is_icon = [&](int32_t k) { return std::strstr(parts[k]->c_str(), kNoticeIconOpener) != nullptr; };
    TextureResource* icons = icon_texture ? icon_texture->texture_resource() : nullptr;
    const float tex_w = icon_texture ? static_cast<float>(icon_texture->width()) : 0.0f;
    const float tex_h = icon_texture ? static_cast<float>(icon_texture->height()) : 0.0f;
    // The cursor is the left edge of the next part when going right and its right edge when going
    // left. A part that would cross a limit is not drawn, and as the cursor still moves past the
    // limit, the loop ends there.
    while (i >= 0 && i < count && cursor >= lo && cursor <= hi) {
        const char* part = parts[i]->c_str();
        const bool icon = is_icon(i);
        float next;
        if (icon) {
            const UvRect& uv = kNoticeIconUv[icon_rect_index(part)];
            const float denominator = tex_h * (uv.v1 - uv.v0);
            // An image whose size is not known yet gives the icon no width.
            const float iw = denominator > 0.0f ? tex_w * (uv.u1 - uv.u0) / denominator * kIconHeight : 0.0f;
            next = cursor + static_cast<float>(dir) * iw;
            if (next >= lo && next <= hi) {
                // Going left, the part starts at its far end: a cursor at 280 and a width of 50
                // draw it at 230.
                if (dir < 0) cursor = next;
                list->add_quad(icons, cursor, y + h * 0.5f - kIconHalfHeight, iw, kIconHeight, uv, 0, 0.0f,
                               kNoticeIconColour, alpha, 0, 0, 0.5f, 0.5f);
            }
        } else {
            const float tw = ctx->measure_text(part, kNoticeTitleFont, scale);
            next = cursor + static_cast<float>(dir) * tw;
            if (next >= lo && next <= hi) {
                if (dir < 0) cursor = next;
                const float block = static_cast<float>(line_count(part)) * ctx->set_font_size(kNoticeTitleFont, scale);
                if (scale != 0.0f && block > 0.0f && tw > 0.0f) {
                    ctx->draw_text(nullptr, list, part, kNoticeTitleFont, scale, kNoticeWordColour, cursor,
                                   y + h * 0.5f - block * 0.5f, alpha, nullptr);
                }
            }
        }
        i += dir;
        cursor = next;
        // The gap is added only between two words; an icon sits directly against its neighbours.
        if (!icon && !(i >= 0 && i < count && is_icon(i))) cursor += static_cast<float>(dir) * kWordGap;
    }
    release_names(parts);
}

// Draws a heading and then three pairs, each a labelled value followed by a plain text, from a
// comma-separated title. All widths are measured first, because on the right side the start
// depends on the length of the whole row.
void UiNoticeBanner::draw_summary_notice(UiContext* ctx, DrawList2D* list, float x, float y, float w, float h,
                                         float alpha, float scale, const UiNotice& n) {
    if (!has_text(n.title)) return;
    std::vector<NameHandle*> split;
    split_name(n.title->c_str(), ',', split);
    // A summary of fewer than six parts reads the missing ones as empty.
    std::string parts[kNoticeSummaryParts];
    // Parts after the last expected one are ignored. The texts are copied, so the handles can be
    // released before the drawing.
    for (int32_t i = 0; i < kNoticeSummaryParts && i < static_cast<int32_t>(split.size()); ++i) {
        parts[i] = split[i]->c_str();
    }
    release_names(split);
    const std::string heading = (*text_lookup(kSummaryHeadingKey))->c_str();
    const std::string first_label = (*text_lookup(kSummaryFirstLabelKey))->c_str();
    const std::string label = (*text_lookup(kSummaryLabelKey))->c_str();
    const float hw = ctx->measure_text(heading.c_str(), kNoticeSmallFont, scale) + kSummaryHeadingGap;
    float widths[kNoticeSummaryParts];
    float total = 0.0f;
    for (int32_t i = 0; i < kNoticeSummaryParts; i += 2) {
        char buffer[kNoticePartLength];
        std::snprintf(buffer, sizeof buffer, i == 0 ? kSummaryFirstFormat : kSummaryFormat, parts[i].c_str(),
                      (i == 0 ? first_label : label).c_str());
        // The labelled text replaces the bare value, so that the same string is measured here and
        // drawn below.
        parts[i] = buffer;
        widths[i] = ctx->measure_text(parts[i].c_str(), kNoticeSmallFont, scale) + kSummaryValueGap;
        widths[i + 1] = ctx->measure_text(parts[i + 1].c_str(), kNoticeSmallFont, scale) + kSummaryPairGap;
        total += widths[i] + widths[i + 1];
    }
    const float lh = ctx->set_font_size(kNoticeSmallFont, scale);
    // The widths already include their gaps. On the right, with w 400, a total of 240 and a
    // heading of 60, the row starts at x + 100.
    float cursor = side == kNoticeSlideRight ? x + w - (total + hw) : x + kSummaryPairGap;
    const float ty = y + (h - lh) * 0.5f;
    const float raised = ty - kSummaryValueRaise;
    const Colour32 colour = style_colour(ctx, kNoticeTextStyle);
    ctx->draw_text(nullptr, list, heading.c_str(), kNoticeSmallFont, scale, colour, cursor, ty, alpha, nullptr);
    cursor += hw;
    // Values are drawn slightly higher than the heading and the texts that follow them; each step
    // moves on by the width stored for it.
    for (int32_t i = 0; i < kNoticeSummaryParts; i += 2) {
        ctx->draw_text(nullptr, list, parts[i].c_str(), kNoticeSmallFont, scale, colour, cursor, raised, alpha, nullptr);
        cursor += widths[i];
        ctx->draw_text(nullptr, list, parts[i + 1].c_str(), kNoticeSmallFont, scale, colour, cursor, ty, alpha,
                       nullptr);
        cursor += widths[i + 1];
    }
}

// ---------------------------------------------------------------------------------------------
// Script class.
namespace {

UiNoticeBanner* banner_self(lua_State* L) {
    auto* b = static_cast<UiNoticeBanner*>(LuaBinding::to_native(L, &g_ui_notice_banner_class.descriptor, 1, nullptr));
    // The error call does not return, so the methods below can use the result without a null
    // check.
    if (!b) luaL_argerror(L, 1, "UiNoticeBanner expected");
    return b;
}

int banner_push(lua_State* L) {
    UiNoticeBanner* b = banner_self(L);
    const int32_t tag = ui_enum_value(L, 2, g_ui_style_id_enum);
    const char* title = luaL_checkstring(L, 3);
    const char* body = luaL_checkstring(L, 4);
    const float duration = static_cast<float>(luaL_checknumber(L, 5));
    const int32_t kind = ui_enum_value(L, 6, g_ui_notice_kind_enum);
    // The kind is stored in one byte, and without this test a value such as 256 would wrap to 0.
    if (kind < 0 || kind > 255) return luaL_argerror(L, 6, "UiNoticeKind expected");
    b->push_notice(tag, title, body, duration, static_cast<uint8_t>(kind));
    return 0;
}
int banner_dismiss_all(lua_State* L) {
    // The call is virtual, so a derived banner bound to the same method runs its own version.
    banner_self(L)->dismiss_all();
    return 0;
}
int banner_remove_persistent(lua_State* L) {
    banner_self(L)->remove_persistent();
    return 0;
}
int banner_pop_front(lua_State* L) {
    banner_self(L)->pop_front();
    return 0;
}
int banner_replace_current(lua_State* L) {
    UiNoticeBanner* b = banner_self(L);
    const int32_t tag = ui_enum_value(L, 2, g_ui_style_id_enum);
    // Argument errors are raised before the call is made, so a bad argument leaves the notice on
    // show unchanged.
    b->replace_current(tag, luaL_checkstring(L, 3), luaL_checkstring(L, 4), static_cast<float>(luaL_checknumber(L, 5)));
    return 0;
}
// The inline-icon tags by band name (the band enumeration's value names), for scripts composing
// word notices.
constexpr LuaTextEntry kIconTags[] = {{"band_special", kNoticeIconTags[0]},
                                      {"band_high", kNoticeIconTags[1]},
                                      {"band_mid", kNoticeIconTags[2]},
                                      {"band_low", kNoticeIconTags[3]}};

constexpr LuaMethod kBannerMethods[] = {{"push", banner_push},
                                        {"dismiss_all", banner_dismiss_all},
                                        {"remove_persistent", banner_remove_persistent},
                                        {"pop_front", banner_pop_front},
                                        {"replace_current", banner_replace_current}};

// The side and the transition are bytes in the object, but scripts read and write them as enum
// values through the accessors given here.
void banner_members(LuaClassBuilder& b) {
    b.field("layout_value_a", &UiNoticeBanner::layout_value_a)
        .field("text_inset", &UiNoticeBanner::text_inset)
        .field("text_offset_y", &UiNoticeBanner::text_offset_y)
        .field("layout_value_b", &UiNoticeBanner::layout_value_b)
        .add_member("side", &UiNoticeBanner::side, ui_set_enum_byte_member<g_ui_notice_side_enum, 2>,
                    ui_push_enum_byte_member<g_ui_notice_side_enum>)
        .add_member("transition", &UiNoticeBanner::transition,
                    ui_set_enum_byte_member<g_ui_notice_transition_enum, 2>,
                    ui_push_enum_byte_member<g_ui_notice_transition_enum>);
}

constexpr LuaEnumValue kSides[] = {{"slide_left", kNoticeSlideLeft}, {"slide_right", kNoticeSlideRight}};
constexpr LuaEnumValue kTransitions[] = {{"slide", kNoticeSlide}, {"fade", kNoticeFade}};
constexpr LuaEnumValue kKinds[] = {
    {"text", kNoticeText}, {"markers", kNoticeMarkers}, {"words", kNoticeWords}, {"summary", kNoticeSummary}};
// In each of the three enums the default is the first entry: slide_left, slide and text.
const LuaClassSpec kSideSpec{.name = "UiNoticeSide", .bound = &g_ui_notice_side_enum, .storage = kLuaStorageEnum,
                             .alignment = 1, .enum_values = kSides, .enum_default = &kSides[0]};
const LuaClassSpec kTransitionSpec{.name = "UiNoticeTransition", .bound = &g_ui_notice_transition_enum,
                                   .storage = kLuaStorageEnum, .alignment = 1, .enum_values = kTransitions,
                                   .enum_default = &kTransitions[0]};
const LuaClassSpec kKindSpec{.name = "UiNoticeKind", .bound = &g_ui_notice_kind_enum, .storage = kLuaStorageEnum,
                             .alignment = 1, .enum_values = kKinds, .enum_default = &kKinds[0]};
LUA_REGISTER_CLASS(kSideSpec);
LUA_REGISTER_CLASS(kTransitionSpec);
LUA_REGISTER_CLASS(kKindSpec);

// The push method reads the kind enum and the two enum members use the others, so the banner class
// names them as prerequisites.
LuaBoundClass* const kBannerPrerequisites[] = {&g_ui_constants_class, &g_ui_notice_side_enum,
                                               &g_ui_notice_transition_enum, &g_ui_notice_kind_enum};

// Builds on the node class and also offers the icon tags to scripts as the table icon_tags.
const LuaClassSpec kNoticeBannerSpec{.name = "UiNoticeBanner",
                                     .bound = &g_ui_notice_banner_class,
                                     .base = &g_ui_node_class,
                                     .storage = kLuaStorageFrameworkRef,
                                     .alignment = 8,
                                     .size_of = lua_size_of<UiNoticeBanner>,
                                     .bound_part_offset = lua_bound_part_offset<UiNoticeBanner>(),
                                     .push = ui_node_push_callback,
                                     .construct = ui_construct_from_environment<UiNoticeBanner>,
                                     .ctor_arg_count = 1,
                                     .identity = LuaTypeIdentity::kFromInstance,
                                     .read_identity = ui_class_identity<UiNoticeBanner>,
                                     .methods = kBannerMethods,
                                     .members = banner_members,
                                     .prerequisites = kBannerPrerequisites,
                                     .text_table_name = "icon_tags",
                                     .text_table = kIconTags};
LUA_REGISTER_CLASS(kNoticeBannerSpec);

}  // namespace
