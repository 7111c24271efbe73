#pragma once
// Per-thread scratch blocks of kernels. A thread_local array lives in every thread's static TLS
// block, which each thread start zeroes: a few large kernel areas there cost every thread of the
// program (workers, file and network threads) tens of pages whether it runs the kernel or not.
// thread_scratch<T>() gives the calling thread its own value-initialised T instead, allocated at
// the thread's first call and freed when the thread ends.
#include <memory>

template <typename T>
T& thread_scratch() {
    thread_local std::unique_ptr<T> block;
    if (!block) [[unlikely]]
        block = std::make_unique<T>();
    return *block;
}
