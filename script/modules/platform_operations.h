#pragma once
// Operations beside the platform operation queue: the cancelled placeholder, the code operation,
// the query that collects display names of platform users, and the platform objects made per
// platform family.
#include <cstdint>
#include <span>
#include <vector>

#include "online/session/session_platform_object.h"
#include "online/web/platform_id.h"
#include "script/binding/dyn_array.h"
#include "script/modules/platform_operation.h"

// The result pair written wherever one of these operations is cancelled, and the one a missing
// friends interface ends a query with.
constexpr PlatformResult kPlatformCancelPair = kOperationCancelledResult;
constexpr int32_t kNoFriendsInterfaceCode = 0x20004;

// State 4 and the cancel pair from the start: made when a request cannot be built.
class CancelledOperation final : public PlatformOperation {
public:
    host::HResult start() override { return host::kErrorAbort; }
    bool poll(uintptr_t, uintptr_t, uintptr_t) override { return true; }
    int32_t state() const override { return kOperationCancelled; }
    PlatformResult* result(PlatformResult* out) const override {
        *out = kPlatformCancelPair;
        return out;
    }
    bool cancel(uintptr_t, uintptr_t, uintptr_t) override { return true; }
};

// A {code, detail, state} record behind the operation interface.
struct CodeRecord {
    int32_t code;
    int32_t detail;
    int32_t state;
};
static_assert(sizeof(CodeRecord) == 12);

class CodeOperation final : public PlatformOperation {
public:
    explicit CodeOperation(CodeRecord* record) : record_(record) {}
    ~CodeOperation() override {
        if (record_) {
            cancel(0, 0, 0);
            delete record_;
        }
    }
    CodeOperation(const CodeOperation&) = delete;
    CodeOperation& operator=(const CodeOperation&) = delete;
    host::HResult start() override { return host::kOk; }
    bool poll(uintptr_t, uintptr_t, uintptr_t) override { return operation_state_final(state()); }
    int32_t state() const override { return record_ ? record_->state : kOperationCancelled; }
    PlatformResult* result(PlatformResult* out) const override {
        *out = record_ ? PlatformResult{record_->code, record_->detail} : kPlatformCancelPair;
        return out;
    }
    bool cancel(uintptr_t, uintptr_t, uintptr_t) override {
        if (record_) *record_ = {1, 0, kOperationCancelled};
        return true;
    }

private:
    CodeRecord* record_;
};

struct UserNameEntry {
    uint8_t user[32];
    uint8_t flag;
    NameHandle* name;  // the empty name until known
    uint64_t numeric() const;
};
static_assert(sizeof(UserNameEntry) == 48);

// Releases the name in the last word of every 48-byte entry, from the last to the first, and
// sets the count to 0 (the storage stays).
void clear_entry_names(DynArray48& entries);

// Collects the display names of the flagged users; succeeds once every entry has its name. The
// entries go into the caller's result list (which keeps them and their names), or into the
// query's own list.
class UserNameQuery final : public PlatformOperation {
public:
    UserNameQuery() { own_.init(); }
    ~UserNameQuery() override;
    UserNameQuery(const UserNameQuery&) = delete;
    UserNameQuery& operator=(const UserNameQuery&) = delete;

    // The users as the platform lists them (33-byte records); the result list is emptied
    // (releasing its names) and grown to the number of users. The list must outlive the query.
    void run(const DynArray33& users, DynArray48& results);
    // The same over the query's own list.
    void run(const std::vector<PlatformId>& users);
    void on_user_notice(uint64_t user);
    host::HResult start() override { return host::kOk; }
    bool poll(uintptr_t, uintptr_t, uintptr_t) override;
    int32_t state() const override { return state_; }
    PlatformResult* result(PlatformResult* out) const override {
        *out = result_;
        return out;
    }
    bool cancel(uintptr_t, uintptr_t, uintptr_t) override {
        state_ = kOperationCancelled;
        result_ = kPlatformCancelPair;
        return true;
    }
    std::span<const UserNameEntry> entries() const {
        if (results_->count <= 0) return {};
        return {&results_->as<UserNameEntry>(0), static_cast<size_t>(results_->count)};
    }
    int32_t names_obtained() const { return obtained_; }
    bool registered() const { return listener_ != 0; }

private:
    static void notice(void* listener, int32_t notice, uint64_t user);
    bool fetch_name(UserNameEntry& entry);

    uint64_t listener_ = 0;
    int32_t obtained_ = 0;
    DynArray48 own_;
    DynArray48* results_ = &own_;
    PlatformResult result_ = {0, 0};
    int32_t state_ = kOperationCreated;
};

// Platform objects, one kind per platform family; the online session owns and advances the one
// made for it (the maker installed for it gives create_platform_object).
class PlatformObject : public SessionPlatformObject {
public:
    virtual void submit(PlatformObject* object, NameHandle* name, bool flag);
    virtual void submit_name(NameHandle* name, bool flag);
};
static_assert(sizeof(PlatformObject) == 8);

// Family 1: a name slot, a flag, a value and an id (-1 until set).
class PlatformObjectFamily1 final : public PlatformObject {
public:
    PlatformObjectFamily1();
    ~PlatformObjectFamily1() override { name_release(name_); }
    PlatformObjectFamily1(const PlatformObjectFamily1&) = delete;
    PlatformObjectFamily1& operator=(const PlatformObjectFamily1&) = delete;
    void submit(PlatformObject*, NameHandle* name, bool flag) override { submit_name(name, flag); }
    void submit_name(NameHandle* name, bool flag) override;
    NameHandle* name() const { return name_; }
    bool flag() const { return flag_ != 0; }

private:
    NameHandle* name_;
    uint8_t flag_ = 0;
    int32_t value_ = 0;
    int32_t id_ = -1;
};
static_assert(sizeof(PlatformObjectFamily1) == 32);

// Family 2: also keeps the source's name.
class PlatformObjectFamily2 final : public PlatformObject {
public:
    explicit PlatformObjectFamily2(NameHandle* source_name);
    ~PlatformObjectFamily2() override {
        name_release(source_name_);
        name_release(name_);
    }
    PlatformObjectFamily2(const PlatformObjectFamily2&) = delete;
    PlatformObjectFamily2& operator=(const PlatformObjectFamily2&) = delete;
    void submit(PlatformObject*, NameHandle* name, bool flag) override { submit_name(name, flag); }
    void submit_name(NameHandle* name, bool flag) override;
    NameHandle* source_name() const { return source_name_; }
    NameHandle* name() const { return name_; }

private:
    NameHandle* source_name_;
    NameHandle* name_;
    uint8_t flag_ = 0;
    int32_t value_ = 0;
    int32_t id_ = -1;
    int32_t spare_ = 0;
};
static_assert(sizeof(PlatformObjectFamily2) == 40);

// Family 4's object is the online layer's: it installs the maker (null until then). A maker that
// cannot build the object returns null.
using PlatformFamily4Maker = PlatformObject* (*)(NameHandle* source_name);
inline PlatformFamily4Maker g_platform_family4_maker = nullptr;
constexpr uint8_t kPlatformFamily4 = 4;

// The object for the platform family; the do-nothing object for families without one of their
// own, and for family 4 when its object cannot be made.
PlatformObject* create_platform_object(uint8_t family, NameHandle* source_name);

// Scripts reach platform objects through this class.
struct LuaBoundClass;
extern LuaBoundClass g_platform_object_class;
