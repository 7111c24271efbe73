/*
 * Forwards the scene loader's calls to parts of the session, held by reference, so it must outlive
 * this link.
 */
#include "online/session/online_session_link.h"

#include "online/session/online_session.h"

void OnlineSessionSceneLink::leave_slot() { session_.session_state().leave_slot(); }

void OnlineSessionSceneLink::cancel_transports() { session_.transport_set().cancel_all(); }

bool OnlineSessionSceneLink::connections_active() { return session_.services().has_work(); }
