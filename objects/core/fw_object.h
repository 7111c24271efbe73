#pragma once
// Framework objects: the reference-counted base of every object the framework makes (types
// excepted), the interface base through which an object is also reached, and `FwPtr`, the slot
// that owns one reference.
//
// Counting rules:
// - every object starts with count 1, the reference of whoever created it;
// - `add_ref` and `release` change the count atomically; the release that takes it from 1 to 0
//   calls `destroy`, whose base version runs the deleting destructor with flags 1;
// - the deleting destructor returns memory only when flag bit 0 is set and bit 2 is clear, and
//   only to the allocator that supplied it (`fw_new`: framework heap; `fw_new_small`: the small
//   object allocator). An object built in caller memory (a member, a local) is never freed.
// - publishing a new object into a slot: create (count 1), `FwPtr::assign` (count 2), release the
//   creation reference (count 1, owned by the slot); `fw_publish` does the three steps.
//
// `FwObject` must be the first base of every derived class, so that the object's address is the
// address of its memory.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "objects/core/fw_memory.h"

class FwType;
class FwValueStore;
class FwProperty;
struct FwPropertyChangedArgs;

// Flag bits of the deleting destructor.
constexpr uint32_t kFwDeleteFree = 1u;      // bit 0: return the memory
constexpr uint32_t kFwDeleteKeepMemory = 4u;  // bit 2: leave the memory even with bit 0

class FwObject {
public:
    FwObject() = default;
    FwObject(const FwObject&) = delete;
    FwObject& operator=(const FwObject&) = delete;

    // Slot 0: runs the destructor chain, then returns the memory when the flags say so.
    virtual FwObject* delete_object(uint32_t flags);
    // Slot 1: the object's per-object property values, null for objects without properties.
    virtual FwValueStore* value_store() { return nullptr; }
    // Slot 2: the object's type.
    virtual FwType* get_type() const;
    // Slot 3: called by the core after a property of this object changed its effective value and
    // the property's handlers have run.
    virtual void on_property_changed(FwProperty*, const FwPropertyChangedArgs&) {}
    // Slot 4: called by `release` when the count reaches 0; the base version deletes the object
    // (flags 1) and returns 0.
    virtual int32_t destroy();
    // Slots 5 and 6.
    virtual int32_t add_ref() { return count_.fetch_add(1, std::memory_order_seq_cst) + 1; }
    virtual int32_t release();

    int32_t ref_count() const { return count_.load(std::memory_order_relaxed); }

    // Where the object's memory came from (set by fw_new / fw_new_small).
    enum class Memory : uint8_t { kCaller = 0, kFrameworkHeap = 1, kSmall = 2 };
    Memory memory_source() const { return memory_; }

    // For objects constructed by the core in memory it took from the framework allocator.
    static void mark_framework_memory(FwObject* object) { object->memory_ = Memory::kFrameworkHeap; }

    // Marks that the event registry holds handlers for this object, so that its destruction
    // drops them.
    void mark_routed_handlers() { flags_ |= kHasRoutedHandlers; }

protected:
    virtual ~FwObject();
    // Bumps the count without the virtual add_ref (used by classes that override add_ref).
    int32_t add_ref_count() { return count_.fetch_add(1, std::memory_order_seq_cst) + 1; }
    int32_t release_count() { return count_.fetch_sub(1, std::memory_order_seq_cst); }

private:
    template <typename T, typename... A>
    friend T* fw_new(A&&... args);
    template <typename T, typename... A>
    friend T* fw_new_small(A&&... args);

    static constexpr uint8_t kHasRoutedHandlers = 1;

    std::atomic<int32_t> count_{1};
    Memory memory_ = Memory::kCaller;
    uint8_t flags_ = 0;
    uint16_t small_size_ = 0;
};
static_assert(sizeof(FwObject) == 16);

// An interface of an object: every reference taken or dropped through it is a reference on the
// owning object (one count per object, never one per interface).
class FwInterface {
public:
    virtual FwObject* owner() = 0;
    int32_t add_ref() { return owner()->add_ref(); }
    int32_t release() { return owner()->release(); }
    int32_t ref_count() { return owner()->ref_count(); }

protected:
    ~FwInterface() = default;
};

// Assigns a reference held through an interface part: a new object gets a reference (through the
// interface), the stored one is released, then the slot holds the new one; the stored object
// again changes nothing.
inline void fw_ref_assign_iface16(FwInterface** slot, FwInterface* object) {
    if (*slot == object) return;
    if (object) object->add_ref();
    FwInterface* old = *slot;
    *slot = object;
    if (old) old->release();
}

// Put into a class that derives from FwObject and from interfaces: counting calls on the class
// reach the object, and the interfaces find their owner.
#define FW_OBJECT_WITH_INTERFACES        \
    using FwObject::add_ref;             \
    using FwObject::release;             \
    using FwObject::ref_count;           \
    FwObject* owner() override { return this; }

// Byte distance of interface I inside objects of class C (what a type-init declares).
template <typename C, typename I>
int32_t fw_interface_offset() {
    alignas(C) static unsigned char probe[sizeof(C)];
    C* c = reinterpret_cast<C*>(probe);
    return static_cast<int32_t>(reinterpret_cast<char*>(static_cast<I*>(c)) - reinterpret_cast<char*>(c));
}

// A new object in framework-heap memory, or null when the allocation fails.
template <typename T, typename... A>
T* fw_new(A&&... args) {
    void* memory = fw_mem_alloc(sizeof(T));
    if (!memory) return nullptr;
    T* object = new (memory) T(std::forward<A>(args)...);
    static_cast<FwObject*>(object)->memory_ = FwObject::Memory::kFrameworkHeap;
    return object;
}

// A new object from the small-object allocator (boxes), or null.
template <typename T, typename... A>
T* fw_new_small(A&&... args) {
    static_assert(sizeof(T) <= kFwSmallMax);
    void* memory = fw_small_alloc(sizeof(T));
    if (!memory) return nullptr;
    T* object = new (memory) T(std::forward<A>(args)...);
    static_cast<FwObject*>(object)->memory_ = FwObject::Memory::kSmall;
    static_cast<FwObject*>(object)->small_size_ = static_cast<uint16_t>(sizeof(T));
    return object;
}

// The slot that owns one reference to an object (or holds null). T is a FwObject class or a
// FwInterface class, or any other class counted by add_ref and release (an interface node). Held
// around a call that may raise a script error, it gives the reference back as the error unwinds
// (the script machine's errors unwind native frames as exceptions do, running destructors).
template <typename T>
class FwPtr {
public:
    FwPtr() = default;
    FwPtr(std::nullptr_t) {}
    // Takes a new reference.
    explicit FwPtr(T* object) : ptr_(object) {
        if (ptr_) ptr_->add_ref();
    }
    // Takes over a reference the caller owns (a creation reference).
    static FwPtr adopt(T* object) {
        FwPtr p;
        p.ptr_ = object;
        return p;
    }
    FwPtr(const FwPtr& other) : FwPtr(other.ptr_) {}
    FwPtr(FwPtr&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
    FwPtr& operator=(const FwPtr& other) {
        assign(other.ptr_);
        return *this;
    }
    FwPtr& operator=(FwPtr&& other) noexcept {
        move_assign(other);
        return *this;
    }
    ~FwPtr() {
        if (ptr_) ptr_->release();
    }

    // Holds `object` from now on. The new reference is taken before the old one is dropped, so an
    // object kept alive only by the old value's graph survives; the same pointer changes nothing.
    void assign(T* object) {
        if (object == ptr_) return;
        if (object) object->add_ref();
        T* old = ptr_;
        ptr_ = object;
        if (old) old->release();
    }
    // Moves the reference of `other` into this slot; both holding the same pointer changes nothing.
    void move_assign(FwPtr& other) {
        if (other.ptr_ == ptr_) return;
        T* old = ptr_;
        ptr_ = other.ptr_;
        other.ptr_ = nullptr;
        if (old) old->release();
    }
    void reset() { assign(nullptr); }
    // Gives up the reference without releasing it.
    T* detach() {
        T* p = ptr_;
        ptr_ = nullptr;
        return p;
    }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

private:
    T* ptr_ = nullptr;
};

// Publishes a newly created object (count 1) into a slot: the slot takes its reference, then the
// creation reference is dropped. A null object leaves the slot null.
template <typename T, typename U>
void fw_publish(FwPtr<T>& slot, U* created) {
    slot.assign(created);
    if (created) created->release();
}

// Objects' destructors call this when the event registry held handlers for them.
void fw_event_registry_forget(FwObject* source);
