/*
 * Implements the bindable component objects of the interface and shows each one to two worlds: the
 * framework's type system, through the type() functions and their named accessors, and Lua,
 * through the class specs at the end. A script call resolves its component, runs a C++ setter, and
 * the setter stores the value and raises property-changed under a member name. That name has to
 * equal the one registered in the matching type(), since both are plain strings. Teardown runs
 * through detach(), from the most derived kind down to the view-model base. The custom controls,
 * the brush helper, the tree search and the byte block stand apart from this path.
 */
#include "ui/controls/ui_components.h"

#include <cmath>
#include <cstring>

#include "objects/core/fw_assert.h"
#include "script/binding/script_record_array.h"
#include "ui/viewmodels/view_model_script.h"

const FwEventId g_fw_event_activated{"Activated"};
const char kFwCustomControlPartName[] = "PART_Content";

// ---- name list ------------------------------------------------------------------------------------

bool NameList64::append(NameHandle* name) {
    // The caller keeps its own reference; the list adds a second one. With 63 names the new one
    // goes to slot 63 and count becomes 64, after which further appends return false and take no
    // reference.
    if (full()) return false;
    slots[count++] = name_add_ref(name);
    return true;
}

bool NameList64::set(int32_t i, NameHandle* name) {
    // Replaces an existing entry only: i == count is refused here, although insert accepts it as
    // the append position.
    if (i < 0 || i >= count) return false;
    name_assign(slots[i], name);
    return true;
}

bool NameList64::insert(int32_t i, NameHandle* name) {
    if (full() || i < 0 || i > count) return false;
    // The ranges overlap, so this has to be memmove. It shifts raw pointers without touching
    // reference counts: with count 5 and i 2, slots 2 to 4 move to 3 to 5, and slot 2 still holds
    // a stale copy. That is why the next line overwrites the slot directly; releasing the stale
    // pointer first would drop a reference that slot 3 now owns.
    std::memmove(&slots[i + 1], &slots[i], static_cast<size_t>(count - i) * sizeof(slots[0]));
    slots[i] = name_add_ref(name);
    ++count;
    return true;
}

void NameList64::clear() {
    // Only slots below count are visited, so a reference stored beyond count would never be given
    // back. Once count is 0 a second call does nothing, which lets an owner clear early and leave
    // the destructor to run again.
    for (int32_t i = 0; i < count; ++i) name_release_and_clear(slots[i]);
    count = 0;
}

// ---- components -----------------------------------------------------------------------------------

namespace {
// Shared by the kinds that add no framework accessor of their own: they get UiComponent as base
// and nothing else.
void component_kind_init(FwTypeInitContext* c) { c->set_base(UiComponent::type()); }
void control_init(FwTypeInitContext* c) { c->set_base(FwControlBase::type()); }

template <typename T>
FwObject* create() {
    return fw_new<T>();
}
}  // namespace

FwType* UiComponentInterface::type() {
    // The local static starts as null and is the cache slot for the type record, one per type()
    // function. The same pattern repeats below, and sharing one slot between two types would mix
    // up their records.
    static FwType* s_type;
    return fw_type_cached(s_type, "IUiComponent", fw_type_factory_interface, fw_type_init_empty);
}

UiComponent::UiComponent() { init_fields(); }
UiComponent::UiComponent(ViewModelBase::Detached d) : ViewModelBase(d) { init_fields(); }

void UiComponent::init_fields() {
    // Both constructors come through here, so a detached component has the same starting fields as
    // an ordinary one. The getters call c_str() on these names, hence they begin as the pool's
    // shared empty entry.
    key = Name::share(StringPool::instance().empty());
    text = Name::share(StringPool::instance().empty());
    // The command is created with a default delegate, so bindings to "command" have an object to
    // find before anything is attached to it.
    command = FwPtr<FwCommand>::adopt(fw_new<FwCommand>(FwCommandDelegate{}));
}

UiComponent::~UiComponent() = default;

void UiComponent::detach() {
    // Kinds with more handlers drop theirs first and then call this, so the order is derived
    // handlers, these three, then the base. A new handler field needs its own drop_handler call in
    // the detach of the class that declares it.
    drop_handler(handler_a);
    drop_handler(handler_b);
    drop_handler(handler_c);
    ViewModelBase::detach();
}

const char* UiComponent::state_name() const {
    // The lowest set index wins: with flags 1 and 3 both set the answer is "Focused", not
    // "Disabled". extra_state_flag plays no part in the name.
    for (int i = 0; i < 4; ++i) {
        if (state_flags[i]) return kStateNames[i];
    }
    return kStateNames[4];
}

FwType* UiComponent::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "UiComponent", fw_type_factory_class, init_type);
}

void UiComponent::init_type(FwTypeInitContext* c) {
    c->set_base(ViewModelBase::type());
    // The interface is the second C++ base, so its subobject does not start where the component
    // does; the registered offset lets the framework get from one to the other.
    fw_type_add_interface(c->type, UiComponentInterface::type(), fw_interface_offset<UiComponent, UiComponentInterface>());
    // The empty setter argument makes a member read-only for bound elements. That holds for all
    // three accessors here.
    FwMemberRecord::add_accessor(c, FwMemberKind::kStringAccessor, "text", fw_getter<&UiComponent::get_text>(), {});
    FwMemberRecord::add_accessor(c, FwMemberKind::kStringAccessor, "state_name", fw_getter<&UiComponent::state_name>(),
                                 {});
    FwMemberRecord::add_accessor(c, FwMemberKind::kObjectAccessor, "command", fw_getter<&UiComponent::get_command>(),
                                 {}, fw_type_command_member());
}

void UiToggleComponent::set_flag(bool b) {
    // Besides saving a notification, this return ends the echo of a two-way binding: an element
    // told of the change may write the same value back, and that second call stops here.
    if (flag == b) return;
    flag = b;
    fw_raise_property_changed_on_interface(this, "is_set");
}

FwType* UiToggleComponent::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "UiToggleComponent", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(UiComponent::type());
        // The one accessor among these components with a setter, so a bound element can change the
        // flag as well as read it. Such writes go through set_flag and notify like those from
        // scripts.
        FwMemberRecord::add_accessor(c, FwMemberKind::kByteAccessor, "is_set", fw_getter<&UiToggleComponent::is_set>(),
                                     fw_setter<&UiToggleComponent::set_flag>());
    });
}

// selected_index starts at 0 while the name is still the empty entry, so an index of 0 does not by
// itself show that something was selected.
void UiChoiceComponent::init() { selected_name = Name::share(StringPool::instance().empty()); }

// The list's own destructor runs afterwards and finds count 0, so no name is released twice.
UiChoiceComponent::~UiChoiceComponent() { names.clear(); }

void UiChoiceComponent::detach() {
    drop_handler(value_handler_a);
    drop_handler(value_handler_b);
    UiComponent::detach();
}

void UiChoiceComponent::select(int32_t i) {
    // Refuses before anything is written, so index and name stay a matching pair. On an empty list
    // every index is refused.
    if (i < 0 || i >= names.count) return;
    selected_index = i;
    // The selection holds the name itself, not a view of the slot. Editing or clearing the list
    // later changes neither selected_name nor selected_index until select is called again. There
    // is no test for an unchanged index, so choosing the same entry twice notifies twice.
    selected_name = Name::share(names.slots[i]);
    fw_raise_property_changed_on_interface(this, "selected_name");
}

FwType* UiChoiceComponent::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "UiChoiceComponent", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(UiComponent::type());
        FwMemberRecord::add_accessor(c, FwMemberKind::kStringAccessor, "selected_name",
                                     fw_getter<&UiChoiceComponent::get_selected_name>(), {});
    });
}

UiValueComponent::~UiValueComponent() = default;

void UiValueComponent::detach() {
    drop_handler(value_handler_a);
    drop_handler(value_handler_b);
    UiComponent::detach();
}

// The member name comes from the caller because values and levels share this storage but publish
// it under different names. The comparison is exact, with no tolerance: 0.5 over 0.5 is silent,
// the nearest float above it notifies, and -0.0 over 0.0 counts as equal and is not stored.
void UiValueComponent::store_value(float x, const char* member) {
    // An unordered comparison (either side NaN) counts as equal: NaN is never stored.
    if (std::isnan(x) || std::isnan(value) || value == x) return;
    value = x;
    fw_raise_property_changed_on_interface(this, member);
}

void UiValueComponent::store_count(int32_t n, const char* member) {
    if (count == n) return;
    count = n;
    fw_raise_property_changed_on_interface(this, member);
}

FwType* UiValueComponent::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "UiValueComponent", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(UiComponent::type());
        FwMemberRecord::add_accessor(c, FwMemberKind::kFloatAccessor, "value", fw_getter<&UiValueComponent::get_value>(),
                                     {});
        FwMemberRecord::add_accessor(c, FwMemberKind::kIntAccessor, "count", fw_getter<&UiValueComponent::get_count>(),
                                     {});
    });
}

FwType* UiLevelComponent::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "UiLevelComponent", fw_type_factory_class, [](FwTypeInitContext* c) {
        // In C++ a level derives from UiValueComponent, but the framework is given UiComponent as
        // its base. Levels therefore do not inherit "value" and "count"; the same two getters are
        // published here as "level" and "steps", the names that set_level and set_steps raise.
        c->set_base(UiComponent::type());
        FwMemberRecord::add_accessor(c, FwMemberKind::kFloatAccessor, "level", fw_getter<&UiValueComponent::get_value>(),
                                     {});
        FwMemberRecord::add_accessor(c, FwMemberKind::kIntAccessor, "steps", fw_getter<&UiValueComponent::get_count>(),
                                     {});
    });
}

FwType* UiPlainComponent::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "UiPlainComponent", fw_type_factory_class, component_kind_init);
}

FwType* UiTagComponent::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "UiTagComponent", fw_type_factory_class, component_kind_init);
}

FwType* UiLabelComponent::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "UiLabelComponent", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(UiComponent::type());
        FwMemberRecord::add_accessor(c, FwMemberKind::kStringAccessor, "label",
                                     fw_getter<&UiLabelComponent::get_label>(), {});
    });
}

// ---- custom controls, brushes, search, block --------------------------------------------------------

FwType* FwCustomControlE::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwCustomControlE", fw_type_factory_class, control_init);
}

FwType* FwCustomControlF::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwCustomControlF", fw_type_factory_class, control_init);
}

FwCustomControlF::FwCustomControlF() {
    // The handler is bound to this very object, so every instance answers its own activation
    // event.
    fw_event_add_handler(this, &g_fw_event_activated, FwRoutedHandler::bind(this, &FwCustomControlF::on_event));
}

void FwCustomControlF::on_event(void* control, FwObject*, void*) {
    // A void pointer carries no type, so it is first turned back into the control base and only
    // then converted to an element. Casting straight to FwElement would skip any pointer
    // adjustment between the two.
    FwElement* part = fw_find_named(static_cast<FwElement*>(static_cast<FwControlBase*>(control)),
                                    kFwCustomControlPartName);
    // The checked cast filters the part: one that is not a control is left alone, and only a
    // control gets initialize().
    if (auto* c = static_cast<FwControlBase*>(fw_dynamic_cast(FwControlBase::type(), part))) c->initialize();
}

FwObject** make_solid_brush(FwObject** out, const FwColourValue& colour) {
    *out = fw_new<FwSolidBrush>(colour);
    return out;
}

FwElement* ui_find_descendant(FwElement* element, bool (*predicate)(FwElement*)) {
    if (!element) {
        fw_assert_failed(__FILE__, __LINE__, 0, "element");
        return nullptr;
    }
    // Unlike a null element, a missing predicate is answered quietly, without an assertion.
    if (!predicate) return nullptr;
    for (uint32_t i = 0; i < element->child_count(); ++i) {
        FwElement* child = element->child_at(i);
        // Empty child slots have to be skipped before the recursion, which would otherwise report
        // the null-element assertion for each of them.
        if (!child) continue;
        // A child is tested before its own subtree, and that subtree before the next sibling. If
        // the root holds B and D, B holds C, and both C and D match, the result is C. The
        // recursion goes as deep as the tree.
        if (predicate(child)) return child;
        if (FwElement* found = ui_find_descendant(child, predicate)) return found;
    }
    return nullptr;
}

std::unique_ptr<uint8_t[]> make_default_block(bool flag) {
    static constexpr uint8_t kPayload[47] = {0,   19,  136, 19, 136, 1,   2,   8,   0,   0, 0, 0, 13, 5, 255, 254,
                                             0,   0,   5,   255, 254, 255, 254, 5,   0,   0, 255, 254, 5, 0, 0, 0,
                                             0,   3,   17,  0,   0,   0,   0,   0,   0,   255, 254, 0, 0, 7, 1};
    auto block = std::make_unique<uint8_t[]>(kUiDefaultBlockSize);
    // Three numbers depend on each other: this length, the size of kPayload, and the block size,
    // which is 8 + 47 = 55. Changing the payload alone would make the header wrong or let the copy
    // run past the end of the block.
    const int32_t length = 47;
    std::memcpy(block.get(), &length, 4);
    std::memcpy(block.get() + 4, &length, 4);
    std::memcpy(block.get() + 8, kPayload, sizeof(kPayload));
    // The 8 skips the two length fields, so these are bytes 43 and 44 of the block. Both are 0 in
    // the table and are written after the copy, which would otherwise overwrite them.
    block[8 + 35] = flag ? 255 : 0;
    block[8 + 36] = flag ? 0 : 255;
    return block;
}

// The template above is local to this source, so these plain functions are how other code creates
// each kind through a base pointer.
FwObject* ui_component_create() { return create<UiComponent>(); }
FwObject* ui_toggle_component_create() { return create<UiToggleComponent>(); }
FwObject* ui_choice_component_create() { return create<UiChoiceComponent>(); }
FwObject* ui_value_component_create() { return create<UiValueComponent>(); }
FwObject* ui_level_component_create() { return create<UiLevelComponent>(); }
FwObject* ui_plain_component_create() { return create<UiPlainComponent>(); }
FwObject* ui_label_component_create() { return create<UiLabelComponent>(); }
FwObject* ui_tag_component_create() { return create<UiTagComponent>(); }
FwObject* fw_custom_control_e_create() { return create<FwCustomControlE>(); }
FwObject* fw_custom_control_f_create() { return create<FwCustomControlF>(); }

namespace {
// One entry per concrete type, each a callback that runs its type() function. A new kind needs a
// line here besides its type(), creation function and script class.
const FwTypeRegistration s_types[] = {
    FwTypeRegistration([] { UiComponent::type(); }),       FwTypeRegistration([] { UiToggleComponent::type(); }),
    FwTypeRegistration([] { UiChoiceComponent::type(); }), FwTypeRegistration([] { UiValueComponent::type(); }),
    FwTypeRegistration([] { UiLevelComponent::type(); }),  FwTypeRegistration([] { UiPlainComponent::type(); }),
    FwTypeRegistration([] { UiLabelComponent::type(); }),  FwTypeRegistration([] { UiTagComponent::type(); }),
    FwTypeRegistration([] { FwCustomControlE::type(); }),  FwTypeRegistration([] { FwCustomControlF::type(); }),
};
}  // namespace

// ---- script classes -------------------------------------------------------------------------------

LuaBoundClass g_name_list64_class;
LuaBoundClass g_ui_component_class;
LuaBoundClass g_ui_toggle_component_class;
LuaBoundClass g_ui_choice_component_class;
LuaBoundClass g_ui_value_component_class;
LuaBoundClass g_ui_level_component_class;
LuaBoundClass g_ui_plain_component_class;
LuaBoundClass g_ui_label_component_class;
LuaBoundClass g_ui_tag_component_class;

namespace {

// NameList64: positions outside the list are script errors; insert into a full list is refused
// before either of its arguments is read, append answers false.
NameHandle* name_arg(lua_State* L, int arg) {
    NameHandle* name = nullptr;
    name_handle_from_text(LuaBinding::check_name_arg(L, arg), &name);
    return name;  // one reference, the caller's
}

void push_name(lua_State* L, NameHandle* name) {
    // The length is passed explicitly, so a name containing a zero byte reaches Lua whole. A null
    // handle becomes an empty string, which keeps the result a string rather than nil.
    if (name) lua_pushlstring(L, name->c_str(), name->length());
    else lua_pushliteral(L, "");
}

// Adapts NameList64 to the generic script array. References balance in three steps: take creates
// one for the argument, insert or set adds the list's own, and drop gives back the first, leaving
// exactly one held by the list.
struct NameListTraits {
    using View = NameList64;
    using Element = NameHandle*;
    static constexpr const char* kName = "NameList64";
    static constexpr const char* kCountKey = "length";
    static constexpr const char* kTableKey = "to_table";
    static constexpr const char* kRefusedMessage = "insert into a full list";
    static constexpr bool kStepPastEndGivesNothing = true;
    static LuaBoundClass& bound() { return g_name_list64_class; }
    static int32_t count(const View& list) { return list.count; }
    static int32_t position(lua_State* L, int arg, int32_t last) {
        const lua_Integer i = luaL_checkinteger(L, arg);
        // The test is made on the full Lua integer, before narrowing, so a huge index cannot wrap
        // round into the valid range. With last 3, positions 1 to 3 become 0 to 2, while 0 and 4
        // raise an error. luaL_error does not return, so a name taken before this call would lose
        // its reference.
        if (i < 1 || i > last) luaL_error(L, "index %d outside 1..%d", static_cast<int>(i), static_cast<int>(last));
        return static_cast<int32_t>(i - 1);
    }
    // Reads the slot unchecked; i has to be a zero-based position already known to lie below
    // count.
    static void push(lua_State* L, const View& list, int32_t i) { push_name(L, list.slots[i]); }
    static Element take(lua_State* L, int arg) { return name_arg(L, arg); }
    static bool full(const View& list) { return list.full(); }
    static bool insert(View& list, int32_t i, Element name) { return list.insert(i, name); }
    static void set(View& list, int32_t i, Element name) { list.set(i, name); }
    static void clear(View& list) { list.clear(); }
    static void drop(Element name) { name_release(name); }
};
using NameListScriptArray = ScriptRecordArray<NameListTraits>;

void construct_list(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) NameList64(); }

const LuaClassSpec kNameList64Spec{.name = "NameList64",
                                   .bound = &g_name_list64_class,
                                   .storage = kLuaStorageObject,
                                   .alignment = 8,
                                   .size_of = lua_size_of<NameList64>,
                                   .construct = construct_list,
                                   .destruct = lua_destruct<NameList64>,
                                   .shared = true,
                                   .methods = NameListScriptArray::kMethods,
                                   .properties = NameListScriptArray::kProperties};

// Components.
template <typename T>
T* component_self(lua_State* L, LuaBoundClass& bound) {
    return view_model_self<T>(L, bound);
}

void component_members(LuaClassBuilder& b) {
    // Registered on UiComponent alone. The other kinds get these fields through their script base,
    // so their specs list only what they add.
    b.add_callback_field("handler_c", fw_field_offset(&UiComponent::handler_c))
        .add_callback_field("handler_a", fw_field_offset(&UiComponent::handler_a))
        .add_callback_field("handler_b", fw_field_offset(&UiComponent::handler_b));
}
template <typename T>
void value_handler_members(LuaClassBuilder& b) {
    // A template because the choice and value kinds each declare their own pair of handlers, at
    // offsets that need not agree.
    b.add_callback_field("value_handler_a", fw_field_offset(&T::value_handler_a))
        .add_callback_field("value_handler_b", fw_field_offset(&T::value_handler_b));
}

int toggle_set_flag(lua_State* L) {
    // Lua truthiness applies: nil, false and a missing argument clear the flag, while anything
    // else sets it, including 0 and an empty string.
    component_self<UiToggleComponent>(L, g_ui_toggle_component_class)->set_flag(lua_toboolean(L, 2) != 0);
    return 0;
}
int choice_select(lua_State* L) {
    UiChoiceComponent* c = component_self<UiChoiceComponent>(L, g_ui_choice_component_class);
    // The index goes through unchanged and is zero-based, unlike positions in NameList64:
    // select(0) takes the name that the list shows at position 1. An index out of range is ignored
    // without a script error.
    c->select(lua_check_int32(L, 2));
    return 0;
}
int choice_selected_index(lua_State* L) {
    lua_pushinteger(L, component_self<UiChoiceComponent>(L, g_ui_choice_component_class)->selected_index);
    return 1;
}
int value_set_value(lua_State* L) {
    // Argument 1 is the component, so the value is argument 2. A NaN changes nothing and raises no
    // notification.
    component_self<UiValueComponent>(L, g_ui_value_component_class)->set_value(view_model_float_arg(L, 2));
    return 0;
}
int value_set_count(lua_State* L) {
    component_self<UiValueComponent>(L, g_ui_value_component_class)
        ->set_count(lua_check_int32(L, 2));
    return 0;
}
int level_set_value(lua_State* L) {
    // Scripts use the same method names for values and levels, but this one must go through
    // set_level: set_value would announce "value", a member the level type does not publish.
    component_self<UiLevelComponent>(L, g_ui_level_component_class)->set_level(view_model_float_arg(L, 2));
    return 0;
}
int level_set_count(lua_State* L) {
    component_self<UiLevelComponent>(L, g_ui_level_component_class)
        ->set_steps(lua_check_int32(L, 2));
    return 0;
}

constexpr LuaMethod kToggleMethods[] = {{"set_flag", toggle_set_flag}};
constexpr LuaMethod kChoiceMethods[] = {{"select", choice_select}, {"selected_index", choice_selected_index}};
constexpr LuaMethod kValueMethods[] = {{"set_value", value_set_value}, {"set_count", value_set_count}};
constexpr LuaMethod kLevelMethods[] = {{"set_value", level_set_value}, {"set_count", level_set_count}};
LuaBoundClass* const kChoicePrerequisites[] = {&g_name_list64_class};

// Every component class is the shared view-model class form; the kinds derive from UiComponent.
template <typename T>
LuaClassSpec component_spec(const char* name, LuaBoundClass* bound, std::span<const LuaMethod> methods,
                            void (*members)(LuaClassBuilder&)) {
    LuaClassSpec d = view_model_class_spec<T>(name, bound, methods, {});
    // The root class must not become its own base. Every other kind gets UiComponent directly,
    // levels included, which is why kLevelMethods supplies its own set_value and set_count instead
    // of inheriting them.
    if (bound != &g_ui_component_class) d.base = &g_ui_component_class;
    d.members = members;
    return d;
}
const LuaClassSpec kComponentSpec =
    component_spec<UiComponent>("UiComponent", &g_ui_component_class, {}, component_members);
const LuaClassSpec kToggleSpec =
    component_spec<UiToggleComponent>("UiToggleComponent", &g_ui_toggle_component_class, kToggleMethods, nullptr);
LuaClassSpec choice_spec() {
    LuaClassSpec d = component_spec<UiChoiceComponent>("UiChoiceComponent", &g_ui_choice_component_class,
                                                       kChoiceMethods, value_handler_members<UiChoiceComponent>);
    // Names the list class as one that must be set up before this one; component_spec has no
    // parameter for it, so it is added afterwards.
    d.prerequisites = kChoicePrerequisites;
    return d;
}
const LuaClassSpec kChoiceSpec = choice_spec();
const LuaClassSpec kValueSpec = component_spec<UiValueComponent>(
    "UiValueComponent", &g_ui_value_component_class, kValueMethods, value_handler_members<UiValueComponent>);
const LuaClassSpec kLevelSpec = component_spec<UiLevelComponent>(
    "UiLevelComponent", &g_ui_level_component_class, kLevelMethods, value_handler_members<UiLevelComponent>);
const LuaClassSpec kPlainSpec =
    component_spec<UiPlainComponent>("UiPlainComponent", &g_ui_plain_component_class, {}, nullptr);
const LuaClassSpec kLabelSpec =
    component_spec<UiLabelComponent>("UiLabelComponent", &g_ui_label_component_class, {}, nullptr);
const LuaClassSpec kTagSpec = component_spec<UiTagComponent>("UiTagComponent", &g_ui_tag_component_class, {}, nullptr);
}  // namespace

// Objects in one source are initialised from top to bottom, so these registrations have to stay
// below the specs they refer to. The list has no framework type and is registered for Lua alone;
// each component pairs its spec with its type() function.
LUA_REGISTER_CLASS(kNameList64Spec);
FW_REGISTER_SCRIPT_CLASS(kComponentSpec, UiComponent::type);
FW_REGISTER_SCRIPT_CLASS(kToggleSpec, UiToggleComponent::type);
FW_REGISTER_SCRIPT_CLASS(kChoiceSpec, UiChoiceComponent::type);
FW_REGISTER_SCRIPT_CLASS(kValueSpec, UiValueComponent::type);
FW_REGISTER_SCRIPT_CLASS(kLevelSpec, UiLevelComponent::type);
FW_REGISTER_SCRIPT_CLASS(kPlainSpec, UiPlainComponent::type);
FW_REGISTER_SCRIPT_CLASS(kLabelSpec, UiLabelComponent::type);
FW_REGISTER_SCRIPT_CLASS(kTagSpec, UiTagComponent::type);
