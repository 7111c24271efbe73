#pragma once
// Lock statics of the modules. Each is a global object initialised in place before the entry
// point and destroyed at exit by its own destructor.
//   SlimLock         exclusive and not re-entrant; held only briefly. Constant-initialised, so it
//                    is usable before the first initialiser of any module runs.
//   CriticalSection  re-entrant by the thread that holds it.
//   RecursiveMutex   re-entrant, with try-lock; taken through the standard lock and unlock.
#include <mutex>

using SlimLock = std::mutex;
using CriticalSection = std::recursive_mutex;
using RecursiveMutex = std::recursive_mutex;
