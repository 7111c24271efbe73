#pragma once
// Shared set-up of the interaction tests: the framework started, assertion reports collected by
// line, element trees built in code, and an action that records its invocations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/core/fw_core.h"
#include "objects/interaction/fw_attachable.h"
#include "objects/program/fw_element_model.h"

inline std::vector<int32_t>& reported_lines() {
    static std::vector<int32_t> lines;
    return lines;
}

class InteractionTest : public testing::Test {
protected:
    void SetUp() override {
        fw_framework_start(nullptr);
        reported_lines().clear();
        saved_hook_ = g_fw_assert_hook;
        g_fw_assert_hook = [](const char*, int32_t line, const char*) { reported_lines().push_back(line); };
    }
    void TearDown() override { g_fw_assert_hook = saved_hook_; }
    static std::vector<int32_t>& reports() { return reported_lines(); }

private:
    FwAssertHook saved_hook_ = nullptr;
};

// An element owned by the test (released at scope end).
template <typename E = FwElement>
struct Owned {
    FwPtr<E> p = FwPtr<E>::adopt(fw_new<E>());
    E* get() const { return p.get(); }
    E* operator->() const { return p.get(); }
    operator E*() const { return p.get(); }
};

// An action that appends its label to a shared log when invoked.
class LogAction final : public FwAction {
public:
    LogAction() : FwAction(FwElement::type()) {}
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "TestLogAction", fw_type_factory_class,
                              [](FwTypeInitContext* c) { c->set_base(FwAction::type()); });
    }
    FwType* get_type() const override { return type(); }
    void invoke(uintptr_t parameter) override {
        log().push_back(label + (parameter ? "!" : ""));
    }
    void on_attached() override { log().push_back("attach " + label); }
    void on_detaching() override { log().push_back("detach " + label); }
    static std::vector<std::string>& log() {
        static std::vector<std::string> entries;
        return entries;
    }
    static FwPtr<LogAction> make(const std::string& label) {
        auto a = FwPtr<LogAction>::adopt(fw_new<LogAction>());
        a->label = label;
        return a;
    }
    std::string label;
};

// A trigger that fires on demand.
class ManualTrigger final : public FwElementTriggerBase {
public:
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "TestManualTrigger", fw_type_factory_class,
                              [](FwTypeInitContext* c) { c->set_base(FwElementTriggerBase::type()); });
    }
    FwType* get_type() const override { return type(); }
    void fire() { invoke(); }
};
