#pragma once
// Delegates and events.
//
// A delegate is a small polymorphic value in 32 bytes of storage: a table pointer and up to 24
// bytes of payload. Its table knows how to destroy, compare, copy, move and invoke it. Kinds:
//   0 empty, 1 plain function, 3 member function (target, function, this-adjustment),
//   4 multicast (an event in its list state: a pointer to a shared `FwEventRecord`),
//   5 script function (see objects/fw_script_object.h).
// A slot always holds a valid delegate: after destroying one in place, the holder stores the
// empty table of the signature.
//
// An event is one such slot. It starts empty, holds its first handler directly and turns into a
// multicast delegate when a second handler arrives; it stays a list from then on. Raising a list
// tolerates handlers that add, remove or re-raise: the record is held for the raise, the handler
// count is read once (handlers added during a raise run from the next raise on), removed handlers
// become empty delegates in place and are purged when the outermost raise ends.
//
// Copies are deep: copying a list gives an independent list with its own record.
//
// One template per handler signature (`FwDelegate<R(Args...)>`, `FwEvent<R(Args...)>`); the list
// operations that use only table calls are shared by all signatures (`fw_event_*`).
//
//     FwEvent<void(FwObject*, int)> changed;
//     changed.add(FwDelegate<void(FwObject*, int)>::member<&Listener::on_changed>(&listener));
//     changed.raise(sender, 3);
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "objects/core/fw_object.h"

constexpr uint32_t kFwDelegateEmpty = 0;
constexpr uint32_t kFwDelegateFunction = 1;
constexpr uint32_t kFwDelegateMember = 3;
constexpr uint32_t kFwDelegateMulticast = 4;
constexpr uint32_t kFwDelegateScript = 5;

struct FwDelegateTable;

struct alignas(8) FwDelegateStorage {
    const FwDelegateTable* table;
    unsigned char payload[24];

    template <typename T>
    T& as() {
        static_assert(sizeof(T) <= sizeof(payload) && std::is_trivially_copyable_v<T>);
        return *reinterpret_cast<T*>(payload);
    }
    template <typename T>
    const T& as() const {
        static_assert(sizeof(T) <= sizeof(payload) && std::is_trivially_copyable_v<T>);
        return *reinterpret_cast<const T*>(payload);
    }
};
static_assert(sizeof(FwDelegateStorage) == 32);

using FwStopPredicate = bool (*)(void* context);

// The operations of one delegate kind of one signature that do not depend on the signature;
// `FwTypedDelegateTable` adds the two invoke operations of the signature.
struct FwDelegateTable {
    void (*destroy)(FwDelegateStorage* self, uint32_t flags);
    uint32_t (*kind)(const FwDelegateStorage* self);
    bool (*is_bound)(const FwDelegateStorage* self);
    bool (*equals)(const FwDelegateStorage* self, const FwDelegateStorage* other);
    void (*copy_into)(const FwDelegateStorage* self, FwDelegateStorage* storage);
    void (*move_into)(FwDelegateStorage* self, FwDelegateStorage* storage);
    void (*add)(FwDelegateStorage* self, const FwDelegateStorage* other);
    void (*remove)(FwDelegateStorage* self, const FwDelegateStorage* other);
    // The empty and list tables of the same signature.
    const FwDelegateTable* empty_table;
    const FwDelegateTable* list_table;
};

inline bool fw_delegate_is_bound(const FwDelegateStorage* d) { return d->table->is_bound(d); }
inline void fw_delegate_destroy_in_place(FwDelegateStorage* d) {
    const FwDelegateTable* empty = d->table->empty_table;
    d->table->destroy(d, 0);
    d->table = empty;
}

// The handler vector of a list: data pointer, count, capacity word (bits 0-23 capacity, top byte
// 1 while the data is the inline room), then inline room for two delegates.
struct FwDelegateVector {
    FwDelegateStorage* data;
    uint32_t count;
    uint32_t capacity_word;
    FwDelegateStorage inline_room[2];

    uint32_t capacity() const { return capacity_word & 0x00FFFFFFu; }
    bool is_inline() const { return (capacity_word >> 24) != 0; }
};

// The shared record of a multicast event.
class FwEventRecord final : public FwObject {
public:
    explicit FwEventRecord(const FwDelegateTable* empty);
    ~FwEventRecord() override;

    uint16_t raise_depth = 0;
    uint16_t purge_pending = 0;
    const FwDelegateTable* empty_table;
    FwDelegateVector handlers;
};

// Shared list operations.
void fw_event_add_handler(FwEventRecord* record, const FwDelegateStorage* delegate);
void fw_event_remove_handler(FwEventRecord* record, const FwDelegateStorage* delegate);
void fw_event_purge_unbound(FwEventRecord* record);
void fw_event_begin_raise(FwEventRecord* record);
void fw_event_end_raise(FwEventRecord* record);
// False when the vector could not grow (the allocator had no block).
bool fw_delegate_vector_grow(FwDelegateVector* vector, uint32_t minimum, const FwDelegateTable* empty);
void fw_delegate_vector_assign(FwDelegateVector* vector, const FwDelegateStorage* first,
                               const FwDelegateStorage* last, const FwDelegateTable* empty);
// A new record holding a deep copy of `source`'s handlers (null source: empty), or null.
FwEventRecord* fw_event_record_copy(const FwEventRecord* source, const FwDelegateTable* empty);

// Operations shared by every single-delegate kind: promote to a list, remove the held delegate.
void fw_single_delegate_add(FwDelegateStorage* self, const FwDelegateStorage* other);
void fw_single_delegate_remove(FwDelegateStorage* self, const FwDelegateStorage* other);

// ---- per-signature tables ---------------------------------------------------------------------

template <typename Sig>
struct FwDelegateKinds;

template <typename R, typename... Args>
struct FwDelegateKinds<R(Args...)> {
    using Invoke = R (*)(const FwDelegateStorage*, Args...);
    using InvokeUntil = void (*)(const FwDelegateStorage*, Args..., void*, FwStopPredicate);
    using Function = R (*)(Args...);
    using Thunk = R (*)(void* target, Args...);

    struct MemberPayload {
        void* target;
        Thunk function;
        int32_t adjustment;
    };

    struct Table {
        FwDelegateTable common;
        InvokeUntil invoke_until;
        Invoke invoke;
    };

    static const Table* typed(const FwDelegateStorage* d) { return reinterpret_cast<const Table*>(d->table); }
    static R call(const FwDelegateStorage* d, Args... args) { return typed(d)->invoke(d, args...); }
    static void call_until(const FwDelegateStorage* d, Args... args, void* context, FwStopPredicate stop) {
        typed(d)->invoke_until(d, args..., context, stop);
    }

    // Empty.
    static void empty_destroy(FwDelegateStorage*, uint32_t) {}
    static uint32_t empty_kind(const FwDelegateStorage*) { return kFwDelegateEmpty; }
    static bool never_bound(const FwDelegateStorage*) { return false; }
    static bool empty_equals(const FwDelegateStorage*, const FwDelegateStorage* other) {
        return other->table->kind(other) == kFwDelegateEmpty;
    }
    static R empty_invoke(const FwDelegateStorage*, Args...) {
        if constexpr (!std::is_void_v<R>) return R{};
    }
    static void empty_invoke_until(const FwDelegateStorage*, Args..., void*, FwStopPredicate) {}
    static void empty_copy_into(const FwDelegateStorage* self, FwDelegateStorage* storage) {
        storage->table = self->table;
    }
    static void empty_move_into(FwDelegateStorage* self, FwDelegateStorage* storage) {
        storage->table = self->table;
    }
    static void empty_add(FwDelegateStorage* self, const FwDelegateStorage* other) {
        if (!fw_delegate_is_bound(other)) return;
        other->table->copy_into(other, self);
    }
    static void empty_remove(FwDelegateStorage*, const FwDelegateStorage*) {}

    // Plain function.
    static uint32_t function_kind(const FwDelegateStorage*) { return kFwDelegateFunction; }
    static bool function_bound(const FwDelegateStorage* d) { return d->as<Function>() != nullptr; }
    static bool function_equals(const FwDelegateStorage* self, const FwDelegateStorage* other) {
        return other->table->kind(other) == kFwDelegateFunction && other->as<Function>() == self->as<Function>();
    }
    static R function_invoke(const FwDelegateStorage* d, Args... args) {
        if (Function f = d->as<Function>()) return f(args...);
        if constexpr (!std::is_void_v<R>) return R{};
    }
    static void single_invoke_until(const FwDelegateStorage* d, Args... args, void* context, FwStopPredicate stop) {
        if (stop && stop(context)) return;
        call(d, args...);
    }
    static void raw_copy_into(const FwDelegateStorage* self, FwDelegateStorage* storage) {
        std::memcpy(static_cast<void*>(storage), self, sizeof(FwDelegateStorage));
    }
    static void raw_move_into(FwDelegateStorage* self, FwDelegateStorage* storage) {
        std::memcpy(static_cast<void*>(storage), self, sizeof(FwDelegateStorage));
        self->table = self->table->empty_table;
    }

    // Member function.
    static uint32_t member_kind(const FwDelegateStorage*) { return kFwDelegateMember; }
    static bool member_bound(const FwDelegateStorage* d) { return d->as<MemberPayload>().function != nullptr; }
    static bool member_equals(const FwDelegateStorage* self, const FwDelegateStorage* other) {
        if (other->table->kind(other) != kFwDelegateMember) return false;
        const MemberPayload& a = self->as<MemberPayload>();
        const MemberPayload& b = other->as<MemberPayload>();
        if (a.target != b.target || a.function != b.function) return false;
        return a.function == nullptr || a.adjustment == b.adjustment;
    }
    static R member_invoke(const FwDelegateStorage* d, Args... args) {
        const MemberPayload& m = d->as<MemberPayload>();
        if (m.function) return m.function(static_cast<char*>(m.target) + m.adjustment, args...);
        if constexpr (!std::is_void_v<R>) return R{};
    }

    // Multicast.
    static FwEventRecord* record_of(const FwDelegateStorage* d) { return d->as<FwEventRecord*>(); }
    static void list_destroy(FwDelegateStorage* self, uint32_t) {
        FwEventRecord*& record = self->as<FwEventRecord*>();
        if (record) record->release();
        record = nullptr;
    }
    static uint32_t list_kind(const FwDelegateStorage*) { return kFwDelegateMulticast; }
    static bool list_bound(const FwDelegateStorage* d) {
        const FwEventRecord* r = record_of(d);
        if (!r) return false;
        for (uint32_t i = 0; i < r->handlers.count; ++i) {
            if (fw_delegate_is_bound(&r->handlers.data[i])) return true;
        }
        return false;
    }
    static bool list_equals(const FwDelegateStorage* self, const FwDelegateStorage* other) {
        if (other->table->kind(other) != kFwDelegateMulticast) return false;
        const FwEventRecord* a = record_of(self);
        const FwEventRecord* b = record_of(other);
        const uint32_t na = a ? a->handlers.count : 0;
        const uint32_t nb = b ? b->handlers.count : 0;
        if (na != nb) return false;
        for (uint32_t i = 0; i < na; ++i) {
            const FwDelegateStorage* x = &a->handlers.data[i];
            if (!x->table->equals(x, &b->handlers.data[i])) return false;
        }
        return true;
    }
    static R list_invoke(const FwDelegateStorage* d, Args... args) {
        FwEventRecord* r = record_of(d);
        if constexpr (std::is_void_v<R>) {
            if (!r) return;
            fw_event_begin_raise(r);
            const uint32_t n = r->handlers.count;
            // The entry is found from the current data pointer each time: a handler may grow the
            // vector.
            for (uint32_t i = 0; i < n; ++i) call(&r->handlers.data[i], args...);
            fw_event_end_raise(r);
        } else {
            R result{};
            if (!r) return result;
            fw_event_begin_raise(r);
            const uint32_t n = r->handlers.count;
            for (uint32_t i = 0; i < n; ++i) {
                const FwDelegateStorage* h = &r->handlers.data[i];
                if (fw_delegate_is_bound(h)) result = call(h, args...);
            }
            fw_event_end_raise(r);
            return result;
        }
    }
    static void list_invoke_until(const FwDelegateStorage* d, Args... args, void* context, FwStopPredicate stop) {
        FwEventRecord* r = record_of(d);
        if (!r) return;
        fw_event_begin_raise(r);
        const uint32_t n = r->handlers.count;
        for (uint32_t i = 0; i < n; ++i) {
            if (stop && stop(context)) break;
            call(&r->handlers.data[i], args...);
        }
        fw_event_end_raise(r);
    }
    static void list_copy_into(const FwDelegateStorage* self, FwDelegateStorage* storage) {
        storage->table = self->table;
        storage->as<FwEventRecord*>() = fw_event_record_copy(record_of(self), self->table->empty_table);
    }
    static void list_move_into(FwDelegateStorage* self, FwDelegateStorage* storage) {
        storage->table = self->table;
        storage->as<FwEventRecord*>() = record_of(self);
        self->as<FwEventRecord*>() = nullptr;
        self->table = self->table->empty_table;
    }
    static void list_add(FwDelegateStorage* self, const FwDelegateStorage* other) {
        if (FwEventRecord* r = record_of(self)) fw_event_add_handler(r, other);
    }
    static void list_remove(FwDelegateStorage* self, const FwDelegateStorage* other) {
        if (FwEventRecord* r = record_of(self)) fw_event_remove_handler(r, other);
    }

    static const Table kEmptyTable;
    static const Table kListTable;
    static const Table kFunctionTable;
    static const Table kMemberTable;
    static const FwDelegateTable* empty() { return &kEmptyTable.common; }
    static const FwDelegateTable* list() { return &kListTable.common; }
    static const FwDelegateTable* function() { return &kFunctionTable.common; }
    static const FwDelegateTable* member() { return &kMemberTable.common; }
};

// Constant-initialised, so events in static objects of any module are valid before their
// initialisers run; one table per kind and signature (identity matters for kinds and equality).
template <typename R, typename... Args>
constinit const typename FwDelegateKinds<R(Args...)>::Table FwDelegateKinds<R(Args...)>::kEmptyTable = {
    {empty_destroy, empty_kind, never_bound, empty_equals, empty_copy_into, empty_move_into, empty_add,
     empty_remove, &kEmptyTable.common, &kListTable.common},
    empty_invoke_until, empty_invoke};

template <typename R, typename... Args>
constinit const typename FwDelegateKinds<R(Args...)>::Table FwDelegateKinds<R(Args...)>::kListTable = {
    {list_destroy, list_kind, list_bound, list_equals, list_copy_into, list_move_into, list_add, list_remove,
     &kEmptyTable.common, &kListTable.common},
    list_invoke_until, list_invoke};

template <typename R, typename... Args>
constinit const typename FwDelegateKinds<R(Args...)>::Table FwDelegateKinds<R(Args...)>::kFunctionTable = {
    {empty_destroy, function_kind, function_bound, function_equals, raw_copy_into, raw_move_into,
     fw_single_delegate_add, fw_single_delegate_remove, &kEmptyTable.common, &kListTable.common},
    single_invoke_until, function_invoke};

template <typename R, typename... Args>
constinit const typename FwDelegateKinds<R(Args...)>::Table FwDelegateKinds<R(Args...)>::kMemberTable = {
    {empty_destroy, member_kind, member_bound, member_equals, raw_copy_into, raw_move_into,
     fw_single_delegate_add, fw_single_delegate_remove, &kEmptyTable.common, &kListTable.common},
    single_invoke_until, member_invoke};

// ---- typed values -----------------------------------------------------------------------------

template <typename Sig>
class FwDelegate;

template <typename R, typename... Args>
class FwDelegate<R(Args...)> {
public:
    using Kinds = FwDelegateKinds<R(Args...)>;
    using Function = typename Kinds::Function;
    using Thunk = typename Kinds::Thunk;

    FwDelegate() { s_.table = Kinds::empty(); }
    FwDelegate(const FwDelegate& other) { other.s_.table->copy_into(&other.s_, &s_); }
    FwDelegate(FwDelegate&& other) noexcept { other.s_.table->move_into(&other.s_, &s_); }
    FwDelegate& operator=(const FwDelegate& other) {
        if (this != &other) {
            fw_delegate_destroy_in_place(&s_);
            other.s_.table->copy_into(&other.s_, &s_);
        }
        return *this;
    }
    FwDelegate& operator=(FwDelegate&& other) noexcept {
        if (this != &other) {
            fw_delegate_destroy_in_place(&s_);
            other.s_.table->move_into(&other.s_, &s_);
        }
        return *this;
    }
    ~FwDelegate() { s_.table->destroy(&s_, 0); }

    static FwDelegate from_function(Function function) {
        FwDelegate d;
        d.s_.table = Kinds::function();
        d.s_.template as<Function>() = function;
        return d;
    }
    // A target and a thunk that receives target + adjustment.
    static FwDelegate bind(void* target, Thunk thunk, int32_t adjustment = 0) {
        FwDelegate d;
        d.s_.table = Kinds::member();
        d.s_.template as<typename Kinds::MemberPayload>() = {target, thunk, adjustment};
        return d;
    }
    // A member function of C; virtual functions dispatch at call time.
    template <auto Method, typename C>
    static FwDelegate member(C* object) {
        return bind(object, &member_thunk<Method, C>);
    }

    R operator()(Args... args) const { return Kinds::call(&s_, args...); }
    void invoke_until(Args... args, void* context, FwStopPredicate stop) const {
        Kinds::call_until(&s_, args..., context, stop);
    }
    bool is_bound() const { return fw_delegate_is_bound(&s_); }
    uint32_t kind() const { return s_.table->kind(&s_); }
    bool equals(const FwDelegate& other) const { return s_.table->equals(&s_, &other.s_); }
    bool operator==(const FwDelegate& other) const { return equals(other); }

    FwDelegateStorage* storage() { return &s_; }
    const FwDelegateStorage* storage() const { return &s_; }

protected:
    template <auto Method, typename C>
    static R member_thunk(void* target, Args... args) {
        return (static_cast<C*>(target)->*Method)(args...);
    }

    FwDelegateStorage s_;
};

// An event slot: a delegate that collects handlers.
template <typename Sig>
class FwEvent;

template <typename R, typename... Args>
class FwEvent<R(Args...)> : public FwDelegate<R(Args...)> {
public:
    using Delegate = FwDelegate<R(Args...)>;
    using Delegate::Delegate;
    FwEvent() = default;

    // Unbound delegates are ignored; the first handler stays first.
    void add(const Delegate& handler) { this->s_.table->add(&this->s_, handler.storage()); }
    // Removes the first equal handler; removing one that is not there changes nothing.
    void remove(const Delegate& handler) { this->s_.table->remove(&this->s_, handler.storage()); }
    R raise(Args... args) const { return (*this)(args...); }
    void raise_until(Args... args, void* context, FwStopPredicate stop) const {
        this->invoke_until(args..., context, stop);
    }
    // Handlers held (entries of the list, empty ones awaiting purge included; 0 or 1 otherwise).
    uint32_t handler_count() const {
        const uint32_t k = this->kind();
        if (k == kFwDelegateMulticast) {
            const FwEventRecord* r = this->s_.template as<FwEventRecord*>();
            return r ? r->handlers.count : 0;
        }
        return k == kFwDelegateEmpty ? 0 : 1;
    }
    const FwEventRecord* record() const {
        return this->kind() == kFwDelegateMulticast ? this->s_.template as<FwEventRecord*>() : nullptr;
    }
};
