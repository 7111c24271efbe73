/*
 * Keeps the table that pairs each creatable framework class with its type getter and creation
 * function, and adds or removes the whole table at the core. Most entries use the create template;
 * a few have their own function because the new object needs an argument or starting values. The
 * keyboard's entry starts empty and is filled from outside through fw_set_keyboard_factory, which
 * has to happen before fw_register_factories for the keyboard to be included.
 */
#include "objects/ui/fw_factories.h"

#include "objects/interaction/fw_actions.h"
#include "objects/interaction/fw_attachable.h"
#include "objects/interaction/fw_converters.h"
#include "objects/interaction/fw_reversed_animation.h"
#include "objects/interaction/fw_triggers.h"
#include "objects/program/fw_element.h"
#include "objects/program/fw_values.h"
#include "objects/ui/fw_image_converters.h"
#include "script/binding/engine_services.h"

namespace {
template <typename T>
FwObject* create() {
    return fw_new<T>();
}

// Bound types: element type, then the generic type over it.
FwType* bound_element(int kind) {
    switch (kind) {
        case 0: return FwElement::type();
        case 1: return FwCollection::type();
        default: return FwControlBase::type();
    }
}
FwType* s_bound_types[3];
// Looks the type up by its composed symbol on first use and keeps it per kind. kind must be 0, 1
// or 2, as it indexes both the cache and the prefix list: kind 1 joins "BoundList<" with the
// element type FwCollection. The symbol is therefore not the same text as the entry name in the
// table, such as Bound<B>.
FwType* bound_type(int kind) {
    if (!s_bound_types[kind])
        s_bound_types[kind] = fw_type_get_by_symbol(fw_composed_type_symbol(kFwTypeBoundPrefixes[kind], bound_element(kind)),
                                                    fw_type_factory_class, fw_type_bound_init);
    return s_bound_types[kind];
}
template <int Kind>
FwObject* create_bound() {
    return fw_new<FwTypeBoundObject>(bound_type(Kind), bound_element(Kind));
}

// Any value the core can read as a number, as a boxed float.
class FloatBoxConverter final : public FwValueConverter {
public:
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "FloatBoxConverter", fw_type_factory_class, fw_converter_type_init);
    }
    FwType* get_type() const override { return type(); }
    // Only the value is used; the two arguments after it are ignored, and the helper's answer is
    // returned as it is.
    bool convert(FwObject* value, FwObject*, FwObject*, FwObject** out) override {
        return fw_convert_to_float_box(value, out);
    }
};

FwObject* create_fixed_image() { return fw_new<FixedImageConverter>(kFwFixedImageName); }
FwObject* create_colour_scale() {
    ColorScaleConverter* c = fw_new<ColorScaleConverter>();
    // fw_new gives null when the allocation fails, so the starting value is written only to an
    // object that exists, and the null goes back to the caller.
    if (c) c->factor = 1.0f;
    return c;
}
FwObject* create_bool_to_state() {
    BoolToStateConverter* c = fw_new<BoolToStateConverter>();
    if (c) c->true_state = 2, c->false_state = 2;
    return c;
}

// The order of the entries matters: 7 triggers, 9 actions and 3 collections take places 0 to 18,
// which puts the keyboard at 19, the value of kFwKeyboardFactoryIndex. An entry inserted or
// removed before it must move that constant too, or the keyboard would overwrite a neighbour.
#define FW_ENTRY(Class) {#Class, &Class::type, &create<Class>}
// Constant data apart from the keyboard's place, which its module fills from its initialiser.
constinit ClassFactoryEntry s_entries[kFwFactoryCount] = {
    FW_ENTRY(FwComparisonTrigger),
    FW_ENTRY(FwEventTrigger),
    FW_ENTRY(FwButtonTrigger),
    FW_ENTRY(FwKeyTrigger),
    FW_ENTRY(FwPropertyChangeTrigger),
    FW_ENTRY(FwSourceEventTrigger),
    FW_ENTRY(FwTimerTrigger),
    FW_ENTRY(FwSetPropertyAction),
    FW_ENTRY(FwTargetControlAction),
    FW_ENTRY(FwStateAction),
    FW_ENTRY(FwCommandAction),
    FW_ENTRY(FwTextNumberAction),
    FW_ENTRY(FwRemoveAction),
    FW_ENTRY(FwSetFlagAction),
    FW_ENTRY(FwListAction),
    FW_ENTRY(FwElementAction),
    FW_ENTRY(FwBehaviourCollection),
    FW_ENTRY(FwActionCollection),
    FW_ENTRY(FwTriggerCollection),
    {"UiFrameworkControl", nullptr, nullptr},  // the keyboard's place
    {"Bound<A>", &fw_type_bound_type_a, &create_bound<0>},
    {"Bound<B>", &fw_type_bound_type_b, &create_bound<1>},
    {"Bound<C>", &fw_type_bound_type_c, &create_bound<2>},
    FW_ENTRY(ImageNameConverter),
    {"ColorScaleConverter", &ColorScaleConverter::type, &create_colour_scale},
    FW_ENTRY(ImageNameValueConverter),
    FW_ENTRY(BoolToIntConverter),
    FW_ENTRY(CountConverter),
    FW_ENTRY(TextureNameConverter),
    FW_ENTRY(LocalizedText),
    FW_ENTRY(LocalizedTextConverter),
    FW_ENTRY(InsetsTextConverter),
    FW_ENTRY(BoolChoiceConverter),
    {"FixedImageConverter", &FixedImageConverter::type, &create_fixed_image},
    FW_ENTRY(OneMinusConverter),
    FW_ENTRY(NotConverter),
    FW_ENTRY(ImageNameConverterB),
    FW_ENTRY(ButtonGlyphConverter),
    FW_ENTRY(BoolToDefaultStateConverter),
    {"BoolToStateConverter", &BoolToStateConverter::type, &create_bool_to_state},
    FW_ENTRY(CloneConverter),
    FW_ENTRY(EnumValuesConverter),
    FW_ENTRY(FloatBoxConverter),
    FW_ENTRY(ReversedPointAnimation),
    FW_ENTRY(ReversedFloatAnimation),
    FW_ENTRY(ReversedInsetsAnimation),
    FW_ENTRY(BoolToKindValueConverter),
    FW_ENTRY(BoolToSpanConverter),
};
#undef FW_ENTRY

const FwTypeRegistration s_bound_registrations[] = {
    FwTypeRegistration([] { fw_type_bound_type_a(); }),
    FwTypeRegistration([] { fw_type_bound_type_b(); }),
    FwTypeRegistration([] { fw_type_bound_type_c(); }),
    FwTypeRegistration([] {
        // The getter is read from the table when the registration runs, not when it is set up, so
        // a keyboard entry filled in between is seen. An empty place is passed over.
        if (const auto type = s_entries[kFwKeyboardFactoryIndex].type) type();
    }),
    FwTypeRegistration([] { FloatBoxConverter::type(); }),
};
}  // namespace

FwType* fw_type_bound_type_a() { return bound_type(0); }
FwType* fw_type_bound_type_b() { return bound_type(1); }
FwType* fw_type_bound_type_c() { return bound_type(2); }

void fw_type_bound_init(FwTypeInitContext* context) { context->set_base(fw_core_object_type()); }

const ClassFactoryEntry* fw_factory_entries() { return s_entries; }

// May run from another module's static initialiser: the table is constant-initialised, so it is
// complete before such code starts and no later initialisation overwrites the entry.
void fw_set_keyboard_factory(const ClassFactoryEntry& entry) { s_entries[kFwKeyboardFactoryIndex] = entry; }

namespace {
// Entries whose place is still empty (the keyboard's, without its module) are left out.
bool filled(const ClassFactoryEntry& e) {
    // Both pointers are needed; an entry with only one of them counts as empty.
    if (e.type && e.create) return true;
    engine_report_missing_operation("on-screen keyboard factory", "framework factories");
    return false;
}
}  // namespace

// Factories are registered under the type object, so the getter is called here and creates the
// type if nothing has asked for it yet. The name in the entry plays no part.
void fw_register_factories() {
    for (const ClassFactoryEntry& e : s_entries)
        if (filled(e)) fw_register_factory(e.type(), e.create);
}

// Uses the same filter as the registration, so a place left empty throughout is skipped both
// times. Removal goes by the type's symbol and has to run before the core is stopped, as
// Framework::shutdown does.
void fw_unregister_factories() {
    for (const ClassFactoryEntry& e : s_entries)
        if (filled(e)) fw_unregister_factory(e.type()->symbol);
}
