/*
 * Holds the state of a two-sided tile and raises a change for a member when a script call alters
 * it. Scripts reach the setters through the method table at the end. Colours, numbers and the path
 * take effect at once, while an image waits as a pending handle until update finds it loaded.
 * Commands run the other way: a template executes one, its delegate calls run_handler, and that
 * calls the script function stored in handler_refs. Both detach and the destructor give back
 * handlers, images and pending handles.
 */
#include "ui/viewmodels/tile_model.h"

#include <cstring>

#include "objects/core/fw_member.h"
#include "objects/core/fw_notifying.h"
#include "script/binding/name_handle.h"
#include "script/binding/named_resource_script.h"
#include "ui/viewmodels/pulse_command_model.h"
#include "ui/viewmodels/script_handlers.h"
#include "ui/viewmodels/section_models.h"
#include "ui/viewmodels/view_model_script.h"

extern LuaBoundClass g_colour32_class;

namespace {
FwCommandDelegate no_delegate() { return FwCommandDelegate{}; }

// Takes the slot by reference and nulls it, so that detach followed by the destructor does not
// give back the same use twice.
void release_pending(NamedResourceHandle*& slot) {
    named_resource_release(slot);
    slot = nullptr;
}
}  // namespace

ViewModelTile::ViewModelTile()
    : commands{FwCommand(no_delegate()), FwCommand(no_delegate()), FwCommand(no_delegate()),
               FwCommand(no_delegate()), FwCommand(no_delegate()), FwCommand(no_delegate())} {
    // Only this constructor binds the commands; an instance made with Detached keeps empty
    // delegates.
    bind_commands();
}

ViewModelTile::ViewModelTile(Detached d)
    : ViewModelBase(d),
      commands{FwCommand(no_delegate()), FwCommand(no_delegate()), FwCommand(no_delegate()),
               FwCommand(no_delegate()), FwCommand(no_delegate()), FwCommand(no_delegate())} {}

// Each delegate needs its own on_command instance because the index is a template argument, and
// the command passes no index at run time. The delegates store this, so the tile has to stay at
// its address.
void ViewModelTile::bind_commands() {
    commands[0].execute_delegate = FwCommandDelegate::member<&ViewModelTile::on_command<0>>(this);
    commands[1].execute_delegate = FwCommandDelegate::member<&ViewModelTile::on_command<1>>(this);
    commands[2].execute_delegate = FwCommandDelegate::member<&ViewModelTile::on_command<2>>(this);
    commands[3].execute_delegate = FwCommandDelegate::member<&ViewModelTile::on_command<3>>(this);
    commands[4].execute_delegate = FwCommandDelegate::member<&ViewModelTile::on_command<4>>(this);
    commands[5].execute_delegate = FwCommandDelegate::member<&ViewModelTile::on_command<5>>(this);
}

ViewModelTile::~ViewModelTile() {
    side_b.image.reset();
    side_a.image.reset();
    // Handles still pending are given back too: a tile destroyed without detach keeps no use.
    release_pending(side_b.pending);
    release_pending(side_a.pending);
    for (int k = kCommandCount - 1; k >= 0; --k) view_model_drop_handler(handler_refs[k]);
}

// Registers the members under the names that the setters use in their notifications. The path and
// the commands get no setter, so templates can only read them.
FwType* ViewModelTile::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "ViewModelTile", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(ViewModelBase::type());
        using T = ViewModelTile;
        FwType* image = fw_type_generic(0, FwImageSource::type());
        FwMemberRecord::add_accessor(c, FwMemberKind::kObjectAccessor, kImageAMember, fw_getter<&T::get_image_a>(),
                                     fw_setter<&T::put_image_a>(), image);
        FwMemberRecord::add_accessor(c, FwMemberKind::kObjectAccessor, kImageBMember, fw_getter<&T::get_image_b>(),
                                     fw_setter<&T::put_image_b>(), image);
        FwMemberRecord::add_value_accessor(c, kColourAMember, new FwColourTraits(), fw_getter<&T::get_colour_a>(),
                                           fw_setter<&T::put_colour_a>());
        FwMemberRecord::add_value_accessor(c, kColourBMember, new FwColourTraits(), fw_getter<&T::get_colour_b>(),
                                           fw_setter<&T::put_colour_b>());
        FwMemberRecord::add_accessor(c, FwMemberKind::kIntAccessor, kNumberAMember, fw_getter<&T::get_number_a>(),
                                     fw_setter<&T::put_number_a>());
        FwMemberRecord::add_accessor(c, FwMemberKind::kIntAccessor, kNumberBMember, fw_getter<&T::get_number_b>(),
                                     fw_setter<&T::put_number_b>());
        FwMemberRecord::add_accessor(c, FwMemberKind::kStringAccessor, kPathMember, fw_getter<&T::get_path>(), {});
        FwMemberRecord::add_accessor(c, FwMemberKind::kIntAccessor, kTileNumberMember,
                                     fw_getter<&T::get_tile_number>(), fw_setter<&T::put_tile_number>());
        // get_command takes its index as a template argument, which a loop variable cannot supply.
        // The array makes the getters available by run-time index, in the order of
        // kCommandMembers.
        const FwMemberFunction commands[kCommandCount] = {
            fw_getter<&T::get_command<0>>(), fw_getter<&T::get_command<1>>(), fw_getter<&T::get_command<2>>(),
            fw_getter<&T::get_command<3>>(), fw_getter<&T::get_command<4>>(), fw_getter<&T::get_command<5>>()};
        for (int k = 0; k < kCommandCount; ++k) {
            FwMemberRecord::add_accessor(c, FwMemberKind::kObjectAccessor, kCommandMembers[k], commands[k], {},
                                         fw_type_command_member());
        }
    });
}

// Replaces a resource that update has not applied yet, so the latest call wins. The side's current
// image stays until the new resource has loaded, and a null handle only cancels the wait.
void ViewModelTile::set_pending(Side s, NamedResourceHandle* handle) {
    NamedResourceHandle*& slot = side(s).pending;
    if (handle) handle->references += 1;  // before the release, so the same handle keeps its use
    named_resource_release(slot);
    slot = handle;
}

void ViewModelTile::set_colour_from_bytes(Side s, const Colour32& bytes) {
    const FwColourValue colour{bytes.r * kByteToUnit, bytes.g * kByteToUnit, bytes.b * kByteToUnit, 1.0f};
    FwColourValue& stored = side(s).colour;
    // Exact float comparison works here because equal bytes always give equal products.
    if (colour.r == stored.r && colour.g == stored.g && colour.b == stored.b && colour.a == stored.a) return;
    // The value is stored before the notification, so a listener that reads the member at once
    // gets the new colour.
    stored = colour;
    fw_notify_property_changed(this, s == Side::kA ? kColourAMember : kColourBMember);
}

void ViewModelTile::set_side_number(int32_t kind, int32_t value) {
    const Side s = kind == 1 ? Side::kA : Side::kB;
    int32_t& stored = side(s).number;
    // Setting side a to 7 twice raises the number member once; the second call ends here.
    if (stored == value) return;
    stored = value;
    fw_notify_property_changed(this, s == Side::kA ? kNumberAMember : kNumberBMember);
}

void ViewModelTile::set_tile_number(int32_t value) {
    if (tile_number == value) return;
    tile_number = value;
    fw_notify_property_changed(this, kTileNumberMember);
}

// Builds the path in a local buffer and compares it with the stored text. The name "abc" gives 48
// + 3 + 8 = 59 characters ending in "tile_face__abc.texture". An empty name still gives the 56
// fixed characters.
void ViewModelTile::set_path_from_name(const char* name, uint32_t length) {
    PathString text;
    text.init();
    text.append(kPathPrefix);
    text.append(name, length);
    text.append(kPathSuffix);
    Name interned(text.data, static_cast<uint32_t>(text.length));
    // The handle is borrowed from interned, which has to live until the text has been compared and
    // copied.
    NameHandle* h = interned.get();
    const uint32_t n = h->length();
    // Lengths are compared first, so memcmp reads only as many characters as both texts have.
    if (n == path_text.length && std::memcmp(h->c_str(), path_text.c_str(), n) == 0) return;
    path_text.assign(h->c_str(), n);
    fw_notify_property_changed(this, kPathMember);
}

// Polls for loaded resources; the time argument is not used. A handle that is not loaded yet stays
// pending and is looked at again on the next call.
void ViewModelTile::update(float) {
    struct Slot {
        TileSide* side;
        const char* member;
    };
    const Slot slots[2] = {{&side_a, kImageAMember}, {&side_b, kImageBMember}};
    for (const Slot& s : slots) {
        NamedResourceHandle* handle = s.side->pending;
        if (!handle || !handle->is_loaded()) continue;
        Name member(s.member);
        apply_loaded_image(static_cast<FwScriptObject*>(this), &s.side->image, handle, member.get());
        // Dropping the handle makes each resource apply once; otherwise every later update would
        // set the same image again.
        release_pending(s.side->pending);
    }
}

void ViewModelTile::run_handler(int k) {
    // Guards the array access, as the method is public and can be called with an index that no
    // command uses.
    if (k < 0 || k >= kCommandCount) return;
    view_model_call_handler(handler_refs[k]);
}

// Gives back everything the tile holds before the base class detaches. The pending slots are null
// afterwards, so the destructor finds no use left in them.
void ViewModelTile::detach() {
    for (int& ref : handler_refs) view_model_drop_handler(ref);
    side_a.image.reset();
    side_b.image.reset();
    release_pending(side_a.pending);
    release_pending(side_b.pending);
    ViewModelBase::detach();
}

// ---- script class ---------------------------------------------------------------------------------

LuaBoundClass g_view_model_tile_class;

namespace {
ViewModelTile* self(lua_State* L) { return view_model_self<ViewModelTile>(L, g_view_model_tile_class); }


int set_path(lua_State* L) {
    ViewModelTile* t = self(L);
    size_t n = 0;
    // Raises a script error unless argument 2 is a string or a number. The length is passed along,
    // so the name need not end at its first zero byte.
    const char* name = luaL_checklstring(L, 2, &n);
    t->set_path_from_name(name, static_cast<uint32_t>(n));
    return 0;
}
template <ViewModelTile::Side S>
int set_colour(lua_State* L) {
    // The side is a template argument because a Lua function receives nothing but the state. Each
    // side thus gets its own entry in the method table.
    ViewModelTile* t = self(L);
    auto* bytes = static_cast<const Colour32*>(LuaBinding::to_native(L, &g_colour32_class.descriptor, 2, nullptr));
    // Raises a script error and does not return, so the dereference below never sees null.
    if (!bytes) luaL_typerror(L, 2, "Colour32");
    t->set_colour_from_bytes(S, *bytes);
    return 0;
}
template <ViewModelTile::Side S>
int set_pending(lua_State* L) {
    // set_pending adds the tile's own use of the handle, so nothing is counted here.
    ViewModelTile* t = self(L);
    t->set_pending(S, named_resource_arg(L, 2));
    return 0;
}
int set_side_number(lua_State* L) {
    ViewModelTile* t = self(L);
    // Read in its own statement because C++ leaves the order of call arguments open. This way a
    // bad argument 2 is reported before a bad argument 3.
    const auto kind = lua_check_int32(L, 2);
    t->set_side_number(kind, lua_check_int32(L, 3));
    return 0;
}
int set_tile_number(lua_State* L) {
    ViewModelTile* t = self(L);
    t->set_tile_number(lua_check_int32(L, 2));
    return 0;
}
int bind_sources(lua_State* L) {
    ViewModelTile* t = self(L);
    // Arguments 2 and 3 are read in separate statements, which keeps them in order ahead of
    // argument 4.
    void* a = LuaBinding::optional_any_native(L, 2);
    void* b = LuaBinding::optional_any_native(L, 3);
    t->set_callback_source(a, b, LuaBinding::optional_any_native(L, 4));
    return 0;
}
int update(lua_State* L) {
    ViewModelTile* t = self(L);
    t->update(view_model_float_arg(L, 2));
    return 0;
}

using S = ViewModelTile::Side;
// The first five names are the image set's (its methods three to seven).
constexpr LuaMethod kMethods[] = {
    {"set_image_c", set_path},
    {"set_colour_b", set_colour<S::kB>},
    {"set_image_b", set_pending<S::kB>},
    {"set_colour_a", set_colour<S::kA>},
    {"set_image_a", set_pending<S::kA>},
    {"set_side_number", set_side_number},
    {"set_tile_number", set_tile_number},
    {"bind", bind_sources},
    {"update", update},
};

// Joins the script name, the bound class and the method table; the registration at the end hands
// this to the script side together with the type function.
const LuaClassSpec kTileSpec =
    view_model_class_spec<ViewModelTile>("ViewModelTile", &g_view_model_tile_class, kMethods, {});
const FwTypeRegistration s_tile_type([] { ViewModelTile::type(); });
}  // namespace

FW_REGISTER_SCRIPT_CLASS(kTileSpec, ViewModelTile::type);
