// The match banner and its script class.
#include "ui/elements/ui_match_banner.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "game/records/match_state.h"
#include "script/binding/named_resource_service.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"
#include "vector/renderer/side_pictures.h"

// Shows the pictures of two sides with a band and two names over them. load_entries does the
// preparation: it builds the pictures, interns the names and invalidates the node. draw_content
// waits until both pictures are loaded, then records pictures, band and names in that order and
// reuses the result until something invalidates it. Pictures and names are references owned by the
// banner, while the two block pointers lead into the caller's MatchState.
extern LuaBoundClass g_match_state_class;

LuaBoundClass g_ui_match_banner_class;

namespace {
// A fixed text field as a name (up to its first zero or its size).
NameHandle* intern_field(const char* field, size_t size) {
    // strnlen stops at the field's size, because a text that fills the whole field has no
    // terminating zero.
    return StringPool::instance().intern(field, static_cast<uint32_t>(strnlen(field, size)));
}
// A null picture counts as not ready, which covers the time before load_entries and after dispose.
bool ready(const NamedResourceHandle* p) { return p && p->is_loaded(); }
}  // namespace

UiMatchBanner::UiMatchBanner(UiEnvironment* environment) : UiNode(environment, 256, 2048) {
    // Both names start as references on the shared empty name, so the later assignment and the
    // destructor find a real handle.
    left_name = name_add_ref(g_empty_name);
    right_name = name_add_ref(g_empty_name);
    // Without an environment the service pointers keep their null defaults.
    if (environment) {
        resources = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
        renderer = static_cast<VectorRenderer*>(environment->find(kEnvVectorRenderer));
    }
}

UiMatchBanner::~UiMatchBanner() {
    release_pictures();
    name_release_and_clear(left_name);
    name_release_and_clear(right_name);
}

void UiMatchBanner::release_pictures() {
    named_resource_release(left_picture);
    named_resource_release(right_picture);
    // Cleared so that a second call, such as the destructor after dispose, does not release the
    // same pictures again.
    left_picture = right_picture = nullptr;
}

void UiMatchBanner::dispose() {
    release_pictures();
    UiNode::dispose();
}

void UiMatchBanner::load_entries(const MatchState& state) {
    // A banner can be loaded again. The old pictures go first because the calls below receive the
    // addresses of the same two pointers.
    release_pictures();
    left_block = &state.side_blocks[0].graphics;
    right_block = &state.side_blocks[1].graphics;
    render_side_picture(&state.side_blocks[0].graphics, renderer, resources, &state.sides[0], &left_picture);
    render_side_picture(&state.side_blocks[1].graphics, renderer, resources, &state.sides[1], &right_picture);
    NameHandle* l = intern_field(state.config.label, sizeof state.config.label);
    NameHandle* r = intern_field(state.text32, sizeof state.text32);
    name_assign(left_name, l);
    name_assign(right_name, r);
    // The members hold references of their own after name_assign, so the ones obtained by
    // interning are given back here.
    name_release(l);
    name_release(r);
    // Without this a valid cache would keep showing the previous match.
    invalidate();
}

void UiMatchBanner::draw_name(UiContext* ctx, const NameHandle* name, bool right, float ax, float ay, float w,
                              float alpha) {
    const char* text = name ? name->c_str() : "";
    const float half = w * 0.5f;
    const float natural = ctx->measure_text(text, kBannerNameFont, 1.0f);
    // A name may take half the width and is shrunk to fit but not enlarged: with a width of 400, a
    // natural 250 gives 0.8 and a natural 150 stays at 1.
    const float f = natural > half ? half / natural : 1.0f;
    // Measured again at the final factor, because the right name is placed by this width.
    const float t = ctx->measure_text(text, kBannerNameFont, f);
    // Each line break adds a line, so a name with one break counts as two.
    const float lines = static_cast<float>(1 + std::count(text, text + std::strlen(text), '\n'));
    const float b = f == 0.0f ? 0.0f : lines * ctx->set_font_size(kBannerNameFont, f);
    // Nothing is drawn for a block without height or width. The negated form also stops a NaN.
    if (!(b > 0.0f) || !(t > 0.0f)) return;
    // Centres the block in the band, which spans 40 to 70 below ay: a block 20 high starts at ay +
    // 45, half its height above the centre at 55.
    const float y = ay + kBannerBandOffset + kBannerNameCentre - b * 0.5f;
    // The right name ends 20 before the right edge: width 400 and text width 160 give ax + 220,
    // ending at ax + 380. The left one starts at ax + 20.
    const float x = right ? ax + w - t - kBannerNameMargin : ax + kBannerNameMargin;
    ctx->draw_text(nullptr, draw_list, text, kBannerNameFont, f, ui_colour_word(kBannerNameColour), x, y, alpha,
                   nullptr);
}

void UiMatchBanner::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    // Until both pictures are ready the last geometry (none at first) is flushed as it stands.
    if ((is_cache_valid() && !ctx->atlas_changed) || !ready(left_picture) || !ready(right_picture)) {
        draw_list->flush(scissor, buffer);
        return;
    }
    // Cleared only after the readiness test, so the earlier geometry survives while new pictures
    // load.
    draw_list->clear();
    const float a = world_alpha(), ax = absolute_x(), ay = absolute_y(), w = width();
    // The pictures come first because the band and the names are painted over them.
    draw_side_pictures(ctx, nullptr, draw_list, ax, ay, w, a, left_block, left_picture, right_block, right_picture, 0);
    ctx->fill_rect(draw_list, ax, ay + kBannerBandOffset, w, kBannerBandHeight, ui_colour_word(kListTextColourAlt),
                   1.0f, 0, 0.0f, 0.5f, 0.5f);
    // The right name keeps full opacity; the left one follows the node.
    draw_name(ctx, right_name, true, ax, ay, w, 1.0f);
    draw_name(ctx, left_name, false, ax, ay, w, a);
    cache_valid = 1;
    cache_valid_b = 1;
    draw_list->flush("UiMatchBanner", scissor, buffer);
}

namespace {
UiMatchBanner* banner(lua_State* L) { return lua_self<UiMatchBanner>(L, g_ui_match_banner_class); }
int b_load_entries(lua_State* L) {
    UiMatchBanner* b = banner(L);
    const auto* state = static_cast<const MatchState*>(LuaBinding::to_native(L, &g_match_state_class.descriptor, 2, nullptr));
    // luaL_typerror raises a Lua error, so the state is dereferenced only when the argument was
    // one.
    if (!state) luaL_typerror(L, 2, "MatchState");
    b->load_entries(*state);
    return 0;
}
constexpr LuaMethod kMethods[] = {{"load_entries", b_load_entries}};
// Listed because load_entries converts its argument with this class's descriptor.
LuaBoundClass* const kPrerequisites[] = {&g_match_state_class};
const LuaClassSpec kBannerSpec{.name = "UiMatchBanner",
                               .bound = &g_ui_match_banner_class,
                               .base = &g_ui_node_class,
                               .storage = kLuaStorageFrameworkRef,
                               .alignment = 16,
                               .size_of = lua_size_of<UiMatchBanner>,
                               .bound_part_offset = lua_bound_part_offset<UiMatchBanner>(),
                               .push = ui_node_push_callback,
                               .construct = ui_construct_from_environment<UiMatchBanner>,
                               .ctor_arg_count = 1,
                               .identity = LuaTypeIdentity::kFromInstance,
                               .read_identity = ui_class_identity<UiMatchBanner>,
                               .methods = kMethods,
                               .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kBannerSpec);
}  // namespace
