#include "anim/file_dialog_request.h"

#include "host/window/file_dialog.h"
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
    name_release(path_);
    name_release(filter_);
}

void FileDialogRequest::run(void* self) {
    auto* r = static_cast<FileDialogRequest*>(self);
    char path[kPathBytes + 1];
    const int32_t answer = host::show_file_dialog(r->filter_->c_str(), r->save_ != 0, path, sizeof path);
    if (answer == host::kFileDialogChosen) {
        NameHandle* chosen = StringPool::instance().intern(path);
        name_release(r->path_);
        r->path_ = chosen;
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

LuaBoundClass g_file_dialog_request_class;

namespace {

FileDialogRequest* self(lua_State* L) { return lua_self<FileDialogRequest>(L, g_file_dialog_request_class); }

// FileDialogRequest(filter, save)
void construct(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    size_t n = 0;
    const char* text = luaL_checklstring(L, first, &n);
    NameHandle* filter = StringPool::instance().intern(text, static_cast<uint32_t>(n));
    new (object) FileDialogRequest(filter, lua_toboolean(L, first + 1) != 0);
    name_release(filter);
}
void destruct(LuaClassDescriptor*, void* object) { static_cast<FileDialogRequest*>(object)->~FileDialogRequest(); }

int result(lua_State* L) {
    NameHandle* path = self(L)->result_path();
    lua_pushlstring(L, path->c_str(), path->length());
    name_release(path);
    return 1;
}
int state(lua_State* L) {
    lua_pushinteger(L, self(L)->state());
    return 1;
}

const LuaMethod kMethods[] = {{"result", result}, {"state", state}};
const LuaClassSpec kFileDialogClass{.name = "FileDialogRequest",
                         .bound = &g_file_dialog_request_class,
                         .storage = kLuaStorageObject,
                         .alignment = 8,
                         .size_of = lua_size_of<FileDialogRequest>,
                         .construct = construct,
                         .ctor_arg_count = 2,
                         .destruct = destruct,
                         .methods = kMethods};
LUA_REGISTER_CLASS(kFileDialogClass);

}  // namespace
