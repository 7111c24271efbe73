/*
 * Checks at compile time that a registration rewritten to name a member pointer would register the
 * same setter and getter as the adder it replaces. verify_field deduces the member's class and
 * type, field_verdict compares that type's field kind with what OldKind records for the old adder,
 * and the answer becomes a template argument of member_verdict. The old adder is then called as
 * before. lua_verify_offset does the same where just an offset is wanted. LuaClassBuilder,
 * LuaFieldKind and the set and push functions must be declared before this header is included.
 */
#pragma once
// Checking compile of the member rewrite (rewrite.py verify, then a syntax-only compile of the
// marked files): every candidate declaration instantiates member_verdict<Id, Verdict>, which is
// deprecated so that the compiler names both numbers. Never part of a normal build.
#include <type_traits>

namespace member_rewrite {

// The values are fixed because the diagnostics give them as numbers.
enum Verdict { kOk = 1, kBaseMember = 2, kNoKind = 3, kOtherKind = 4, kConstMember = 5 };

// Each pair of numbers is a separate specialisation, so each candidate is reported under its own
// Id.
template <int Id, int V>
[[deprecated]] constexpr int member_verdict() { return 0; }

// What each named adder registers.
template <auto Adder>
struct OldKind;
// The primary template has no definition, so an adder missing from the list below stops the
// compile instead of getting a verdict.
#define MEMBER_REWRITE_OLD(adder, set, push)                  \
    template <>                                               \
    struct OldKind<&LuaClassBuilder::adder> {                 \
        static constexpr LuaMemberSet kSet = set;             \
        static constexpr LuaMemberPush kPush = push;          \
    };
MEMBER_REWRITE_OLD(add_int32_field, set_int32_field, push_int32_field)
MEMBER_REWRITE_OLD(add_int32_field_readonly, nullptr, push_int32_field)
MEMBER_REWRITE_OLD(add_uint32_field, set_uint32_field, push_uint32_field)
MEMBER_REWRITE_OLD(add_uint32_field_readonly, nullptr, push_uint32_field)
MEMBER_REWRITE_OLD(add_float_field, set_float_field, push_float_field)
MEMBER_REWRITE_OLD(add_float_field_readonly, nullptr, push_float_field)
MEMBER_REWRITE_OLD(add_double_field_readonly, nullptr, push_double_field)
MEMBER_REWRITE_OLD(add_uint8_field, set_uint8_field, push_uint8_field)
MEMBER_REWRITE_OLD(add_uint8_field_readonly, nullptr, push_uint8_field)
MEMBER_REWRITE_OLD(add_uint16_field, set_uint16_field, push_uint16_field)
MEMBER_REWRITE_OLD(add_uint16_field_readonly, nullptr, push_uint16_field)
MEMBER_REWRITE_OLD(add_bool_field, set_bool_field, push_bool_field)
MEMBER_REWRITE_OLD(add_bool_field_readonly, nullptr, push_bool_field)
MEMBER_REWRITE_OLD(add_name_field, set_name_field, push_name_field)
MEMBER_REWRITE_OLD(add_name_field_readonly, nullptr, push_name_field)
MEMBER_REWRITE_OLD(add_name_arg_field_readonly, nullptr, push_name_arg_field)
#undef MEMBER_REWRITE_OLD

template <auto Adder, bool ReadOnly, typename T, typename C, typename M>
constexpr int field_verdict() {
    using Kind = LuaFieldKind<std::remove_cv_t<M>>;
    // The address of an inherited field has the base class in its type, so C differs from T when
    // the field was declared in a base. The order matters: later branches are discarded and never
    // touch a kind that is not known.
    if constexpr (!std::is_same_v<C, T>) return kBaseMember;
    else if constexpr (!Kind::kKnown) return kNoKind;
    else if constexpr (std::is_const_v<M> && !ReadOnly) return kConstMember;
    else {
        constexpr LuaMemberSet set = ReadOnly ? nullptr : Kind::kSet;
        // The last condition keeps a writable field whose kind has no setter from passing just
        // because null equals null.
        constexpr bool same = OldKind<Adder>::kPush == Kind::kPush && OldKind<Adder>::kSet == set &&
                              (ReadOnly || Kind::kSet != nullptr);
        return same ? kOk : kOtherKind;
    }
}

}  // namespace member_rewrite

// Id, Adder, ReadOnly and T are given by the caller; C and M are deduced from the unnamed pointer,
// whose value is not used.
template <int Id, auto Adder, bool ReadOnly, typename T, typename C, typename M>
LuaClassBuilder& LuaClassBuilder::verify_field(const char* name, M C::*, size_t offset) {
    (void)member_rewrite::member_verdict<Id, member_rewrite::field_verdict<Adder, ReadOnly, T, C, M>()>();
    return (this->*Adder)(name, static_cast<int32_t>(offset));
}

template <int Id, typename T, typename C, typename M>
int32_t lua_verify_offset(M C::*, size_t offset) {
    (void)member_rewrite::member_verdict<Id, std::is_same_v<C, T> ? member_rewrite::kOk : member_rewrite::kBaseMember>();
    return static_cast<int32_t>(offset);
}
