#pragma once
// The two further start-up selections: the service mode (chosen like the transport, by the hash
// of a configured name) and the edition (chosen by its configured name compared as text).
#include <cstdint>

#include "script/binding/transport_mode.h"

// Service modes: X(mode, script name, configured name). Four names are those of transports.
#define SERVICE_MODE_LIST(X)               \
    X(0, "None", "none")                   \
    X(1, "Loopback", "loopback")           \
    X(2, "PeerPlatform", "peer_platform")  \
    X(3, "TaskPlatform", "task_platform")  \
    X(4, "WebService", "web_service")      \
    X(5, "Offline", "offline")

// Editions: X(value, script name, configured name).
#define EDITION_LIST(X)                        \
    X(0, "Standard", "standard")               \
    X(1, "Demo", "demo")                       \
    X(2, "Press", "press")                     \
    X(3, "Kiosk", "kiosk")                     \
    X(4, "Trial", "trial")                     \
    X(5, "Deluxe", "deluxe")                   \
    X(6, "Review", "review")                   \
    X(7, "Development", "development")         \
    X(8, "Certification", "certification")

constexpr const char* kServiceModeSettingKey = "online.services";
constexpr const char* kDefaultEditionText = "standard";

extern uint8_t g_service_mode;
extern ModeTextRecord g_service_mode_text;
extern const int32_t kServiceModeExpected[6];

extern uint8_t g_edition;
// The configured edition name (start-up code fills it from the settings).
extern ModeTextRecord g_edition_text;

void select_service_mode(const SettingsLookup& settings);
// Puts a configured edition name into g_edition_text (at most 23 characters, case kept).
void set_edition_text(const char* text);
// Matches g_edition_text against the edition names, case-sensitively; no match keeps g_edition.
void select_edition();
// Restores the default edition text and applies the reset rule to g_edition.
void restore_default_edition();

extern LuaBoundClass g_service_mode_class;
extern LuaBoundClass g_edition_class;
