#pragma once
// The framework's key events as the object framework sees them: the event identity under which
// key handlers are registered with a source (fw_collection.h's event registry), the record they
// receive, and the interface of input sources that report modifier state.
#include <cstdint>

#include "objects/core/fw_collection.h"
#include "objects/core/fw_object.h"
#include "objects/core/fw_type.h"

extern const FwEventId kFwKeyEvent;

struct FwKeyEventArgs {
    int32_t key_code;
    uint8_t handled;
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
