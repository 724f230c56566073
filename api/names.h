// Names and numbers that every party of the interface spells the same way:
// the exports of the contract and the scale of a controller's trigger.
#pragma once

namespace aurx {

// The driver exports, by ordinal 1, 2, 3; Aurx exports them and a fourth.
constexpr const char* kGetHMDDataName = "GetHMDData";
constexpr const char* kGetControllersDataName = "GetControllersData";
constexpr const char* kSetControllerDataName = "SetControllerData";
constexpr const char* kSetCenteringName = "SetCentering";
constexpr const char* const kDriverExportNames[3] = {kGetHMDDataName, kGetControllersDataName, kSetControllerDataName};

// An 8-bit trigger reading times this is its 0..1 value: 1 / 255, a hair
// above, so that 255 lands on 1 once clamped.
constexpr double kTriggerScale = 0.003921568627451;

}  // namespace aurx
