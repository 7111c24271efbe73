#pragma once
// The framework's key events as the object framework sees them: the event identity under which
// key handlers are registered with a source (fw_collection.h's event registry), the record they
// receive, and the interface of input sources that report modifier state.
#include <cstdint>

#include "objects/core/fw_collection.h"
#include "objects/core/fw_object.h"
#include "objects/core/fw_type.h"

extern const FwEventId kFwKeyEvent;

// The key event record. `key_code` is the mapped code handlers compare; raised events also carry
// the code as delivered, a state word, the element that raised them and the routed event.
struct FwKeyEventArgs {
    int32_t key_code;
    uint8_t handled;
    int32_t raw_key = 0;
    int32_t state = 0;
    FwObject* source = nullptr;
    const FwEventId* routed_event = nullptr;
};

// Three pairs of 32-bit modifier state words.
struct FwModifierState {
    uint32_t words[3][2];
};

class FwInputSource : public FwInterface {
public:
    static FwType* type();
    virtual FwModifierState modifier_state() = 0;

protected:
    ~FwInputSource() = default;
};
