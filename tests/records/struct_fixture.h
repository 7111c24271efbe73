#pragma once
// A script state with the struct classes, and registries defined from configuration chunks.
#include <memory>
#include <string>
#include <vector>

#include "records/structs/struct_schema.h"
#include "records/structs/struct_script.h"
#include "tests/support/script_fixture.h"

class StructFixture : public ScriptFixture {
protected:
    std::vector<std::unique_ptr<StructRegistry>> registries;
    std::vector<StructValue*> values;
    std::string define_error;

    void SetUp() override {
        ScriptFixture::SetUp();
        // Fields listed in order: ordered{"a", field, "b", field} walks a, then b.
        run(R"(
            function ordered(list)
                local t, keys = {}, {}
                for i = 1, #list, 2 do keys[#keys + 1] = list[i]; t[list[i]] = list[i + 1] end
                return setmetatable(t, {__pairs = function(tt)
                    local i = 0
                    return function() i = i + 1; local k = keys[i]; if k ~= nil then return k, tt[k] end end, tt, nil
                end})
            end)");
    }
    void TearDown() override {
        for (StructValue* v : values) StructValue::destroy(v);
        for (auto& r : registries) r->destroy();
        g_struct_registry = nullptr;
        ScriptFixture::TearDown();
    }

    // Defines a registry from a chunk that returns the configuration and makes it current.
    StructRegistry* define(const std::string& chunk, bool expect_ok = true) {
        auto registry = std::make_unique<StructRegistry>();
        registry->init();
        g_struct_registry = registry.get();
        run(chunk, 1);
        const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
        define_error.clear();
        const bool ok = StructSchema::define_all(*registry, L, ref, &define_error);
        EXPECT_EQ(ok, expect_ok);
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
        registries.push_back(std::move(registry));
        return registries.back().get();
    }
    StructKind* kind(const char* name) { return StructSchema::find_kind(*g_struct_registry, name); }
    StructField* field(const char* kind_name, const char* field_name) {
        StructKind* k = kind(kind_name);
        return k ? StructSchema::find_field(*k, field_name) : nullptr;
    }
    StructValue* make(const char* kind_name) {
        StructKind* k = kind(kind_name);
        EXPECT_NE(k, nullptr) << kind_name;
        StructValue* v = k ? StructValue::create(*k) : nullptr;
        if (v) values.push_back(v);
        return v;
    }
    // Makes a value visible to scripts under a global name.
    void expose(const char* global, StructValue* v) {
        push_struct_value(L, v);
        lua_setglobal(L, global);
    }
};
