// Scripts see an entry record with its header and two blobs read-only, its script value
// read-write, and the fill from a document record and the relabelling as methods; the 25-value
// enumeration registered beside it is for scripts only.
#include <cstddef>
#include <cstring>

#include "game/bindings/entry_record.h"
#include "game/bindings/enum_tables.h"
#include "script/binding/lua_class.h"

// Registers the entry class and the four classes named as its prerequisites. A script can build a
// document record, put a property into its first blob with set_value and give the record to an
// entry's fill_from, which leaves the work to EntryRecord::fill_from_document. The methods here
// stay thin: they fetch self from argument 1, check the other arguments and pass them on. The
// constructors zero the binding's storage first and set defaults second.
LuaBoundClass g_entry_record_class;
LuaBoundClass g_entry_header_class;
LuaBoundClass g_property_blob_class;
LuaBoundClass g_doc_record_class;
LuaBoundClass g_enum25b_enum;

namespace {

// ---- header, blobs and document records (the classes the entry pushes through) ----------------

void header_members(LuaClassBuilder& b) {
    // The labels are character arrays, so they are registered by offset with their size.
    // option_value and option_set are separate fields, and nothing here makes writing one update
    // the other.
    b.add_fixed_text<EntryHeader::kLabelBytes>("label_a", offsetof(EntryHeader, label_a))
        .add_fixed_text<EntryHeader::kLabelBytes>("label_b", offsetof(EntryHeader, label_b))
        .field("option_value", &EntryHeader::option_value)
        .add_bool_field("option_set", offsetof(EntryHeader, option_set))
        .field("count_b", &EntryHeader::count_b)
        .field("scale_a", &EntryHeader::scale_a)
        .field("scale_b", &EntryHeader::scale_b);
}
const LuaClassSpec kEntryHeaderSpec{.name = "EntryHeader", .bound = &g_entry_header_class, .alignment = 4,
                                    .members = header_members};
LUA_REGISTER_CLASS(kEntryHeaderSpec);

PropertyBlob* blob_self(lua_State* L) { return lua_self<PropertyBlob>(L, g_property_blob_class); }
int blob_value_of(lua_State* L) {
    // The property name is argument 2, after self; an argument that is not a string or number
    // raises a script error.
    lua_pushnumber(L, blob_self(L)->value_of(luaL_checkstring(L, 2)));
    return 1;
}
int blob_set_value(lua_State* L) {
    // Lua's double is narrowed to float, so a value such as 0.1 becomes the nearest float. The
    // script gets set_value's answer as a boolean.
    lua_pushboolean(L, blob_self(L)->set_value(luaL_checkstring(L, 2), static_cast<float>(luaL_checknumber(L, 3))));
    return 1;
}
const LuaMethod kBlobMethods[] = {{"value_of", blob_value_of}, {"set_value", blob_set_value}};
// Read-only because the count says how many data bytes are in use; scripts change the contents
// through set_value.
void blob_members(LuaClassBuilder& b) { b.field_readonly("byte_count", &PropertyBlob::byte_count); }
const LuaClassSpec kPropertyBlobSpec{.name = "PropertyBlob", .bound = &g_property_blob_class, .alignment = 4,
                                     .methods = kBlobMethods, .members = blob_members};
LUA_REGISTER_CLASS(kPropertyBlobSpec);

DocRecord2256* doc_self(lua_State* L) { return lua_self<DocRecord2256>(L, g_doc_record_class); }
// A script-built document record: its first blob takes a property.
int doc_set_value(lua_State* L) {
    DocRecord2256* d = doc_self(L);
    // A document blob lacks the capacity and link fields of a PropertyBlob, so the change is made
    // in a temporary one and copied back.
    PropertyBlob b;
    PropertyBlob::construct(b, PropertyBlob::type_name(PropertyBlobType::Main));
    // Scripts cannot set this count directly, but it is still limited before it becomes a copy
    // length: -5 gives 0 and 2000 gives 1,050, the size of b.data.
    b.byte_count = d->first.byte_count < 0 ? 0 : (d->first.byte_count > PropertyBlob::kCapacity ? PropertyBlob::kCapacity : d->first.byte_count);
    std::memcpy(b.data, d->first.bytes, static_cast<size_t>(b.byte_count));
    // A wrong argument raises its error here, before anything is copied back, so the document
    // keeps its old contents.
    const bool ok = b.set_value(luaL_checkstring(L, 2), static_cast<float>(luaL_checknumber(L, 3)));
    // Runs whatever set_value answered. At most 1,050 bytes come back, which fit the document's
    // 1,076.
    std::memcpy(d->first.bytes, b.data, static_cast<size_t>(b.byte_count));
    d->first.byte_count = b.byte_count;
    lua_pushboolean(L, ok);
    return 1;
}
const LuaMethod kDocMethods[] = {{"set_value", doc_set_value}};
int push_doc_header(lua_State* L, const void* field) {
    return g_entry_header_class.descriptor.push(L, &g_entry_header_class.descriptor, field);
}
void doc_members(LuaClassBuilder& b) {
    // flags is the raw byte, so a script combines the bits itself: 3 makes fill_from set both
    // labels_forceable and keep_labels, 2 only the first. The blobs are not members; set_value
    // reaches the first one.
    b.field("id", &DocRecord2256::id)
        .field("flags", &DocRecord2256::flags)
        .add_member("header", &DocRecord2256::header, nullptr, push_doc_header);
}
void doc_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* d = static_cast<DocRecord2256*>(object);
    std::memset(static_cast<void*>(d), 0, sizeof *d);
    // Must follow the memset, which would otherwise wipe the header's defaults. The zeroes leave
    // both blobs empty.
    d->header.reset();
}
LuaBoundClass* const kDocPrerequisites[] = {&g_entry_header_class};
const LuaClassSpec kDocRecordSpec{.name = "DocRecord2256",
                                  .bound = &g_doc_record_class,
                                  .alignment = 4,
                                  .size_of = lua_size_of<DocRecord2256>,
                                  .construct = doc_construct,
                                  .methods = kDocMethods,
                                  .members = doc_members,
                                  .prerequisites = kDocPrerequisites};
LUA_REGISTER_CLASS(kDocRecordSpec);

// ---- the 25-value enumeration ----------------------------------------------------------------

constexpr EnumNameArray<25> kEnum25Names = make_enum_names<25>("Value");
// The name table is a template argument here, so it must stay constexpr, and both counts must
// remain 25.
constexpr auto kEnum25Values = make_enum_values<25, kEnum25Names>();
// The default is the first value, held as a pointer into kEnum25Values, so that table must live as
// long as the spec.
const LuaClassSpec kEnum25BSpec{.name = "Enum25B",
                                .bound = &g_enum25b_enum,
                                .storage = kLuaStorageEnum,
                                .alignment = 4,
                                .to_native = value4_to_native,
                                .push = value4_push,
                                .enum_values = kEnum25Values,
                                .enum_default = &kEnum25Values[0]};
LUA_REGISTER_CLASS(kEnum25BSpec);

// ---- the entry record ------------------------------------------------------------------------

EntryRecord* self(lua_State* L) { return lua_self<EntryRecord>(L, g_entry_record_class); }

int entry_fill_from(lua_State* L) {
    EntryRecord* e = self(L);
    const auto* d = static_cast<DocRecord2256*>(LuaBinding::to_native(L, &g_doc_record_class.descriptor, 2, nullptr));
    // Replaces header, blobs, id, derived bytes and label flags, but leaves r_value as the script
    // set it.
    e->fill_from_document(*d);
    return 0;
}
int entry_relabel(lua_State* L) {
    // A missing or nil argument counts as false, so relabel() without one does not force. In Lua 0
    // is true, so relabel(0) does.
    self(L)->relabel(lua_toboolean(L, 2) != 0);
    return 0;
}
const LuaMethod kEntryMethods[] = {{"fill_from", entry_fill_from}, {"relabel", entry_relabel}};

int push_header(lua_State* L, const void* field) {
    return g_entry_header_class.descriptor.push(L, &g_entry_header_class.descriptor, field);
}
// Serves both blobs, since main_values and more_values share one C++ type and one script class.
int push_blob(lua_State* L, const void* field) {
    return g_property_blob_class.descriptor.push(L, &g_property_blob_class.descriptor, field);
}
void entry_members(LuaClassBuilder& b) {
    // Script names differ from the C++ ones: info is header, values is main_values, underlay is
    // more_values and asset_id is source_id. The null setters keep a script from replacing these
    // members whole. Setting a property in a blob does not recompute the derived bytes; fill_from
    // does.
    b.add_member("info", &EntryRecord::header, nullptr, push_header)
        .add_member("values", &EntryRecord::main_values, nullptr, push_blob)
        .add_member("underlay", &EntryRecord::more_values, nullptr, push_blob)
        .add_member("asset_id", &EntryRecord::source_id, nullptr, push_uint32_field)
        .field_readonly("derived_a", &EntryRecord::derived_a)
        .field_readonly("derived_b", &EntryRecord::derived_b)
        .field("r_value", &EntryRecord::r_value);
}

void entry_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // Zeroes whatever bytes reset leaves alone. The order matters, because clearing after reset
    // would undo its defaults.
    std::memset(object, 0, sizeof(EntryRecord));
    static_cast<EntryRecord*>(object)->reset();
}
// Only sets the two byte counts to 0; the blob bytes lie inside the record, so there is nothing to
// free.
void entry_destruct(LuaClassDescriptor*, void* object) { static_cast<EntryRecord*>(object)->drop(); }

// The enumeration is listed although no member of the entry uses it.
LuaBoundClass* const kEntryPrerequisites[] = {&g_enum25b_enum, &g_entry_header_class, &g_property_blob_class,
                                              &g_doc_record_class};
// Alignment 4 matches the record's layout: more_values starts at offset 1,148, which is not a
// multiple of 8.
const LuaClassSpec kEntryRecordSpec{.name = "EntryRecord",
                                    .bound = &g_entry_record_class,
                                    .alignment = 4,
                                    .size_of = lua_size_of<EntryRecord>,
                                    .construct = entry_construct,
                                    .destruct = entry_destruct,
                                    .methods = kEntryMethods,
                                    .members = entry_members,
                                    .prerequisites = kEntryPrerequisites};
LUA_REGISTER_CLASS(kEntryRecordSpec);

}  // namespace
