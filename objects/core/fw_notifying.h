#pragma once
// Objects that announce their own changes. A `NotifyingObject` keeps its values in ordinary fields
// (reflected through member records) and raises a property-changed event with the changed
// member's name; bindings subscribe to that event through the object's change-notification
// interface. `fw_notify_property_changed` is the one raising pattern: it asks whether anybody
// listens first and builds the name's symbol only then.
#include <cstdint>

#include "objects/core/fw_delegate.h"
#include "objects/core/fw_object.h"
#include "objects/core/fw_symbol.h"
#include "objects/core/fw_type.h"

using FwNamedPropertyChangedEvent = FwEvent<void(FwObject* sender, const FwSymbol* name)>;
using FwNamedPropertyChangedHandler = FwDelegate<void(FwObject* sender, const FwSymbol* name)>;

// The change-notification interface.
class FwChangeNotifier : public FwInterface {
public:
    virtual bool has_property_listeners() = 0;
    virtual void raise_property_changed(FwObject* sender, const FwSymbol* name) = 0;
    static FwType* type();

protected:
    ~FwChangeNotifier() = default;
};

class NotifyingObject : public FwObject, public FwChangeNotifier {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FW_OBJECT_WITH_INTERFACES

    bool has_property_listeners() override { return property_changed.is_bound(); }
    void raise_property_changed(FwObject* sender, const FwSymbol* name) override {
        property_changed.raise(sender, name);
    }

    FwNamedPropertyChangedEvent property_changed;

protected:
    ~NotifyingObject() override = default;
};

// Raises the change of member `name` on any object with a `property_changed` event: nothing (and
// no symbol made) without handlers.
template <typename T>
void fw_notify_property_changed(T* object, const char* name) {
    if (!object->property_changed.is_bound()) return;
    const FwSymbol symbol = fw_symbol_from_buffer(name);
    object->property_changed.raise(object, &symbol);
}
