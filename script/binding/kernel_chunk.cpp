#include "script/binding/kernel_chunk.h"

namespace {
thread_local KernelChunkScope* t_scope = nullptr;
}

KernelChunkScope::KernelChunkScope() : outer_(t_scope) { t_scope = this; }

KernelChunkScope::~KernelChunkScope() {
    // A function run here may queue again only into the enclosing scope, never into this one.
    t_scope = outer_;
    for (int32_t i = 0; i < count_; ++i) queued_[i].fn(queued_[i].state);
}

bool defer_to_chunk_end(ChunkEndFn fn, void* state) {
    KernelChunkScope* s = t_scope;
    if (!s || !fn) return false;
    for (int32_t i = 0; i < s->count_; ++i)
        if (s->queued_[i].fn == fn && s->queued_[i].state == state) return true;
    if (s->count_ == KernelChunkScope::kMaxQueued) return false;
    s->queued_[s->count_++] = {fn, state};
    return true;
}
