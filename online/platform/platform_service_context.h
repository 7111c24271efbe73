#pragma once
// The platform-service context a task-queue online service is made with. Once a player has signed
// in, the service creates the SDK's service context for the user this context names: by default
// the player himself; a title that reaches the services through another local user answers that
// user's handle, and one that wants no service context answers null.
#include "host/gamesdk/task_queue.h"

class PlatformServiceContext {
public:
    virtual ~PlatformServiceContext() = default;
    // The user to create the service context for, given the signed-in player's handle; the
    // returned handle stays the caller's (or the player's) and is not closed by the service.
    virtual host::gamesdk::UserHandle context_user(host::gamesdk::UserHandle signed_in) const { return signed_in; }
};
