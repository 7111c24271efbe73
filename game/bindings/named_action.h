#pragma once
// Small named classes: a name with a 64-bit word, its polymorphic holder, and a named object that
// implements the invocable interface.
#include <cstddef>
#include <cstdint>

#include "game/bindings/invocable.h"
#include "script/binding/name_handle.h"

struct NamedWord {
    NameHandle* name = name_add_ref(g_empty_name);
    uint64_t word = 0;

    NamedWord() = default;
    NamedWord(const NamedWord&) = delete;
    NamedWord& operator=(const NamedWord&) = delete;
    ~NamedWord() { name_release(name); }
};
static_assert(sizeof(NamedWord) == 16 && alignof(NamedWord) == 8 && offsetof(NamedWord, word) == 8);

class NamedWordHolder {
public:
    virtual ~NamedWordHolder() = default;
    NamedWord value;
};
static_assert(sizeof(NamedWordHolder) == 24);

class NamedAction : public InvocableBase {
public:
    // Takes over the caller's reference to `name`.
    explicit NamedAction(NameHandle* name) : name_(name) {}
    NamedAction(const NamedAction&) = delete;
    NamedAction& operator=(const NamedAction&) = delete;
    ~NamedAction() override { name_release(name_); }

    NameHandle* name() const { return name_; }

private:
    NameHandle* name_;
};
static_assert(sizeof(NamedAction) == 16);

extern LuaBoundClass g_named_word_class;
extern LuaBoundClass g_named_action_class;
