// The stand-in PSMoveClient_CAPI.dll of the build tree, loaded by path, with
// its test controls resolved. Load it before Orbsense: the loader then binds
// Orbsense's imports to this same module.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "standin.h"
#include "wine_test.h"

struct StandInModule {
    winetest::Module module{winetest::BinPath("PSMoveClient_CAPI.dll")};
    StandInResetFn Reset = module.Get<StandInResetFn>("StandIn_Reset");
    StandInSetReachableFn SetReachable = module.Get<StandInSetReachableFn>("StandIn_SetReachable");
    StandInSetDevicesFn SetDevices = module.Get<StandInSetDevicesFn>("StandIn_SetDevices");
    StandInRefuseFn Refuse = module.Get<StandInRefuseFn>("StandIn_Refuse");
    StandInSetPoseFn SetPose = module.Get<StandInSetPoseFn>("StandIn_SetPose");
    StandInSetStateFn SetState = module.Get<StandInSetStateFn>("StandIn_SetState");
    StandInSetDelayFn SetUpdateDelay = module.Get<StandInSetDelayFn>("StandIn_SetUpdateDelay");
    StandInSetDelayFn SetInitializeDelay = module.Get<StandInSetDelayFn>("StandIn_SetInitializeDelay");
    StandInSetAnimateFn SetAnimate = module.Get<StandInSetAnimateFn>("StandIn_SetAnimate");
    StandInCycleLineFn CycleLine = module.Get<StandInCycleLineFn>("StandIn_CycleLine");
    StandInCallsFn CallsFn = module.Get<StandInCallsFn>("StandIn_Calls");
    StandInCountFn Count = module.Get<StandInCountFn>("StandIn_Count");
    StandInOpNameFn OpName = module.Get<StandInOpNameFn>("StandIn_OpName");

    bool ok() const { return module && Reset && OpName; }

    // The log as text, one call each: name, device, then the arguments that
    // matter ("StartHmdDataStream 7 27 1000", "Initialize 9512 1000").
    std::vector<std::string> Calls() const
    {
        std::vector<StandInCall> calls(StandIn_LogSize);
        int32_t n = CallsFn(calls.data(), StandIn_LogSize);
        calls.resize(n < StandIn_LogSize ? n : StandIn_LogSize);
        std::vector<std::string> lines;
        for (const auto& c : calls) {
            std::string line = OpName(c.Op);
            if (c.Id >= 0)
                line += " " + std::to_string(c.Id);
            switch (c.Op) {
            case StandIn_Initialize:
            case StandIn_StartHmdDataStream:
            case StandIn_StartControllerDataStream:
                line += " " + std::to_string(c.A) + " " + std::to_string(c.B);
                break;
            case StandIn_GetControllerList:
            case StandIn_GetHmdList:
            case StandIn_StopHmdDataStream:
            case StandIn_StopControllerDataStream:
                line += " " + std::to_string(c.A);
                break;
            default:
                break;
            }
            lines.push_back(line);
        }
        return lines;
    }

    // Waits until `cycles` more polling cycles have begun, so that whatever
    // was scripted before the call has been polled and published.
    bool WaitCycles(int64_t cycles, DWORD timeoutMs = 10000) const
    {
        const int64_t target = Count(StandIn_Update, -1) + cycles;
        const DWORD start = GetTickCount();
        while (Count(StandIn_Update, -1) < target) {
            if (GetTickCount() - start > timeoutMs)
                return false;
            Sleep(1);
        }
        return true;
    }

    void Devices(std::vector<int32_t> hmds, std::vector<int32_t> controllers) const
    {
        SetDevices(static_cast<int32_t>(hmds.size()), hmds.data(), static_cast<int32_t>(controllers.size()),
                   controllers.data());
    }
};
