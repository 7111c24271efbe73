#pragma once
// The platform side of online play as the running engine supplies it.
class ServiceList;

// The service list of the player slots' online services; null outside the engine.
ServiceList* engine_online_service_list();
