#pragma once
// Visual states kept in a template part's state groups: each group holds its states in a
// collection, each state its name and the animation played when it is entered, whose completion
// controls subscribe to.
#include "objects/core/fw_core.h"
#include "objects/program/fw_element.h"

class FwVisualState final : public FwObject {
public:
    FwVisualState() { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FwSymbol name = kFwNoSymbol;
    FwPtr<FwStoryboard> storyboard;  // null for a state without an animation
};

class FwVisualStateGroup final : public FwObject {
public:
    FwVisualStateGroup();
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FwCollection* states() const { return states_.get(); }

private:
    FwPtr<FwCollection> states_;
};
