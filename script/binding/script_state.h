#pragma once
// The script state: LuaJIT over the engine heap (the library is built with neither the trace
// compiler nor the FFI, so no script can bring either back), every pending class registration run
// at bring-up, and the one protected-call helper through which engine code calls into scripts.
#include <string>
#include <vector>

#include "script/binding/lua_class.h"

struct ScriptMemoryBudget;

struct ScriptBringUp {
    int classes_registered;  // registry slots that ran during this bring-up
};

namespace ScriptState {

// A new state (not yet brought up). Null when the heap cannot supply it. Its `require` loads
// script modules only, and only from the folders set_script_folders gives (none until then):
// the searchers and loaders of native modules are removed, so no script reaches native code
// through them; io.popen and os.execute raise a script error naming themselves. The state's
// memory is limited to kDefaultMemoryLimit until set_memory_limit says otherwise. Null when the
// state itself cannot be had; std::bad_alloc (nothing left made) when its libraries cannot.
lua_State* create();
// The state's main thread, which lives as long as the state: what native code keeps to reach the
// registry after the call that gave it a reference (a coroutine's thread is freed once the
// coroutine is collected, and every thread of a state shares its registry). For a state not made
// by create, the calling thread when it is its state's main one, else the process-wide state.
lua_State* main_thread(lua_State* L);
// The script heap's budget: an allocation that would take the state's blocks past it fails, and
// the script sees "not enough memory", before the machine's memory is gone and while the engine
// has room to stop cleanly. In the budget's last eighth a full collection runs at the script's
// next instruction, call or return (the script's own hook is put back after it), so garbage the
// incremental collector has not reached yet does not take the state to the limit.
constexpr size_t kDefaultMemoryLimit = size_t{1} << 30;
void set_memory_limit(lua_State* L, size_t bytes);
// The budget of a state made by create (null for a state with another allocator): what its blocks
// and the native memory charged for its instances take, and its limit.
ScriptMemoryBudget* memory_budget(lua_State* L);
// Bytes the state's blocks take now.
size_t memory_in_use(lua_State* L);
// Makes the script running in L raise "interrupted" at its next instruction count, call or return,
// and at every one after until the caller removes the hook (lua_sethook(L, nullptr, 0, 0)). Safe
// to call from a signal handler.
void interrupt(lua_State* L);
// Whether a script raised "interrupted" since the last call (and clears that).
bool take_interrupted();
// Ends a pending interrupt or exit: the hook goes and the script's own hooks and xpcall handlers
// work as before. (Until then the script's debug.sethook sets the interrupt hook again after its
// own, and its xpcall handlers are passed over, so neither can undo the stop.)
void clear_interrupt(lua_State* L);
// Whether a script called os.exit since the last call (and clears that), and the status it gave.
// os.exit raises "exit requested" in the script as an interrupt does, and that error is not
// reported.
bool take_exit(int* status);
// Whether an exit the script asked for is pending (not cleared by take_exit yet): an engine step
// whose call into a script failed with it ends the frame loop without reporting an error.
bool exit_requested();
// The folders `require` searches, in order, for "<folder>/<name>.lua" and
// "<folder>/<name>/init.lua" (a module name's dots are folder separators).
void set_script_folders(lua_State* L, const std::vector<std::string>& folders);
// Installs the runtime's tables and runs every pending registration, in slot order, into the
// globals table; sets g_script_state.
ScriptBringUp bring_up(lua_State* L);
// Closes the state (collecting every value) and forgets its tables.
void close(lua_State* L);
// Whether a state is being closed: the finalisers that run then free values the script still
// held (a request such a value made may be left to finish rather than cancelled).
bool closing();

// Tests only: clears the registrations' done flags and the runtime's per-state tables, so the
// next bring-up registers every class again into a fresh state.
void reset_for_tests();

}  // namespace ScriptState

// Reports a script error (message with traceback). The default writes to stderr; tests and the
// engine may install their own.
using ScriptErrorReporter = void (*)(const char* message);
extern ScriptErrorReporter g_script_error_reporter;

// The text of the last reported script error.
const std::string& last_script_error();

// A reporter that may decline an error (returns false); the engine code that called into scripts
// then ends the program. Null: errors go to g_script_error_reporter, and are declined when that is
// null too.
using ScriptErrorAcceptor = bool (*)(const char* message);
extern ScriptErrorAcceptor g_script_error_acceptor;

// The error value on top of the stack (popped) as text: its string, or a fixed text for any other
// value, cut to kScriptErrorTextLimit characters. The text is remembered as the last error and
// handed to the acceptor (or the reporter); true when it was taken.
constexpr int kScriptErrorTextLimit = 3073;
bool script_report_error_value(lua_State* L);
// The error handler of protected calls from engine code (the message with a traceback).
int script_error_handler(lua_State* L);

// Calls the function below the nargs arguments on top, in protected mode with a traceback. On an
// error the error is reported, nothing is left on the stack and false is returned; on success
// nresults values are left.
bool script_pcall(lua_State* L, int nargs, int nresults);

// The engine's calls of a script's global handler (on_frame, on_stop, ...). The global is looked
// up inside the protected call, as it may run the script's code (a metatable on the globals) or
// need memory the script has taken; its failure is a script error like the call's. `name` must
// live as long as the call.
enum class GlobalHandler {
    absent,  // the global is not a function (the arguments are dropped)
    ran,     // it was called and returned
    failed,  // the lookup or the call raised an error (reported, as script_pcall does)
};
// Calls the global function `name` with the nargs values on top of the stack (consumed). With
// `call_any` the value is called whatever it is (a value that is no function is the call's error).
GlobalHandler script_call_global(lua_State* L, const char* name, int nargs, bool call_any = false);
// Whether the global `name` is a function: absent or ran (a function), or failed (reported).
GlobalHandler script_global_is_function(lua_State* L, const char* name);
// Keeps the name's string with the state: the engine's look-ups of that global (above) then make
// no string, so they need no memory however full the script has left the heap. A look-up keeps
// its name from its first run on; an engine step calls this at its start for a name it may first
// look up only late (the shutdown's on_stop).
void script_keep_global_name(lua_State* L, const char* name);

// An engine step that works on the state between the script's calls (a frame's step, the
// shutdown's): step(L, data) runs in a protected call and leaves its results on the stack, and
// nothing that needs memory is pushed before that call (the function is kept from the state's
// making, the data handed beside the stack), so a script that left the heap at its budget gets a
// script error there, not the end of the engine. The step's error is reported as script_pcall
// reports it (false, nothing left); on success nresults values (LUA_MULTRET: every value the step
// left) are on the stack.
using ScriptStep = void (*)(lua_State* L, void* data);
bool script_protected_step(lua_State* L, ScriptStep step, void* data, int nresults = 0);
// The same with the nargs values on top as the step's arguments (its stack from 1), and nothing
// reported: the status, and the nresults results or the error on top.
int script_protected_call(lua_State* L, ScriptStep step, void* data, int nargs, int nresults);

// Every chunk the engine or a script loads is text: a binary chunk (what string.dump makes) is
// refused with this message, by the engine's loaders below and by load, loadstring, loadfile,
// dofile and require in every state ScriptState::create makes.
constexpr char kBinaryChunkMessage[] = "cannot load a binary chunk: scripts load text only";
// luaL_loadfilex and luaL_loadbufferx in mode "t": the status, and the function or the message on
// top of the stack.
int script_load_text_file(lua_State* L, const char* path);
int script_load_text(lua_State* L, const char* text, size_t size, const char* chunk_name);

// Loads and runs a script file in protected mode; false (reported) on a load or run error. The
// nargs values on top of the stack are the chunk's arguments (its `...`); they are consumed.
bool script_run_file(lua_State* L, const char* path, int nresults = 0, int nargs = 0);

// The data files that are scripts (the struct kinds, the character file) describe data; they run
// once, within a bound of their own, so that none can hold the engine for ever or leave the
// state's memory full for the engine's next push: at most `instructions` instructions and
// `seconds` of time, `bytes` more memory than the state held when the chunk began, and a file of
// at most `file_bytes`. Each holds a few kilobytes and runs a few thousand instructions.
struct DataChunkBound {
    int64_t instructions;
    double seconds;
    size_t bytes;
    int64_t file_bytes;
};
inline constexpr DataChunkBound kDataChunkBound{20'000'000, 2.0, size_t{64} << 20, int64_t{16} << 20};
// Loads the text file at `path` as a chunk named "@<path>" (the status and the function or the
// message on top, as script_load_text gives): opened only when it is a regular file of at most
// `max_bytes`, without waiting (a FIFO in its place is no file to wait for). A file that cannot be
// opened gives LUA_ERRFILE with "'<path>' is a FIFO, not a regular file", "... is missing", ...;
// `missing`, when given, says whether nothing was there.
int script_load_data_file(lua_State* L, const char* path, int64_t max_bytes, bool* missing = nullptr);
// Runs the data chunk on top of the stack (without arguments or a message handler) within the
// bound, in an environment of its own: the data library and the globals named (`globals`, taken as
// they stand), nothing else. The data library is assert, error, ipairs, next, pairs, pcall,
// rawequal, rawget, rawset, select, tonumber, tostring, type, unpack, xpcall and copies of the
// string (less find, match, gmatch, gsub and dump, which are the strings' methods too while the
// chunk runs), table, math (less randomseed) and coroutine libraries: no io, os, require, load*,
// dofile, debug, getmetatable, setmetatable or newproxy, so a chunk can reach no file and leaves
// plain values, without metatables or finalisers. A chunk that runs past its instructions or its
// time raises "ran past its bound of N instructions" or "ran past its bound of S seconds", and
// raises again at every instruction, call and return after that (its own pcall or coroutine
// cannot keep it going); one that takes more memory fails with "took more than its N MiB of
// memory" ("filled the script heap's N MiB" when the heap's budget comes first). What a failed
// chunk made, or what one that left the heap more than 1 MiB fuller made and does not return, is
// collected before the call returns (in protected mode: a finaliser's error stays there). The status, and the nresults results or the
// message on top. The script's own hooks, a pending stop and a collection the state scheduled keep
// working as before.
int script_run_data_chunk(lua_State* L, int nresults, const char* const* globals = nullptr, int global_count = 0,
                          const DataChunkBound& bound = kDataChunkBound);

// The command line as the standalone interpreter hands it to a script: the global `arg` holds
// argv[script] at index 0, the words after it at 1, 2, ... and the words before it at -1, -2, ...
// (the program the furthest down). The words after the script are also pushed, in order, for the
// chunk's `...`; returns how many were pushed. Built in protected mode (script_protected_step):
// words the heap or the stack cannot take are a reported script error ("too many arguments to
// script" past the stack's room), and -1 is returned with nothing pushed.
int script_set_arguments(lua_State* L, const char* const* argv, int argc, int script);
// The same for a chunk given as text.
bool script_run_string(lua_State* L, const char* code, const char* chunk_name = "=script", int nresults = 0);
