#pragma once
// What the scene loader asks of the online session when the scene changes: a disconnecting
// change leaves the attached session and cancels every transport; a change that stays connected
// keeps them; loading waits while a transport still winds down or a search is being removed.
#include "online/session/online_session_scene_service.h"

class OnlineSession;

class OnlineSessionSceneLink final : public OnlineSessionLink {
public:
    explicit OnlineSessionSceneLink(OnlineSession& session) : session_(session) {}
    void leave_slot() override;
    void cancel_transports() override;
    bool connections_active() override;

private:
    OnlineSession& session_;
};
