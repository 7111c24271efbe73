#pragma once
// The online session's platform object as the session sees it: made for the current platform
// family by the module of the platform objects (through the maker it installs at start-up),
// owned by the session and advanced every frame.
#include <cstdint>

struct NameHandle;

class SessionPlatformObject {
public:
    virtual ~SessionPlatformObject() = default;
    // Its owner advances it every frame (the online session does, by the frame's seconds).
    virtual void advance(float dt) { (void)dt; }
};

// Makes the platform object of the family for the session of that name; null until the module
// of the platform objects installs it.
using PlatformObjectMaker = SessionPlatformObject* (*)(uint8_t family, NameHandle* source_name);
inline PlatformObjectMaker g_platform_object_maker_hook = nullptr;
