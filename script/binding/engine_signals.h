#pragma once
// The real-time signals the engine's own handlers take, one list. A handler is the whole
// process's for its signal: two uses of one signal would have the handler installed last run for
// both (a data chunk's deadline timer over the take-over's second hold, which then never held the
// frame loop's thread). So each use has a signal of its own, by its place in the list, from
// SIGRTMIN + 3 up (the C library keeps the real-time signals below SIGRTMIN for itself).
#include <csignal>

enum class EngineSignal : int {
    hold,             // the take-over's hold of the frame loop's thread, at the end of a HoldOff
    hold_at_once,     // its second hold, wherever the thread is, sent when the first did not hold it
    chunk_deadline,   // a data chunk's deadline timer, sent to the thread that runs the chunk
    take_over_bound,  // the bound of a shutdown without the script that does not finish
    count,
};

inline int engine_signal(EngineSignal use) { return SIGRTMIN + 3 + static_cast<int>(use); }
