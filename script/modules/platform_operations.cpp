// The user-name query, the platform objects per family and the PlatformObject script class.
#include "script/modules/platform_operations.h"

#include <cstring>

#include "online/web/service_request_script.h"
#include "script/binding/fatal_error.h"
#include "script/binding/lua_class.h"
#include "script/binding/modules/platform_sdk.h"

namespace gs = host::gamesdk;

// The id is the first eight bytes of the 32, read in native byte order. Copying them avoids
// reading a byte array through a uint64_t pointer.
uint64_t UserNameEntry::numeric() const {
    uint64_t v = 0;
    std::memcpy(&v, user, 8);
    return v;
}

// The count drops to 0 only after each name is released, so the references go before the records
// become unreachable. The next push reuses the storage.
void clear_entry_names(DynArray48& entries) {
    for (int32_t i = entries.count - 1; i >= 0; --i) name_release_and_clear(entries.as<UserNameEntry>(i).name);
    entries.count = 0;
}

// The listener goes first, so no notice can reach the query while its own list is being torn down.
// A list supplied by a caller is left alone, because its entries and names belong to that caller.
UserNameQuery::~UserNameQuery() {
    if (listener_) gs::unregister_listener(listener_);
    clear_entry_names(own_);
    own_.release();
}

void UserNameQuery::run(const DynArray33& users, DynArray48& results) {
    // Queries are made only where the platform SDK serves the online layer; one started without
    // it is a broken start-up, not a state to recover from.
    if (!g_platform_sdk_ready) fatal_error("platform operations: the platform SDK is not ready");
    // Registered once and kept for later runs, before any request is made, so that a notice
    // answering a request finds its listener.
    if (!listener_) listener_ = gs::register_listener(this, gs::kNoticeUserInfo, &UserNameQuery::notice);
    results_ = &results;
    obtained_ = 0;
    result_ = {0, 0};
    state_ = kOperationStarted;
    // Names from an earlier run are released here; otherwise the pushes below would overwrite the
    // handles and leak their references.
    clear_entry_names(results);
    if (results.capacity < users.count) results.reserve(users.count);
    // The list is already empty at this point, and the failed state is final, so the first poll
    // returns true and result() gives the missing-interface code.
    if (!gs::friends_available()) {
        result_ = {kNoFriendsInterfaceCode, 0};
        state_ = kOperationFailed;
        return;
    }
    for (int32_t i = 0; i < users.count; ++i) {
        const PlatformId& user = users.as<PlatformId>(i);
        // Skipped users get no entry, so the list can be shorter than `users`: three users with
        // the middle one unflagged give two entries, and two names complete the query.
        if (!user.valid) continue;
        UserNameEntry entry{};
        std::memcpy(entry.user, user.data, 32);
        entry.flag = user.valid;
        // This reference passes to the list with the pushed record. It is released here only when
        // the push fails.
        entry.name = name_add_ref(StringPool::instance().empty());
        if (!results.push(entry)) {
            name_release(entry.name);  // a list that cannot grow keeps the users it has
            break;
        }
        bool now = false;
        gs::request_user_info(user.numeric(), true, &now);
        // The name is written to the record inside the list, since the local `entry` was only
        // copied there. When `now` stays false, the entry keeps the empty name until a notice
        // arrives.
        if (now && fetch_name(results.as<UserNameEntry>(results.count - 1))) ++obtained_;
    }
}

void UserNameQuery::run(const std::vector<PlatformId>& users) {
    if (!g_platform_sdk_ready) fatal_error("platform operations: the platform SDK is not ready");  // before the list is made: nothing to release
    DynArray33 list;
    list.init();
    if (list.reserve(static_cast<int32_t>(users.size())))
        for (const PlatformId& u : users) list.push(u);
    // The temporary list can be released straight after this call: the ids have been copied into
    // the entries, and `own_` outlives the call.
    run(list, own_);
    list.release();
}

// Returns true only when the entry goes from no name to a known one. Going from empty to "Ann"
// returns true; a later change to "Bob" is stored but returns false. A failed lookup leaves the
// entry as it was.
bool UserNameQuery::fetch_name(UserNameEntry& entry) {
    char text[256];
    if (host::failed(gs::display_name(entry.numeric(), text, sizeof text))) return false;
    // Read before the release below, which may free the old name.
    const bool was_empty = !entry.name || entry.name->length() == 0;
    name_release(entry.name);
    entry.name = StringPool::instance().intern(text);
    return was_empty && entry.name->length() > 0;
}

// Notices for users not in the list fall through without effect. The match uses only the numeric
// id, the first eight bytes of the record.
void UserNameQuery::on_user_notice(uint64_t user) {
    for (int32_t i = 0; i < results_->count; ++i) {
        UserNameEntry& e = results_->as<UserNameEntry>(i);
        if (e.numeric() != user) continue;
        // Only a name that goes from empty to known counts: repeated notices cannot finish early.
        if (fetch_name(e)) ++obtained_;
        return;
    }
}

// Plain function for the platform to call; `listener` is the `this` pointer given at registration,
// so the query must stay at the same address while registered.
void UserNameQuery::notice(void* listener, int32_t, uint64_t user) {
    static_cast<UserNameQuery*>(listener)->on_user_notice(user);
}

// Names are gathered by run() and the notices; this only turns the count into a state. An empty
// list succeeds at the first poll (0 >= 0). Failed and cancelled states are kept, because only a
// started query can move to succeeded.
bool UserNameQuery::poll(uintptr_t, uintptr_t, uintptr_t) {
    if (state_ == kOperationStarted && obtained_ >= results_->count) state_ = kOperationSucceeded;
    return operation_state_final(state_);
}

// ---- platform objects ---------------------------------------------------------------------------

void PlatformObject::submit(PlatformObject*, NameHandle*, bool) {}
// Families without behaviour of their own use this base class, so submitting to them is accepted
// and ignored.
void PlatformObject::submit_name(NameHandle*, bool) {}

// Starting with a reference to the empty name keeps `name_` non-null, so the destructor can
// release it unconditionally.
PlatformObjectFamily1::PlatformObjectFamily1() : name_(name_add_ref(StringPool::instance().empty())) {}

// A null name is stored as the empty one, which keeps `name_` non-null.
void PlatformObjectFamily1::submit_name(NameHandle* name, bool flag) {
    name_assign(name_, name ? name : StringPool::instance().empty());
    flag_ = flag ? 1 : 0;
}

// The source name is fixed here; submit_name changes only `name_` and the flag.
PlatformObjectFamily2::PlatformObjectFamily2(NameHandle* source_name)
    : source_name_(name_add_ref(source_name ? source_name : StringPool::instance().empty())),
      name_(name_add_ref(StringPool::instance().empty())) {}

void PlatformObjectFamily2::submit_name(NameHandle* name, bool flag) {
    name_assign(name_, name ? name : StringPool::instance().empty());
    flag_ = flag ? 1 : 0;
}

// Does not return null: unknown families and a failed family 4 maker end in the do-nothing object,
// so callers need no fallback.
PlatformObject* create_platform_object(uint8_t family, NameHandle* source_name) {
    switch (family) {
        case 1: return new PlatformObjectFamily1();
        case 2: return new PlatformObjectFamily2(source_name);
        case kPlatformFamily4:
            if (g_platform_family4_maker)
                if (PlatformObject* made = g_platform_family4_maker(source_name)) return made;
            return new PlatformObject();
        default: return new PlatformObject();
    }
}

namespace {
// The online session makes its platform object through this maker.
SessionPlatformObject* make_session_platform_object(uint8_t family, NameHandle* source_name) {
    return create_platform_object(family, source_name);
}
// Runs during static initialisation. The comma expression stores the maker in the hook, then
// yields true to initialise the bool.
[[maybe_unused]] const bool s_platform_object_maker_installed =
    (g_platform_object_maker_hook = make_session_platform_object, true);
}  // namespace

// ---- script class -------------------------------------------------------------------------------

LuaBoundClass g_platform_object_class;

namespace {

PlatformObject* object_arg(lua_State* L, int arg) {
    return static_cast<PlatformObject*>(LuaBinding::to_native(L, &g_platform_object_class.descriptor, arg, nullptr));
}
// Requires a real boolean: nil, numbers or a missing argument raise a Lua error instead of being
// converted by truthiness.
bool bool_arg(lua_State* L, int arg) {
    luaL_checktype(L, arg, LUA_TBOOLEAN);
    return lua_toboolean(L, arg);
}

// The flag is checked before the name is interned, so a wrong flag leaves no reference behind.
int submit_fn(lua_State* L) {
    PlatformObject* self = object_arg(L, 1);
    const bool flag = bool_arg(L, 3);
    NameHandle* name = nullptr;
    LuaBinding::read_name_arg(L, 2, &name);
    // The object is also passed as the first argument; the overrides in families 1 and 2 ignore
    // it.
    self->submit(self, name, flag);
    name_release(name);
    return 0;
}
int submit_name_fn(lua_State* L) {
    PlatformObject* self = object_arg(L, 1);
    const bool flag = bool_arg(L, 3);
    NameHandle* name = nullptr;
    LuaBinding::read_name_arg(L, 2, &name);
    self->submit_name(name, flag);
    name_release(name);
    return 0;
}
// Only checks the argument types; no option is stored.
int set_option_fn(lua_State* L) {
    object_arg(L, 1);
    bool_arg(L, 2);
    return 0;
}

const LuaMethod kPlatformObjectMethods[] = {
    {"submit", submit_fn}, {"submit_name", submit_name_fn}, {"set_option", set_option_fn}};
const LuaClassSpec kPlatformObjectSpec{.name = "PlatformObject",
                                       .bound = &g_platform_object_class,
                                       .storage = kLuaStorageObject,
                                       .alignment = 16,
                                       .methods = kPlatformObjectMethods};
LUA_REGISTER_CLASS(kPlatformObjectSpec);

// send_four_names(request, name, name, name, name, integer): every argument is checked before the
// request is sent.
int send_four_names_fn(lua_State* L) {
    auto* owner = static_cast<ServiceJsonRequest*>(
        LuaBinding::to_native(L, &g_service_json_request_class.descriptor, 1, nullptr));
    // These pointers belong to Lua and stay valid while the strings are on the stack, which covers
    // the send below. Index i reads stack slot 2 + i, so the names fill slots 2 to 5 and the
    // integer is in slot 6.
    const char* names[4];
    for (int i = 0; i < 4; ++i) names[i] = luaL_checkstring(L, 2 + i);
    const lua_Integer number = luaL_checkinteger(L, 6);
    owner->send_with_four_names(names[0], names[1], names[2], names[3], static_cast<int64_t>(number));
    return 0;
}
const LuaMethod kPlatformRequestFunctions[] = {{"send_four_names", send_four_names_fn}};
// send_four_names resolves its first argument through this class's descriptor, so that class is
// named as a prerequisite.
LuaBoundClass* const kPlatformRequestPrerequisites[] = {&g_service_json_request_class};
const LuaClassSpec kPlatformRequestsSpec{.name = "PlatformRequests", .bound = nullptr, .module = "PlatformRequests",
                                         .module_functions = kPlatformRequestFunctions,
                                         .prerequisites = kPlatformRequestPrerequisites};
int32_t g_platform_requests_slot = 0;
const LuaClassRegistration kPlatformRequestsRegistration(&lua_registration_thunk<kPlatformRequestsSpec>,
                                                         &g_platform_requests_slot);

}  // namespace
