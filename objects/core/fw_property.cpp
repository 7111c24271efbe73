#include "objects/core/fw_property.h"

#include "objects/core/fw_assert.h"

namespace {
constexpr const char kSetterFile[] = "objects/core/fw_property.cpp";
constexpr const char kSetterExpression[] = "property != nullptr";
constexpr const char kTraitsExpression[] = "property != nullptr (long text)";
}  // namespace

// ---- metadata ---------------------------------------------------------------------------------

FwPropertyMetadata::FwPropertyMetadata(FwValueTraits* t, const void* default_v) : traits(t), default_value(nullptr) {
    default_value = fw_mem_alloc(traits->value_size());
    if (default_value) traits->construct_copy(default_value, default_v);
}

FwPropertyMetadata::~FwPropertyMetadata() {
    if (default_value) {
        traits->destroy(default_value);
        fw_mem_free(default_value);
    }
    delete traits;
}

void fw_metadata_create(FwPropertyMetadata** out, FwValueTraits* traits, const void* default_value) {
    *out = nullptr;
    if (!traits) return;
    FwPropertyMetadata* m = fw_new<FwPropertyMetadata>(traits, default_value);
    if (m && !m->default_value) {
        m->release();
        m = nullptr;
    } else if (!m) {
        delete traits;
    }
    *out = m;
}

void fw_metadata_create_with_options(FwPropertyMetadata** out, FwValueTraits* traits, const void* default_value,
                                     uint32_t options, uint8_t option_flag) {
    fw_metadata_create(out, traits, default_value);
    if (!*out) return;
    (*out)->options = options;
    (*out)->option_flag = option_flag;
}

void fw_metadata_add_callback(FwPropertyMetadata* metadata, const FwPropertyChangedDelegate* delegate) {
    if (metadata && delegate) metadata->changed.add(*delegate);
}

void fw_property_prepare(FwPropertyMetadata* metadata) {
    if (metadata) metadata->prepared = 1;
}

// ---- properties -------------------------------------------------------------------------------

FwProperty::FwProperty(FwSymbol n, FwValueTraits* t, FwType* vt, FwType* o, FwPropertyMetadata* m, uintptr_t r,
                       uint32_t f)
    : name(n), flags(f), traits(t), value_type(vt), owner(o), metadata(m), reserved(r) {
    if (metadata) metadata->add_ref();
}

FwProperty::~FwProperty() {
    for (Override& o : overrides) {
        if (o.metadata) o.metadata->release();
    }
    overrides.release();
    if (metadata) metadata->release();
    delete traits;
}

FwType* FwProperty::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "Property", fw_type_factory_class, fw_type_init_base_object);
}

FwPropertyMetadata* FwProperty::metadata_for(const FwType* object_type) const {
    if (overrides.count == 0) return metadata;
    for (const FwType* t = object_type; t; t = t->base()) {
        for (const Override& o : overrides) {
            if (o.type == t) return o.metadata;
        }
        if (t == owner) break;
    }
    return metadata;
}

FwProperty* fw_property_construct(void* memory, FwSymbol name, FwValueTraits* traits, FwType* value_type,
                                  FwType* owner, FwPropertyMetadata* metadata, uintptr_t reserved, uint32_t flags) {
    FwProperty* p = new (memory) FwProperty(name, traits, value_type, owner, metadata, reserved, flags);
    FwObject::mark_framework_memory(p);
    return p;
}

FwProperty* fw_property_register(FwPropertyTable* table, FwProperty* property) {
    if (!property) return nullptr;
    if (table) table->properties.push(property);
    property->add_ref();
    // A property without a table stays alive through the reference taken here.
    return property;
}

void fw_property_override_metadata(FwPropertyTable* table, FwProperty* property, FwPropertyMetadata* metadata,
                                   uintptr_t, uint32_t flags) {
    if (!table || !property || !metadata) return;
    FwType* type = table->owner;
    for (FwProperty::Override& o : property->overrides) {
        if (o.type == type) {
            metadata->add_ref();
            o.metadata->release();
            o.metadata = metadata;
            o.flags = flags;
            return;
        }
    }
    property->overrides.push({type, metadata, flags});
    metadata->add_ref();
}

void fw_property_add_owner(FwPropertyTable* table, FwProperty* property, FwPropertyMetadata* metadata) {
    if (!table || !property || !metadata) return;
    fw_property_prepare(metadata);
    fw_property_override_metadata(table, property, metadata, 0, property->flags);
    for (FwProperty* p : table->properties) {
        if (p == property) return;
    }
    table->properties.push(property);
    property->add_ref();
}

FwProperty* g_fw_prop_type_key = nullptr;

void fw_declare_type_key_property(FwPropertyTable* table, FwType* own_type) {
    if (!g_fw_prop_type_key) {
        // Created once, owned by no type; objects of types that never declared it read no type.
        FwType* none = nullptr;
        FwPropertyMetadata* shared = nullptr;
        fw_metadata_create(&shared, new FwTypeTraits(), &none);
        void* memory = shared ? fw_mem_alloc(sizeof(FwProperty)) : nullptr;
        if (memory) {
            FwProperty* p = fw_property_construct(memory, fw_symbol_from_buffer(kFwTypeKeyName), new FwTypeTraits(),
                                                  fw_type_type_value(), nullptr, shared, 0, 0);
            g_fw_prop_type_key = fw_property_register(table, p);
            p->release();
        }
        if (shared) shared->release();
        if (!g_fw_prop_type_key) return;
    }
    FwPropertyMetadata* metadata = nullptr;
    fw_metadata_create(&metadata, new FwTypeTraits(), &own_type);
    fw_property_add_owner(table, g_fw_prop_type_key, metadata);
    if (metadata) metadata->release();
}

namespace {
// Steps 1-4 of every register operation.
void register_with(FwPropertyTable* table, FwProperty** id, const char* name, FwType* value_type,
                   FwValueTraits* traits, FwPropertyMetadata* metadata, uint32_t flags, uintptr_t reserved) {
    fw_property_prepare(metadata);
    if (*id) {
        delete traits;
        fw_property_override_metadata(table, *id, metadata, 0, flags);
        return;
    }
    void* memory = fw_mem_alloc(sizeof(FwProperty));
    if (!memory) {
        delete traits;
        return;
    }
    FwProperty* p = fw_property_construct(memory, fw_symbol_from_buffer(name), traits, value_type,
                                          table ? table->owner : nullptr, metadata, reserved, flags);
    *id = fw_property_register(table, p);
    p->release();
}
}  // namespace

void FwPropertyTable::register_property(FwPropertyTable* t, FwProperty** id, const char* name, FwType* value_type,
                                        FwValueTraits* traits, FwPropertyMetadata* m, uint32_t flags,
                                        uintptr_t reserved) {
    register_with(t, id, name, value_type, traits, m, flags, reserved);
}

void FwPropertyTable::register_string_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                               FwPropertyMetadata* m) {
    register_with(t, id, name, fw_type_string_value(), new FwStringTraits(), m, 0, 0);
}
void FwPropertyTable::register_text512_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                                FwPropertyMetadata* m) {
    register_with(t, id, name, fw_type_text512(), new FwText512Traits(), m, 0, 0);
}
void FwPropertyTable::register_bool_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                             FwPropertyMetadata* m, uint32_t flags) {
    register_with(t, id, name, fw_type_bool_value(), new FwBoolTraits(), m, flags, 0);
}
void FwPropertyTable::register_int_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                            FwPropertyMetadata* m, uint32_t flags) {
    register_with(t, id, name, fw_type_int_value(), new FwIntTraits(), m, flags, 0);
}
void FwPropertyTable::register_float_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                              FwPropertyMetadata* m, uint32_t flags, uintptr_t reserved) {
    register_with(t, id, name, fw_type_float_value(), new FwFloatTraits(), m, flags, reserved);
}
void FwPropertyTable::register_object_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                               FwPropertyMetadata* m, uint32_t flags) {
    register_with(t, id, name, fw_core_object_type(), new FwObjectTraits(), m, flags, 0);
}
void FwPropertyTable::register_class_typed_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                                    FwType* value_type, FwPropertyMetadata* m, uint32_t flags) {
    register_with(t, id, name, value_type, new FwObjectTraits(value_type), m, flags, 0);
}
void FwPropertyTable::register_core_typed_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                                   FwPropertyMetadata* m, uint32_t flags) {
    register_class_typed_property(t, id, name, fw_core_object_type(), m, flags);
}
void FwPropertyTable::register_tagged_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                               FwPropertyMetadata* m) {
    register_with(t, id, name, fw_type_tagged_value(), new FwTaggedTraits(), m, 0, 0);
}

void FwPropertyTable::register_type_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                             FwPropertyMetadata* m) {
    register_with(t, id, name, fw_type_type_value(), new FwTypeTraits(), m, 0, 0);
}

FwProperty** fw_property_create(FwProperty** out, const char* name, FwType* value_type, FwType* owner,
                                FwPropertyMetadata* metadata, uintptr_t reserved, uint32_t flags) {
    *out = nullptr;
    FwValueTraits* traits = new FwObjectTraits(value_type);
    void* memory = fw_mem_alloc(sizeof(FwProperty));
    if (!memory) {
        delete traits;
        return out;
    }
    *out = fw_property_construct(memory, fw_symbol_from_buffer(name), traits, value_type, owner, metadata, reserved,
                                 flags);
    return out;
}

void fw_declare_property(FwPropertyTable* table, FwProperty** id, const char* name, FwType* value_type,
                         FwValueTraits* traits, const void* default_value, FwPropertyChangedHandler handler,
                         uint32_t flags) {
    FwPropertyMetadata* metadata = nullptr;
    FwValueTraits* property_traits = traits->clone();
    fw_metadata_create(&metadata, traits, default_value);
    if (handler) {
        FwPropertyChangedDelegate d = fw_function_delegate(handler);
        fw_metadata_add_callback(metadata, &d);
    }
    register_with(table, id, name, value_type, property_traits, metadata, flags, 0);
    if (metadata) metadata->release();
}

void fw_declare_property(FwPropertyTable* table, FwProperty** id, const char* name, FwPropertyRegisterFunction reg,
                         FwValueTraits* metadata_traits, const void* default_value, FwPropertyChangedHandler handler) {
    FwPropertyMetadata* metadata = nullptr;
    fw_metadata_create(&metadata, metadata_traits, default_value);
    if (handler) {
        FwPropertyChangedDelegate d = fw_function_delegate(handler);
        fw_metadata_add_callback(metadata, &d);
    }
    reg(table, id, name, metadata);
    if (metadata) metadata->release();
}

// ---- tables -----------------------------------------------------------------------------------

FwPropertyTable::~FwPropertyTable() {
    for (FwProperty* p : properties) p->release();
    properties.release();
}

FwType* FwPropertyTable::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "PropertyTable", fw_type_factory_class, fw_type_init_base_object);
}

FwPropertyTable* FwPropertyTable::attach(FwTypeInitContext* context, FwType* owner) {
    FwPropertyTable* table = fw_new<FwPropertyTable>(owner);
    fw_type_attach_table(context->type, table);
    if (table) table->release();
    return table;
}

FwElementTypeData::~FwElementTypeData() {
    for (FwObject* o : list_b) o->release();
    for (FwObject* o : list_c) o->release();
    list_b.release();
    list_c.release();
}

FwType* FwElementTypeData::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "ElementTypeData", fw_type_factory_class,
                          [](FwTypeInitContext* c) { c->set_base(FwPropertyTable::type()); });
}

FwElementTypeData* FwElementTypeData::attach(FwTypeInitContext* context, FwType* owner) {
    FwElementTypeData* table = fw_new<FwElementTypeData>(owner);
    fw_type_attach_table(context->type, table);
    if (table) table->release();
    return table;
}

FwType* FwPropertyNameRecord::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "PropertyNameRecord", fw_type_factory_class, fw_type_init_base_object);
}

FwPropertyNameRecord* FwPropertyNameRecord::attach(FwTypeInitContext* context, const char* name) {
    FwPropertyNameRecord* record = fw_new<FwPropertyNameRecord>(fw_symbol_from_buffer(name));
    fw_type_attach_table(context->type, record);
    if (record) record->release();
    return record;
}

void fw_type_attach_table(FwType* type, FwObject* record) {
    FwTypeInitContext c{type};
    FwClassType* ct = c.class_type();
    if (!ct || !record) return;
    ct->attachments.push(record);
    record->add_ref();
    if (!ct->property_table) {
        if (auto* table = static_cast<FwPropertyTable*>(fw_dynamic_cast(FwPropertyTable::type(), record))) {
            ct->property_table = table;
        }
    }
}

FwProperty* fw_type_find_property(const FwType* type, FwSymbol name) {
    for (const FwType* t = type; t; t = t->base()) {
        FwTypeInitContext c{const_cast<FwType*>(t)};
        const FwClassType* ct = c.class_type();
        if (!ct || !ct->property_table) continue;
        for (FwProperty* p : ct->property_table->properties) {
            if (p->name == name) return p;
        }
    }
    return nullptr;
}

FwType* FwPropertyObject::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "PropertyObject", fw_type_factory_class, fw_type_init_base_object);
}

namespace {
const FwTypeRegistration s_property_types[] = {
    FwTypeRegistration([] { FwProperty::type(); }),
    FwTypeRegistration([] { FwPropertyTable::type(); }),
    FwTypeRegistration([] { FwElementTypeData::type(); }),
    FwTypeRegistration([] { FwPropertyNameRecord::type(); }),
    FwTypeRegistration([] { FwPropertyObject::type(); }),
};
}  // namespace

// ---- value store ------------------------------------------------------------------------------

FwValueStore::~FwValueStore() {
    for (Entry& e : entries_) {
        e.property->traits->destroy(e.value());
        fw_mem_free(e.heap);
    }
    entries_.release();
}

FwValueStore::Entry* FwValueStore::add(FwProperty* property, const void* value) {
    Entry e{property, nullptr, {}};
    const uint32_t size = property->traits->value_size();
    if (size > kInlineBytes) {
        e.heap = fw_mem_alloc(size);
        if (!e.heap) return nullptr;
    }
    // Values are constructed in place after the entry has its final address; strings and object
    // references may be moved bytewise later (no value points into itself).
    if (!entries_.try_push(e)) {
        fw_mem_free(e.heap);
        return nullptr;
    }
    Entry* placed = &entries_.data[entries_.count - 1];
    property->traits->construct_copy(placed->value(), value);
    return placed;
}

void FwValueStore::remove(const FwProperty* property) {
    for (uint32_t i = 0; i < entries_.count; ++i) {
        Entry& e = entries_.data[i];
        if (e.property != property) continue;
        e.property->traits->destroy(e.value());
        fw_mem_free(e.heap);
        entries_.remove_at(i);
        return;
    }
}

// ---- checks -----------------------------------------------------------------------------------

bool fw_property_check(FwObject* object, FwProperty* property) {
    if (!object || !property || !object->value_store()) return false;
    if (!property->owner) return true;
    const FwType* type = object->get_type();
    return type == property->owner || fw_type_is(type, property->owner);
}

bool fw_property_check_type(FwObject*, FwType* value_type, FwProperty* property) {
    if (property && value_type && value_type == property->value_type) return true;
    return property && property->traits->accepted_by(value_type) && property->value_type &&
           property->value_type->accepts(value_type);
}

bool fw_property_check_object(FwObject*, FwObject** value, FwProperty* property) {
    if (!property) return false;
    if (!*value) return true;
    if (property->traits->is_reference()) return fw_dynamic_cast(property->value_type, *value) != nullptr;
    // A box given to a property of a value type.
    return property->traits->is_boxed(*value);
}

// ---- set and get ------------------------------------------------------------------------------

namespace {
// Room for one value of any traits on the stack, heap for larger ones.
struct ScratchValue {
    alignas(8) unsigned char local[64];
    void* heap = nullptr;
    void* at = nullptr;
    const FwValueTraits* traits = nullptr;
    ScratchValue(const FwValueTraits* t, const void* source) : traits(t) {
        const uint32_t size = t->value_size();
        at = size <= sizeof local ? static_cast<void*>(local) : (heap = fw_mem_alloc(size));
        if (at) t->construct_copy(at, source);
    }
    ~ScratchValue() {
        if (at) traits->destroy(at);
        fw_mem_free(heap);
    }
};

void notify(FwObject* object, FwProperty* property, FwPropertyMetadata* metadata, const void* old_value,
            const void* new_value) {
    FwPropertyChangedArgs args{0, old_value, new_value, property};
    if (metadata) metadata->changed.raise(object, args);
    object->on_property_changed(property, args);
}
}  // namespace

bool fw_set_value(const FwSetValueArgs& a) {
    FwObject* object = a.object;
    FwProperty* property = a.property;
    if (!object || !property) return false;
    FwValueStore* store = object->value_store();
    if (!store) return false;
    const FwValueTraits* traits = property->traits;
    FwPropertyMetadata* metadata =
        property->overrides.count ? property->metadata_for(object->get_type()) : property->metadata;

    // A box handed to a property of a value type is unboxed first.
    const void* new_value = a.new_value;
    ScratchValue* unboxed = nullptr;
    alignas(ScratchValue) unsigned char unboxed_room[sizeof(ScratchValue)];
    if (a.is_reference && !traits->is_reference()) {
        const void* zero = metadata ? metadata->default_value : nullptr;
        if (!zero) return false;
        unboxed = new (unboxed_room) ScratchValue(traits, zero);
        if (!unboxed->at || !traits->unbox(*static_cast<FwObject* const*>(a.new_value), unboxed->at)) {
            unboxed->~ScratchValue();
            return false;
        }
        new_value = unboxed->at;
    }

    FwValueStore::Entry* entry = store->find(property);
    const void* current = entry ? entry->value() : (metadata ? metadata->default_value : nullptr);
    bool changed = false;
    if (current) {
        if (a.old_value) traits->assign(a.old_value, current);
        if (traits->equals_value(current, new_value)) {
            if (a.effective_value) traits->assign(a.effective_value, current);
            if (unboxed) unboxed->~ScratchValue();
            return false;
        }
    }
    // Keep the old value alive for the handlers even when no old slot was given.
    ScratchValue* kept_old = nullptr;
    alignas(ScratchValue) unsigned char old_room[sizeof(ScratchValue)];
    const void* old_for_handlers = a.old_value;
    if (!old_for_handlers && current) {
        kept_old = new (old_room) ScratchValue(traits, current);
        old_for_handlers = kept_old->at;
    }
    if (entry) {
        traits->assign(entry->value(), new_value);
        changed = true;
    } else {
        entry = store->add(property, new_value);
        changed = entry != nullptr;
    }
    if (changed) {
        if (a.effective_value) traits->assign(a.effective_value, entry->value());
        // Handlers see the caller's new value, which stays put even if they set further values.
        notify(object, property, metadata, old_for_handlers, new_value);
    }
    if (kept_old) kept_old->~ScratchValue();
    if (unboxed) unboxed->~ScratchValue();
    return changed;
}

bool fw_set_value_defaulted(FwObject* object, FwProperty* property, const void* value, uint8_t byte, void* pointer_a,
                            void* pointer_b, uint32_t flags) {
    FwSetValueArgs a{object, property, nullptr, value, nullptr, byte, pointer_a, pointer_b, flags, 0};
    return fw_set_value(a);
}

bool fw_get_value(FwObject* object, FwProperty* property, void* out) {
    if (!object || !property) return false;
    FwValueStore* store = object->value_store();
    if (!store) return false;
    const FwValueStore::Entry* entry = store->find(property);
    const void* current = entry ? const_cast<FwValueStore::Entry*>(entry)->value() : nullptr;
    if (!current) {
        FwPropertyMetadata* m = property->metadata_for(object->get_type());
        current = m ? m->default_value : nullptr;
    }
    if (!current) return false;
    property->traits->assign(out, current);
    return true;
}

void* fw_property_storage(FwObject* object, FwProperty* property, uint32_t size) {
    if (!object || !property || property->traits->value_size() != size) return nullptr;
    FwValueStore* store = object->value_store();
    if (!store) return nullptr;
    if (FwValueStore::Entry* e = store->find(property)) return e->value();
    FwPropertyMetadata* m = property->metadata_for(object->get_type());
    if (!m || !m->default_value) return nullptr;
    FwValueStore::Entry* e = store->add(property, m->default_value);
    return e ? e->value() : nullptr;
}

bool fw_has_local_value(FwObject* object, FwProperty* property) {
    FwValueStore* store = object ? object->value_store() : nullptr;
    return store && property && store->find(property);
}

void fw_clear_value(FwObject* object, FwProperty* property) {
    FwValueStore* store = object ? object->value_store() : nullptr;
    if (!store || !property) return;
    FwValueStore::Entry* entry = store->find(property);
    if (!entry) return;
    FwPropertyMetadata* m = property->metadata_for(object->get_type());
    ScratchValue old(property->traits, entry->value());
    store->remove(property);
    if (!old.at || !m || !m->default_value) return;
    if (!property->traits->equals_value(old.at, m->default_value)) {
        ScratchValue now(property->traits, m->default_value);
        notify(object, property, m, old.at, now.at);
    }
}

// ---- typed setters ----------------------------------------------------------------------------

namespace {
bool check_handle(FwProperty* property) {
    if (property) return true;
    fw_assert_failed(kSetterFile, FwValue::kAssertLine, 0, kSetterExpression);
    return false;
}

template <typename T>
void set_scalar(FwObject* object, FwProperty* property, FwType* value_type, const T& value, uint32_t flags) {
    if (!fw_property_check_type(object, value_type, property)) return;
    T old_value{};
    T effective{};
    FwSetValueArgs a{object, property, &old_value, &value, &effective, 0, nullptr, nullptr, flags, 0};
    fw_set_value(a);
}

template <uint32_t N>
void set_text(FwObject* object, FwProperty* property, FwType* value_type, const char* text) {
    if (!fw_property_check_type(object, value_type, property)) return;
    FwInlineString<N> old_value;
    FwInlineString<N> new_value(text ? text : "");
    FwInlineString<N> effective;
    FwSetValueArgs a{object, property, &old_value, &new_value, &effective, 0, nullptr, nullptr, 0, 0};
    fw_set_value(a);
}
}  // namespace

void FwValue::set_string(FwObject* object, FwProperty* property, const char* text) {
    if (!check_handle(property) || !fw_property_check(object, property)) return;
    set_string_impl(object, property, text);
}
void FwValue::set_string_impl(FwObject* object, FwProperty* property, const char* text) {
    set_text<511>(object, property, fw_type_string_value(), text);
}

void FwValue::set_text512(FwObject* object, FwProperty* property, const char* text) {
    if (!property) {
        fw_assert_failed(kSetterFile, 124, 0, kTraitsExpression);
        return;
    }
    if (!fw_property_check(object, property)) return;
    set_text<511>(object, property, fw_type_text512(), text);
}

void FwValue::set_object(FwObject* object, FwProperty* property, FwObject* value) {
    if (!check_handle(property) || !fw_property_check(object, property)) return;
    set_object_impl(object, property, value, 0);
}
void FwValue::set_object_impl(FwObject* object, FwProperty* property, FwObject* value, uint32_t flags) {
    if (value) value->add_ref();
    FwObject* checked = value;
    if (fw_property_check_object(object, &checked, property)) {
        FwObject* old_value = nullptr;
        FwObject* effective = nullptr;
        FwSetValueArgs a{object, property, &old_value, &checked, &effective, 0, nullptr, nullptr, flags, 1};
        if (!property->traits->is_reference()) {
            // A box for a value-typed property: the core unboxes; no reference slots are filled.
            a.old_value = nullptr;
            a.effective_value = nullptr;
        }
        fw_set_value(a);
        if (effective) effective->release();
        if (old_value) old_value->release();
    }
    if (value) value->release();
}

void FwValue::set_boxed(FwObject* object, FwProperty* property, FwObject* value) {
    if (!check_handle(property) || !fw_property_check(object, property)) return;
    set_boxed_impl(object, property, value);
}
void FwValue::set_boxed_impl(FwObject* object, FwProperty* property, FwObject* value) {
    set_object_impl(object, property, value, 0);
}

void FwValue::set_bool(FwObject* object, FwProperty* property, bool value) {
    if (!check_handle(property) || !fw_property_check(object, property)) return;
    set_bool_impl(object, property, value, 0);
}
void FwValue::set_bool_impl(FwObject* object, FwProperty* property, bool value, uint32_t flags) {
    const uint8_t byte = value ? 1 : 0;
    set_scalar<uint8_t>(object, property, fw_type_bool_value(), byte, flags);
}

void FwValue::set_float(FwObject* object, FwProperty* property, float value) {
    if (!check_handle(property) || !fw_property_check(object, property)) return;
    set_float_impl(object, property, value);
}
void FwValue::set_float_impl(FwObject* object, FwProperty* property, float value) {
    set_scalar<float>(object, property, fw_type_float_value(), value, 0);
}

void FwValue::set_int(FwObject* object, FwProperty* property, int32_t value) {
    if (!check_handle(property) || !fw_property_check(object, property)) return;
    set_int32_impl(object, property, fw_type_int_value(), value);
}
void FwValue::set_enum(FwObject* object, FwProperty* property, FwType* value_type, int32_t value) {
    if (!check_handle(property) || !fw_property_check(object, property)) return;
    set_int32_impl(object, property, value_type, value);
}
void FwValue::set_int32_impl(FwObject* object, FwProperty* property, FwType* value_type, int32_t value) {
    set_scalar<int32_t>(object, property, value_type, value, 0);
}

void FwValue::set_tagged(FwObject* object, FwProperty* property, const FwTaggedValue& value) {
    if (!check_handle(property) || !fw_property_check(object, property)) return;
    set_tagged_impl(object, property, value);
}
void FwValue::set_tagged_impl(FwObject* object, FwProperty* property, const FwTaggedValue& value) {
    set_scalar<FwTaggedValue>(object, property, fw_type_tagged_value(), value, 0);
}

void FwValue::set_insets(FwObject* object, FwProperty* property, const FwInsetsValue* value) {
    if (!check_handle(property) || !fw_property_check(object, property) || !value) return;
    set_scalar<FwInsetsValue>(object, property, fw_type_insets_value(), *value, 0);
}

void FwValue::set_type_value(FwObject* object, FwProperty* property, FwType* value) {
    if (!check_handle(property) || !fw_property_check(object, property)) return;
    set_scalar<FwType*>(object, property, fw_type_type_value(), value, 0);
}

// ---- typed getters ----------------------------------------------------------------------------

namespace {
template <typename T>
T get_scalar(FwObject* object, FwProperty* property) {
    T value{};
    if (property && property->traits->value_size() == sizeof(T) && !property->traits->is_reference()) {
        fw_get_value(object, property, &value);
    }
    return value;
}
}  // namespace

bool FwValue::get_bool(FwObject* object, FwProperty* property) { return get_scalar<uint8_t>(object, property) != 0; }
float FwValue::get_float(FwObject* object, FwProperty* property) { return get_scalar<float>(object, property); }
int32_t FwValue::get_int(FwObject* object, FwProperty* property) { return get_scalar<int32_t>(object, property); }
FwTaggedValue FwValue::get_tagged(FwObject* object, FwProperty* property) {
    return get_scalar<FwTaggedValue>(object, property);
}
FwInsetsValue FwValue::get_insets(FwObject* object, FwProperty* property) {
    return get_scalar<FwInsetsValue>(object, property);
}
FwType* FwValue::get_type_value(FwObject* object, FwProperty* property) {
    FwType* value = nullptr;
    if (property && property->value_type == fw_type_type_value()) fw_get_value(object, property, &value);
    return value;
}
FwObject* FwValue::get_object(FwObject* object, FwProperty* property) {
    FwObject* value = nullptr;
    if (property && property->traits->is_reference()) fw_get_value(object, property, &value);
    return value;
}
void FwValue::get_string(FwObject* object, FwProperty* property, FwString* out) {
    out->clear();
    if (!property) return;
    if (property->value_type != fw_type_string_value() && property->value_type != fw_type_text512()) return;
    fw_get_value(object, property, out);
}
