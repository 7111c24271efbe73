#pragma once
// Values an instance keeps alive because it points into them: a member that stores a pointer into
// a script value keeps the value with the instance, so that a value the script drops is not
// collected while the instance (or a job it started) may still read it.
#include <cstdint>

#include "script/binding/lua_class.h"

namespace LuaBinding {
// A member assignment calls its setter with the instance at stack index 1 and the value at
// kMemberValueIndex. keep_member_value keeps the value with the instance under the member's offset
// (nil or none drops what was kept there) and does nothing when the setter is called any other
// way. Kept values outlive their instance by at least the collection that finalises it.
constexpr int kMemberValueIndex = 3;
void keep_member_value(lua_State* L, int arg, const void* field);
// The same under a key of the caller's choosing (negative keys never clash with member offsets).
void keep_with_owner(lua_State* L, int owner_index, int32_t key, int value_index);
// Gives the instance at to_index everything the instance at from_index keeps (a copy points where
// its original does).
void copy_kept_values(lua_State* L, int from_index, int to_index);
// The key under which a view keeps the value it views into.
constexpr int32_t kViewOwnerKey = -1;
// Pushes a reference to `object`, a part of the value at owner_index or storage that value owns,
// which keeps that value alive while the reference lives, so that a script holding only the view
// never reads a collected owner. Null pushes nil. (A member that pushes a reference to its own
// field is such a view of its instance without this call.)
int push_view(lua_State* L, LuaClassDescriptor* d, const void* object, int owner_index);
// The same for an instance of a bound class; the owner is most often the method's self.
inline int push_view(lua_State* L, LuaBoundClass& bound, const void* object, int owner_index = 1) {
    return push_view(L, &bound.descriptor, object, owner_index);
}
}  // namespace LuaBinding
