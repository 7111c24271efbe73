#pragma once
// A script-visible view model without members of its own: the view-model base with its own class
// identity, framework type and script class. Its script class derives from the framework's
// script-object class and adds the closing method.
#include "objects/view_model_base.h"

class PlainViewModel final : public ViewModelBase {
public:
    PlainViewModel() = default;
    explicit PlainViewModel(Detached d) : ViewModelBase(d) {}
    static FwType* type();
    FwType* get_type() const override { return type(); }
};

extern LuaBoundClass g_plain_view_model_class;
