/*
 * Exposes the user file store to Lua: a store method checks its arguments, queues an asynchronous
 * request and returns its handle in an operation box. Byte buffers and lists are reference counted
 * blocks, because script values and running requests share them. The box of a read or a listing
 * holds the block and records its operation as the filler; until that operation's state is final,
 * using the block raises a script error. Scripts poll with update, which lets the blocks go once
 * the state is final; close and collection delete the operation first and then let them go.
 */
#include "platform/files/user_file_script.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <new>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_user_file_store_class;
LuaBoundClass g_user_file_descriptor_class;
LuaBoundClass g_user_file_list_entry_class;
LuaBoundClass g_user_file_list_class;
LuaBoundClass g_user_file_bytes_class;
LuaBoundClass g_async_operation_class;
LuaBoundClass g_user_file_user_class;

// One reference belongs to the script's list value and one to the box of a listing that fills it,
// so either may be collected first.
struct SharedList {
    int32_t references;
    const AsyncOperation* filler;  // the listing whose job appends to the list, or null
    UserFileList list;
};

namespace {

SharedBytes* retain(SharedBytes* b) {
    if (b) b->references += 1;
    return b;
}
// The block comes from the engine heap through placement new (see shared_bytes_create), so the
// last release frees the bytes, runs the destructor by hand and returns the memory to that heap.
// SharedList below uses plain new and delete instead.
void release(SharedBytes* b) {
    if (b && --b->references == 0) {
        b->bytes.release();
        b->~SharedBytes();
        engine_heap().free(b);
    }
}
SharedList* retain(SharedList* l) {
    if (l) l->references += 1;
    return l;
}
void release(SharedList* l) {
    if (l && --l->references == 0) {
        l->list.release();
        delete l;
    }
}

// The operation is the one the box had (it may be deleted already: only its address is compared).
void release_resources(OperationBox* box, const AsyncOperation* operation) {
    // The filler is cleared only while it is still this operation. When read A is final, the same
    // buffer may go to read B before A's box is collected; the filler is then B and must stay.
    // Clearing it matters because filling() calls state() through this pointer, which must not
    // outlive the operation.
    if (box->bytes[0] && box->bytes[0]->filler == operation) box->bytes[0]->filler = nullptr;
    // Slot 1 is counted instead of pointed to, so several pending requests can hold one buffer.
    if (box->bytes[1]) box->bytes[1]->deliveries -= 1;
    if (box->list && box->list->filler == operation) box->list->filler = nullptr;
    // The slots are emptied as they are released, so a second call, such as collection after a
    // final update, neither lowers the delivery count again nor drops a reference twice.
    for (SharedBytes*& b : box->bytes) {
        release(b);
        b = nullptr;
    }
    release(box->list);
    box->list = nullptr;
}

constexpr char kBufferInUse[] = "the buffer is in use by a file request";
constexpr char kListInUse[] = "the list is being filled by a file request";

// A refusal names the argument, but for the value a method is called on (arg 1) or a property
// is set from (arg 0).
int raise_in_use(lua_State* L, int arg, const char* message) {
    // For example, a busy destination in argument 4 of a read is reported as a bad argument 4,
    // while a busy buffer on which set is called gives the bare message.
    return arg > 1 ? luaL_argerror(L, arg, message) : luaL_error(L, "%s", message);
}

// A request that fills a buffer or a list holds it until its state is final: a final store
// handle means its job has been deleted and its worker joined.
bool filling(const AsyncOperation* filler) { return filler && !async_state_is_final(filler->state()); }

void destruct_operation(LuaClassDescriptor*, void* object) {
    auto* box = static_cast<OperationBox*>(object);
    // The address is kept because release_resources compares it with the fillers. The operation is
    // deleted before its buffers are released: until then its worker may still be writing into
    // them.
    const AsyncOperation* operation = box->operation;
    delete box->operation;
    box->operation = nullptr;
    release_resources(box, operation);
}

// A final store handle means its job has been deleted (and its worker joined), so the buffers it
// used are free again.
void release_if_final(OperationBox* box) {
    if (box->operation && async_state_is_final(box->operation->state())) {
        // The hook runs while the box still holds its buffers and list, so it can use them. It is
        // cleared afterwards, so further updates of a finished operation do not run it again.
        if (box->on_final) box->on_final(box);
        box->on_final = nullptr;
        release_resources(box, box->operation);
    }
}

// The box owns op from here on. A null op is allowed and reads as a request that has ended:
// update, cancel and finished give true, state gives cancelled and result gives the cancelled
// code.
OperationBox* push_box(lua_State* L, AsyncOperation* op, LuaClassDescriptor* d = &g_async_operation_class.descriptor) {
    auto* box = static_cast<OperationBox*>(LuaBinding::new_instance(L, d, sizeof(OperationBox), 0));
    *box = {op, {nullptr, nullptr}, nullptr, nullptr};
    return box;
}

// The class's push: the script takes ownership of the operation.
int push_owned_operation(lua_State* L, LuaClassDescriptor*, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    push_box(L, static_cast<AsyncOperation*>(const_cast<void*>(object)));
    return 1;
}

// The class's conversion gives the operation itself.
void* operation_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void*) {
    // Gives null for a box that has been closed, so callers must expect it.
    return static_cast<OperationBox*>(LuaBinding::to_native(L, d, arg, nullptr))->operation;
}

OperationBox* check_box(lua_State* L, int arg) {
    return static_cast<OperationBox*>(LuaBinding::to_native(L, &g_async_operation_class.descriptor, arg, nullptr));
}

// ---- byte buffers ----

SharedBytes** bytes_slot(lua_State* L, int arg) {
    // The script value stores only a pointer to the shared block, so several values can refer to
    // the same bytes.
    return static_cast<SharedBytes**>(LuaBinding::to_native(L, &g_user_file_bytes_class.descriptor, arg, nullptr));
}

// The argument is checked before anything is allocated: a constructor that raises leaves nothing
// behind (the runtime never destroys a half-built object).
void construct_bytes(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // The type is tested exactly, because Lua's own string check also accepts numbers. So 16 asks
    // for room for 16 bytes, while "16" stores those two characters.
    const bool is_text = lua_type(L, first) == LUA_TSTRING;
    // Minus one stands for no argument, as zero is a size a script may ask for.
    lua_Integer reserve = -1;
    if (!is_text && !lua_isnoneornil(L, first)) {
        reserve = luaL_checkinteger(L, first);
        if (reserve < 0 || reserve > 0x7FFFFFFF) luaL_argerror(L, first, "size out of range");
    }
    SharedBytes* b = shared_bytes_create();
    bool ok = true;
    if (is_text) {
        // The length comes from Lua, so text with zero bytes inside is kept whole.
        size_t n = 0;
        const char* s = lua_tolstring(L, first, &n);
        ok = b->bytes.assign(s, static_cast<uint32_t>(n));
    } else if (reserve >= 0) {
        ok = b->bytes.reserve(static_cast<uint32_t>(reserve));
    }
    if (!ok) {
        // As the script's own allocations fail: the buffer goes and nothing is left half-built.
        release(b);
        *static_cast<SharedBytes**>(object) = nullptr;
        lua_pushliteral(L, "not enough memory");
        lua_error(L);
    }
    *static_cast<SharedBytes**>(object) = b;
}

void destruct_bytes(LuaClassDescriptor*, void* object) {
    SharedBytes** slot = static_cast<SharedBytes**>(object);
    release(*slot);
    *slot = nullptr;
}

// A read filling the buffer writes its bytes on a worker: its size and text are asked after
// the read has ended. A buffer other script values share (an AsyncReadTarget's bytes) is set for
// all of them; one a request holds is not.
int bytes_size(lua_State* L) {
    // The check raises while a read is filling the buffer, so the size is never taken from bytes a
    // worker is still writing. A pending delivery alone does not prevent reading.
    lua_pushinteger(L, check_user_file_bytes(L, 1)->bytes.size);
    return 1;
}
int bytes_text(lua_State* L) {
    const ByteBuffer& b = check_user_file_bytes(L, 1)->bytes;
    lua_pushlstring(L, reinterpret_cast<const char*>(b.data), b.size);
    return 1;
}
int bytes_set(lua_State* L) {
    SharedBytes* b = *bytes_slot(L, 1);
    size_t n = 0;
    const char* s = luaL_checklstring(L, 2, &n);
    // Stricter than the check in size and text: a buffer that a request will deliver into is
    // refused too, since assigning may move the storage.
    check_buffer_not_held(L, b, 1);
    b->bytes.assign(s, static_cast<uint32_t>(n));
    return 0;
}

// ---- descriptors ----

UserFileDescriptor* check_descriptor(lua_State* L, int arg) {
    return static_cast<UserFileDescriptor*>(
        LuaBinding::to_native(L, &g_user_file_descriptor_class.descriptor, arg, nullptr));
}

int descriptor_add_tag(lua_State* L) {
    UserFileDescriptor* d = check_descriptor(L, 1);
    // The limit is tested before the array is touched: with 15 tags the next one goes to index 15
    // and the count becomes 16, and the call after that raises.
    if (d->accepted_tag_count >= 16) return luaL_error(L, "a descriptor accepts at most 16 older tags");
    // The right side of an assignment is evaluated first, so an argument that is not a number
    // raises before the count grows.
    d->accepted_tags[d->accepted_tag_count++] = static_cast<uint32_t>(luaL_checkinteger(L, 2));
    return 0;
}
int descriptor_add_folder_part(lua_State* L) {
    UserFileDescriptor* d = check_descriptor(L, 1);
    if (d->list_a_count >= 4) return luaL_error(L, "a descriptor holds at most 4 folder name parts");
    // The name is read into a local first, and the count grows only once there is a name to store
    // in the new place.
    NameHandle* n = nullptr;
    LuaBinding::read_name_arg(L, 2, &n);
    d->list_a[d->list_a_count++] = n;
    return 0;
}
int descriptor_set_folder_suffix(lua_State* L) {
    UserFileDescriptor* d = check_descriptor(L, 1);
    LuaBinding::read_name_arg(L, 2, &d->list_b[0]);
    // There is a single suffix: a second call overwrites the first one and leaves the count at 1,
    // unlike add_folder_part, which appends.
    d->list_b_count = 1;
    return 0;
}

void descriptor_members(LuaClassBuilder& b) {
    // The stamp goes through the 64-bit value class because a Lua number, a double, holds whole
    // numbers exactly only up to 2^53.
    b.field("file", &UserFileDescriptor::data_file_name)
        .field("text1", &UserFileDescriptor::text1)
        .field("text2", &UserFileDescriptor::text2)
        .field("text3", &UserFileDescriptor::text3)
        .field("text4", &UserFileDescriptor::text4)
        .add_value_field<g_int64_value_class>("stamp", offsetof(UserFileDescriptor, stamp))
        .add_int32_field("tag", offsetof(UserFileDescriptor, format_tag))
        .add_int32_field("max_size", offsetof(UserFileDescriptor, max_data_size))
        .add_bool_field("write_info", offsetof(UserFileDescriptor, write_info))
        .field("folder", &UserFileDescriptor::entry_folder_name);
}

// A descriptor from a script: names that would leave the store are refused here, with a clear
// error, before any request is queued.
// The script error of a refused name; nothing when the problem is empty.
void raise_unsafe_name(lua_State* L, int arg, const std::string& problem) {
    if (problem.empty()) return;
    // A longer text is cut to 399 characters and still terminated. The array may live on the
    // stack, since Lua copies the message into its own string before it unwinds.
    char message[400];
    std::snprintf(message, sizeof message, "unsafe user file name: %s", problem.c_str());
    luaL_argerror(L, arg, message);
}

}  // namespace

// Raises a script error and does not return when a name is refused. A listing passes for_listing
// as true; write, read, backup and restore pass false.
void check_user_file_names(lua_State* L, int arg, const UserFileDescriptor& d, bool for_listing) {
    raise_unsafe_name(L, arg, user_file_descriptor_problem(d, for_listing));
}

namespace {

// Fetches and checks in one step, so a store method that uses it cannot queue a request with a
// refused name.
UserFileDescriptor* check_safe_descriptor(lua_State* L, int arg, bool for_listing) {
    UserFileDescriptor* d = check_descriptor(L, arg);
    check_user_file_names(L, arg, *d, for_listing);
    return d;
}

// ---- listings ----

void construct_entry(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // An entry starts with six counted empty names, so destruct_entry can release any entry in the
    // same way, whether it was filled or not.
    static_cast<UserFileListEntry*>(object)->init();
}
void destruct_entry(LuaClassDescriptor*, void* object) { static_cast<UserFileListEntry*>(object)->release(); }

void entry_members(LuaClassBuilder& b) {
    b.field_readonly("folder", &UserFileListEntry::folder_name)
        .field_readonly("file", &UserFileListEntry::file_name)
        .field_readonly("text1", &UserFileListEntry::text1)
        .field_readonly("text2", &UserFileListEntry::text2)
        .field_readonly("text3", &UserFileListEntry::text3)
        .field_readonly("text4", &UserFileListEntry::text4)
        .field_readonly("tag", &UserFileListEntry::format_tag)
        .add_bool_field_readonly("fits", offsetof(UserFileListEntry, fits))
        .add_bool_field_readonly("old_tag", offsetof(UserFileListEntry, old_tag))
        .add_bool_field_readonly("spare", offsetof(UserFileListEntry, spare_flag))
        .add_value_field_readonly<g_int64_value_class>("stamp", offsetof(UserFileListEntry, stamp));
}

// Entries reach scripts as copies, so a later remove or listing never leaves a script holding a
// pointer into the list.
int push_entry_copy(lua_State* L, const UserFileListEntry& e) {
    auto* copy = static_cast<UserFileListEntry*>(
        LuaBinding::new_instance(L, &g_user_file_list_entry_class.descriptor, sizeof(UserFileListEntry), 0));
    // Copying the bytes does not change the reference counts, so each of the six names gets a
    // reference of its own next. Without it, collecting the copy would drop the references that
    // belong to the list's entry.
    std::memcpy(static_cast<void*>(copy), &e, sizeof e);
    for (NameHandle* n : {copy->folder_name, copy->file_name, copy->text1, copy->text2, copy->text3, copy->text4})
        name_add_ref(n);
    return 1;
}

SharedList* list_slot(lua_State* L, int arg) {
    return *static_cast<SharedList**>(LuaBinding::to_native(L, &g_user_file_list_class.descriptor, arg, nullptr));
}
// A listing's job appends to the list, names its next number and sets its sizes on a worker:
// every use of the list waits for the listing to end.
SharedList* check_list(lua_State* L, int arg) {
    // The list methods and properties go through here, as does a new listing, so two jobs cannot
    // append to the same list. list_slot alone makes no such check.
    SharedList* l = list_slot(L, arg);
    if (filling(l->filler)) raise_in_use(L, arg, kListInUse);
    return l;
}

void construct_list(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // The first reference is the script value's; store_list adds another for the box of its
    // request.
    auto* l = new SharedList{1, nullptr, {}};
    l->list.init();
    *static_cast<SharedList**>(object) = l;
}
void destruct_list(LuaClassDescriptor*, void* object) {
    SharedList** slot = static_cast<SharedList**>(object);
    release(*slot);
    *slot = nullptr;
}

// Turns a script's index, which starts at 1, into one that starts at 0. With 3 entries, 1 to 3
// become 0 to 2, while 0 and 4 raise; an empty list refuses every index. Callers can therefore use
// the result of at() without a null test.
int32_t check_index(lua_State* L, const UserFileList& list, int arg) {
    lua_Integer i = luaL_checkinteger(L, arg);
    if (i < 1 || i > list.count()) luaL_argerror(L, arg, "index outside the list");
    return static_cast<int32_t>(i - 1);
}

int list_at(lua_State* L) {
    UserFileList& l = check_list(L, 1)->list;
    return push_entry_copy(L, *l.at(check_index(L, l, 2)));
}
int list_remove(lua_State* L) {
    SharedList* s = check_list(L, 1);
    s->list.remove(check_index(L, s->list, 2));
    return 0;
}
int list_sort(lua_State* L) {
    check_list(L, 1)->list.sort();
    return 0;
}
int list_count_without_marker(lua_State* L) {
    lua_pushinteger(L, check_list(L, 1)->list.count_without_marker(kUserFileListMarker));
    return 1;
}
int list_find(lua_State* L) {
    UserFileList& l = check_list(L, 1)->list;
    int32_t i = l.find(luaL_checkstring(L, 2));
    // An unknown folder name returns no values at all. Otherwise the script gets a copy of the
    // entry and its position counted from 1, which suits at and remove until the list is next
    // sorted or changed.
    if (i < 0) return 0;
    push_entry_copy(L, *l.at(i));
    lua_pushinteger(L, i + 1);
    return 2;
}
int list_count(lua_State* L) {
    lua_pushinteger(L, check_list(L, 1)->list.count());
    return 1;
}
int list_entries(lua_State* L) {
    UserFileList& l = check_list(L, 1)->list;
    // Each read of the property builds a new table of copies, so changing the table leaves the
    // list as it is, and reading it inside a loop repeats the whole work.
    lua_createtable(L, l.count(), 0);
    for (int32_t i = 0; i < l.count(); ++i) {
        push_entry_copy(L, *l.at(i));
        // The copy is on top of the stack and the table just below it. The table's length plus 1
        // is the next free index, so the first entry goes to 1; the call also pops the copy.
        lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2) + 1));
    }
    return 1;
}
int list_next_number(lua_State* L) {
    NameHandle* n = check_list(L, 1)->list.next_number;
    lua_pushlstring(L, name_text(n), name_length(n));
    return 1;
}
int list_spare(lua_State* L) {
    lua_pushinteger(L, check_list(L, 1)->list.spare);
    return 1;
}
int list_free_kib(lua_State* L) {
    // Passed as a floating-point number, which is exact for whole values up to 2^53.
    lua_pushnumber(L, static_cast<lua_Number>(check_list(L, 1)->list.free_kib));
    return 1;
}
int list_set_free_kib(lua_State* L) {
    check_list(L, 1)->list.free_kib = lua_check_integer(L, 2);
    return 0;
}
int list_required_kib(lua_State* L) {
    lua_pushnumber(L, static_cast<lua_Number>(check_list(L, 1)->list.required_kib));
    return 1;
}
int list_set_required_kib(lua_State* L) {
    check_list(L, 1)->list.required_kib = lua_check_integer(L, 2);
    return 0;
}

// ---- request handles ----

int op_update(lua_State* L) {
    OperationBox* b = check_box(L, 1);
    // The time step is optional and counts as 0 when left out. The answer is pushed before the
    // resources are released, so it is the one update itself gave.
    lua_pushboolean(L, b->operation ? b->operation->update(static_cast<float>(luaL_optnumber(L, 2, 0))) : 1);
    // Only update does this; state and finished merely look. A script that polls with those alone
    // keeps the box's references and any delivery count until it calls update or close, or the box
    // is collected.
    release_if_final(b);
    return 1;
}
int op_state(lua_State* L) {
    OperationBox* b = check_box(L, 1);
    lua_pushinteger(L, b->operation ? b->operation->state() : kAsyncCancelled);
    return 1;
}
int op_result(lua_State* L) {
    OperationBox* b = check_box(L, 1);
    lua_pushnumber(L, static_cast<lua_Number>(b->operation ? b->operation->result() : kUserFileCancelled));
    return 1;
}
int op_cancel(lua_State* L) {
    OperationBox* b = check_box(L, 1);
    // Cancelling only passes the request on. The box keeps its operation and buffers, so the
    // script goes on polling until the state is final.
    lua_pushboolean(L, b->operation ? b->operation->cancel() : 1);
    return 1;
}
// close(): the operation is ended and let go at once (a running one stops as when its value is
// collected); the value reads cancelled from then on.
int op_close(lua_State* L) {
    OperationBox* b = check_box(L, 1);
    // Same order as when the box is collected: remember the address, delete the operation, then
    // release what it used. A hook that has not run by now is dropped without being called.
    const AsyncOperation* operation = b->operation;
    delete b->operation;
    b->operation = nullptr;
    b->on_final = nullptr;
    release_resources(b, operation);
    return 0;
}
int op_finished(lua_State* L) {
    OperationBox* b = check_box(L, 1);
    lua_pushboolean(L, !b->operation || async_state_is_final(b->operation->state()));
    return 1;
}

// ---- the store ----

UserFileStore* check_store(lua_State* L) {
    return static_cast<UserFileStore*>(LuaBinding::to_native(L, &g_user_file_store_class.descriptor, 1, nullptr));
}

// The user a request is made for; nil stands for no signed-in user.
UserFileUser* check_user(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) return nullptr;
    return static_cast<UserFileUser*>(LuaBinding::to_native(L, &g_user_file_user_class.descriptor, arg, nullptr));
}

SharedBytes* bytes_arg(lua_State* L, int arg) { return *bytes_slot(L, arg); }

// The arguments are checked before the write is queued, because a script error raised after that
// would lose the handle before a box owns it.
int store_write(lua_State* L) {
    UserFileStore* s = check_store(L);
    UserFileUser* user = check_user(L, 2);
    UserFileDescriptor* d = check_safe_descriptor(L, 3, false);
    SharedBytes* data = check_user_file_bytes(L, 4);
    SharedBytes* previous = lua_isnoneornil(L, 5) ? nullptr : check_user_file_bytes(L, 5);
    bytes_arg(L, 6);
    luaL_checktype(L, 7, LUA_TBOOLEAN);
    // The previous bytes are handed over only when argument 5 is given, so an empty previous
    // buffer is not the same as none.
    UserFileBytes prev{previous ? previous->bytes.data : nullptr, previous ? previous->bytes.size : 0};
    // Script bytes are always copied: the script may change or drop its buffer at once.
    UserFileRequestHandle* h = s->write_async(user, *d, {data->bytes.data, data->bytes.size},
                                              previous ? &prev : nullptr, {nullptr, 0}, true);
    push_box(L, h);
    return 1;
}

int store_read(lua_State* L) {
    UserFileStore* s = check_store(L);
    UserFileUser* user = check_user(L, 2);
    UserFileDescriptor* d = check_safe_descriptor(L, 3, false);
    // The job keeps the destination's pointer and size until it is final: a buffer another
    // request holds (a read filling it, a file-service read that will replace it) is refused.
    SharedBytes* dest = check_free_user_file_bytes(L, 4);
    if (!lua_isnoneornil(L, 5)) bytes_arg(L, 5);
    bool copy = lua_toboolean(L, 6) != 0;
    // The limit for the read is the buffer's size at this moment, and the job keeps the raw
    // pointer. This is why the buffer must stay unchanged until the request has ended.
    UserFileRequestHandle* h = s->read_async(user, *d, dest->bytes.data, dest->bytes.size, copy);
    // The box takes its own reference, so the script may drop its buffer value while the worker is
    // still writing into the bytes.
    hold_operation_bytes(push_box(L, h), 0, dest);
    return 1;
}

int store_delete(lua_State* L) {
    UserFileStore* s = check_store(L);
    UserFileUser* user = check_user(L, 2);
    UserFileDescriptor* d = check_descriptor(L, 3);
    // Deleting checks the entry folder name alone and not the whole descriptor, so other names in
    // the descriptor do not cause a refusal here.
    raise_unsafe_name(L, 3, user_file_name_problem(d->entry_folder_name, false));
    push_box(L, s->delete_async(user, *d));
    return 1;
}

int store_list(lua_State* L) {
    UserFileStore* s = check_store(L);
    UserFileUser* user = check_user(L, 2);
    UserFileDescriptor* d = check_safe_descriptor(L, 3, true);
    luaL_checkinteger(L, 4);
    // The bounds match an unsigned 32-bit value, so the cast below loses nothing.
    const lua_Integer capacity = lua_check_integer(L, 5, 0, UINT32_MAX);
    bytes_arg(L, 6);
    SharedList* list = check_list(L, 7);
    UserFileRequestHandle* h = s->list_async(user, *d, static_cast<uint32_t>(capacity), &list->list);
    OperationBox* box = push_box(L, h);
    // The reference keeps the list alive if the script drops it during the listing, and the filler
    // makes check_list refuse it until the listing is final.
    box->list = retain(list);
    list->filler = h;
    return 1;
}

int store_backup(lua_State* L) {
    UserFileStore* s = check_store(L);
    UserFileUser* user = check_user(L, 2);
    UserFileDescriptor* d = check_safe_descriptor(L, 3, false);
    SharedBytes* data = check_user_file_bytes(L, 4);
    // The job borrows its bytes and runs on when the script drops the handle, so the bytes go to
    // the request's queue entry, which outlives the job.
    ByteBuffer copy;
    // The copy is set up even for empty data, because attach_buffer and release below work on it
    // in either case.
    copy.init();
    // A failed copy raises here, before anything has been queued.
    if (data->bytes.size && !copy.assign(data->bytes.data, data->bytes.size)) return luaL_error(L, "out of memory");
    UserFileRequestHandle* h = s->backup_async(user, *d, {copy.data, copy.size});
    // The bytes go to the queue entry and not to the box. The box holds no script buffer, so
    // store_forget can detach a backup that is still running.
    s->attach_buffer(h, &copy);
    copy.release();  // only when the request was refused (no entry took the bytes)
    push_box(L, h);
    return 1;
}

int store_restore(lua_State* L) {
    UserFileStore* s = check_store(L);
    UserFileUser* user = check_user(L, 2);
    UserFileDescriptor* d = check_safe_descriptor(L, 3, false);
    // The request borrows nothing from the script, so the box needs no buffer or list.
    push_box(L, s->restore_async(user, *d));
    return 1;
}

int store_forget(lua_State* L) {
    UserFileStore* s = check_store(L);
    OperationBox* b = check_box(L, 2);
    // A request that works on the script's bytes or list (read, listing) stays attached: only its
    // handle's end waits for the job, and the script may collect those buffers at any time.
    if (b->bytes[0] || b->bytes[1] || b->list) return 0;
    // A box may hold another kind of operation, pushed through push_async_operation, or none after
    // close. The cast gives null for both, and the call then does nothing.
    if (auto* h = dynamic_cast<UserFileRequestHandle*>(b->operation)) s->forget_handle(h);
    return 0;
}

int store_null_request(lua_State* L) {
    UserFileStore* s = check_store(L);
    UserFileUser* user = check_user(L, 2);
    UserFileDescriptor* d = check_descriptor(L, 3);
    bytes_arg(L, 4);
    luaL_checknumber(L, 5);
    push_box(L, s->null_request(user, *d, {nullptr, 0}, 0));
    return 1;
}

int store_busy(lua_State* L) {
    lua_pushboolean(L, check_store(L)->is_busy());
    return 1;
}
int store_false_query(lua_State* L) {
    check_store(L);
    lua_pushboolean(L, 0);
    return 1;
}
int store_pending_changes(lua_State* L) {
    lua_pushboolean(L, check_store(L)->has_pending_changes());
    return 1;
}
int store_delete_all(lua_State* L) {
    UserFileStore* s = check_store(L);
    push_box(L, s->delete_all_async(check_user(L, 2)));
    return 1;
}

// user_folder_path(folder name): the store folder of that name, created, as text.
int user_folder_path(lua_State* L) {
    Name folder(luaL_checkstring(L, 1));
    PathString path;
    // The path is checked before any directory is made, so a refused name leaves nothing on disk.
    if (!user_file_store_path(folder.get(), &path)) return luaL_argerror(L, 1, "unsafe or overlong folder name");
    make_directories(path.data);
    lua_pushlstring(L, path.data, static_cast<size_t>(path.length));
    return 1;
}

const LuaMethod kStoreMethods[] = {
    {"write", store_write},     {"read", store_read},           {"delete", store_delete},
    {"list", store_list},       {"backup", store_backup},       {"restore", store_restore},
    {"forget", store_forget},   {"null_request", store_null_request}, {"busy", store_busy},
    {"query", store_false_query}, {"pending_changes", store_pending_changes}, {"delete_all", store_delete_all}};
const LuaMethod kDescriptorMethods[] = {{"add_tag", descriptor_add_tag},
                                        {"add_folder_part", descriptor_add_folder_part},
                                        {"set_folder_suffix", descriptor_set_folder_suffix}};
const LuaMethod kListMethods[] = {{"at", list_at},       {"remove", list_remove},
                                  {"sort", list_sort},   {"count_without_marker", list_count_without_marker},
                                  {"find", list_find},   {"count", list_count}};
// Entries, next_number and spare have no setter and are read-only; the two sizes can also be set
// by a script.
const LuaProperty kListProperties[] = {{"entries", list_entries, nullptr},
                                       {"next_number", list_next_number, nullptr},
                                       {"spare", list_spare, nullptr},
                                       {"free_kib", list_free_kib, list_set_free_kib},
                                       {"required_kib", list_required_kib, list_set_required_kib}};
const LuaMethod kOperationMethods[] = {{"update", op_update}, {"state", op_state}, {"result", op_result},
                                       {"cancel", op_cancel}, {"close", lua_writes<op_close>},
                                       {"finished", op_finished}};
const LuaMethod kBytesMethods[] = {{"size", bytes_size}, {"text", bytes_text}, {"set", bytes_set}};
const LuaMethod kModuleFunctions[] = {{"user_folder_path", user_folder_path}};

const LuaClassSpec kUserSpec{.name = "UserFileUser", .bound = &g_user_file_user_class, .storage = kLuaStorageAbstract};
// There is no constructor here: scripts receive operations from store requests or from native code
// that pushes them.
const LuaClassSpec kOperationSpec{.name = "AsyncOperation", .bound = &g_async_operation_class,
                                  .size_of = lua_size_of<OperationBox>, .to_native = operation_to_native,
                                  .push = push_owned_operation, .destruct = destruct_operation,
                                  .methods = kOperationMethods};
const LuaClassSpec kBytesSpec{.name = "UserFileBytes", .bound = &g_user_file_bytes_class,
                              .size_of = lua_size_of<SharedBytes*>, .construct = construct_bytes, .ctor_arg_count = 1,
                              .destruct = destruct_bytes, .methods = kBytesMethods};
const LuaClassSpec kDescriptorSpec{.name = "UserFileDescriptor", .bound = &g_user_file_descriptor_class,
                                   .size_of = lua_size_of<UserFileDescriptor>,
                                   .construct = lua_construct_default<UserFileDescriptor>,
                                   .destruct = lua_destruct<UserFileDescriptor>, .methods = kDescriptorMethods,
                                   .members = descriptor_members,
                                   .prerequisites = {}};
// The classes whose values the store's methods take or return. The entry class is named by the
// list's own prerequisites.
LuaBoundClass* const kStorePrerequisites[] = {&g_async_operation_class, &g_user_file_user_class,
                                              &g_user_file_descriptor_class, &g_user_file_bytes_class,
                                              &g_user_file_list_class};
const LuaClassSpec kStoreSpec{.name = "UserFileStore", .bound = &g_user_file_store_class,
                              .methods = kStoreMethods, .prerequisites = kStorePrerequisites};
const LuaClassSpec kEntrySpec{.name = "UserFileListEntry", .bound = &g_user_file_list_entry_class,
                              .size_of = lua_size_of<UserFileListEntry>, .construct = construct_entry,
                              .destruct = destruct_entry, .members = entry_members};
LuaBoundClass* const kListPrerequisites[] = {&g_user_file_list_entry_class};
const LuaClassSpec kListSpec{.name = "UserFileList", .bound = &g_user_file_list_class,
                             .size_of = lua_size_of<SharedList*>, .construct = construct_list,
                             .destruct = destruct_list, .methods = kListMethods, .properties = kListProperties,
                             .prerequisites = kListPrerequisites};
const LuaClassSpec kModuleSpec{.name = "user_files", .bound = nullptr, .module = "user_files",
                               .module_functions = kModuleFunctions};

LUA_REGISTER_CLASS(kUserSpec);
LUA_REGISTER_CLASS(kOperationSpec);
LUA_REGISTER_CLASS(kBytesSpec);
LUA_REGISTER_CLASS(kDescriptorSpec);
LUA_REGISTER_CLASS(kEntrySpec);
LUA_REGISTER_CLASS(kListSpec);
LUA_REGISTER_CLASS(kStoreSpec);
// The module has no bound class, so it is registered directly, with a slot of its own.
int32_t g_user_folder_module_slot;
const LuaClassRegistration s_user_folder_module(&lua_registration_thunk<kModuleSpec>, &g_user_folder_module_slot);

}  // namespace

int push_user_file_store(lua_State* L, UserFileStore* store) {
    return LuaBinding::push_object(L, &g_user_file_store_class.descriptor, store);
}

// Ownership passes to the script: the operation is deleted when its value is closed or collected,
// so the caller must not delete it.
int push_async_operation(lua_State* L, AsyncOperation* operation) {
    push_box(L, operation);
    return 1;
}

// Null when the script has closed the operation.
AsyncOperation* check_async_operation(lua_State* L, int arg) { return check_box(L, arg)->operation; }

// For callers that only read the bytes: a buffer still waiting for a delivery passes, one being
// filled by a running read does not.
SharedBytes* check_user_file_bytes(lua_State* L, int arg) {
    SharedBytes* b = *bytes_slot(L, arg);
    check_buffer_not_filling(L, b, arg);
    return b;
}
// For callers that will overwrite the buffer or give it to a new request as its destination: both
// a running fill and a pending delivery are refused.
SharedBytes* check_free_user_file_bytes(lua_State* L, int arg) {
    SharedBytes* b = *bytes_slot(L, arg);
    check_buffer_not_held(L, b, arg);
    return b;
}
void check_buffer_not_filling(lua_State* L, const SharedBytes* bytes, int arg) {
    if (bytes && filling(bytes->filler)) raise_in_use(L, arg, kBufferInUse);
}
void check_buffer_not_held(lua_State* L, const SharedBytes* bytes, int arg) {
    // With one delivery pending and no filler, size and text work and the buffer can be the source
    // of a write, but set and a new read raise.
    if (bytes && (filling(bytes->filler) || bytes->deliveries > 0)) raise_in_use(L, arg, kBufferInUse);
}
// The box must already have its operation, as the filler is taken from it, and the slot must be
// empty, as an old reference there would be overwritten. Slot 0 marks a buffer being filled and
// slot 1 counts a delivery; release_resources undoes both.
void hold_operation_bytes(OperationBox* box, int slot, SharedBytes* bytes) {
    box->bytes[slot] = retain(bytes);
    if (slot == 0) bytes->filler = box->operation;
    else bytes->deliveries += 1;
}
SharedBytes* shared_bytes_create() {
    void* memory = engine_heap().allocate(sizeof(SharedBytes), alignof(SharedBytes));
    if (!memory) throw std::bad_alloc();
    // The block starts with one reference, which belongs to the caller. Failure to get memory
    // throws, so the result is not null.
    auto* b = new (memory) SharedBytes{1, 0, nullptr, {}};
    b->bytes.init();
    return b;
}
SharedBytes* shared_bytes_retain(SharedBytes* bytes) { return retain(bytes); }
void shared_bytes_release(SharedBytes* bytes) { release(bytes); }
OperationBox* push_operation_box(lua_State* L, AsyncOperation* operation, LuaClassDescriptor* d) {
    // A null descriptor selects the plain operation class. With another class, the instance still
    // has the layout and size of an OperationBox.
    return push_box(L, operation, d ? d : &g_async_operation_class.descriptor);
}
void* operation_box_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out) {
    return operation_to_native(L, d, arg, out);
}
void destruct_operation_box(LuaClassDescriptor* d, void* object) { destruct_operation(d, object); }

// The new script value takes a reference of its own, so a caller that created the block must still
// release the one it got from shared_bytes_create.
int push_user_file_bytes(lua_State* L, SharedBytes* bytes) {
    auto* slot = static_cast<SharedBytes**>(
        LuaBinding::new_instance(L, &g_user_file_bytes_class.descriptor, sizeof(SharedBytes*), 0));
    *slot = retain(bytes);
    return 1;
}
