// The screen root: sizing, the optional clip around its subtree, and its script class.
#include "ui/widgets/ui_screen_root.h"

#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Gives an interface tree a root of fixed reference size and, on request, draws the whole subtree
// inside a scissor rectangle. draw derives that rectangle from the node's absolute position and
// size plus clip_insets, pushes it, lets UiNode draw and pops it again. Scripts reach the
// resizing, fitting and clip setters through small wrappers that check their arguments before
// calling the native method.
LuaBoundClass g_ui_screen_root_class;
extern LuaBoundClass g_vec4_class;

// The base starts with size 0, 0. Each axis is set to a zero ratio and a fixed offset, and the
// setter is skipped when the axis already has those values.
UiScreenRoot::UiScreenRoot(UiEnvironment* environment) : UiNode(environment, 0, 0) {
    if (width_ratio != 0.0f || width_offset != kScreenWidth) set_width(0.0f, kScreenWidth);
    if (height_ratio != 0.0f || height_offset != kScreenHeight) set_height(0.0f, kScreenHeight);
}

void UiScreenRoot::draw(ScissorStack* scissor, DrawBuffer* buffer) {
    // Decided once and kept, so push and pop stay paired even if clip_enable changes while the
    // subtree draws. Without a scissor stack the subtree is drawn unclipped.
    const bool clip = clip_enable && scissor;
    if (clip) {
        // The insets are plain additions, and moving x does not narrow the width. To trim 10 from
        // every side of a 1920 x 1080 root at 0, 0 they must be 10, 10, -20, -20, giving 10, 10,
        // 1900, 1060.
        const float x = absolute_x() + clip_insets[0], y = absolute_y() + clip_insets[1];
        const float w = width() + clip_insets[2], h = height() + clip_insets[3];
        scissor->push(ui_trunc_int(x), ui_trunc_int(y), ui_trunc_int(w), ui_trunc_int(h));
    }
    UiNode::draw(scissor, buffer);
    if (clip) scissor->pop();
}

void UiScreenRoot::resize_relative(float fx, float fy, float sx, float sy) {
    // Size and position are all read before the first setter runs, so no result depends on a value
    // already changed. With width 200 at absolute x 100, sx = 0.5 and fx = 0.5 give width 100 at x
    // 150, which keeps the centre at 200.
    const float w = width() * sx, h = height() * sy;
    const float ax = absolute_x(), ay = absolute_y();
    set_x(0.0f, ax + w * fx);
    set_y(0.0f, ay + h * fy);
    set_width(0.0f, w);
    set_height(0.0f, h);
}

// The position is set as pure ratios, the size as fixed numbers: half of a 400 wide node is stored
// as 200. other is only read during the call, so later changes to its size are not followed.
void UiScreenRoot::fit_to_node(UiNode* other, float rx, float ry, float sw, float sh) {
    set_x(rx, 0.0f);
    set_y(ry, 0.0f);
    set_width(0.0f, other->width() * sw);
    set_height(0.0f, other->height() * sh);
}

namespace {

UiScreenRoot* root_self(lua_State* L) {
    auto* root = static_cast<UiScreenRoot*>(LuaBinding::to_native(L, &g_ui_screen_root_class.descriptor, 1, nullptr));
    if (!root) luaL_argerror(L, 1, "UiScreenRoot expected");
    return root;
}

// luaL_checknumber raises on anything that is not a number or a string convertible to one; the
// double is then narrowed to float.
float float_arg(lua_State* L, int index) { return static_cast<float>(luaL_checknumber(L, index)); }

// The methods that take four numbers (arguments 2 to 5) call the operation through a member pointer.
template <void (UiScreenRoot::*Fn)(float, float, float, float)>
int script_call_member_4floats(lua_State* L) {
    // The four arguments are converted before the member function is entered, so a bad one raises
    // with the node unchanged.
    UiScreenRoot* root = root_self(L);
    (root->*Fn)(float_arg(L, 2), float_arg(L, 3), float_arg(L, 4), float_arg(L, 5));
    return 0;
}

int root_fit_to(lua_State* L) {
    UiScreenRoot* root = root_self(L);
    auto* other = static_cast<UiNode*>(LuaBinding::to_native(L, &g_ui_node_class.descriptor, 2, nullptr));
    if (!other) return luaL_argerror(L, 2, "UiNode expected");
    root->fit_to_node(other, float_arg(L, 3), float_arg(L, 4), float_arg(L, 5), float_arg(L, 6));
    return 0;
}

template <int K>
int root_set_clip_component(lua_State* L) {
    UiScreenRoot* root = root_self(L);
    // K is fixed by the method table to 0 to 3, the bounds of clip_insets; the other three
    // components keep their values.
    root->clip_insets[K] = float_arg(L, 2);
    return 0;
}

constexpr LuaMethod kRootMethods[] = {{"resize_relative", script_call_member_4floats<&UiScreenRoot::resize_relative>},
                                      {"fit_to", root_fit_to},
                                      {"set_clip", script_call_member_4floats<&UiScreenRoot::set_clip_insets>},
                                      {"set_clip_x", root_set_clip_component<0>},
                                      {"set_clip_y", root_set_clip_component<1>},
                                      {"set_clip_w", root_set_clip_component<2>},
                                      {"set_clip_h", root_set_clip_component<3>}};

void root_members(LuaClassBuilder& b) {
    b.add_bool_field("clip_enable", offsetof(UiScreenRoot, clip_enable))
        .add_value_field<g_vec4_class>("clip_insets", offsetof(UiScreenRoot, clip_insets));
}

// The clip_insets field is typed through g_vec4_class, so that class is named as a prerequisite of
// this one.
LuaBoundClass* const kRootPrerequisites[] = {&g_vec4_class};

const LuaClassSpec kScreenRootSpec{.name = "UiScreenRoot",
                                   .bound = &g_ui_screen_root_class,
                                   .base = &g_ui_node_class,
                                   .storage = kLuaStorageFrameworkRef,
                                   .alignment = 8,
                                   .size_of = lua_size_of<UiScreenRoot>,
                                   .bound_part_offset = lua_bound_part_offset<UiScreenRoot>(),
                                   .push = ui_node_push_callback,
                                   .construct = ui_construct_from_environment<UiScreenRoot>,
                                   .ctor_arg_count = 1,
                                   .identity = LuaTypeIdentity::kFromInstance,
                                   .read_identity = ui_class_identity<UiScreenRoot>,
                                   .methods = kRootMethods,
                                   .members = root_members,
                                   .prerequisites = kRootPrerequisites};
LUA_REGISTER_CLASS(kScreenRootSpec);

}  // namespace
