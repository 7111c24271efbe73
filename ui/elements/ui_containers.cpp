// The three single-child containers and their script classes.
#include "ui/elements/ui_containers.h"

#include <algorithm>

#include "script/binding/named_resource_service.h"
#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_item_list.h"

LuaBoundClass g_ui_state_icon_class;
LuaBoundClass g_ui_content_box_class;
LuaBoundClass g_ui_text_box_class;

// --- state icon

UiStateIcon::UiStateIcon(UiEnvironment* environment) : UiSingleChildBox(environment) {
    // Without an environment the service stays null, and set_images then only drops what was held.
    if (environment) resource_service = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
    adopt_child(new UiImageIcon(environment, 32, 0));
}

UiStateIcon::~UiStateIcon() { release_images(); }

// Clearing each pointer after its release matters because this runs from set_images, from dispose
// and again from the destructor; a handle left in place would be given back twice.
void UiStateIcon::release_images() {
    // Through the handle's owner: the service that handed it out.
    named_resource_release(first_image);
    first_image = nullptr;
    named_resource_release(second_image);
    second_image = nullptr;
}

void UiStateIcon::set_images(const char* first, const char* second) {
    // Runs before the service check, so the old pair goes even if nothing can be acquired. The
    // child is not told about the new pair; it gets one of them through select_image.
    release_images();
    if (!resource_service) return;
    if (first && first[0]) first_image = resource_service->acquire(first);
    if (second && second[0]) second_image = resource_service->acquire(second);
}

void UiStateIcon::select_image(bool first, bool second) {
    // The first flag wins when both are set. There is no fallback: with first true and no first
    // image the result is null, even if a second image exists, and the icon keeps what it shows.
    NamedResourceHandle* chosen = first ? first_image : second ? second_image : nullptr;
    if (!chosen || !child_node) return;
    child_node->set_image(chosen);
    child_node->invalidate();
}

void UiStateIcon::dispose() {
    // The images go before the base class takes the node down. The destructor's later call then
    // finds null pointers, unless set_images was called in between.
    release_images();
    UiNode::dispose();
}

// --- content box

UiContentBox::UiContentBox(UiEnvironment* environment) : UiSingleChildBox(environment) {
    adopt_child(new UiBoxContent(environment));
}

void UiContentBox::centre_content() {
    if (!child_node) return;
    const float w = width(), h = height();
    const float cw = child_node->width(), ch = child_node->height();
    // Half the free space becomes the offset: a box 400 wide with content 100 wide gives 150.
    // Content larger than the box gets a negative offset and overhangs equally on both sides. The
    // result is not kept up to date, so call this again after either size changes.
    child_node->set_x(0.0f, (w - cw) * 0.5f);
    child_node->set_y(0.0f, (h - ch) * 0.5f);
}

void UiContentBox::fit_content() {
    if (!child_node) return;
    // Turns the box width into a fraction: 250 gives 0.25, and 1000 or more gives 1. The outer
    // limit keeps a negative width at 0.
    child_node->value_c = std::max(0.0f, std::min(width() * kContentWidthFactor, 1.0f));
    child_node->invalidate();
}

// --- text box

UiTextBox::UiTextBox(UiEnvironment* environment) : UiSingleChildBox(environment) {
    adopt_child(new UiText(environment));
    child_node->set_x(0.0f, 0.0f);
    child_node->set_y(0.0f, 0.0f);
    // Full relative size with no offset makes the label cover the box, so its alignment works
    // against the box's own edges.
    child_node->set_width(1.0f, 0.0f);
    child_node->set_height(1.0f, 0.0f);
    if (child_node->halign != 1 || child_node->valign != 1) {
        child_node->halign = 1;
        child_node->valign = 1;
        child_node->invalidate();
    }
    child_node->font = kTextBoxFont;
}

void UiTextBox::set_text(const char* text) {
    if (!child_node) return;
    // Null becomes the empty text. The local name holds its reference until set_text has returned.
    const Name name(text ? text : "");
    child_node->set_text(name.get(), child_node->world_scale());
}

void UiTextBox::set_alignment(int32_t h) {
    if (!child_node) return;
    // Compared before the two writes below, which would otherwise hide the difference. valign is
    // included because the label's own field can have been changed from outside this method.
    const bool changed = child_node->halign != h || child_node->valign != 1;
    child_node->halign = h;
    child_node->valign = 1;
    if (changed) child_node->invalidate();
}

// --- script classes

namespace {

template <typename T, LuaBoundClass& Bound>
T& box_self(lua_State* L) {
    auto* self = lua_self<T>(L, Bound);
    // luaL_argerror raises a Lua error and does not return, so the dereference below is reached
    // only with an object.
    if (!self) luaL_argerror(L, 1, "container expected");
    return *self;
}

// A name argument: starts as the empty name, replaced by the script's text; released on scope end.
struct NameArgSlot {
    // Holding a counted reference from the start means the destructor has a name to release
    // whatever the argument turns out to be.
    NameHandle* handle = name_add_ref(g_empty_name);
    NameArgSlot(lua_State* L, int arg) { LuaBinding::read_name_arg(L, arg, &handle); }
    ~NameArgSlot() { name_release(handle); }
    // A copy would hold the same handle without a reference of its own, and the two destructors
    // would release it twice.
    NameArgSlot(const NameArgSlot&) = delete;
    NameArgSlot& operator=(const NameArgSlot&) = delete;
};

float number_arg(lua_State* L, int arg) { return static_cast<float>(luaL_checknumber(L, arg)); }

int state_select_image(lua_State* L) {
    // Lua truth applies: a missing argument or nil counts as false, but the number 0 counts as
    // true.
    box_self<UiStateIcon, g_ui_state_icon_class>(L).select_image(lua_toboolean(L, 2) != 0, lua_toboolean(L, 3) != 0);
    return 0;
}

int state_set_images(lua_State* L) {
    auto& self = box_self<UiStateIcon, g_ui_state_icon_class>(L);
    // A missing or nil name becomes the empty string, which means no image. A call with one name
    // therefore also drops the second image held before.
    self.set_images(luaL_optstring(L, 2, ""), luaL_optstring(L, 3, ""));
    return 0;
}

int content_centre(lua_State* L) {
    box_self<UiContentBox, g_ui_content_box_class>(L).centre_content();
    return 0;
}

int content_fit(lua_State* L) {
    box_self<UiContentBox, g_ui_content_box_class>(L).fit_content();
    return 0;
}

template <float UiBoxContent::*Field>
int content_get(lua_State* L) {
    UiBoxContent* c = box_self<UiContentBox, g_ui_content_box_class>(L).child_node;
    // A box made without an environment argument has no child and reads as 0, even for value_c,
    // which starts at 1 in a real content node.
    lua_pushnumber(L, c ? c->*Field : 0.0);
    return 1;
}

// Writing invalidates the content even when the value is unchanged.
template <float UiBoxContent::*Field>
int content_set(lua_State* L) {
    UiBoxContent* c = box_self<UiContentBox, g_ui_content_box_class>(L).child_node;
    // Read before the child is checked, so a value that is not a number raises an error with or
    // without a child.
    const float v = number_arg(L, 2);
    if (c) {
        c->*Field = v;
        c->invalidate();
    }
    return 0;
}

int text_set_text(lua_State* L) {
    auto& self = box_self<UiTextBox, g_ui_text_box_class>(L);
    self.set_text(luaL_checkstring(L, 2));
    return 0;
}

// Accepted for the shared widget vocabulary; it has no effect on a text box.
int text_set_text_fit_box(lua_State* L) {
    box_self<UiTextBox, g_ui_text_box_class>(L);
    const NameArgSlot text(L, 2), alternative(L, 3);
    // The numbers are read only for their type check: a call with anything but a number in
    // arguments 4 to 7 raises an error, although the text stays as it is.
    for (int arg = 4; arg <= 7; ++arg) number_arg(L, arg);
    (void)lua_toboolean(L, 8);
    return 0;
}

int text_set_text_fit(lua_State* L) {
    auto& self = box_self<UiTextBox, g_ui_text_box_class>(L);
    // The slots keep both names alive through the set_text_fit call and release them when the
    // function returns.
    const NameArgSlot text(L, 2), alternative(L, 3);
    const float start = number_arg(L, 4), minimum = number_arg(L, 5), alt_minimum = number_arg(L, 6);
    (void)lua_toboolean(L, 7);
    if (self.child_node) self.child_node->set_text_fit(text.handle, alternative.handle, start, minimum, alt_minimum);
    return 0;
}

// Stores the style id in the label and invalidates it, also when unchanged.
int text_set_style(lua_State* L) {
    auto& self = box_self<UiTextBox, g_ui_text_box_class>(L);
    const int32_t id = ui_enum_value(L, 2, g_ui_style_id_enum);
    if (self.child_node) {
        self.child_node->colour = id;
        self.child_node->invalidate();
    }
    return 0;
}

int text_get_alignment(lua_State* L) {
    const auto& self = box_self<UiTextBox, g_ui_text_box_class>(L);
    // Reports the horizontal alignment only, or the enum value 0 without a child.
    return LuaBinding::push_enum_value(L, &g_text_align_enum.descriptor, self.child_node ? self.child_node->halign : 0);
}

int text_set_alignment(lua_State* L) {
    auto& self = box_self<UiTextBox, g_ui_text_box_class>(L);
    // Writing the property also sets the vertical alignment back to centred, through the same
    // method C++ callers use.
    self.set_alignment(ui_enum_value(L, 2, g_text_align_enum));
    return 0;
}

constexpr LuaMethod kStateMethods[] = {{"select_image", state_select_image}, {"set_images", state_set_images}};
constexpr LuaMethod kContentMethods[] = {{"centre_content", content_centre}, {"fit_content", content_fit}};
// Each entry names the same member in its getter and its setter; a mismatch would compile, since
// all three are floats.
constexpr LuaProperty kContentProperties[] = {
    {"value_a", content_get<&UiBoxContent::value_a>, content_set<&UiBoxContent::value_a>},
    {"value_c", content_get<&UiBoxContent::value_c>, content_set<&UiBoxContent::value_c>},
    {"value_b", content_get<&UiBoxContent::value_b>, content_set<&UiBoxContent::value_b>}};
constexpr LuaMethod kTextMethods[] = {{"set_text", text_set_text},
                                      {"set_text_fit_box", text_set_text_fit_box},
                                      {"set_text_fit", text_set_text_fit},
                                      {"set_style", text_set_style}};
constexpr LuaProperty kTextProperties[] = {{"alignment", text_get_alignment, text_set_alignment}};

// Shared by all three boxes, although only the state icon has an image icon as its child.
LuaBoundClass* const kBoxPrerequisites[] = {&g_ui_constants_class, &g_ui_image_icon_class};

// Every container registers the same way over the element base.
template <typename T, LuaBoundClass& Bound>
LuaClassSpec box_class(const char* name, std::span<const LuaMethod> methods,
                       std::span<const LuaProperty> properties = {}) {
    // The spec stores spans, not copies, so the method and property tables passed in must outlive
    // it; the ones above are namespace constants.
    return LuaClassSpec{.name = name,
                        .bound = &Bound,
                        .base = &g_ui_element_base_class,
                        .storage = kLuaStorageFrameworkRef,
                        .alignment = 8,
                        .size_of = lua_size_of<T>,
                        .bound_part_offset = lua_bound_part_offset<T>(),
                        .push = ui_node_push_callback,
                        .construct = ui_construct_from_environment<T>,
                        .ctor_arg_count = 1,
                        .identity = LuaTypeIdentity::kFromInstance,
                        .read_identity = ui_class_identity<T>,
                        .methods = methods,
                        .properties = properties,
                        .prerequisites = kBoxPrerequisites};
}

const LuaClassSpec kStateSpec = box_class<UiStateIcon, g_ui_state_icon_class>("UiStateIcon", kStateMethods);
const LuaClassSpec kContentSpec =
    box_class<UiContentBox, g_ui_content_box_class>("UiContentBox", kContentMethods, kContentProperties);
const LuaClassSpec kTextSpec = box_class<UiTextBox, g_ui_text_box_class>("UiTextBox", kTextMethods, kTextProperties);
LUA_REGISTER_CLASS(kStateSpec);
LUA_REGISTER_CLASS(kContentSpec);
LUA_REGISTER_CLASS(kTextSpec);

}  // namespace
