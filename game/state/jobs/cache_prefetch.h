#pragma once
// Asks for a line this thread is about to read, and for one it is about to write in the state
// that lets it write (an instruction that does nothing on processors without it). Written out as
// the instructions themselves: the compiler is free to drop its own prefetch built-in, and in the
// job system's loops it does.

inline void prefetch_for_read(const void* line) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(line)));
#else
    __builtin_prefetch(line);
#endif
}

inline void prefetch_for_write(const void* line) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(line)));
#else
    __builtin_prefetch(line, 1);
#endif
}
