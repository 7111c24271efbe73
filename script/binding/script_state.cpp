#include "script/binding/script_state.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>

#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
#include <luajit.h>
#include <lualib.h>
// The instructions left before the next count hook (the engine's patch of the script machine).
int lua_gethookcountleft(lua_State* L);
void lua_sethookcountleft(lua_State* L, int left);
}

#include "host/os/files.h"
#include "script/binding/engine_signals.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/kept_values.h"
#include "script/binding/script_bound_object.h"

namespace {

std::string& last_error() {
    static auto* s = new std::string();
    return *s;
}

// The class data bring-up leaves (about 3 MB of small objects and 9,000 strings) is traced and
// swept by every collector cycle, so at the library's default pace a cycle lasts far more
// allocation than in a state without it and the heap grows by that much more before the cycle
// frees anything. Stepping three times as far per kilobyte allocated (the library's default is
// 200%) ends a cycle about as early as in a bare state; the work of a cycle stays the same.
constexpr int kRegisteredStepMultiplier = 600;

// The last script error is kept whole when its copy can be had; when memory has run out (the
// error may be about that) as much of it as the copy's block already holds is kept.
void keep_last_error(const char* message) noexcept {
    if (!message) message = "(unknown error)";
    std::string& kept = last_error();
    try {
        kept = message;
    } catch (const std::bad_alloc&) {
        kept.assign(message, std::min(std::strlen(message), kept.capacity()));
    }
}

void report_to_stderr(const char* message) { std::fprintf(stderr, "script error: %s\n", message); }

int panic(lua_State* L) {
    const char* message = lua_tostring(L, -1);
    std::fprintf(stderr, "script machine panic: %s\n", message ? message : "(no message)");
    fatal_error("script machine panic");
}

int traceback(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    if (!message) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) return 1;
        message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    const int message_index = lua_gettop(L);
    lua_getglobal(L, "debug");
    lua_getfield(L, -1, "traceback");
    lua_pushstring(L, message);
    lua_pushinteger(L, 2);
    // A traceback that cannot be made (memory has run out, perhaps what the error is about) leaves
    // the error's own message.
    if (lua_pcall(L, 2, 1, 0) != 0) lua_pushvalue(L, message_index);
    return 1;
}

void open_libraries(lua_State* L) {
    const luaL_Reg libraries[] = {
        {"", luaopen_base},           {LUA_LOADLIBNAME, luaopen_package}, {LUA_TABLIBNAME, luaopen_table},
        {LUA_IOLIBNAME, luaopen_io},  {LUA_OSLIBNAME, luaopen_os},        {LUA_STRLIBNAME, luaopen_string},
        {LUA_MATHLIBNAME, luaopen_math}, {LUA_DBLIBNAME, luaopen_debug},  {LUA_BITLIBNAME, luaopen_bit},
        {LUA_JITLIBNAME, luaopen_jit},
    };
    for (const luaL_Reg& lib : libraries) {
        lua_pushcfunction(L, lib.func);
        lua_pushstring(L, lib.name);
        lua_call(L, 1, 0);
    }
}

// Stands in for the library functions that run native programs (io.popen, os.execute): `require`
// is confined to the engine's folders, and a script that could start any program would undo that.
int no_programs(lua_State* L) {
    return luaL_error(L, "%s is not available: scripts cannot run programs", lua_tostring(L, lua_upvalueindex(1)));
}

void remove_program_launchers(lua_State* L) {
    const struct {
        const char* library;
        const char* function;
        const char* full_name;
    } launchers[] = {{LUA_IOLIBNAME, "popen", "io.popen"}, {LUA_OSLIBNAME, "execute", "os.execute"}};
    for (const auto& l : launchers) {
        lua_getglobal(L, l.library);
        lua_pushstring(L, l.full_name);
        lua_pushcclosure(L, no_programs, 1);
        lua_setfield(L, -2, l.function);
        lua_pop(L, 1);
    }
}

// The count hook a stop request installs: the running script raises "interrupted" at its next
// instruction count, call or return, as the standalone interpreter does on Ctrl-C. The hook stays
// until the engine removes it, so a script that catches the error with its own pcall is
// interrupted again at once and the error reaches the engine's call.
// A stop or an exit asked of the running script stays pending until the engine clears it: the
// script's own debug.sethook and xpcall handlers cannot undo it (see keep_interrupts).
volatile sig_atomic_t g_interrupted = 0;
volatile sig_atomic_t g_interrupt_pending = 0;
volatile sig_atomic_t g_exit_requested = 0;
volatile sig_atomic_t g_exit_status = 0;
constexpr const char kExitMessage[] = "exit requested";
void interrupt_hook(lua_State* L, lua_Debug*) {
    if (g_exit_requested) luaL_error(L, kExitMessage);
    g_interrupted = 1;
    luaL_error(L, "interrupted");
}

// ---- Full collections at a safe point ----
// The script machine's incremental collector lets garbage grow to about twice what is live before
// a cycle frees it, so a script whose live data is well under its budget but which makes garbage
// fast would meet the budget's limit. A full collection cannot run inside the allocator (the
// machine's data is mid-update there), so when the state's blocks pass collect_at (the last eighth
// of the limit) the allocator schedules one: the collection's count hook takes the place of the
// script's own hook, runs the collection at the next instruction, call or return, and puts the
// script's hook back. A pending stop or exit goes first: the interrupt is never held up or undone
// by it.
//
// After a collection, the next is scheduled a sixteenth of the limit above what is left (and never
// below the last eighth), so a state that really holds about its budget is not collected on every
// allocation: once what is left is within a sixteenth of the limit, nothing more is scheduled and
// allocations past the limit are refused as ever. The end of every cycle of the collector (a
// marker object's finaliser) settles collect_at again from what is left, so a state that held
// much and let it go is collected in time again.
constexpr size_t collect_at_for(size_t limit) { return limit - limit / 8; }

void settle_collect_at(ScriptMemoryBudget* budget) {
    if (budget->collection_scheduled) return;  // stays at the limit until the collection runs
    const size_t gap = budget->limit / 16;
    if (budget->used >= budget->limit - gap) budget->collect_at = budget->limit;
    else budget->collect_at = std::max(collect_at_for(budget->limit), budget->used + gap);
}

void collection_hook(lua_State* L, lua_Debug* ar);
void reinstall_chunk_bound(lua_State* L);
void keep_chunk_deadline(lua_State* L);
void keep_data_library(lua_State* L);

// Sets the collection's hook in place of the script's, which is kept to be put back; not while a
// stop is pending (clearing the interrupt sets it then).
void install_collection_hook(ScriptMemoryBudget* budget) {
    lua_State* L = budget->state;
    if (g_interrupt_pending || !L || lua_gethook(L) == collection_hook) return;
    budget->script_hook = lua_gethook(L);
    budget->script_hook_mask = lua_gethookmask(L);
    budget->script_hook_count = lua_gethookcount(L);
    budget->script_hook_left = lua_gethookcountleft(L);
    lua_sethook(L, collection_hook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
}

// The script's hook goes back with its count where it was: a script (or a data chunk) that makes
// garbage fast has a collection every few instructions, and a count started again by each would
// never reach its hook.
void restore_script_hook(lua_State* L, ScriptMemoryBudget* budget) {
    lua_sethook(L, budget->script_hook, budget->script_hook_mask, budget->script_hook_count);
    lua_sethookcountleft(L, budget->script_hook_left);
    budget->script_hook = nullptr;
}

// The budget's passed_collect_at, called from inside the allocator: only flags and the hook are
// set here. Until the collection runs, blocks take the fast path up to the limit.
void schedule_collection(ScriptMemoryBudget* budget) {
    if (budget->collecting || budget->collection_scheduled) return;
    budget->collection_scheduled = true;
    budget->collect_at = budget->limit;
    install_collection_hook(budget);
}

// Registry keys of the two functions the collection's bookkeeping calls in protected mode. They
// are made with the state: the hook and the marker's finaliser may run with the budget full, and
// pushing a function kept in the registry allocates nothing.
char g_collect_key;
char g_marker_key;
// The error handler script_pcall gives every call, kept from the state's making: making a function
// allocates, and a call made with the state's memory all taken must not fail (unprotected) there.
char g_traceback_key;
// The function script_call_global runs in protected mode, kept from the state's making likewise.
char g_call_global_key;
// The function script_protected_step runs in protected mode, and the table that keeps the names of
// the globals the engine looks up (the strings themselves, so that a lookup finds its name
// interned and makes none), kept from the state's making likewise.
char g_step_key;
char g_global_names_key;

// (name as a light userdata, mode, arguments...): mode 0 answers whether the global is a
// function; 1 calls it when it is one; 2 calls it whatever it is. The result: whether it is (or
// was called as) a function.
// The global run_call_global asks call_global to look up. It is handed beside the stack, not on it:
// pushing its address as a light userdata may allocate (the script machine keeps a table of the
// address ranges light userdata come from), and the push comes before the protected call, where a
// state whose memory has run out would panic. call_global reads it before it calls anything.
const char* g_call_global_name = nullptr;

// Pushes the global name's string, kept from its first look-up on: a name looked up again (every
// frame's handlers) is found interned, so the look-up needs no memory.
void push_global_name(lua_State* L, const char* name) {
    lua_pushstring(L, name);
    lua_pushlightuserdata(L, &g_global_names_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, -2);
        lua_rawget(L, -2);
        const bool kept = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!kept) {
            lua_pushvalue(L, -2);
            lua_pushboolean(L, 1);
            lua_rawset(L, -3);
        }
    }
    lua_pop(L, 1);
}

int call_global(lua_State* L) {
    const char* name = g_call_global_name;
    const lua_Integer mode = lua_tointeger(L, 2);
    push_global_name(L, name);
    lua_gettable(L, LUA_GLOBALSINDEX);
    const bool function = lua_isfunction(L, -1);
    if (mode == 0 || (mode == 1 && !function)) {
        lua_pushboolean(L, function);
        return 1;
    }
    lua_replace(L, 2);
    lua_remove(L, 1);
    lua_call(L, lua_gettop(L) - 1, 0);
    lua_pushboolean(L, 1);
    return 1;
}

// The step script_protected_step runs, handed beside the stack as the global's name is (the step's
// data is often an address on the native stack, whose push as a light userdata could allocate).
// run_step reads them before it runs anything. Thread-local: states run on more than one thread.
thread_local ScriptStep t_step = nullptr;
thread_local void* t_step_data = nullptr;

int run_step(lua_State* L) {
    const ScriptStep step = t_step;
    void* data = t_step_data;
    t_step = nullptr;
    t_step_data = nullptr;
    if (step) step(L, data);
    return lua_gettop(L);
}

// A collector the engine has stopped (through bring-up) stays stopped: a full collection would
// start it again.
int collect_fully(lua_State* L) {
    if (lua_gc(L, LUA_GCISRUNNING, 0)) lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

// Calls the function kept under `key` in protected mode; the status, and the error on top when
// there is one.
int call_kept(lua_State* L, char* key) {
    lua_pushlightuserdata(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    return lua_pcall(L, 0, 0, 0);
}

void collection_hook(lua_State* L, lua_Debug* ar) {
    ScriptMemoryBudget* budget = ScriptState::memory_budget(L);
    if (!budget) {
        lua_sethook(L, nullptr, 0, 0);
        return;
    }
    restore_script_hook(L, budget);
    if (g_interrupt_pending) {
        // The stop raises now, as its own hook would; the collection waits for the interrupt's end.
        ScriptState::interrupt(L);
        interrupt_hook(L, ar);
    }
    budget->collection_scheduled = false;
    budget->collecting = true;
    // A finaliser's error ends the collection as it ends a step of the collector: it is raised in
    // the script once the budget's bookkeeping is done.
    const int status = call_kept(L, &g_collect_key);
    budget->collecting = false;
    settle_collect_at(budget);
    if (status != 0) lua_error(L);
    keep_chunk_deadline(L);
}

// A marker: an empty userdata with the metatable of upvalue 1, held by nothing, so the next cycle
// of the collector finalises it.
int make_marker(lua_State* L) {
    lua_newuserdata(L, 0);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_setmetatable(L, -2);
    return 0;
}

// The marker's finaliser: a cycle of the collector has ended. A new marker is made for the next
// cycle (in protected mode: with the budget full there may be no room for it, and the finaliser's
// error would reach the script), except while the state closes (its budget no longer schedules
// collections then).
int cycle_ended(lua_State* L) {
    ScriptMemoryBudget* budget = ScriptState::memory_budget(L);
    if (!budget || !budget->passed_collect_at) return 0;
    settle_collect_at(budget);
    if (call_kept(L, &g_marker_key) != 0) lua_pop(L, 1);
    return 0;
}

// The functions kept for the collection and the markers, and the first marker.
void prepare_collections(lua_State* L) {
    lua_pushlightuserdata(L, &g_traceback_key);
    lua_pushcfunction(L, traceback);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, &g_call_global_key);
    lua_pushcfunction(L, call_global);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, &g_step_key);
    lua_pushcfunction(L, run_step);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, &g_global_names_key);
    lua_newtable(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, &g_collect_key);
    lua_pushcfunction(L, collect_fully);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, &g_marker_key);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, cycle_ended);
    lua_setfield(L, -2, "__gc");
    lua_pushcclosure(L, make_marker, 1);
    lua_rawset(L, LUA_REGISTRYINDEX);
    if (call_kept(L, &g_marker_key) != 0) lua_pop(L, 1);
}

// debug.sethook as the script calls it, then the interrupt hook again when a stop is pending: a
// script that sets or clears its own hook in a loop cannot clear an interrupt (the stop signal's
// handler sets the pending flag before its hook, so one that lands inside the script's call is
// seen here, or its hook is set after the script's).
int sethook_keeping_interrupts(lua_State* L) {
    const int n = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, n, 0);
    // A collection still to run keeps its hook, with the script's new one to put back after it.
    ScriptMemoryBudget* budget = ScriptState::memory_budget(L);
    if (budget && budget->collection_scheduled) install_collection_hook(budget);
    // A data chunk's bound outlasts the chunk's own hooks.
    reinstall_chunk_bound(L);
    if (g_interrupt_pending) ScriptState::interrupt(L);
    return 0;
}

int interrupt_pending(lua_State* L) {
    lua_pushboolean(L, g_interrupt_pending != 0);
    return 1;
}

// os.exit([status]): the script asks the engine to exit with the status (true or none: 0, false:
// 1, or a number from 0 to 255). The script stops as when interrupted (its own pcall cannot keep
// the error); the engine's call sees take_exit, ends the frame loop and runs the usual shutdown.
int exit_after_shutdown(lua_State* L) {
    int status = 0;
    if (lua_isboolean(L, 1)) {
        status = lua_toboolean(L, 1) ? 0 : 1;
    } else if (!lua_isnoneornil(L, 1)) {
        const lua_Number n = luaL_checknumber(L, 1);
        luaL_argcheck(L, n >= 0 && n <= 255 && n == std::floor(n), 1, "an exit status from 0 to 255 expected");
        status = static_cast<int>(n);
    }
    g_exit_status = status;
    g_exit_requested = 1;
    ScriptState::interrupt(L);
    return luaL_error(L, kExitMessage);
}

// The error handler of xpcall is the script's own unless a stop is pending: an interrupt raised
// from the interrupt hook runs the handler with every hook held off, so a handler that loops
// could never be stopped. While a stop is pending the error passes through unhandled, and the
// hook raises it again in the script at once.
constexpr const char kKeepInterrupts[] = R"lua(
local pending, xpcall, type = ...
_G.xpcall = function(f, handler, ...)
  if type(handler) ~= "function" then return xpcall(f, handler, ...) end
  return xpcall(f, function(message)
    if pending() then return message end
    return handler(message)
  end, ...)
end
)lua";

void keep_interrupts(lua_State* L) {
    lua_getglobal(L, LUA_DBLIBNAME);
    lua_getfield(L, -1, "sethook");
    lua_pushcclosure(L, sethook_keeping_interrupts, 1);
    lua_setfield(L, -2, "sethook");
    lua_pop(L, 1);
    lua_getglobal(L, LUA_OSLIBNAME);
    lua_pushcfunction(L, exit_after_shutdown);
    lua_setfield(L, -2, "exit");
    lua_pop(L, 1);
    if (luaL_loadbuffer(L, kKeepInterrupts, sizeof kKeepInterrupts - 1, "=xpcall") != 0) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcfunction(L, interrupt_pending);
    lua_getglobal(L, "xpcall");
    lua_getglobal(L, "type");
    lua_call(L, 3, 0);
}

// package.loaders of the script machine: 1 preload, 2 script files on package.path, 3 and 4 native
// libraries on package.cpath. Only the first two stay, with no native search path and no
// package.loadlib.
void limit_modules(lua_State* L) {
    lua_getglobal(L, LUA_LOADLIBNAME);
    lua_getfield(L, -1, "loaders");
    if (lua_istable(L, -1)) {
        for (int i = static_cast<int>(lua_objlen(L, -1)); i > 2; --i) {
            lua_pushnil(L);
            lua_rawseti(L, -2, i);
        }
    }
    lua_pop(L, 1);
    lua_pushnil(L);
    lua_setfield(L, -2, "loadlib");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "cpath");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);
}

// Scripts load text only: the script machine's byte-code reader trusts the lengths a chunk gives,
// so a crafted binary chunk would read and write outside its buffer. Every loader a script
// reaches (load, loadstring, loadfile, dofile and require's file loader) loads in mode "t", and
// the machine's refusal of a binary chunk reads as what it is.
constexpr char kWrongModeMessage[] = "attempt to load chunk with wrong mode";

// The load error on top of the stack, a binary chunk's refusal put plainly.
void clarify_load_error(lua_State* L) {
    const char* message = lua_tostring(L, -1);
    if (!message || std::strcmp(message, kWrongModeMessage) != 0) return;
    lua_pop(L, 1);
    lua_pushstring(L, kBinaryChunkMessage);
}

// ---- Regular files only ----
// A script opens and loads regular files only: the library's open of a FIFO nobody writes, or of
// a device, waits for its other end inside one C call, where no stop signal's interrupt reaches
// the script. Before the library's open (io.open, io.lines, io.input, io.output, loadfile, dofile,
// require and its package.searchpath), the path is looked at through the file-open primitive,
// which never waits: a path where something other than a regular file stands is refused with what
// stands there ("'<path>' is a FIFO, not a regular file"); a missing path, or one the look cannot
// open for another reason, is left to the library's open, which says why as ever.

// Pushes and gives the refusal of `path`, or gives null when the library may open it.
const char* push_irregular_file_refusal(lua_State* L, const char* path) {
    host::File* file = host::file_open(path, host::FileAccess::read, host::FileCreate::open_existing);
    if (file) {
        host::file_close(file);
        return nullptr;
    }
    const host::OpenFailure failure = host::last_open_failure();
    if (failure.error != host::kErrorBadFileType) return nullptr;
    char what[160];
    host::describe_open_failure(failure, what, sizeof what);
    return lua_pushfstring(L, "'%s' %s", path, what);
}

// io.open(path [, mode]): the library's open (upvalue 1), or nil and the refusal.
int open_regular_file(lua_State* L) {
    if (lua_type(L, 1) == LUA_TSTRING && push_irregular_file_refusal(L, lua_tostring(L, 1))) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// io.lines, io.input and io.output given a path: the library's function (upvalue 1), or the
// refusal raised, as the library raises its own failure to open.
int use_regular_file(lua_State* L) {
    if (lua_type(L, 1) == LUA_TSTRING && push_irregular_file_refusal(L, lua_tostring(L, 1))) return lua_error(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// package.searchpath(name, path [, sep [, rep]]) as the library's: the first file of the path's
// templates that stands there, or nil and the list of names tried. A candidate is looked at
// without waiting; one that is not a regular file is found (its loader then refuses it).
int search_path(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* path = luaL_checkstring(L, 2);
    const char* separator = luaL_optstring(L, 3, ".");
    const char* replacement = luaL_optstring(L, 4, "/");
    if (*separator) name = luaL_gsub(L, name, separator, replacement);
    luaL_Buffer tried;
    luaL_buffinit(L, &tried);
    for (const char* at = path;;) {
        while (*at == ';') ++at;
        if (!*at) break;
        const char* end = std::strchr(at, ';');
        if (!end) end = at + std::strlen(at);
        lua_pushlstring(L, at, static_cast<size_t>(end - at));
        const char* file = luaL_gsub(L, lua_tostring(L, -1), "?", name);
        lua_remove(L, -2);
        host::File* opened = host::file_open(file, host::FileAccess::read, host::FileCreate::open_existing);
        if (opened) host::file_close(opened);
        if (opened || host::last_open_failure().error == host::kErrorBadFileType) return 1;
        lua_pushfstring(L, "\n\tno file '%s'", file);
        lua_remove(L, -2);
        luaL_addvalue(&tried);
        at = end;
    }
    luaL_pushresult(&tried);
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

void open_regular_files_only(lua_State* L) {
    lua_getglobal(L, LUA_IOLIBNAME);
    const struct {
        const char* name;
        lua_CFunction regular_only;
    } io_functions[] = {{"open", open_regular_file}, {"lines", use_regular_file}, {"input", use_regular_file},
                        {"output", use_regular_file}};
    for (const auto& f : io_functions) {
        lua_getfield(L, -1, f.name);
        lua_pushcclosure(L, f.regular_only, 1);
        lua_setfield(L, -2, f.name);
    }
    lua_pop(L, 1);
    lua_getglobal(L, LUA_LOADLIBNAME);
    lua_pushcfunction(L, search_path);
    lua_setfield(L, -2, "searchpath");
    lua_pop(L, 1);
}

// load(chunk [, name [, mode [, env]]]) and loadstring, with the library's own function (upvalue
// 1) in mode "t" whatever mode the script asks for.
int text_load(lua_State* L) {
    const int given = lua_gettop(L);
    lua_settop(L, 4);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_pushliteral(L, "t");
    if (given >= 4) lua_pushvalue(L, 4);  // an environment only when one is given, as the library tells
    lua_call(L, given >= 4 ? 4 : 3, LUA_MULTRET);
    const int results = lua_gettop(L) - 4;
    if (results == 2 && lua_isnil(L, -2)) clarify_load_error(L);
    return results;
}
// loadfile([file [, mode [, env]]]) in mode "t".
int text_loadfile(lua_State* L) {
    const int given = lua_gettop(L);
    if (lua_type(L, 1) == LUA_TSTRING && push_irregular_file_refusal(L, lua_tostring(L, 1))) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    lua_settop(L, 3);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushliteral(L, "t");
    if (given >= 3) lua_pushvalue(L, 3);
    lua_call(L, given >= 3 ? 3 : 2, LUA_MULTRET);
    const int results = lua_gettop(L) - 3;
    if (results == 2 && lua_isnil(L, -2)) clarify_load_error(L);
    return results;
}
// dofile([file]): loads the file as text and runs it, handing on its results; a load error is
// raised.
int text_dofile(lua_State* L) {
    const char* file = luaL_optstring(L, 1, nullptr);
    lua_settop(L, 1);
    if (file && push_irregular_file_refusal(L, file)) return lua_error(L);
    if (luaL_loadfilex(L, file, "t") != 0) {
        clarify_load_error(L);
        lua_error(L);
    }
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}
// require's loader of script files: the file package.searchpath (upvalue 2, the library's own)
// finds for the module on package.path (package is upvalue 1), loaded as text; the search's
// message when no file is found, as the library's loader gives it.
int text_module_loader(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    lua_getfield(L, lua_upvalueindex(1), "path");
    if (lua_type(L, -1) != LUA_TSTRING) return luaL_error(L, "'package.path' must be a string");
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, -3);
    lua_call(L, 2, 2);
    if (lua_isnil(L, -2)) return 1;
    const char* file = lua_tostring(L, -2);
    if (push_irregular_file_refusal(L, file) || luaL_loadfilex(L, file, "t") != 0) {
        clarify_load_error(L);
        return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, file, lua_tostring(L, -1));
    }
    return 1;
}

void load_text_only(lua_State* L) {
    const struct {
        const char* name;
        lua_CFunction text_only;
    } globals[] = {{"load", text_load}, {"loadstring", text_load}, {"loadfile", text_loadfile}};
    for (const auto& g : globals) {
        lua_getglobal(L, g.name);
        lua_pushcclosure(L, g.text_only, 1);
        lua_setglobal(L, g.name);
    }
    lua_pushcfunction(L, text_dofile);
    lua_setglobal(L, "dofile");
    // package.loaders[2] (limit_modules leaves preload and this one) is the file loader.
    lua_getglobal(L, LUA_LOADLIBNAME);
    lua_getfield(L, -1, "loaders");
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, -2);
        lua_getfield(L, -3, "searchpath");
        lua_pushcclosure(L, text_module_loader, 2);
        lua_rawseti(L, -2, 2);
    }
    lua_pop(L, 2);
}

// ---- C++ exceptions out of native functions ----
// Every C function a script reaches through lua_pushcclosure (bound functions and constructors,
// member accessors, finalisers, the engine's own script functions) is called through this wrapper
// (the machine's C function wrapper mode). A std::bad_alloc from a `new` or a container becomes
// the script error "not enough memory in 'name'" and another std::exception its what(), so the
// script can tell what failed and where, instead of the machine's bare "C++ exception". The
// machine's own errors are foreign exceptions to C++ and pass through untouched (no catch-all).
// The message is raised after the handler has ended, so the C++ exception is finished before the
// machine's error unwinds the frame. The name is the one the calling instruction gives (as in
// "bad argument #1 to 'name'"), looked up only on failure.
// The failure's message, copied while its exception is alive; the error is raised after the
// handler (thread-local: states run on more than one thread).
thread_local char t_native_failure[256];

// Raises the script error for a native call's C++ exception: `what` is its message, or null for a
// block that could not be had.
[[gnu::cold, gnu::noinline]] int raise_native_failure(lua_State* L, const char* what) {
    const char* name = LuaBinding::call_name(L);
    if (!what) {
        if (name) return luaL_error(L, "not enough memory in '%s'", name);
        return luaL_error(L, "not enough memory in a native function");
    }
    if (name) return luaL_error(L, "%s (in '%s')", what, name);
    return luaL_error(L, "%s", what);
}

// Every call a script makes to a native function goes through here, so the common path is only
// the call (the handlers are out of line and the error is raised by a cold function).
// What the call kept of native memory is settled after it (LuaBinding::settle_call_growth): the
// common path is two reads of the thread's counts and a comparison.
// The calling thread is noted for the call (script_calling_state) and the outer one put back however
// the call ends, a script error unwinding through it included.
struct CallingState {
    lua_State* outer;
    explicit CallingState(lua_State* L) : outer(t_calling_state) { t_calling_state = L; }
    ~CallingState() { t_calling_state = outer; }
};

int call_native_function(lua_State* L, lua_CFunction f) {
    const char* what = nullptr;
    try {
        const CallingState calling(L);
        const int64_t before = Heap::thread_native_bytes() - LuaBinding::t_settled_native_bytes;
        const int results = f(L);
        const int64_t grown = Heap::thread_native_bytes() - LuaBinding::t_settled_native_bytes - before;
        if (grown != 0) [[unlikely]]
            return LuaBinding::settle_call_growth(L, grown, results);
        return results;
    } catch (const std::bad_alloc&) {
        what = nullptr;
    } catch (const std::exception& e) {
        std::snprintf(t_native_failure, sizeof t_native_failure, "%s", e.what());
        what = t_native_failure;
    }
    return raise_native_failure(L, what);
}

void wrap_native_functions(lua_State* L) {
    lua_pushlightuserdata(L, reinterpret_cast<void*>(call_native_function));
    const int wrapped = luaJIT_setmode(L, -1, LUAJIT_MODE_WRAPCFUNC | LUAJIT_MODE_ON);
    lua_pop(L, 1);
    if (!wrapped) fatal_error("the script machine refused its C function wrapper");
}

}  // namespace

ScriptErrorReporter g_script_error_reporter = report_to_stderr;

const std::string& last_script_error() { return last_error(); }

namespace {

// The state's libraries and the engine's changes to them, in protected mode: a process short of
// memory (an address-space limit) refuses their blocks, and that is a start out of memory
// (std::bad_alloc), not the script machine's panic.
int set_up_state(lua_State* L) {
    prepare_collections(L);
    open_libraries(L);
    keep_data_library(L);
    limit_modules(L);
    open_regular_files_only(L);
    load_text_only(L);
    remove_program_launchers(L);
    keep_interrupts(L);
    return 0;
}

}  // namespace

namespace ScriptState {

lua_State* create() {
    // The last error's string is made now: keep_last_error cannot fail on its first use, when the
    // process may have no memory left.
    last_error();
    auto* budget = new ScriptMemoryBudget{};
    budget->limit = kDefaultMemoryLimit;
    settle_collect_at(budget);
    lua_State* L = lua_newstate(script_heap_alloc, budget);
    if (!L) {
        delete budget;
        return nullptr;
    }
    budget->state = L;
    budget->passed_collect_at = schedule_collection;
    lua_atpanic(L, panic);
    wrap_native_functions(L);
    LuaBinding::install_call_namer();
    if (const int status = lua_cpcall(L, set_up_state, nullptr); status != 0) {
        const char* message = lua_tostring(L, -1);
        const bool no_memory = status == LUA_ERRMEM || (message && std::strstr(message, "not enough memory"));
        if (!no_memory) {
            std::fprintf(stderr, "script machine: the state's set-up failed: %s\n", message ? message : "(no message)");
            fatal_error("the script state's set-up failed");
        }
        close(L);
        throw std::bad_alloc();
    }
    return L;
}

ScriptMemoryBudget* memory_budget(lua_State* L) {
    void* context = nullptr;
    return lua_getallocf(L, &context) == script_heap_alloc ? static_cast<ScriptMemoryBudget*>(context) : nullptr;
}

lua_State* main_thread(lua_State* L) {
    if (!L) return nullptr;
    if (ScriptMemoryBudget* b = memory_budget(L); b && b->state) return b->state;
    const bool is_main = lua_pushthread(L) == 1;
    lua_pop(L, 1);
    return is_main || !g_script_state ? L : g_script_state;
}

void set_memory_limit(lua_State* L, size_t bytes) {
    if (ScriptMemoryBudget* b = memory_budget(L)) {
        b->limit = bytes;
        b->collect_at = bytes;  // where it stays while a collection is scheduled
        settle_collect_at(b);
    }
}

size_t memory_in_use(lua_State* L) {
    const ScriptMemoryBudget* b = memory_budget(L);
    return b ? b->used : 0;
}

void interrupt(lua_State* L) {
    g_interrupt_pending = 1;
    lua_sethook(L, interrupt_hook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
}

void clear_interrupt(lua_State* L) {
    g_interrupt_pending = 0;
    if (!L) return;
    lua_sethook(L, nullptr, 0, 0);
    // A collection scheduled while the stop was pending runs at the script's next instruction.
    ScriptMemoryBudget* budget = memory_budget(L);
    if (budget && budget->collection_scheduled) install_collection_hook(budget);
}

bool take_interrupted() {
    const bool was = g_interrupted != 0;
    g_interrupted = 0;
    return was;
}

bool exit_requested() { return g_exit_requested != 0; }

bool take_exit(int* status) {
    if (!g_exit_requested) return false;
    g_exit_requested = 0;
    if (status) *status = g_exit_status;
    return true;
}

void set_script_folders(lua_State* L, const std::vector<std::string>& folders) {
    std::string path;
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        // The script machine's path separator and name mark are ';' and '?': a folder holding
        // either could not be searched as itself.
        if (folder.find_first_of(";?") != std::string::npos) continue;
        if (!path.empty()) path += ';';
        path += folder + "/?.lua;" + folder + "/?/init.lua";
    }
    lua_getglobal(L, LUA_LOADLIBNAME);
    lua_pushlstring(L, path.data(), path.size());
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);
}

}  // namespace ScriptState

namespace {
void register_classes(lua_State* L, void* data) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    g_lua_class_registry.run_all(static_cast<LuaRegistrationContext*>(data));
    lua_pop(L, 1);
    // Registration functions may store more in a class table after its registration (a derived
    // class taking its base's comparisons): an instance metatable made before all are done is
    // made again at the class's next instance.
    LuaBinding::refresh_instance_metatables(L);
}
}  // namespace

namespace ScriptState {

ScriptBringUp bring_up(lua_State* L) {
    g_script_state = L;
    LuaBinding::install_state_tables(L);
    int before = 0;
    for (int32_t i = 0; i < g_lua_class_registry.count; ++i) before += g_lua_class_registry.done[i] ? 0 : 1;
    LuaRegistrationContext context{L};
    // Nearly everything bring-up makes stays: collector steps on the way would only trace it
    // again and again. The collector runs again from the end of bring-up on.
    lua_gc(L, LUA_GCSTOP, 0);
    // In protected mode: a process short of memory (an address-space limit) refuses the
    // registrations' blocks, and that is a start out of memory (std::bad_alloc), not the script
    // machine's panic.
    const int status = script_protected_call(L, register_classes, &context, 0, 0);
    lua_gc(L, LUA_GCSETSTEPMUL, kRegisteredStepMultiplier);
    lua_gc(L, LUA_GCRESTART, 0);
    if (status != 0) {
        const char* message = lua_tostring(L, -1);
        if (!message) message = "(no message)";
        if (status == LUA_ERRMEM || std::strstr(message, "not enough memory")) {
            lua_pop(L, 1);
            throw std::bad_alloc();
        }
        std::fprintf(stderr, "script machine: the class registrations failed: %s\n", message);
        fatal_error("the class registrations failed");
    }
    return {before};
}

namespace {
bool g_closing = false;
}  // namespace

bool closing() { return g_closing; }

void close(lua_State* L) {
    if (!L) return;
    ScriptMemoryBudget* budget = memory_budget(L);
    // No collection is scheduled while the state closes, and the cycle marker is not made again.
    if (budget) budget->passed_collect_at = nullptr;
    g_closing = true;
    lua_close(L);
    g_closing = false;
    delete budget;
    // The state's pages are empty now: their memory goes back to the system at once.
    Heap::release_unused();
    if (g_script_state == L) g_script_state = nullptr;
    LuaBinding::reset_state_tables();
}

void reset_for_tests() {
    if (g_script_state) close(g_script_state);
    std::memset(g_lua_class_registry.done, 0, sizeof g_lua_class_registry.done);
    LuaBinding::reset_state_tables();
}

}  // namespace ScriptState

ScriptErrorAcceptor g_script_error_acceptor = nullptr;

int script_error_handler(lua_State* L) { return traceback(L); }

bool script_report_error_value(lua_State* L) {
    char text[kScriptErrorTextLimit + 1];
    const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(error object is not a string)";
    size_t n = std::strlen(message);
    if (n > static_cast<size_t>(kScriptErrorTextLimit)) n = kScriptErrorTextLimit;
    std::memcpy(text, message, n);
    text[n] = 0;
    lua_pop(L, 1);
    keep_last_error(text);
    if (g_script_error_acceptor) return g_script_error_acceptor(text);
    if (!g_script_error_reporter) return false;
    g_script_error_reporter(text);
    return true;
}

bool script_pcall(lua_State* L, int nargs, int nresults) {
    int function = lua_gettop(L) - nargs;
    lua_pushlightuserdata(L, &g_traceback_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_isfunction(L, -1)) {  // a state ScriptState::create did not make
        lua_pop(L, 1);
        lua_pushcfunction(L, traceback);
    }
    lua_insert(L, function);
    int status = lua_pcall(L, nargs, nresults, function);
    lua_remove(L, function);
    if (status == 0) return true;
    // Reported from the script's own string: the kept copy may be cut when memory has run out.
    const char* message = lua_tostring(L, -1);
    keep_last_error(message);
    // An exit the script asked for is no error of the script's.
    if (g_script_error_reporter && !g_exit_requested)
        g_script_error_reporter(message ? message : last_error().c_str());
    lua_pop(L, 1);
    return false;
}

namespace {

// Pushes the function the state keeps under `key` (made with the state, so that the push makes
// nothing when the heap is at its budget), or, in a state ScriptState::create did not make, a new
// closure of `f`.
void push_kept_function(lua_State* L, const void* key, lua_CFunction f) {
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isfunction(L, -1)) return;
    lua_pop(L, 1);
    lua_pushcfunction(L, f);
}

GlobalHandler run_call_global(lua_State* L, const char* name, int nargs, lua_Integer mode) {
    push_kept_function(L, &g_call_global_key, call_global);
    g_call_global_name = name;
    lua_pushnil(L);  // the name's place (see g_call_global_name)
    lua_pushinteger(L, mode);
    // Function, name and mode go below the arguments.
    for (int i = 0; i < 3; ++i) lua_insert(L, -3 - nargs);
    if (!script_pcall(L, nargs + 2, 1)) return GlobalHandler::failed;
    const bool function = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return function ? GlobalHandler::ran : GlobalHandler::absent;
}

}  // namespace

GlobalHandler script_call_global(lua_State* L, const char* name, int nargs, bool call_any) {
    return run_call_global(L, name, nargs, call_any ? 2 : 1);
}

GlobalHandler script_global_is_function(lua_State* L, const char* name) { return run_call_global(L, name, 0, 0); }

void script_keep_global_name(lua_State* L, const char* name) { push_global_name(L, name); lua_pop(L, 1); }

bool script_protected_step(lua_State* L, ScriptStep step, void* data, int nresults) {
    push_kept_function(L, &g_step_key, run_step);
    t_step = step;
    t_step_data = data;
    return script_pcall(L, 0, nresults);
}

int script_protected_call(lua_State* L, ScriptStep step, void* data, int nargs, int nresults) {
    push_kept_function(L, &g_step_key, run_step);
    lua_insert(L, -(nargs + 1));
    t_step = step;
    t_step_data = data;
    return lua_pcall(L, nargs, nresults, 0);
}

int script_load_text_file(lua_State* L, const char* path) {
    if (path && push_irregular_file_refusal(L, path)) return LUA_ERRFILE;
    const int status = luaL_loadfilex(L, path, "t");
    if (status != 0) clarify_load_error(L);
    return status;
}

int script_load_text(lua_State* L, const char* text, size_t size, const char* chunk_name) {
    const int status = luaL_loadbufferx(L, text, size, chunk_name, "t");
    if (status != 0) clarify_load_error(L);
    return status;
}

bool script_run_file(lua_State* L, const char* path, int nresults, int nargs) {
    if (script_load_text_file(L, path) != 0) {
        keep_last_error(lua_tostring(L, -1));
        lua_pop(L, 1 + nargs);
        if (g_script_error_reporter) g_script_error_reporter(last_error().c_str());
        return false;
    }
    lua_insert(L, -(nargs + 1));
    return script_pcall(L, nargs, nresults);
}

namespace {

struct ScriptArguments {
    const char* const* argv;
    int argc;
    int script;
};

// Builds `arg` and leaves the chunk's words (the step's results), under a protected call: the
// table and the strings need memory, and the words may need more stack than the machine gives.
void push_script_arguments(lua_State* L, void* data) {
    const auto* a = static_cast<const ScriptArguments*>(data);
    const int words = a->argc - a->script - 1 > 0 ? a->argc - a->script - 1 : 0;
    lua_createtable(L, words, a->script + 1);
    for (int i = 0; i < a->argc; ++i) {
        lua_pushstring(L, a->argv[i]);
        lua_rawseti(L, -2, i - a->script);
    }
    lua_setglobal(L, "arg");
    luaL_checkstack(L, words, "too many arguments to script");
    for (int i = a->script + 1; i < a->argc; ++i) lua_pushstring(L, a->argv[i]);
}

}  // namespace

int script_set_arguments(lua_State* L, const char* const* argv, int argc, int script) {
    ScriptArguments a{argv, argc, script};
    const int base = lua_gettop(L);
    if (!script_protected_step(L, push_script_arguments, &a, LUA_MULTRET)) return -1;
    return lua_gettop(L) - base;
}

bool script_run_string(lua_State* L, const char* code, const char* chunk_name, int nresults) {
    if (script_load_text(L, code, std::strlen(code), chunk_name) != 0) {
        keep_last_error(lua_tostring(L, -1));
        lua_pop(L, 1);
        if (g_script_error_reporter) g_script_error_reporter(last_error().c_str());
        return false;
    }
    return script_pcall(L, 0, nresults);
}

// ---- Data chunks within a bound ----

namespace {

// The bound of the data chunk running now (one at a time: the engine runs them on its frame
// thread, at boot and in a frame step).
struct ChunkBoundState {
    bool active = false;
    bool passed = false;  // the chunk ran past its bound: it raises at every instruction, call and return
    lua_State* state = nullptr;
    int64_t instructions = 0;  // counted down in steps of kChunkHookStep
    int64_t instruction_bound = 0;
    double seconds = 0;
    std::chrono::steady_clock::time_point deadline;
};
ChunkBoundState g_chunk_bound;
constexpr int kChunkHookStep = 10000;

// The chunk's seconds are kept by a timer of the thread that runs it, as well as by the count: one
// instruction can copy tens of megabytes (a concatenation, string.rep, table.concat) without
// making garbage, so 10,000 of them between two counts could run for minutes. At the deadline
// (and every tenth of a second after, until the chunk ends) the timer's signal sets the bound's
// hook at the next instruction, as the stop signal sets its interrupt; a collection's hook in
// place then is left to run, and puts the bound's hook back (keep_chunk_deadline).
volatile sig_atomic_t g_chunk_timer_armed = 0;
volatile sig_atomic_t g_chunk_time_passed = 0;
lua_State* volatile g_chunk_timer_state = nullptr;
int chunk_deadline_signal() { return engine_signal(EngineSignal::chunk_deadline); }

void set_hook_as_script(lua_State* L, lua_Hook hook, int mask, int count);
void chunk_bound_hook(lua_State* L, lua_Debug*);

void chunk_deadline_handler(int) {
    if (!g_chunk_timer_armed) return;
    g_chunk_time_passed = 1;
    lua_State* L = g_chunk_timer_state;
    if (!L || g_interrupt_pending || lua_gethook(L) == collection_hook) return;
    lua_sethook(L, chunk_bound_hook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
}

// The timer of a chunk's run; none when the system gives none (the count and every collection
// still look at the clock).
struct ChunkTimer {
    timer_t id{};
    bool made = false;
};

ChunkTimer arm_chunk_timer(double seconds) {
    static const bool handled = [] {
        struct sigaction action {};
        action.sa_handler = chunk_deadline_handler;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        return sigaction(chunk_deadline_signal(), &action, nullptr) == 0;
    }();
    ChunkTimer timer;
    if (!handled) return timer;
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = chunk_deadline_signal();
    event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
    if (timer_create(CLOCK_MONOTONIC, &event, &timer.id) != 0) return timer;
    timer.made = true;
    const double whole = std::floor(seconds);
    itimerspec times{};
    times.it_value.tv_sec = static_cast<time_t>(whole);
    times.it_value.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
    if (times.it_value.tv_sec == 0 && times.it_value.tv_nsec == 0) times.it_value.tv_nsec = 1;
    times.it_interval.tv_nsec = 100'000'000;
    timer_settime(timer.id, 0, &times, nullptr);
    return timer;
}

void disarm_chunk_timer(const ChunkTimer& timer) {
    if (timer.made) timer_delete(timer.id);
}

bool chunk_deadline_passed() {
    return g_chunk_time_passed || std::chrono::steady_clock::now() > g_chunk_bound.deadline;
}

// The hook of a chunk within its bound. Once the bound is passed the hook stays, called at every
// instruction, call and return, and raises each time (as the stop signal's interrupt does): the
// chunk's own pcall or coroutine.resume that catches the error is raised at again at once, so
// nothing of the chunk goes on and the error reaches the engine's call.
void chunk_bound_hook(lua_State* L, lua_Debug* ar) {
    if (!g_chunk_bound.passed) {
        if (!g_chunk_time_passed && ar->event == LUA_HOOKCOUNT) g_chunk_bound.instructions -= kChunkHookStep;
        if (g_chunk_bound.instructions > 0 && !chunk_deadline_passed()) {
            // Called early by the timer's signal, before the deadline: the count goes on.
            if (lua_gethookcount(L) != kChunkHookStep) set_hook_as_script(L, chunk_bound_hook, LUA_MASKCOUNT, kChunkHookStep);
            return;
        }
        g_chunk_bound.passed = true;
        set_hook_as_script(L, chunk_bound_hook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
    }
    char message[96];
    if (g_chunk_bound.instructions <= 0)
        std::snprintf(message, sizeof message, "ran past its bound of %lld instructions",
                      static_cast<long long>(g_chunk_bound.instruction_bound));
    else
        std::snprintf(message, sizeof message, "ran past its bound of %g seconds", g_chunk_bound.seconds);
    luaL_error(L, "%s", message);
}

// Sets a hook the way a script's own is set: a pending stop keeps its hook (the interrupt comes
// first); a scheduled collection keeps its hook and puts this one back after it.
void set_hook_as_script(lua_State* L, lua_Hook hook, int mask, int count) {
    if (g_interrupt_pending) return;
    ScriptMemoryBudget* budget = ScriptState::memory_budget(L);
    if (budget && budget->collection_scheduled && lua_gethook(L) == collection_hook) {
        budget->script_hook = hook;
        budget->script_hook_mask = mask;
        budget->script_hook_count = count;
        budget->script_hook_left = count;  // a new hook's count starts whole
        return;
    }
    lua_sethook(L, hook, mask, count);
}

}  // namespace

namespace {
void install_chunk_bound(lua_State* L) {
    if (g_chunk_bound.passed) set_hook_as_script(L, chunk_bound_hook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
    else set_hook_as_script(L, chunk_bound_hook, LUA_MASKCOUNT, kChunkHookStep);
}

void reinstall_chunk_bound(lua_State* L) {
    if (g_chunk_bound.active && ScriptState::main_thread(L) == g_chunk_bound.state) install_chunk_bound(L);
}

// After a collection: a chunk whose deadline has passed (the timer's signal may have come while
// the collection's hook was in place) has the passed bound's hook from its next instruction.
void keep_chunk_deadline(lua_State* L) {
    if (!g_chunk_bound.active || g_chunk_bound.passed || ScriptState::main_thread(L) != g_chunk_bound.state) return;
    if (chunk_deadline_passed()) set_hook_as_script(L, chunk_bound_hook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
}
}  // namespace

int script_load_data_file(lua_State* L, const char* path, int64_t max_bytes, bool* missing) {
    std::string text;
    if (missing) *missing = false;
    if (!path || !host::file_read_whole(path, max_bytes, &text)) {
        const host::OpenFailure failure = host::last_open_failure();
        if (missing) *missing = !path || host::open_failure_is_missing(failure);
        char why[160];
        if (failure.error != 0) host::describe_open_failure(failure, why, sizeof why);
        else std::snprintf(why, sizeof why, "cannot be read whole (error %u)", host::last_error());
        lua_pushfstring(L, "'%s' %s", path ? path : "", why);
        return LUA_ERRFILE;
    }
    const std::string chunk_name = std::string("@") + path;
    return script_load_text(L, text.data(), text.size(), chunk_name.c_str());
}

namespace {

// The library a data chunk may call, kept from the state's making (before a script could put
// anything of its own in a global's place): the base functions that neither load code, reach a
// file, the process or the debug library, nor give a value a metatable (so what a chunk returns is
// plain data, whose reading runs nothing of the chunk's), and the string, table, math and coroutine
// libraries without string's pattern functions (find, match, gmatch and gsub backtrack in one call,
// where no bound can reach them), string.dump and math.randomseed (the scripts' random sequence).
char g_data_library_key;
constexpr const char* kDataBaseFunctions[] = {"assert", "error",  "ipairs",   "next",     "pairs",
                                              "pcall",  "rawequal", "rawget", "rawset",   "select",
                                              "tonumber", "tostring", "type", "unpack",   "xpcall"};
struct DataLibrary {
    const char* name;
    std::initializer_list<const char*> left_out;
};
const DataLibrary kDataLibraries[] = {{"string", {"find", "match", "gmatch", "gsub", "dump"}},
                                      {"table", {}},
                                      {"math", {"randomseed"}},
                                      {"coroutine", {}}};

// Copies the table at `from` into a new table on top, without the keys named in `left_out`.
void push_copy(lua_State* L, int from, std::initializer_list<const char*> left_out) {
    lua_newtable(L);
    lua_pushnil(L);
    while (lua_next(L, from)) {
        bool keep = true;
        if (lua_type(L, -2) == LUA_TSTRING)
            for (const char* name : left_out) keep = keep && std::strcmp(lua_tostring(L, -2), name) != 0;
        if (!keep) {
            lua_pop(L, 1);
            continue;
        }
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
    }
}

// table.insert as a data chunk has it: a position lies within 1..#t+1, as later versions of the
// language ask. The library's own insert moves every slot from #t+1 down to any position it is
// given, 2^31 of them for a negative one, all in one call that neither the count nor the timer
// reaches; within the bounds it moves at most the list's length, which the chunk's memory bounds.
int data_table_insert(lua_State* L) {
    if (lua_gettop(L) == 3) {
        luaL_checktype(L, 1, LUA_TTABLE);
        const lua_Number position = luaL_checknumber(L, 2);
        const double length = static_cast<double>(lua_objlen(L, 1));
        luaL_argcheck(L, position >= 1 && position <= length + 1, 2, "position out of bounds");
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 0);
    return 0;
}

void keep_data_library(lua_State* L) {
    lua_pushlightuserdata(L, &g_data_library_key);
    lua_newtable(L);
    const int library = lua_gettop(L);
    for (const char* name : kDataBaseFunctions) {
        lua_getglobal(L, name);
        lua_setfield(L, library, name);
    }
    for (const DataLibrary& l : kDataLibraries) {
        lua_getglobal(L, l.name);
        if (lua_istable(L, -1)) {
            push_copy(L, lua_gettop(L), l.left_out);
            if (std::strcmp(l.name, "table") == 0) {
                lua_getfield(L, -1, "insert");
                lua_pushcclosure(L, data_table_insert, 1);
                lua_setfield(L, -2, "insert");
            }
            lua_setfield(L, library, l.name);
        }
        lua_pop(L, 1);
    }
    lua_rawset(L, LUA_REGISTRYINDEX);
}

struct DataGlobals {
    const char* const* names;
    int count;
};

// The step that makes a data chunk's environment: a new table with the data library (a new copy of
// each of its libraries, so that nothing a chunk stores there outlives it) and the globals the
// caller names, taken as they stand. Leaves the environment, its string library, and the strings'
// metatable with the value its __index has now (nil twice in a state whose strings have none).
void make_data_environment(lua_State* L, void* data) {
    const auto* globals = static_cast<const DataGlobals*>(data);
    lua_newtable(L);
    const int environment = lua_gettop(L);
    lua_pushlightuserdata(L, &g_data_library_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        const int library = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, library)) {
            if (lua_istable(L, -1)) {
                push_copy(L, lua_gettop(L), {});
                lua_replace(L, -2);
            }
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, environment);
        }
    }
    lua_settop(L, environment);
    for (int i = 0; i < globals->count; ++i) {
        lua_pushstring(L, globals->names[i]);
        lua_pushvalue(L, -1);
        lua_rawget(L, LUA_GLOBALSINDEX);
        lua_rawset(L, environment);
    }
    lua_getfield(L, environment, "string");
    lua_pushliteral(L, "");
    if (lua_getmetatable(L, -1)) {
        lua_remove(L, -2);
        lua_getfield(L, -1, "__index");
    } else {
        lua_pop(L, 1);
        lua_pushnil(L);
        lua_pushnil(L);
    }
}

// The strings' __index set to the value on top (popped), in the metatable at `metatable` (nil: a
// state whose strings have none). The key is there already, and "__index" is a name the machine
// keeps: the set allocates nothing.
void set_string_index(lua_State* L, int metatable) {
    if (!lua_istable(L, metatable)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushliteral(L, "__index");
    lua_insert(L, -2);
    lua_rawset(L, metatable);
}

// The message of a chunk whose memory ran out: past its own bound, or (a heap whose budget is
// nearer than the bound) at the heap's budget, the MiB handed beside the stack.
constexpr size_t kDataChunkCollectBytes = size_t{1} << 20;

struct MemoryMessage {
    bool own_bound;
    size_t bytes;
};
void push_memory_message(lua_State* L, void* data) {
    const auto* m = static_cast<const MemoryMessage*>(data);
    lua_pushfstring(L, m->own_bound ? "took more than its %d MiB of memory" : "filled the script heap's %d MiB",
                    static_cast<int>(m->bytes >> 20));
}

}  // namespace

int script_run_data_chunk(lua_State* L, int nresults, const char* const* globals, int global_count,
                          const DataChunkBound& bound) {
    DataGlobals named{globals, global_count};
    int status = script_protected_call(L, make_data_environment, &named, 0, 4);
    if (status != 0) {
        lua_remove(L, -2);  // the chunk; the message stays
        return status;
    }
    // The chunk, its environment, the environment's string library, the strings' metatable and
    // its __index. While the chunk runs the strings' methods are the environment's string library:
    // a chunk's ("x"):find(...) is as absent as its string.find.
    const int base = lua_gettop(L) - 5;
    lua_pushvalue(L, base + 2);
    lua_setfenv(L, base + 1);
    lua_pushvalue(L, base + 3);
    set_string_index(L, base + 4);
    lua_remove(L, base + 2);
    lua_remove(L, base + 2);
    lua_pushvalue(L, base + 1);
    lua_remove(L, base + 1);
    // The strings' metatable and its __index, then the chunk.

    ScriptMemoryBudget* budget = ScriptState::memory_budget(L);
    const size_t limit = budget ? budget->limit : 0;
    const bool lowered = budget && budget->used < limit && bound.bytes < limit - budget->used;
    if (lowered) ScriptState::set_memory_limit(L, budget->used + bound.bytes);
    const lua_Hook hook = lua_gethook(L);
    const int mask = lua_gethookmask(L), count = lua_gethookcount(L), left = lua_gethookcountleft(L);
    const ChunkBoundState outer = g_chunk_bound;
    const sig_atomic_t outer_armed = g_chunk_timer_armed, outer_passed = g_chunk_time_passed;
    lua_State* const outer_timed = g_chunk_timer_state;
    g_chunk_timer_armed = 0;
    g_chunk_bound = ChunkBoundState{true,
                                    false,
                                    ScriptState::main_thread(L),
                                    bound.instructions,
                                    bound.instructions,
                                    bound.seconds,
                                    std::chrono::steady_clock::now() +
                                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                            std::chrono::duration<double>(bound.seconds))};
    const size_t used_before = budget ? budget->used : 0;
    g_chunk_time_passed = 0;
    g_chunk_timer_state = L;
    g_chunk_timer_armed = 1;
    const ChunkTimer timer = arm_chunk_timer(bound.seconds);
    install_chunk_bound(L);
    status = lua_pcall(L, 0, nresults, 0);
    g_chunk_timer_armed = 0;
    disarm_chunk_timer(timer);
    const size_t grown = budget && budget->used > used_before ? budget->used - used_before : 0;
    g_chunk_bound = outer;
    g_chunk_timer_state = outer_timed;
    g_chunk_time_passed = outer_passed;
    g_chunk_timer_armed = outer_armed;
    // The hook the caller had, with its count where it was, unless a stop or a collection holds
    // the hook now.
    if (hook == chunk_bound_hook && outer.active) {
        install_chunk_bound(L);
        keep_chunk_deadline(L);
    } else {
        set_hook_as_script(L, hook, mask, count);
        if (lua_gethook(L) == hook) lua_sethookcountleft(L, left);
    }
    if (lowered) ScriptState::set_memory_limit(L, limit);
    lua_pushvalue(L, base + 2);
    set_string_index(L, base + 1);
    lua_remove(L, base + 1);
    lua_remove(L, base + 1);
    // What a failed chunk made, or one that left the heap more than kDataChunkCollectBytes fuller
    // (a configuration takes a few kilobytes: the shipped files' runs pay no collection), goes
    // before the engine's next push needs room, in protected mode: a finaliser that raises (a
    // script's, whose object the collection reaches) cannot reach the engine. A chunk's own values
    // have no finalisers (it cannot set a metatable).
    if ((status != 0 || grown > kDataChunkCollectBytes) && call_kept(L, &g_collect_key) != 0) lua_pop(L, 1);
    if (status == LUA_ERRMEM) {
        MemoryMessage message{lowered, lowered ? bound.bytes : limit};
        if (script_protected_call(L, push_memory_message, &message, 0, 1) == 0)
            lua_replace(L, -2);
        else
            lua_pop(L, 1);
    }
    return status;
}
