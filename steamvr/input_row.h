// One row of the controllers' input table: where a SteamVR input component
// takes its value from. The build makes the table (aurivex_inputs.h) from
// inputs.json; the driver and SteamVR's stand-in host read it. C headers
// only, so the host, built without a C++ library, includes it too.
#pragma once
#include <stdint.h>

namespace aurx::steamvr {

enum class InputFrom : uint8_t {
    Button,        // a bit of Buttons
    TriggerClick,  // Trigger past its press point, with hysteresis
    Trigger,
    AxisX,
    AxisY,
};
enum class InputKind : uint8_t {
    Boolean,
    ScalarOneSided,  // 0..1
    ScalarTwoSided,  // -1..1
};
struct InputRow {
    InputFrom from;
    uint16_t bit;  // Button only
    const char* component;
    InputKind kind;
};

}  // namespace aurx::steamvr
