#pragma once
// Start-up and teardown of the framework core.
//
// `g_fw_state`: 0 when the process starts, 1 after the first start, 2 after the stop of a running
// framework. `fw_framework_start` installs the allocation callbacks on every call; only in state 0
// does it run the core's start-up routines and every pending `TypeRegistry` entry (once each, in
// slot order) and move to state 1. A later start (also after a stop) runs no entry again.
// `fw_framework_stop` runs the core's teardown in state 1 and moves to state 2; otherwise it
// changes nothing. Types, symbols and the registry survive a stop: types are never released and
// keep their symbols.
#include <cstdint>

#include "script/binding/static_locks.h"

class Heap;

extern int32_t g_fw_state;
// Taken by the stop while it empties the global type table.
extern SlimLock g_fw_startup_lock;

void fw_framework_start(Heap** heap_field);
void fw_framework_stop();

// The core's start-up routines, in their fixed order (each runs once per process).
void fw_core_startup();
void fw_core_teardown();
