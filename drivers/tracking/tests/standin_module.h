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
    aurx::test::Module module{aurx::test::BinPath("PSMoveClient_CAPI.dll")};
    StandInResetFn reset = module.Get<StandInResetFn>("StandIn_Reset");
    StandInSetReachableFn setReachable = module.Get<StandInSetReachableFn>("StandIn_SetReachable");
    StandInSetDevicesFn setDevices = module.Get<StandInSetDevicesFn>("StandIn_SetDevices");
    StandInRefuseFn refuse = module.Get<StandInRefuseFn>("StandIn_Refuse");
    StandInSetPoseFn setPose = module.Get<StandInSetPoseFn>("StandIn_SetPose");
    StandInSetStateFn setState = module.Get<StandInSetStateFn>("StandIn_SetState");
    StandInSetDelayFn setUpdateDelay = module.Get<StandInSetDelayFn>("StandIn_SetUpdateDelay");
    StandInSetDelayFn setInitializeDelay = module.Get<StandInSetDelayFn>("StandIn_SetInitializeDelay");
    StandInSetAnimateFn setAnimate = module.Get<StandInSetAnimateFn>("StandIn_SetAnimate");
    StandInCycleLineFn cycleLine = module.Get<StandInCycleLineFn>("StandIn_CycleLine");
    StandInCallsFn callsFn = module.Get<StandInCallsFn>("StandIn_Calls");
    StandInCountFn count = module.Get<StandInCountFn>("StandIn_Count");
    StandInOpNameFn opName = module.Get<StandInOpNameFn>("StandIn_OpName");

    bool ok() const { return module && reset && opName; }

    // The log as text, one call each: name, device, then the arguments that
    // matter ("StartHmdDataStream 7 27 1000", "Initialize 9512 1000").
    std::vector<std::string> Calls() const
    {
        std::vector<StandInCall> calls(StandIn_LogSize);
        int32_t n = callsFn(calls.data(), StandIn_LogSize);
        calls.resize(n < StandIn_LogSize ? n : StandIn_LogSize);
        std::vector<std::string> lines;
        for (const auto& c : calls) {
            std::string line = opName(c.op);
            if (c.id >= 0)
                line += " " + std::to_string(c.id);
            switch (c.op) {
            case StandIn_Initialize:
            case StandIn_StartHmdDataStream:
            case StandIn_StartControllerDataStream:
                line += " " + std::to_string(c.a) + " " + std::to_string(c.b);
                break;
            case StandIn_GetControllerList:
            case StandIn_GetHmdList:
            case StandIn_StopHmdDataStream:
            case StandIn_StopControllerDataStream:
                line += " " + std::to_string(c.a);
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
        const int64_t target = count(StandIn_Update, -1) + cycles;
        const DWORD start = GetTickCount();
        while (count(StandIn_Update, -1) < target) {
            if (GetTickCount() - start > timeoutMs)
                return false;
            Sleep(1);
        }
        return true;
    }

    void Devices(std::vector<int32_t> hmds, std::vector<int32_t> controllers) const
    {
        setDevices(static_cast<int32_t>(hmds.size()), hmds.data(), static_cast<int32_t>(controllers.size()),
                   controllers.data());
    }
};
