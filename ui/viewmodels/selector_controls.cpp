/*
 * Three controls and an item collection register their types, properties and events here, and
 * property changes then drive their behaviour. An index change picks the selected item, a colour
 * change is written into the control's paint object, and a flag change switches the visual state.
 * Commands run the other way: executing one calls the control's raise_event, which raises that
 * control's event with the control as source. The property handles are file-wide globals passed
 * out for filling inside the type() functions, so a type() must have run before its handles are
 * used.
 */
#include "ui/viewmodels/selector_controls.h"

#include "objects/core/fw_assert.h"
#include "objects/program/fw_paint.h"
#include "objects/ui/fw_image_source.h"
#include "ui/viewmodels/pulse_command_model.h"

// These stay null until the matching type() declares the properties, which is why the constructors
// call type() and why some helpers test a handle before using it.
FwProperty* g_fw_prop_selector_index = nullptr;
FwProperty* g_fw_prop_selector_items = nullptr;
FwProperty* g_fw_prop_selector_selected = nullptr;
FwEventId g_fw_event_selector_command{};
FwProperty* g_fw_prop_colour_control_colour = nullptr;
FwProperty* g_fw_prop_colour_control_paint = nullptr;
FwEventId g_fw_event_colour_control_command{};
FwProperty* g_fw_prop_toggle_state = nullptr;
FwProperty* g_fw_prop_toggle_second = nullptr;
FwProperty* g_fw_prop_toggle_colour = nullptr;
FwProperty* g_fw_prop_toggle_paint = nullptr;
FwProperty* g_fw_prop_toggle_image = nullptr;

namespace {
constexpr const char kPropertySource[] = "objects/core/fw_property.cpp";
constexpr int32_t kMissingIdLine = 69;
constexpr int32_t kEventKind = 2;

template <typename C>
FwPtr<FwCommand> make_command(C* control) {
    // This runs in the constructors' initializer lists, so it only binds the control pointer and
    // calls nothing on the control. adopt takes over the reference that fw_new returns.
    return FwPtr<FwCommand>::adopt(fw_new<FwCommand>(FwCommandDelegate::member<&C::raise_event>(control)));
}

void raise_control_event(FwObject* control, const FwEventId* event) {
    // The arguments live on the stack and are valid only while the raise runs, so a handler must
    // not keep their address. The handled byte starts at 0 and is not read afterwards.
    FwControlEventArgs args{control, event, 0};
    fw_event_raise(control, event, &args);
}

// A new paint into the paint property; the property keeps the only reference.
void install_paint(FwObject* control, FwProperty* paint_property) {
    FwPaint* paint = fw_paint_create(fw_mem_alloc(sizeof(FwPaint)));
    if (!paint_property) {
        fw_assert_failed(kPropertySource, kMissingIdLine, 0, "paint property registered");
        if (paint) paint->release();
        return;
    }
    // The check takes the address of an FwObject pointer, and an FwPaint pointer variable cannot
    // be passed that way, so the paint is first converted to its base type.
    FwObject* value = paint;
    if (fw_property_check_object(control, &value, paint_property)) {
        FwValue::set_object(control, paint_property, paint);
    }
    // This drops the creation reference on both outcomes. When the check refused the paint,
    // nothing else here holds it.
    if (paint) paint->release();
}

// The colour is read straight from the property's 16 bytes of storage, four floats of 4 bytes
// each. If there is no storage the paint keeps its present colour.
void forward_colour(FwObject* control, FwProperty* paint_property, FwProperty* colour_property) {
    FwObject* paint = fw_get_object_value(control, paint_property);
    const auto* colour = static_cast<const FwColourValue*>(fw_property_storage(control, colour_property, 16));
    if (colour) fw_write_paint_colour(paint, *colour);
}
}  // namespace

void fw_write_paint_colour(FwObject* paint, const FwColourValue& colour) {
    if (!paint) return;  // the constructor always sets one; a definition may clear it
    if (!g_fw_prop_paint_colour) {
        fw_assert_failed(kPropertySource, FwValue::kAssertLine, 0, "paint colour property registered");
        return;
    }
    // The object must accept the property and the property must accept a colour value. If either
    // check fails, the write is dropped and the paint stays as it was.
    if (!fw_property_check(paint, g_fw_prop_paint_colour)) return;
    if (!fw_property_check_type(paint, fw_type_colour_value(), g_fw_prop_paint_colour)) return;
    // The arguments hold plain pointers to this local and to the caller's colour, so both must
    // outlive the fw_set_value call.
    FwColourValue old{};
    FwSetValueArgs args{};
    args.object = paint;
    args.property = g_fw_prop_paint_colour;
    args.old_value = &old;
    args.new_value = &colour;
    fw_set_value(args);
}

// ---- item collection ------------------------------------------------------------------------------

FwType* SelectorItemCollection::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "SelectorItemCollection", fw_type_factory_class,
                          [](FwTypeInitContext* c) { c->set_base(FwCollection::type()); });
}

FwObject* selector_item_collection_create() { return fw_new<SelectorItemCollection>(); }

// ---- cycling selector -----------------------------------------------------------------------------

FwCyclingSelector::FwCyclingSelector() : command(make_command(this)) { type(); }

// The command is bound to this control, so its reference is given up first, before the members and
// the base are torn down.
FwCyclingSelector::~FwCyclingSelector() { command.reset(); }

FwType* FwCyclingSelector::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwCyclingSelector", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwControlBase::type());
        // This calls back into type() from inside its own initializer, which only ends if
        // fw_type_cached already has the type at hand by this point.
        FwElementTypeData* t = FwElementTypeData::attach(c, FwCyclingSelector::type());
        const int32_t zero = 0;
        FwObject* none = nullptr;
        fw_declare_property(t, &g_fw_prop_selector_index, PulseCommandModel::kIndexMember, fw_type_int_value(),
                            new FwIntTraits(), &zero,
                            [](FwObject* o, const FwPropertyChangedArgs&) {
                                static_cast<FwCyclingSelector*>(o)->sync_selection();
                            });
        fw_declare_property(t, &g_fw_prop_selector_items, "Items", SelectorItemCollection::type(),
                            new FwObjectTraits(SelectorItemCollection::type()), &none, nullptr);
        fw_declare_property(t, &g_fw_prop_selector_selected, "SelectedItem", fw_core_object_type(),
                            new FwObjectTraits(), &none, nullptr, 1);
        fw_event_declare(t, &g_fw_event_selector_command, "SelectorCommand", kEventKind);
        fw_type_add_command_member(c, kFwControlCommandMember, fw_getter<&FwCyclingSelector::get_command>());
        // A layout document gives the control its item collection on the line under it.
        FwPropertyNameRecord::attach(c, "Items");
    });
}

void FwCyclingSelector::sync_selection() {
    // The cast relies on the items property being declared with SelectorItemCollection, which
    // derives from FwCollection.
    auto* items = static_cast<FwCollection*>(fw_get_object_value(this, g_fw_prop_selector_items));
    // The empty case must leave before the modulo below, which would otherwise divide by zero. The
    // previous selection stays in place.
    if (!items || items->count() == 0) return;
    const int32_t index = FwValue::get_int(this, g_fw_prop_selector_index);
    // Without this test the unsigned cast would turn -1 into 4294967295, which with four items
    // would select item 3.
    if (index < 0) return;
    // The index wraps, so a caller can keep counting up: with three items, index 2 selects item 2,
    // index 3 selects item 0 and index 7 selects item 1.
    FwObject* item = items->at(static_cast<uint32_t>(index) % items->count());
    if (!g_fw_prop_selector_selected) {
        fw_assert_failed(kPropertySource, kMissingIdLine, 0, "selected item property registered");
        return;
    }
    FwValue::set_boxed_impl(this, g_fw_prop_selector_selected, item);
}

void FwCyclingSelector::raise_event(FwObject*) { raise_control_event(this, &g_fw_event_selector_command); }

FwObject* fw_cycling_selector_create() { return fw_new<FwCyclingSelector>(); }

// ---- command colour control -----------------------------------------------------------------------

FwCustomControlC::FwCustomControlC() : command(make_command(this)) {
    // type() has to come before install_paint, because the paint handle is passed by value and
    // would still be null on first use.
    type();
    install_paint(this, g_fw_prop_colour_control_paint);
}

FwCustomControlC::~FwCustomControlC() { command.reset(); }

FwType* FwCustomControlC::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwCustomControlC", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwControlBase::type());
        FwElementTypeData* t = FwElementTypeData::attach(c, FwCustomControlC::type());
        const FwColourValue black = four_float_default();
        FwObject* none = nullptr;
        // The callback covers later changes only. The default colour reaches the paint through
        // on_template_applied, which also calls apply_colour.
        fw_declare_property(t, &g_fw_prop_colour_control_colour, PulseCommandModel::kColourMember,
                            fw_type_colour_value(), new FwColourTraits(), &black,
                            [](FwObject* o, const FwPropertyChangedArgs&) {
                                static_cast<FwCustomControlC*>(o)->apply_colour();
                            });
        fw_declare_property(t, &g_fw_prop_colour_control_paint, "Paint", FwPaint::type(),
                            new FwObjectTraits(FwPaint::type()), &none, nullptr, 1);
        fw_event_declare(t, &g_fw_event_colour_control_command, "ColourCommand", kEventKind);
        fw_type_add_command_member(c, kFwControlCommandMember, fw_getter<&FwCustomControlC::get_command>());
    });
}

void FwCustomControlC::apply_colour() {
    forward_colour(this, g_fw_prop_colour_control_paint, g_fw_prop_colour_control_colour);
}

void FwCustomControlC::raise_event(FwObject*) { raise_control_event(this, &g_fw_event_colour_control_command); }

FwObject* fw_custom_control_c_create() { return fw_new<FwCustomControlC>(); }

// ---- toggle control -------------------------------------------------------------------------------

FwToggleControl::FwToggleControl() {
    // The same order as in the colour control: the handle must be declared before the paint is
    // stored through it.
    type();
    install_paint(this, g_fw_prop_toggle_paint);
}

FwToggleControl::~FwToggleControl() { command.reset(); }

FwType* FwToggleControl::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwToggleControl", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwControlBase::type());
        FwElementTypeData* t = FwElementTypeData::attach(c, FwToggleControl::type());
        const uint8_t yes = 1;
        const uint8_t no = 0;
        const FwColourValue black = four_float_default();
        FwObject* none = nullptr;
        // Both bytes are reduced to a bool before comparing, so going from 1 to another nonzero
        // value does not restart the transition. A real change is shown with transitions.
        fw_declare_property(t, &g_fw_prop_toggle_state, "IsOn", fw_type_bool_value(), new FwBoolTraits(), &yes,
                            [](FwObject* o, const FwPropertyChangedArgs& a) {
                                const bool before = *static_cast<const uint8_t*>(a.old_value) != 0;
                                const bool after = *static_cast<const uint8_t*>(a.new_value) != 0;
                                if (before != after) static_cast<FwToggleControl*>(o)->go_to_flag_state(after, true);
                            });
        fw_declare_property(t, &g_fw_prop_toggle_second, "IsAlternate", fw_type_bool_value(), new FwBoolTraits(),
                            &no, nullptr);
        fw_declare_property(t, &g_fw_prop_toggle_colour, PulseCommandModel::kColourMember, fw_type_colour_value(),
                            new FwColourTraits(), &black, [](FwObject* o, const FwPropertyChangedArgs&) {
                                static_cast<FwToggleControl*>(o)->apply_colour();
                            });
        // The declared type here is the general object type, not FwPaint, so the checks in
        // fw_write_paint_colour decide whether the stored object can take the colour.
        fw_declare_property(t, &g_fw_prop_toggle_paint, "Paint", fw_core_object_type(), new FwObjectTraits(), &none,
                            nullptr, 1);
        fw_declare_property(t, &g_fw_prop_toggle_image, "Image", FwImageSource::type(),
                            new FwObjectTraits(FwImageSource::type()), &none, nullptr);
    });
}

void FwToggleControl::apply_colour() { forward_colour(this, g_fw_prop_toggle_paint, g_fw_prop_toggle_colour); }

void FwToggleControl::go_to_flag_state(bool flag, bool use_transitions) {
    FwElement* root = state_target();
    // With no target the request is dropped and not remembered. The state catches up in
    // on_template_applied, which reads the flag again.
    if (!root) return;
    fw_go_to_state(nullptr, root, fw_symbol_from_name(flag ? kOnState : kOffState), use_transitions);
}

// Defaults raise no change, so the colour and state are pushed here once. A control whose flag was
// never set enters ToggleOn, as IsOn defaults to true, and without transitions it shows that state
// at once.
void FwToggleControl::on_template_applied() {
    apply_colour();
    go_to_flag_state(FwValue::get_bool(this, g_fw_prop_toggle_state), false);
}

FwObject* fw_toggle_control_create() { return fw_new<FwToggleControl>(); }

namespace {
// Running the type() functions here declares the properties and events without needing an instance
// first. The order is not critical for the selector, whose own type() asks for the collection type
// when declaring its items.
const FwTypeRegistration s_selector_types([] {
    SelectorItemCollection::type();
    FwCyclingSelector::type();
    FwCustomControlC::type();
    FwToggleControl::type();
});
}  // namespace
