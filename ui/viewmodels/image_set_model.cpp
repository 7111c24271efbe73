/*
 * Holds two colours, three images and two flags that the interface binds by name and scripts set.
 * A script hands over an image as a resource handle, which waits in a pending slot until `update`
 * finds it loaded, turns it into an image source and gives the handle back. Images from scripts
 * therefore appear only while `update` keeps being called. The panel control at the end declares
 * properties under the same names as the model's members.
 */
#include "ui/viewmodels/image_set_model.h"

#include "objects/core/fw_notifying.h"
#include "platform/text/ui_values.h"
#include "script/binding/named_resource_script.h"
#include "ui/viewmodels/pulse_command_model.h"
#include "ui/viewmodels/section_models.h"
#include "ui/viewmodels/view_model_script.h"

extern LuaBoundClass g_colour32_class;

namespace {
// Each call makes an image of its own, so the three slots start with separate objects and a
// binding finds one before any resource has loaded.
FwImageSource* empty_image() { return fw_image_create_empty(fw_mem_alloc(sizeof(FwImageSource))); }
}  // namespace

ImageSetModel::ImageSetModel() {
    fw_publish(image_a, empty_image());
    fw_publish(image_b, empty_image());
    fw_publish(image_c, empty_image());
}

// Makes no empty images, unlike the default constructor.
ImageSetModel::ImageSetModel(Detached d) : ViewModelBase(d) {}

ImageSetModel::~ImageSetModel() {
    image_c.reset();
    image_b.reset();
    image_a.reset();
    // Handles still pending are given back too: a model destroyed without detach keeps no use.
    set_pending(pending_a, nullptr);
    set_pending(pending_b, nullptr);
    set_pending(pending_c, nullptr);
}

FwType* ImageSetModel::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "ImageSetModel", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(ViewModelBase::type());
        using M = ImageSetModel;
        FwMemberRecord::add_value_accessor(c, kColourAName, new FwColourTraits(), fw_getter<&M::get_colour_a>(),
                                           fw_setter<&M::set_colour_a>());
        FwMemberRecord::add_value_accessor(c, kColourBName, new FwColourTraits(), fw_getter<&M::get_colour_b>(),
                                           fw_setter<&M::set_colour_b>());
        FwType* image = fw_type_generic(0, FwImageSource::type());
        FwMemberRecord::add_accessor(c, FwMemberKind::kObjectAccessor, kImageAName, fw_getter<&M::get_image_a>(),
                                     fw_setter<&M::set_image_a_object>(), image);
        FwMemberRecord::add_accessor(c, FwMemberKind::kObjectAccessor, kImageBName, fw_getter<&M::get_image_b>(),
                                     fw_setter<&M::set_image_b_object>(), image);
        FwMemberRecord::add_accessor(c, FwMemberKind::kObjectAccessor, kImageCName, fw_getter<&M::get_image_c>(),
                                     fw_setter<&M::set_image_c_object>(), image);
        FwMemberRecord::add_accessor(c, FwMemberKind::kByteAccessor, kFlagAName, fw_getter<&M::get_flag_a>(),
                                     fw_setter<&M::set_flag_a>());
        FwMemberRecord::add_accessor(c, FwMemberKind::kByteAccessor, kFlagBName, fw_getter<&M::get_flag_b>(),
                                     fw_setter<&M::set_flag_b>());
    });
}

void ImageSetModel::set_colour(FwColourValue& field, const FwColourValue* colour, const char* name) {
    field = *colour;
    fw_notify_property_changed(this, name);
}

// Only the three colour bytes are read and alpha is set to 1, so a colour given this way is
// opaque.
void ImageSetModel::set_colour_bytes(FwColourValue& field, const Colour32* bytes, const char* name) {
    field = {bytes->r * kByteToUnit, bytes->g * kByteToUnit, bytes->b * kByteToUnit, 1.0f};
    fw_notify_property_changed(this, name);
}

void ImageSetModel::set_image(FwPtr<FwImageSource>& slot, FwImageSource* image, const char* name) {
    slot.assign(image);
    fw_notify_property_changed(this, name);
}

// The model keeps one reference for each handle it stores. Setting the same handle again takes its
// count from 1 to 2 and back to 1; releasing first would take it to 0 while it is still wanted. A
// new handle replaces one that has not loaded yet, and the earlier image is then never shown.
void ImageSetModel::set_pending(NamedResourceHandle*& slot, NamedResourceHandle* handle) {
    if (handle) handle->references += 1;  // before the release, so the same handle keeps its use
    named_resource_release(slot);
    slot = handle;
}

void ImageSetModel::set_flag_a(bool value) {
    // Stored as a byte of 0 or 1, since the member is registered as a byte accessor.
    flag_a = value ? 1 : 0;
    fw_notify_property_changed(this, kFlagAName);
}

void ImageSetModel::set_flag_b(bool value) {
    flag_b = value ? 1 : 0;
    fw_notify_property_changed(this, kFlagBName);
}

// Polls the three pending slots, each on its own: one still loading does not hold up the others
// and is looked at again on the next call.
void ImageSetModel::update(float) {
    struct Slot {
        NamedResourceHandle** pending;
        void (ImageSetModel::*set)(FwImageSource*);
    };
    // Pairs each pending slot with the setter of its image, so that one loop serves all three and
    // the change notification is raised under the right name.
    const Slot slots[3] = {{&pending_a, &ImageSetModel::set_image_a},
                           {&pending_b, &ImageSetModel::set_image_b},
                           {&pending_c, &ImageSetModel::set_image_c}};
    for (const Slot& s : slots) {
        NamedResourceHandle* handle = *s.pending;
        if (!handle || !handle->is_loaded()) continue;
        // The result may be null. It is set all the same, which empties the image, and the handle
        // is given back, so the conversion is not tried again.
        FwImageSource* image = image_from_resource(handle);
        (this->*s.set)(image);
        // Only after the conversion, which still needs the resource. Clearing the slot next keeps
        // the destructor and `detach` from releasing the handle a second time.
        named_resource_release(handle);
        *s.pending = nullptr;
        // Gives back the reference that came with the new image; the model's slot keeps its own
        // from `assign`.
        if (image) image->release();
    }
}

// Pending handles go as well as images, so a later `update` finds nothing to set unless a script
// has stored a new handle. The images are dropped without a change notification, and the base
// class detaches last.
void ImageSetModel::detach() {
    set_pending(pending_a, nullptr);
    set_pending(pending_b, nullptr);
    set_pending(pending_c, nullptr);
    image_a.reset();
    image_b.reset();
    image_c.reset();
    ViewModelBase::detach();
}

// ---- script class ---------------------------------------------------------------------------------

LuaBoundClass g_image_set_model_class;

namespace {
ImageSetModel* self(lua_State* L) { return view_model_self<ImageSetModel>(L, g_image_set_model_class); }

// The member is a template argument because a Lua C function is a plain function pointer with no
// room for one. Each instance can then stand in the constant tables below.
template <bool (ImageSetModel::*Get)() const>
int get_flag(lua_State* L) {
    lua_pushboolean(L, (self(L)->*Get)());
    return 1;
}
template <void (ImageSetModel::*Set)(bool)>
int set_flag(lua_State* L) {
    return script_call_member_bool<Set>(L, self(L));
}

int bind_sources(lua_State* L) {
    ImageSetModel* m = self(L);
    // The first two are read in statements of their own, which fixes the order of the stack reads;
    // C++ leaves the order open among the arguments of one call.
    void* a = LuaBinding::optional_any_native(L, 2);
    void* b = LuaBinding::optional_any_native(L, 3);
    m->set_callback_source(a, b, LuaBinding::optional_any_native(L, 4));
    return 0;
}
int update(lua_State* L) {
    ImageSetModel* m = self(L);
    m->update(view_model_float_arg(L, 2));
    return 0;
}
template <void (ImageSetModel::*Set)(NamedResourceHandle*)>
int set_pending(lua_State* L) {
    ImageSetModel* m = self(L);
    (m->*Set)(named_resource_arg(L, 2));
    return 0;
}
template <void (ImageSetModel::*Set)(const Colour32*)>
int set_colour(lua_State* L) {
    ImageSetModel* m = self(L);
    auto* bytes = static_cast<const Colour32*>(LuaBinding::to_native(L, &g_colour32_class.descriptor, 2, nullptr));
    // Raises a Lua error and does not return, so the setter below is not reached with a null
    // colour.
    if (!bytes) luaL_typerror(L, 2, "Colour32");
    (m->*Set)(bytes);
    return 0;
}

using M = ImageSetModel;
constexpr LuaProperty kProperties[] = {{"flag_a", get_flag<&M::get_flag_a>, set_flag<&M::set_flag_a>},
                                       {"flag_b", get_flag<&M::get_flag_b>, set_flag<&M::set_flag_b>}};
// The `set_image_` names lead to the pending setters: the image changes at the first `update`
// after its resource has loaded, whereas a colour changes at once.
constexpr LuaMethod kMethods[] = {
    {"bind", bind_sources},
    {"update", update},
    {"set_image_c", set_pending<&M::set_pending_c>},
    {"set_colour_b", set_colour<&M::set_colour_b_from_bytes>},
    {"set_image_b", set_pending<&M::set_pending_b>},
    {"set_colour_a", set_colour<&M::set_colour_a_from_bytes>},
    {"set_image_a", set_pending<&M::set_pending_a>},
};

const LuaClassSpec kImageSetSpec =
    view_model_class_spec<ImageSetModel>("ImageSetModel", &g_image_set_model_class, kMethods, kProperties);
const FwTypeRegistration s_image_set_type([] { ImageSetModel::type(); });
}  // namespace

FW_REGISTER_SCRIPT_CLASS(kImageSetSpec, ImageSetModel::type);

// ---- panel control ---------------------------------------------------------------------------------

FwProperty* g_fw_prop_image_panel_colour_a;
FwProperty* g_fw_prop_image_panel_colour_b;
FwProperty* g_fw_prop_image_panel_image_a;
FwProperty* g_fw_prop_image_panel_image_b;
FwProperty* g_fw_prop_image_panel_image_c;
FwProperty* g_fw_prop_image_panel_flag_a;
FwProperty* g_fw_prop_image_panel_flag_b;

// Declares one property for each bindable member of the model. The names are taken from the
// model's own constants, so renaming a member there keeps both sides matched.
FwType* FwImagePanelControl::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwImagePanelControl", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwControlBase::type());
        // Calls `type()` from inside its own set-up. This relies on the cached pointer being
        // stored before this function runs; otherwise the call would start the set-up again
        // without end.
        FwElementTypeData* table = FwElementTypeData::attach(c, FwImagePanelControl::type());
        const FwColourValue black = four_float_default();
        FwObject* none = nullptr;
        const uint8_t off = 0;
        fw_declare_property(table, &g_fw_prop_image_panel_colour_a, M::kColourAName, fw_type_colour_value(),
                            new FwColourTraits(), &black, nullptr);
        fw_declare_property(table, &g_fw_prop_image_panel_colour_b, M::kColourBName, fw_type_colour_value(),
                            new FwColourTraits(), &black, nullptr);
        // Addresses of the global pointers, not their values, because each declaration fills in
        // its global.
        FwProperty** images[3] = {&g_fw_prop_image_panel_image_a, &g_fw_prop_image_panel_image_b,
                                  &g_fw_prop_image_panel_image_c};
        const char* image_names[3] = {M::kImageAName, M::kImageBName, M::kImageCName};
        for (int i = 0; i < 3; ++i) {
            // Each image property gets a traits object of its own, and its default is a null
            // image, whereas the model starts with empty image objects.
            fw_declare_property(table, images[i], image_names[i], FwImageSource::type(),
                                new FwObjectTraits(FwImageSource::type()), &none, nullptr);
        }
        fw_declare_property(table, &g_fw_prop_image_panel_flag_a, M::kFlagAName, fw_type_bool_value(),
                            new FwBoolTraits(), &off, nullptr);
        fw_declare_property(table, &g_fw_prop_image_panel_flag_b, M::kFlagBName, fw_type_bool_value(),
                            new FwBoolTraits(), &off, nullptr);
    });
}

// The caller receives the new control together with its creation reference.
FwObject* fw_image_panel_control_create() { return fw_new<FwImagePanelControl>(); }

namespace {
const FwTypeRegistration s_image_panel_type([] { FwImagePanelControl::type(); });
}  // namespace
