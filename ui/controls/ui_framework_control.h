#pragma once
// The interface's user control: a control that loads a component by name. Its type derives from
// the core's user-control type; the factory that builds it sits with the framework's factories.
#include "objects/program/fw_element.h"

class UiFrameworkControl final : public FwControlBase {
public:
    UiFrameworkControl() = default;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    static void init_type(FwTypeInitContext* c);
};
