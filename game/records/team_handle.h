#pragma once
// A lazily acquired resource with a use count (the first use acquires it, the last release
// releases it when its release test agrees), and the team handle built on it: a team record with
// a registry reference to a script table of its own.
#include <cstdint>

#include "game/records/documents/team_record.h"
#include "script/binding/lua_class.h"

class LazyResource {
public:
    virtual ~LazyResource() = default;
    // One more use; the first acquires.
    void use() {
        if (uses++ == 0) acquire();
    }
    // One use less; the last one releases when the release test agrees. Unbalanced drops do nothing.
    void drop() {
        if (uses <= 0) return;
        if (--uses == 0 && may_release()) release_resource();
    }
    int32_t use_count() const { return uses; }

protected:
    virtual void acquire() {}
    virtual bool may_release() { return true; }
    virtual void release_resource() {}

private:
    int32_t uses = 0;
};

class TeamHandle : public LazyResource {
public:
    // Keeps a registry reference to the table at `index` (replacing an earlier one).
    void bind_table(lua_State* L, int index);
    void release_table(lua_State* L);
    // Pushes the handle's table, or nil without one.
    void push_table(lua_State* L) const;

    TeamRecord team{};
    int32_t table_ref = -2;  // no reference (LUA_NOREF)
    int32_t acquisitions = 0;
    int32_t releases = 0;

protected:
    void acquire() override { ++acquisitions; }
    void release_resource() override { ++releases; }
};

extern LuaBoundClass g_team_handle_class;
