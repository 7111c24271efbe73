#pragma once
// Loaders of images by name. A loader starts a request that delivers a heap-owned Image (freed
// with image_free) into the slot it is given once the request completes; the request is polled
// and cancelled through the engine's asynchronous request interface, and deleted by its starter.
#include "script/binding/async_request.h"
#include "script/binding/name_handle.h"

struct Image;

class ImageLoader {
public:
    virtual ~ImageLoader() = default;
    // A new request, or null when none could start. `*out` stays null until delivery.
    virtual AsyncRequestInterface* start_request(const NameArg& name, Image** out) = 0;
};

struct LuaBoundClass;
extern LuaBoundClass g_image_loader_class;
