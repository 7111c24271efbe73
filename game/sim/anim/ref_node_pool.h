#pragma once
// A pool of fixed-size, reference-counted nodes: a free list, a live count and a high-water mark.
// A node's first word names its pool and its second is its reference count; the last release
// returns the node to its pool. The pool's storage is one block made when the pool is made.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

class RefNodePool;

struct PoolNodeHeader {
    RefNodePool* pool;
    int32_t refs;
};

class RefNodePool {
public:
    RefNodePool(size_t node_size, int32_t capacity) : node_size_((node_size + 15) & ~size_t{15}), capacity_(capacity) {
        if (capacity_ < 0) capacity_ = 0;
        storage_ = static_cast<unsigned char*>(::operator new(node_size_ * static_cast<size_t>(capacity_), std::align_val_t{16}));
        for (int32_t i = capacity_ - 1; i >= 0; --i) push_free(storage_ + node_size_ * static_cast<size_t>(i));
    }
    ~RefNodePool() { ::operator delete(storage_, std::align_val_t{16}); }
    RefNodePool(const RefNodePool&) = delete;
    RefNodePool& operator=(const RefNodePool&) = delete;

    // A zeroed node with its header set (one reference), or null when the pool is empty.
    void* take() {
        if (!free_) return nullptr;
        void* node = free_;
        std::memcpy(&free_, node, sizeof free_);
        std::memset(node, 0, node_size_);
        auto* h = static_cast<PoolNodeHeader*>(node);
        h->pool = this;
        h->refs = 1;
        if (++live_ > high_water_) high_water_ = live_;
        return node;
    }
    void give_back(void* node) {
        push_free(static_cast<unsigned char*>(node));
        --live_;
    }

    size_t node_size() const { return node_size_; }
    int32_t capacity() const { return capacity_; }
    int32_t live() const { return live_; }
    int32_t high_water() const { return high_water_; }

private:
    void push_free(unsigned char* node) {
        std::memcpy(node, &free_, sizeof free_);
        free_ = node;
    }

    size_t node_size_;
    int32_t capacity_;
    unsigned char* storage_ = nullptr;
    unsigned char* free_ = nullptr;
    int32_t live_ = 0;
    int32_t high_water_ = 0;
};

template <class Node>
inline void pool_retain(Node* node) {
    if (node) ++node->refs;
}
// Drops one reference; the last returns the node to its pool.
template <class Node>
inline void pool_release(Node* node) {
    if (!node || --node->refs > 0) return;
    if (node->pool) node->pool->give_back(node);
}
