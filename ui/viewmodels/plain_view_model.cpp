#include "ui/viewmodels/plain_view_model.h"

#include "ui/viewmodels/view_model_script.h"

FwType* PlainViewModel::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "PlainViewModel", fw_type_factory_class,
                          [](FwTypeInitContext* c) { c->set_base(FwScriptRoot::type()); });
}

LuaBoundClass g_plain_view_model_class;

namespace {
// The same operation as the view-model base class's method of this name.
int close(lua_State* L) {
    view_model_self<PlainViewModel>(L, g_plain_view_model_class)->on_closed();
    return 0;
}
constexpr LuaMethod kMethods[] = {{"close", close}};

// The shared view-model class form, on the framework's script-object class as base.
LuaClassSpec plain_spec() {
    LuaClassSpec d =
        view_model_class_spec<PlainViewModel>("PlainViewModel", &g_plain_view_model_class, kMethods, {});
    d.base = &g_fw_script_root_class;
    return d;
}
const LuaClassSpec kPlainSpec = plain_spec();
const FwTypeRegistration s_plain_type([] { PlainViewModel::type(); });
}  // namespace

FW_REGISTER_SCRIPT_CLASS(kPlainSpec, PlainViewModel::type);
