#include "anim/file_dialog_request.h"

#include <cstring>

#include "host/os/files.h"
#include "host/os/utf16.h"
#include "host/window/file_dialog.h"
#include "host/window/window.h"
#include "platform/files/async_file_script.h"
#include "platform/files/user_file_script.h"
#include "platform/files/worker_thread.h"
#include "script/binding/lua_class.h"

FileDialogRequest::FileDialogRequest(NameHandle* filter, bool save)
    : path_(name_add_ref(StringPool::instance().empty())),
      filter_(name_add_ref(filter ? filter : StringPool::instance().empty())),
      save_(save ? 1 : 0) {
    worker_ = WorkerThread::start(run, this, "file dialog", kStackBytes);
    if (!worker_) state_.store(kFailed, std::memory_order_release);
}

FileDialogRequest::~FileDialogRequest() {
    WorkerThread::join_and_delete(worker_);
    host::application_window().dialog_flag.store(1);  // the game takes input again
    name_release(path_);
    name_release(filter_);
}

std::u16string FileDialogRequest::filter_list(const char* text) {
    const size_t n = text ? std::strlen(text) : 0;
    std::u16string list(n + 1, u'\0');
    list.resize(host::utf8_to_utf16(text ? text : "", n, list.data(), list.size()));
    for (char16_t& c : list)
        if (c == static_cast<char16_t>(kFilterSeparator)) c = 0;
    // The list ends with an empty text: at least two NULs, whatever the text ended with.
    list.push_back(0);
    list.push_back(0);
    return list;
}

void FileDialogRequest::run(void* self) {
    auto* r = static_cast<FileDialogRequest*>(self);
    char16_t saved[kDialogUnits];
    const bool have_directory = host::current_directory(saved, kDialogUnits);
    const std::u16string filters = filter_list(r->filter_->c_str());
    char16_t path[kDialogUnits] = {};
    // The application window owns the dialog and takes no input while it is open.
    host::ApplicationWindow& window = host::application_window();
    void* owner = reinterpret_cast<void*>(window.handle.load());
    window.dialog_flag.store(0);
    host::FileDialogDesc desc{owner, filters.c_str(), 1, path, kDialogUnits, 0};
    desc.flags = r->save_ ? host::kFileDialogOverwritePrompt : host::kFileDialogPathMustExist | host::kFileDialogFileMustExist;
    const int32_t answer = r->save_ ? host::show_save_dialog(desc) : host::show_open_dialog(desc);
    bool chosen = false;
    if (answer == host::kFileDialogChosen) {
        const size_t bytes = host::utf16_to_utf8(path, host::utf16_length(path), r->chosen_, sizeof r->chosen_);
        chosen = bytes < sizeof r->chosen_;  // always true by the buffer's size; never a cut path
    }
    if (have_directory) host::set_current_directory(saved);
    if (chosen) {
        NameHandle* name = StringPool::instance().intern(r->chosen_);
        name_release(r->path_);
        r->path_ = name;
        r->state_.store(kDone, std::memory_order_release);
    } else {
        r->state_.store(kFailed, std::memory_order_release);
    }
}

NameHandle* FileDialogRequest::result_path() const {
    if (state() == kPending) return name_add_ref(StringPool::instance().empty());
    return name_add_ref(path_);
}

// ---- script class ----
// A script request is an asynchronous operation: its instances hold the operation record of the
// asynchronous-operation class (whose update, state, cancel and finished methods it inherits), the
// record owning the request. `result` gives the chosen path in place of the base's result code.

LuaBoundClass g_file_dialog_request_class;

namespace {

FileDialogRequest* self(lua_State* L) {
    auto* box = static_cast<OperationBox*>(LuaBinding::to_native(L, &g_file_dialog_request_class.descriptor, 1, nullptr));
    return static_cast<FileDialogRequest*>(box->operation);
}

// FileDialogRequest(filter, save): the filter is checked before anything is made.
void construct(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    size_t n = 0;
    const char* text = luaL_checklstring(L, first, &n);
    NameHandle* filter = StringPool::instance().intern(text, static_cast<uint32_t>(n));
    auto* request = new FileDialogRequest(filter, lua_toboolean(L, first + 1) != 0);
    name_release(filter);
    *static_cast<OperationBox*>(object) = {request, {nullptr, nullptr}, nullptr, nullptr};
}
// Waits for an open dialog (the worker writes into the request).
void destruct(LuaClassDescriptor*, void* object) {
    auto* box = static_cast<OperationBox*>(object);
    delete static_cast<FileDialogRequest*>(box->operation);
    box->operation = nullptr;
}

// A closed request (its operation let go) reads cancelled, and has no path: the empty one, as
// while the dialog is open.
int result(lua_State* L) {
    FileDialogRequest* request = self(L);
    if (!request) {
        lua_pushliteral(L, "");
        return 1;
    }
    NameHandle* path = request->result_path();
    lua_pushlstring(L, path->c_str(), path->length());
    name_release(path);
    return 1;
}

const LuaMethod kMethods[] = {{"result", result}};
const LuaClassSpec kFileDialogClass{.name = "FileDialogRequest",
                                    .bound = &g_file_dialog_request_class,
                                    .base = &g_async_file_handle_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 8,
                                    .size_of = lua_size_of<OperationBox>,
                                    .construct = construct,
                                    .ctor_arg_count = 2,
                                    .destruct = destruct,
                                    .methods = kMethods,
                                    .size_method = true};
LUA_REGISTER_CLASS(kFileDialogClass);

}  // namespace
