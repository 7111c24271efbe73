// Start-up selections from configured names: transport, service mode and edition. Record texts
// and hashes below were computed outside the engine (FNV-1a of the lower-cased name).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "script/binding/selections.h"
#include "script/binding/transport_mode.h"
#include "tests/support/script_fixture.h"

namespace {

struct FakeSettings {
    std::map<std::string, Name> values;
    static NameHandle* find(const void* store, const NameArg& key) {
        const auto* s = static_cast<const FakeSettings*>(store);
        auto it = s->values.find(key.c_str());
        return it == s->values.end() ? nullptr : it->second.get();
    }
    SettingsLookup lookup() const { return {this, &FakeSettings::find}; }
    void set(const char* key, const char* value) { values[key] = Name(value); }
};

class Selections : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        g_transport_mode = 0;
        g_service_mode = 0;
        g_edition = 0;
        g_transport_mode_text.init();
        g_service_mode_text.init();
        set_edition_text("");
    }
    void transport(const char* name) {
        settings.set(kTransportSettingKey, name);
        select_transport_mode(settings.lookup());
    }
    std::string record() const { return std::string(g_transport_mode_text.data, g_transport_mode_text.length); }
    FakeSettings settings;
};

}  // namespace

TEST_F(Selections, ExpectedValuesFollowFromTheNames) {
    EXPECT_EQ(kTransportModeExpected[0], -138151939);  // "none": -1381519397 keeps ten characters
    EXPECT_EQ(kTransportModeExpected[1], 757698084);
    EXPECT_EQ(kTransportModeExpected[2], -334499123);
    EXPECT_EQ(kTransportModeExpected[3], 1954784793);
    EXPECT_EQ(kTransportModeExpected[4], 1001816190);
    EXPECT_EQ(kTransportModeExpected[5], 380928450);
    EXPECT_EQ(kServiceModeExpected[4], 1564489553);
    EXPECT_EQ(kServiceModeExpected[5], -326395608);
}

TEST_F(Selections, TransportNamesMatchWhateverTheirCase) {
    for (const char* name : {"sockets", "SOCKETS", "SoCkEtS"}) {
        g_transport_mode = 0;
        transport(name);
        EXPECT_EQ(g_transport_mode, 2) << name;
        EXPECT_EQ(record(), "-334499123");
    }
    transport("Task_Platform");
    EXPECT_EQ(g_transport_mode, 4);
    transport("NONE");
    EXPECT_EQ(record(), "-138151939");
    EXPECT_EQ(g_transport_mode, 0);
}

TEST_F(Selections, UnknownAndAbsentNamesKeepTheMode) {
    transport("carrier pigeon");
    EXPECT_EQ(g_transport_mode, 0);
    EXPECT_EQ(record(), "-557072697");
    transport("loopback");
    EXPECT_EQ(g_transport_mode, 1);
    settings.values.clear();
    select_transport_mode(settings.lookup());  // no setting: the kept record still reads as loopback
    EXPECT_EQ(g_transport_mode, 1);
    EXPECT_EQ(record(), "757698084");
    transport("unknown0");  // "1126835371": the reset rule does not apply
    EXPECT_EQ(g_transport_mode, 1);
    transport("unknown2");  // "1160390609": its characters sum to 3 modulo 4, which resets the mode
    EXPECT_EQ(g_transport_mode, 0);
}

TEST_F(Selections, ServiceModeUsesItsOwnKeyAndValues) {
    settings.set(kServiceModeSettingKey, "Web_Service");
    settings.set(kTransportSettingKey, "relay");
    select_service_mode(settings.lookup());
    EXPECT_EQ(g_service_mode, 4);
    EXPECT_EQ(g_transport_mode, 0);
    settings.set(kServiceModeSettingKey, "smoke signals");
    select_service_mode(settings.lookup());
    EXPECT_EQ(g_service_mode, 4);
    // A transport name that is no service mode; its record text "-334499123" sums to 3 modulo 4,
    // so the reset rule clears the selection.
    settings.set(kServiceModeSettingKey, "sockets");
    select_service_mode(settings.lookup());
    EXPECT_EQ(g_service_mode, 0);
}

TEST_F(Selections, EditionNamesAreCaseSensitive) {
    set_edition_text("Demo");
    select_edition();
    EXPECT_EQ(g_edition, 0);
    set_edition_text("demo");
    select_edition();
    EXPECT_EQ(g_edition, 1);
    set_edition_text("certification");
    select_edition();
    EXPECT_EQ(g_edition, 8);
    set_edition_text("demonstration");
    select_edition();
    EXPECT_EQ(g_edition, 8);
    restore_default_edition();
    EXPECT_STREQ(g_edition_text.data, "standard");
    select_edition();
    EXPECT_EQ(g_edition, 0);
}

TEST_F(Selections, ScriptEnumerationsAndModuleFunctions) {
    transport("peer_platform");
    EXPECT_TRUE(truth("transport.mode() == TransportMode.PeerPlatform"));
    EXPECT_EQ(text("TransportMode.name_of(transport.mode())"), "PeerPlatform");
    settings.set(kServiceModeSettingKey, "offline");
    select_service_mode(settings.lookup());
    EXPECT_TRUE(truth("services.mode() == ServiceMode.Offline"));
    set_edition_text("kiosk");
    select_edition();
    EXPECT_TRUE(truth("edition.current() == Edition.Kiosk"));
    run("edition.restore_default()");
    EXPECT_STREQ(g_edition_text.data, "standard");
    EXPECT_EQ(number("TransportMode.__count + ServiceMode.__count + Edition.__count"), 21);
}
