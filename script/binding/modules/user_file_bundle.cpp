#include "script/binding/modules/user_file_bundle.h"

#include <cstring>
#include <new>

#include "platform/files/user_file_format.h"
#include "platform/files/user_file_script.h"
#include "platform/services/file_system_service.h"
#include "platform/services/service_registry.h"
#include "script/binding/compress.h"
#include "script/binding/engine_services.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/stack_ref.h"

LuaBoundClass g_user_file_bundle_class;
LuaBoundClass g_user_file_bundle_entry_class;
LuaBoundClass g_bundle_entry_kind_class;

// ---------------------------------------------------------------------------------------------
// Byte blocks and entries.

BundleBytes* BundleBytes::create(int32_t capacity) {
    if (capacity < 0) return nullptr;
    void* memory = engine_heap().allocate(sizeof(BundleBytes), alignof(BundleBytes));
    if (!memory) return nullptr;
    auto* b = new (memory) BundleBytes{nullptr, capacity, capacity, 1};
    if (capacity > 0) {
        b->data = static_cast<uint8_t*>(engine_heap().allocate(static_cast<size_t>(capacity)));
        if (!b->data) {
            engine_heap().free(b);
            return nullptr;
        }
        std::memset(b->data, 0, static_cast<size_t>(capacity));
    }
    return b;
}

void BundleBytes::free_storage() {
    if (owned && data) engine_heap().free(data);
    data = nullptr;
    capacity = size = 0;
    owned = 0;
}

void BundleBytes::destroy(BundleBytes*& bytes) {
    if (!bytes) return;
    bytes->free_storage();
    engine_heap().free(bytes);
    bytes = nullptr;
}

UserFileBundleEntry* UserFileBundleEntry::create() {
    void* memory = engine_heap().allocate(sizeof(UserFileBundleEntry), alignof(UserFileBundleEntry));
    if (!memory) return nullptr;
    NameHandle* empty = StringPool::instance().empty();
    return new (memory) UserFileBundleEntry{name_add_ref(empty), name_add_ref(empty), name_add_ref(empty),
                                            kBundleEntryKindNone, 0, 0, nullptr, nullptr, nullptr, 1};
}

UserFileBundleEntry* UserFileBundleEntry::retain(UserFileBundleEntry* e) {
    if (e) e->references += 1;
    return e;
}

void UserFileBundleEntry::release(UserFileBundleEntry* e) {
    if (!e || --e->references > 0) return;
    if (e->pending_write) {
        e->pending_write->cancel();
        delete e->pending_write;
        e->pending_write = nullptr;
    }
    BundleBytes::destroy(e->packed);
    BundleBytes::destroy(e->unpacked);
    name_release_and_clear(e->owner_name);
    name_release_and_clear(e->folder_name);
    name_release_and_clear(e->file_name);
    engine_heap().free(e);
}

bool UserFileBundleEntry::restore(UserFileStore* store, UserFileUser* user, const UserFileDescriptor& target,
                                  UserFileBytes extra) {
    // One write at a time: a second restore would lose the running write's handle and free the
    // bytes it is still writing.
    if (pending_write || !store || !packed) return false;
    BundleBytes::destroy(unpacked);
    unpacked = BundleBytes::create(static_cast<int32_t>(plain_size));
    if (!unpacked) return false;
    uint32_t length = plain_size;
    if (uncompress_bytes(unpacked->data, &length, packed->data, static_cast<uint32_t>(packed->size)) != kCompressOk ||
        length != plain_size)
        return false;
    pending_write = store->write_async(user, target, UserFileBytes{unpacked->data, length}, nullptr, extra, true);
    return pending_write != nullptr;
}

bool UserFileBundleEntry::poll(float dt) {
    if (!pending_write || !pending_write->update(dt)) return false;
    delete pending_write;
    pending_write = nullptr;
    if (unpacked) unpacked->free_storage();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The bundle.

void UserFileBundle::init(AsyncFileInterface* file_interface) {
    unused = 0;
    entries.init(-1);
    files = file_interface;
}

bool UserFileBundle::add(uint8_t kind, ByteBuffer& bytes, const UserFileDescriptor& file) {
    // A worst-case destination: incompressible bytes grow a little instead of being cut.
    const uint32_t room = compress_bound(bytes.size);
    BundleBytes* packed = BundleBytes::create(static_cast<int32_t>(room));
    if (!packed) return false;
    uint32_t length = room;
    if (compress_bytes(packed->data, &length, bytes.data, bytes.size) != kCompressOk) {
        BundleBytes::destroy(packed);
        return false;
    }
    UserFileBundleEntry* e = UserFileBundleEntry::create();
    if (!e || !entries.push(e)) {
        if (e) UserFileBundleEntry::release(e);
        BundleBytes::destroy(packed);
        return false;
    }
    name_release_and_clear(e->folder_name);
    name_release_and_clear(e->file_name);
    e->folder_name = name_add_ref(file.entry_folder_name ? file.entry_folder_name : StringPool::instance().empty());
    e->file_name = name_add_ref(file.data_file_name ? file.data_file_name : StringPool::instance().empty());
    e->kind = kind;
    packed->size = static_cast<int32_t>(length);
    e->packed = packed;
    e->packed_size = length;
    e->plain_size = bytes.size;
    bytes.release();
    return true;
}

namespace {

uint32_t bundle_name_length(const NameHandle* n) { return n ? n->length() : 0; }

struct Writer {
    uint8_t* at;
    void bytes(const void* p, size_t n) {
        if (n) std::memcpy(at, p, n);
        at += n;
    }
    void i32(int32_t v) { bytes(&v, 4); }
    void u32(uint32_t v) { bytes(&v, 4); }
    void name(const NameHandle* n) {
        const uint32_t length = bundle_name_length(n);
        i32(static_cast<int32_t>(length + 1));
        bytes(n ? n->c_str() : "", length);
        *at++ = 0;
    }
};

}  // namespace

uint64_t UserFileBundle::serialized_size(NameHandle* owner) const {
    uint64_t total = uint64_t{bundle_name_length(owner)} + 9;
    for (int32_t i = 0; i < entries.count; ++i) {
        const UserFileBundleEntry* e = entry(i);
        total += uint64_t{bundle_name_length(e->folder_name)} + bundle_name_length(e->file_name) + e->packed_size + 19;
    }
    return total;
}

bool UserFileBundle::serialize(NameHandle* owner, ByteBuffer* out) const {
    const uint64_t total = serialized_size(owner);
    if (total > 0x7FFFFFFFu || !out->reserve(static_cast<uint32_t>(total))) return false;
    out->size = static_cast<uint32_t>(total);
    Writer w{out->data};
    w.name(owner);
    w.i32(entries.count);
    for (int32_t i = 0; i < entries.count; ++i) {
        const UserFileBundleEntry* e = entry(i);
        w.name(e->folder_name);
        w.name(e->file_name);
        w.bytes(&e->kind, 1);
        w.u32(e->plain_size);
        w.u32(e->packed_size);
        w.bytes(e->packed ? e->packed->data : nullptr, e->packed_size);
    }
    return true;
}

namespace {

void fill_bundle_request(AsyncFileRequest& r) { std::strncpy(r.path, kBundleFileName, sizeof r.path - 1); }

// Reads of the bundle file, each checked against what is left of it.
struct Reader {
    AsyncFileStream* stream;
    int64_t left;

    bool bytes(void* out, uint32_t n) {
        if (static_cast<int64_t>(n) > left) return false;
        const uint32_t got = n ? stream->read(out, n) : 0;
        stream->position += got;
        left -= got;
        return got == n;
    }
    bool i32(int32_t* v) { return bytes(v, 4); }
    bool u32(uint32_t* v) { return bytes(v, 4); }
    // A length-prefixed name: the length counts the terminating zero and must fit the 128-byte
    // buffer and the rest of the file.
    bool name(NameHandle** out) {
        int32_t length = 0;
        if (!i32(&length) || length < 1 || length > kBundleNameBuffer || length > left) return false;
        char buffer[kBundleNameBuffer] = {};
        if (!bytes(buffer, static_cast<uint32_t>(length))) return false;
        buffer[kBundleNameBuffer - 1] = 0;
        name_release_and_clear(*out);
        *out = StringPool::instance().intern(buffer, static_cast<uint32_t>(std::strlen(buffer)));
        return true;
    }
};

// A bundle file that cannot be loaded, reported with its path.
void report_bundle_file(const AsyncFileInterface& files, const char* problem) {
    char where[kFileDescriptionBytes];
    files.describe(kBundleFileName, where, sizeof where);
    engine_report_error("user file bundle: '%s' %s", where, problem);
}

}  // namespace

bool UserFileBundle::write_file(const uint8_t* data, uint32_t size) const {
    if (!files) return false;
    AsyncFileRequest request{};
    fill_bundle_request(request);
    AsyncFileStream* stream = files->open(request, true, false, size);
    if (!stream) return false;
    bool whole = true;
    for (uint32_t done = 0; done < size;) {
        const uint32_t chunk = size - done < kBundleWriteChunk ? size - done : kBundleWriteChunk;
        const uint32_t wrote = stream->write(data + done, chunk);
        stream->position += wrote;
        done += wrote;
        if (wrote != chunk) {
            whole = false;
            break;
        }
    }
    // The close moves the written file over the bundle's; a failed move keeps the old one.
    const bool saved = stream->close();
    return whole && saved;
}

bool UserFileBundle::read_file() {
    if (!files) return false;
    AsyncFileRequest request{};
    fill_bundle_request(request);
    AsyncFileStream* stream = files->open(request, false, true, -1);
    if (!stream) {
        if (!files->open_failure_reported()) report_bundle_file(*files, "cannot be read: nothing was added");
        return false;
    }
    Reader in{stream, stream->size()};
    const int32_t first_new = entries.count;
    NameHandle* owner = name_add_ref(StringPool::instance().empty());
    int32_t count = 0;
    // Every entry takes at least 21 bytes, which bounds a count that the file cannot hold.
    bool ok = in.name(&owner) && in.i32(&count) && count >= 0 && count <= in.left / 21;
    for (int32_t i = 0; ok && i < count; ++i) {
        UserFileBundleEntry* e = UserFileBundleEntry::create();
        if (!e || !entries.push(e)) {
            if (e) UserFileBundleEntry::release(e);
            ok = false;
            break;
        }
        name_release_and_clear(e->owner_name);
        e->owner_name = name_add_ref(owner);
        ok = in.name(&e->folder_name) && in.name(&e->file_name) && in.bytes(&e->kind, 1) && in.u32(&e->plain_size) &&
             in.u32(&e->packed_size) && e->packed_size <= static_cast<uint64_t>(in.left) &&
             e->packed_size <= 0x7FFFFFFFu;
        if (ok) {
            e->packed = BundleBytes::create(static_cast<int32_t>(e->packed_size));
            ok = e->packed && in.bytes(e->packed->data, e->packed_size);
        }
    }
    stream->close();
    name_release_and_clear(owner);
    if (!ok) {
        // A damaged or cut file adds nothing.
        report_bundle_file(*files, "is cut short or damaged: nothing was added");
        while (entries.count > first_new) UserFileBundleEntry::release(entries.as<UserFileBundleEntry*>(--entries.count));
    }
    return ok;
}

void UserFileBundle::clear() {
    for (int32_t i = entries.count - 1; i >= 0; --i) UserFileBundleEntry::release(entry(i));
    entries.count = 0;
}

// ---------------------------------------------------------------------------------------------
// Script classes.

namespace {

UserFileBundle* bundle_self(lua_State* L) { return lua_self<UserFileBundle>(L, g_user_file_bundle_class); }
UserFileBundleEntry* entry_self(lua_State* L) {
    return *lua_self<UserFileBundleEntry*>(L, g_user_file_bundle_entry_class);
}

int push_entry(lua_State* L, UserFileBundleEntry* e) {
    auto* slot = static_cast<UserFileBundleEntry**>(
        LuaBinding::new_instance(L, &g_user_file_bundle_entry_class.descriptor, sizeof(UserFileBundleEntry*), 0));
    *slot = UserFileBundleEntry::retain(e);
    return 1;
}

void construct_bundle(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* b = static_cast<UserFileBundle*>(object);
    AsyncFileInterface* files = nullptr;
    if (void* p = LuaBinding::test_native(L, &g_service_registry_class.descriptor, first))
        files = static_cast<ServiceRegistry*>(p)->get<AsyncFileInterface>(kBundleFileService);
    b->init(files);
}

void destruct_bundle(LuaClassDescriptor*, void* object) {
    auto* b = static_cast<UserFileBundle*>(object);
    b->clear();
    b->entries.release();
}

void destruct_entry(LuaClassDescriptor*, void* object) {
    auto** slot = static_cast<UserFileBundleEntry**>(object);
    UserFileBundleEntry::release(*slot);
    *slot = nullptr;
}

uint8_t check_kind(lua_State* L, int arg) {
    uint8_t kind = kBundleEntryKindNone;
    g_bundle_entry_kind_class.descriptor.to_native(L, &g_bundle_entry_kind_class.descriptor, arg, &kind);
    return kind;
}

// Raises the error of argument `arg` for a name the bundle's reader would refuse or read back
// as another: one of kBundleNameBuffer bytes or more (with its terminating zero it does not fit),
// or one holding a zero byte (it would read back cut there). `what` names the name.
void check_bundle_name(lua_State* L, int arg, const NameHandle* name, const char* what) {
    const uint32_t length = bundle_name_length(name);
    if (length >= static_cast<uint32_t>(kBundleNameBuffer))
        luaL_argerror(L, arg, lua_pushfstring(L, "%s of at most %d bytes expected, got %d", what,
                                              kBundleNameBuffer - 1, static_cast<int>(length)));
    if (name && std::memchr(name->c_str(), 0, length))
        luaL_argerror(L, arg, lua_pushfstring(L, "%s without a zero byte expected", what));
}

int bundle_add(lua_State* L) {
    UserFileBundle* b = bundle_self(L);
    const uint8_t kind = check_kind(L, 2);
    SharedBytes* bytes = check_user_file_bytes(L, 3);
    auto* file = static_cast<UserFileDescriptor*>(LuaBinding::to_native(L, &g_user_file_descriptor_class.descriptor, 4, nullptr));
    if (file) {
        check_bundle_name(L, 4, file->entry_folder_name, "a folder name");
        check_bundle_name(L, 4, file->data_file_name, "a file name");
    }
    lua_pushboolean(L, bytes && file && b->add(kind, bytes->bytes, *file));
    return 1;
}

int bundle_serialize(lua_State* L) {
    UserFileBundle* b = bundle_self(L);
    NameHandle* owner = name_add_ref(StringPool::instance().empty());
    if (!lua_isnoneornil(L, 2)) {
        LuaBinding::read_name_arg(L, 2, &owner);
        const Name held = Name::adopt(owner);
        check_bundle_name(L, 2, owner, "an owner name");
        owner = name_add_ref(held.get());
    }
    SharedBytes* out = shared_bytes_create();
    const bool ok = b->serialize(owner, &out->bytes);
    name_release_and_clear(owner);
    if (!ok) {
        shared_bytes_release(out);
        return luaL_error(L, "the bundle is too large to serialize");
    }
    push_user_file_bytes(L, out);
    shared_bytes_release(out);
    return 1;
}

int bundle_write(lua_State* L) {
    UserFileBundle* b = bundle_self(L);
    SharedBytes* bytes = check_user_file_bytes(L, 2);
    lua_pushboolean(L, bytes && b->write_file(bytes->bytes.data, bytes->bytes.size));
    return 1;
}

int bundle_read(lua_State* L) {
    lua_pushboolean(L, bundle_self(L)->read_file());
    return 1;
}

int bundle_clear(lua_State* L) {
    bundle_self(L)->clear();
    return 0;
}

int bundle_entries(lua_State* L) {
    UserFileBundle* b = bundle_self(L);
    lua_newtable(L);
    const int table = lua_gettop(L);
    for (int32_t i = 0; i < b->count(); ++i) {
        const int32_t n = LuaStackRef{L, table}.length();
        push_entry(L, b->entry(i));
        lua_rawseti(L, table, n + 1);
    }
    return 1;
}

int entry_restore(lua_State* L) {
    UserFileBundleEntry* e = entry_self(L);
    auto* user = static_cast<UserFileUser*>(LuaBinding::to_native(L, &g_user_file_user_class.descriptor, 2, nullptr));
    auto* target = static_cast<UserFileDescriptor*>(LuaBinding::to_native(L, &g_user_file_descriptor_class.descriptor, 3, nullptr));
    SharedBytes* extra = check_user_file_bytes(L, 4);
    auto* store = static_cast<UserFileStore*>(LuaBinding::to_native(L, &g_user_file_store_class.descriptor, 5, nullptr));
    const UserFileBytes extra_bytes{extra ? extra->bytes.data : nullptr, extra ? extra->bytes.size : 0};
    lua_pushboolean(L, target && e->restore(store, user, *target, extra_bytes));
    return 1;
}

int entry_poll(lua_State* L) {
    UserFileBundleEntry* e = entry_self(L);
    lua_pushboolean(L, e->poll(static_cast<float>(luaL_checknumber(L, 2))));
    return 1;
}

int push_name(lua_State* L, const NameHandle* n) {
    if (n) lua_pushlstring(L, n->c_str(), n->length());
    else lua_pushstring(L, "");
    return 1;
}
int entry_owner_name(lua_State* L) { return push_name(L, entry_self(L)->owner_name); }
int entry_folder_name(lua_State* L) { return push_name(L, entry_self(L)->folder_name); }
int entry_file_name(lua_State* L) { return push_name(L, entry_self(L)->file_name); }
int entry_kind(lua_State* L) {
    const uint8_t kind = entry_self(L)->kind;
    return g_bundle_entry_kind_class.descriptor.push(L, &g_bundle_entry_kind_class.descriptor, &kind);
}
int entry_packed_size(lua_State* L) {
    lua_pushinteger(L, entry_self(L)->packed_size);
    return 1;
}
int entry_plain_size(lua_State* L) {
    lua_pushinteger(L, entry_self(L)->plain_size);
    return 1;
}
int entry_packed(lua_State* L) {
    const BundleBytes* p = entry_self(L)->packed;
    SharedBytes* copy = shared_bytes_create();
    if (p && p->size > 0) copy->bytes.assign(p->data, static_cast<uint32_t>(p->size));
    push_user_file_bytes(L, copy);
    shared_bytes_release(copy);
    return 1;
}

#define BUNDLE_ENTRY_KIND_NAME(n) {"Kind" #n, n},
const LuaEnumValue kKindValues[] = {
    BUNDLE_ENTRY_KIND_NAME(0) BUNDLE_ENTRY_KIND_NAME(1) BUNDLE_ENTRY_KIND_NAME(2) BUNDLE_ENTRY_KIND_NAME(3)
    BUNDLE_ENTRY_KIND_NAME(4) BUNDLE_ENTRY_KIND_NAME(5) BUNDLE_ENTRY_KIND_NAME(6) BUNDLE_ENTRY_KIND_NAME(7)
    BUNDLE_ENTRY_KIND_NAME(8) BUNDLE_ENTRY_KIND_NAME(9) BUNDLE_ENTRY_KIND_NAME(10) BUNDLE_ENTRY_KIND_NAME(11)
    BUNDLE_ENTRY_KIND_NAME(12) BUNDLE_ENTRY_KIND_NAME(13) BUNDLE_ENTRY_KIND_NAME(14) BUNDLE_ENTRY_KIND_NAME(15)
    BUNDLE_ENTRY_KIND_NAME(16) BUNDLE_ENTRY_KIND_NAME(17) BUNDLE_ENTRY_KIND_NAME(18) BUNDLE_ENTRY_KIND_NAME(19)
    BUNDLE_ENTRY_KIND_NAME(20) BUNDLE_ENTRY_KIND_NAME(21) BUNDLE_ENTRY_KIND_NAME(22) BUNDLE_ENTRY_KIND_NAME(23)
    BUNDLE_ENTRY_KIND_NAME(24) BUNDLE_ENTRY_KIND_NAME(25)};
#undef BUNDLE_ENTRY_KIND_NAME
static_assert(sizeof kKindValues / sizeof kKindValues[0] == kBundleEntryKindCount);

const LuaClassSpec kKindSpec{.name = "BundleEntryKind", .bound = &g_bundle_entry_kind_class,
                             .storage = kLuaStorageEnum, .alignment = 1, .to_native = value1_to_native,
                             .push = value1_push, .enum_values = kKindValues, .enum_default = &kKindValues[0]};

const LuaMethod kEntryMethods[] = {{"restore", entry_restore}, {"poll", entry_poll}};
const LuaProperty kEntryProperties[] = {{"owner_name", entry_owner_name, nullptr},
                                        {"folder_name", entry_folder_name, nullptr},
                                        {"file_name", entry_file_name, nullptr},
                                        {"kind", entry_kind, nullptr},
                                        {"packed_size", entry_packed_size, nullptr},
                                        {"plain_size", entry_plain_size, nullptr},
                                        {"packed", entry_packed, nullptr}};
LuaBoundClass* const kEntryPrerequisites[] = {&g_bundle_entry_kind_class, &g_user_file_bytes_class,
                                              &g_user_file_store_class, &g_user_file_descriptor_class,
                                              &g_user_file_user_class};
const LuaClassSpec kEntrySpec{.name = "UserFileBundleEntry", .bound = &g_user_file_bundle_entry_class,
                              .size_of = lua_size_of<UserFileBundleEntry*>, .destruct = destruct_entry,
                              .methods = kEntryMethods, .properties = kEntryProperties,
                              .prerequisites = kEntryPrerequisites};

const LuaMethod kBundleMethods[] = {{"add", bundle_add},   {"serialize", bundle_serialize}, {"write", bundle_write},
                                    {"read", bundle_read}, {"clear", bundle_clear},         {"entries", bundle_entries}};
LuaBoundClass* const kBundlePrerequisites[] = {&g_user_file_bundle_entry_class, &g_service_registry_class};
const LuaClassSpec kBundleSpec{.name = "UserFileBundle", .bound = &g_user_file_bundle_class,
                               .size_of = lua_size_of<UserFileBundle>, .construct = construct_bundle,
                               .ctor_arg_count = 1, .destruct = destruct_bundle,
                               .methods = kBundleMethods, .prerequisites = kBundlePrerequisites};

LUA_REGISTER_CLASS(kKindSpec);
LUA_REGISTER_CLASS(kEntrySpec);
LUA_REGISTER_CLASS(kBundleSpec);

}  // namespace
