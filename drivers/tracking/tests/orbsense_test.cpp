// Orbsense with the stand-in client library, as a client sees it through
// Aurx: when it connects, which streams it opens and polls, what it reports,
// and how it stops. Unload and exit run in child processes under a watchdog.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "standin_module.h"

using namespace aurx::test;

namespace {

using Calls = std::vector<std::string>;

// A private HKCU configured for Orbsense, and the stand-in loaded first.
struct Rig {
    PrivateHKCU hkcu;
    StandInModule standin;
    Rig()
    {
        standin.reset();
        ConfigureBuiltDriver(DriverFile("Orbsense"));
    }
    // The tail of the call log, beginning at index `from`. The index is clamped to the log's
    // length, so asking past the end gives an empty list instead of an invalid iterator range.
    Calls Since(size_t from) const
    {
        Calls all = standin.Calls();
        return Calls(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
    }
};

// A turn about the z axis alone, in w, x, y, z order. A quaternion holds half the angle, hence 360
// and not 180: 30 degrees gives half = 0.2618 rad, w = 0.9659 and z = 0.2588.
void Quaternion(float yawDegrees, float out[4])
{
    const double half = yawDegrees * 3.141592653589793 / 360.0;
    out[0] = static_cast<float>(std::cos(half));
    out[1] = 0.0f;
    out[2] = 0.0f;
    out[3] = static_cast<float>(std::sin(half));
}

// Scripts the pose only. The driver can read it after the next PSM_Update has copied it, which is
// why the tests wait for cycles between this call and a read.
void Pose(const StandInModule& standin, bool hmd, int32_t id, float x, float y, float z, float yaw)
{
    const float position[3] = {x, y, z};
    float orientation[4];
    Quaternion(yaw, orientation);
    standin.setPose(hmd ? 1 : 0, id, position, orientation);
}

TEST(OrbsenseLifecycle, NothingHappensBeforeTheFirstRead)
{
    Rig rig;
    ASSERT_TRUE(rig.standin.ok());
    rig.standin.Devices({7}, {1});
    {
        // The inner scope ends here, so the unload has also happened by the time the log is
        // checked.
        Aurx aurx;
    }
    EXPECT_EQ(rig.standin.Calls(), Calls{}) << "load and unload alone";

    Aurx aurx;
    EXPECT_EQ(aurx.SetControllerData(1, 255), AURX_OK);
    EXPECT_EQ(aurx.SetControllerData(2, 0), AURX_OK);
    EXPECT_EQ(rig.standin.Calls(), Calls{}) << "rumble does not connect";
    ControllerData c[2];
    EXPECT_EQ(aurx.GetControllersData(&c[0], &c[1]), AURX_OK);
    ASSERT_FALSE(rig.standin.Calls().empty()) << "the first read connects";
    // The log entry holds the port as a number and then the timeout.
    EXPECT_EQ(rig.standin.Calls()[0], "Initialize 9512 1000");
}

// One scripted set of devices with the results and exact call logs expected from it. HMD and
// controller ids must differ within a case, because polls are later counted by id over both kinds.
struct DeviceCase {
    const char* name;
    std::function<void(const StandInModule&)> script;
    Calls connect;  // the calls of the first read
    // 0 where at least one stream of the connection runs, 1 where none does. The controllers'
    // result can therefore be 0 while no controller is reported, as in the HMD only case.
    int32_t hmdResult, controllersResult;
    int reported;                           // controllers in the records
    std::vector<int32_t> polled, unpolled;  // device ids; HMD ids are 7
    // Compared with everything logged after the connect calls. Polling calls made once teardown
    // has begun are logged too, so a thread still polling at the first Stop would show up here.
    Calls unload;
};

// Each case loads a fresh driver, reads twice, checks who was polled, then unloads and compares
// the log again.
TEST(OrbsenseConnection, ListedDevicesDecideStreamsPollingAndUnload)
{
    const Calls lists = {"Initialize 9512 1000", "GetControllerList 1000", "GetHmdList 1000"};
    // Puts the expected stream calls of a case behind the three calls that a reachable service
    // gets in any case.
    auto with = [&](Calls more) {
        Calls all = lists;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const DeviceCase cases[] = {
        {"service not reachable",
         // clang-format off
         [](const StandInModule& s) { s.setReachable(0); s.Devices({7}, {1, 2}); },
         {"Initialize 9512 1000"}, 1, 1, 0, {}, {7, 1, 2}, {}},
        // clang-format on
        {"reachable, no device", [](const StandInModule&) {}, lists, 1, 1, 0, {}, {}, {}},
        {"HMD only",
         [](const StandInModule& s) { s.Devices({7}, {}); },
         with({"AllocateHmdListener 7", "StartHmdDataStream 7 27 1000"}),
         0,
         0,
         0,
         {7},
         {},
         {"StopHmdDataStream 7 1000", "FreeHmdListener 7", "Shutdown"}},
        {"three controllers, two used",
         [](const StandInModule& s) {
             // Only the first two listed controllers are used; 6 gets no listener, no stream and
             // no polls.
             s.Devices({}, {4, 5, 6});
         },
         with({"AllocateControllerListener 4", "StartControllerDataStream 4 27 1000", "AllocateControllerListener 5",
               "StartControllerDataStream 5 27 1000"}),
         1,
         0,
         2,
         {4, 5},
         {6},
         {"StopControllerDataStream 4 1000", "FreeControllerListener 4", "StopControllerDataStream 5 1000",
          "FreeControllerListener 5", "Shutdown"}},
        {"HMD listener refused, controller stream runs",
         [](const StandInModule& s) {
             // A refused listener means no start call for that HMD, but it does not end the
             // connection: controller 1 still streams. The HMD is then polled, reported and torn
             // down like the others.
             s.Devices({7}, {1});
             s.refuse(StandIn_AllocateHmdListener, 7);
         },
         with({"AllocateHmdListener 7", "AllocateControllerListener 1", "StartControllerDataStream 1 27 1000"}),
         0,
         0,
         1,
         {7, 1},
         {},
         {"StopHmdDataStream 7 1000", "FreeHmdListener 7", "StopControllerDataStream 1 1000",
          "FreeControllerListener 1", "Shutdown"}},
        {"every listener or stream refused",
         [](const StandInModule& s) {
             // The three devices fail at different steps: the HMD and controller 2 at the stream,
             // controller 1 already at the listener, so it gets no start call. With no stream
             // running there is no polling, and unloading calls nothing.
             s.Devices({7}, {1, 2});
             s.refuse(StandIn_StartHmdDataStream, 7);
             s.refuse(StandIn_AllocateControllerListener, 1);
             s.refuse(StandIn_StartControllerDataStream, 2);
         },
         with({"AllocateHmdListener 7", "StartHmdDataStream 7 27 1000", "AllocateControllerListener 1",
               "AllocateControllerListener 2", "StartControllerDataStream 2 27 1000"}),
         1,
         1,
         0,
         {},
         {7, 1, 2},
         {}},
    };
    Rig rig;
    ASSERT_TRUE(rig.standin.ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's driver is already unloaded here, so no polling thread of its own can
        // add to the cleared log and counts.
        rig.standin.reset();
        c.script(rig.standin);
        // Held by pointer so that the unload can be triggered at a chosen point below, with the
        // rig still alive to read the log.
        auto aurx = std::make_unique<Aurx>();
        // The second round shows that a connection, successful or failed, is not attempted again
        // by later reads.
        for (int round = 0; round < 2; ++round) {
            const Readings r = ReadAll(*aurx);
            EXPECT_EQ(r.hmdResult, c.hmdResult);
            EXPECT_EQ(r.controllersResult, c.controllersResult);
            if (c.hmdResult != AURX_OK) {
                EXPECT_TRUE(IsZeroed(r.hmd));
            }
            if (c.reported < 1) {
                EXPECT_TRUE(IsZeroed(r.first));
            }
            if (c.reported < 2) {
                EXPECT_TRUE(IsZeroed(r.second));
            }
            EXPECT_TRUE(GapIs(r.first, 0xAB) && GapIs(r.second, 0xAB));
            EXPECT_EQ(rig.standin.Calls(), c.connect) << "round " << round << ": reads call nothing more";
            // Without a polled device no thread runs, and waiting for cycles could only time out.
            if (!c.polled.empty()) {
                ASSERT_TRUE(rig.standin.WaitCycles(2));
            }
        }
        // Adds up the five per-device reads of both kinds; the ids of a case do not overlap, so
        // the sum belongs to a single device.
        auto polls = [&](int32_t id) {
            return rig.standin.count(StandIn_GetHmdPosition, id) + rig.standin.count(StandIn_GetHmdOrientation, id) +
                   rig.standin.count(StandIn_GetControllerPosition, id) +
                   rig.standin.count(StandIn_GetControllerOrientation, id) +
                   rig.standin.count(StandIn_GetController, id);
        };
        for (int32_t id : c.polled)
            EXPECT_GT(polls(id), 0) << "device " << id << " polled";
        for (int32_t id : c.unpolled)
            EXPECT_EQ(polls(id), 0) << "device " << id << " not polled";
        if (c.polled.empty()) {
            // Updates are recorded without a device id, and a negative id asks for the sum over
            // all ids.
            EXPECT_EQ(rig.standin.count(StandIn_Update, -1), 0) << "no polling thread";
        }
        // Unloads the driver; the log past the connect calls must then hold the teardown alone.
        aurx.reset();
        EXPECT_EQ(rig.Since(c.connect.size()), c.unload);
    }
}

// The stand-in's positions and rotations reach the records in metres and
// degrees, re-based to the first reported sample.
TEST(OrbsensePose, HMDReBasedToItsFirstReportedSample)
{
    Rig rig;
    rig.standin.Devices({7}, {1});
    // Set before the first read connects, so that the first sample polled already carries the 30
    // degrees.
    Pose(rig.standin, true, 7, 150.0f, -50.0f, 1.0f, 30.0f);
    Aurx aurx;
    ControllerData c[2];
    // Reading the controllers starts the polling without reporting the HMD, so the HMD read below
    // is the one that fixes its base.
    ASSERT_EQ(aurx.GetControllersData(&c[0], &c[1]), AURX_OK);  // connects; the HMD is not yet reported
    ASSERT_TRUE(rig.standin.WaitCycles(2));

    HMDData hmd;
    Fill(&hmd, sizeof hmd);
    ASSERT_EQ(aurx.GetHMDData(&hmd), AURX_OK);
    EXPECT_EQ(hmd.X, 1.5);
    EXPECT_EQ(hmd.Y, -0.5);
    // 1.0f * 0.01f in single precision, widened to double. A product in double precision would
    // give 0.01 and fail.
    EXPECT_EQ(hmd.Z, 0.009999999776482582);
    EXPECT_EQ(hmd.Yaw, 0.0) << "first reading, though the HMD is turned by 30 degrees";
    EXPECT_EQ(hmd.Pitch, 0.0);
    EXPECT_EQ(hmd.Roll, 0.0);

    // The position is unchanged and the yaw goes from 30 to 50, so the report is 50 - 30 = 20. The
    // tolerance covers the rounding of the float quaternion.
    Pose(rig.standin, true, 7, 150.0f, -50.0f, 1.0f, 50.0f);
    ASSERT_TRUE(rig.standin.WaitCycles(2));
    ASSERT_EQ(aurx.GetHMDData(&hmd), AURX_OK);
    EXPECT_NEAR(hmd.Yaw, 20.0, 1e-4);
    EXPECT_NEAR(hmd.Pitch, 0.0, 1e-4);
    EXPECT_NEAR(hmd.Roll, 0.0, 1e-4);
}

// Both controllers take their bases from the same read, and a second controller that is not listed
// stays zeroed on every read.
TEST(OrbsensePose, ControllersReBasedTogetherOneOrTwoListed)
{
    for (int listed : {1, 2}) {
        SCOPED_TRACE(testing::Message() << listed << " controller(s) listed");
        Rig rig;
        rig.standin.Devices({7}, listed == 1 ? std::vector<int32_t>{1} : std::vector<int32_t>{1, 2});
        Pose(rig.standin, false, 1, 10.0f, 20.0f, 30.0f, 30.0f);
        Pose(rig.standin, false, 2, -10.0f, -20.0f, -30.0f, -100.0f);
        Aurx aurx;
        HMDData hmd;
        // The HMD read connects, leaving the controllers' first report to the read after the wait.
        ASSERT_EQ(aurx.GetHMDData(&hmd), AURX_OK);  // connects
        ASSERT_TRUE(rig.standin.WaitCycles(2));

        ControllerData c[2];
        Fill(c, sizeof c);
        ASSERT_EQ(aurx.GetControllersData(&c[0], &c[1]), AURX_OK);
        EXPECT_EQ(c[0].X, static_cast<double>(10.0f * 0.01f));
        EXPECT_EQ(c[0].Yaw, 0.0);
        if (listed == 1) {
            EXPECT_TRUE(IsZeroed(c[1])) << "no second controller";
        } else {
            EXPECT_EQ(c[1].Z, static_cast<double>(-30.0f * 0.01f));
            EXPECT_EQ(c[1].Yaw, 0.0);
        }

        Pose(rig.standin, false, 1, 10.0f, 20.0f, 30.0f, 40.0f);
        // The base is -100, so 170 - (-100) = 270, and one correction of 360 brings it to -90.
        Pose(rig.standin, false, 2, -10.0f, -20.0f, -30.0f, 170.0f);  // 270 turned: wraps to -90
        ASSERT_TRUE(rig.standin.WaitCycles(2));
        ASSERT_EQ(aurx.GetControllersData(&c[0], &c[1]), AURX_OK);
        EXPECT_NEAR(c[0].Yaw, 10.0, 1e-4);
        if (listed == 2) {
            EXPECT_NEAR(c[1].Yaw, -90.0, 1e-4);
        } else {
            EXPECT_TRUE(IsZeroed(c[1]));
        }
    }
}

// A read that comes before any sample still succeeds with a zeroed record, and it fixes the base
// at zero angles. Later yaws are then absolute: 30 - 0 = 30.
TEST(OrbsensePose, FirstReadBeforeAnyCycleKeepsTheServiceReference)
{
    Rig rig;
    rig.standin.Devices({7}, {});
    rig.standin.setUpdateDelay(300);  // the first read comes before the first sample
    Pose(rig.standin, true, 7, 100.0f, 0.0f, 0.0f, 30.0f);
    Aurx aurx;
    HMDData hmd;
    Fill(&hmd, sizeof hmd);
    ASSERT_EQ(aurx.GetHMDData(&hmd), AURX_OK);
    EXPECT_TRUE(IsZeroed(hmd));
    rig.standin.setUpdateDelay(0);
    ASSERT_TRUE(rig.standin.WaitCycles(2));
    ASSERT_EQ(aurx.GetHMDData(&hmd), AURX_OK);
    EXPECT_EQ(hmd.X, 1.0);
    EXPECT_NEAR(hmd.Yaw, 30.0, 1e-4) << "the all-zero first sample is the base";
}

// Device states and the record values expected for them. The axes and the trigger are the same for
// both controllers; the buttons are not, because 876 and 880 trade places.
struct InputCase {
    const char* name;
    std::vector<std::pair<int, int32_t>> states;  // offset, value
    unsigned char trigger;
    uint16_t buttons1, buttons2;
    float axisX, axisY;
};

TEST(OrbsenseInput, StateValuesMapByOffsetAndController)
{
    // 876 gives 16 on controller 1 and 1 on controller 2, 880 the reverse, while 884 and 888
    // together give 34 on both. All four make 1 + 2 + 16 + 32 = 51. With both directions set, 860
    // wins over 872 and 864 over 868, hence -1 and 1.
    const InputCase cases[] = {
        {"nothing pressed", {}, 0, 0, 0, 0, 0},
        {"880 only: swapped between the controllers", {{880, 1}}, 0, 1, 16, 0, 0},
        {"876, 872, 868", {{876, 1}, {872, 1}, {868, 1}}, 128, 16, 1, 1, -1},
        {"all buttons, both ways on each axis",
         // clang-format off
         {{876, 1}, {880, 1}, {884, 1}, {888, 1}, {872, 1}, {860, 1}, {868, 1}, {864, 1}}, 255, 51, 51, -1, 1},
        {"value 2 is not pressed", {{876, 2}, {880, 2}, {884, 2}, {888, 2}, {872, 2}, {860, 2}, {868, 2}, {864, 2}},
         1, 0, 0, 0, 0},
        // clang-format on
    };
    // One connection serves all the cases; only the scripted states change between them.
    Rig rig;
    rig.standin.Devices({}, {1, 2});
    Aurx aurx;
    ControllerData c[2];
    ASSERT_EQ(aurx.GetControllersData(&c[0], &c[1]), AURX_OK);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        for (int32_t id : {1, 2}) {
            // Writes all eight states, zero for those the case does not name, so nothing stays
            // pressed from the case before.
            for (int offset = 860; offset <= 888; offset += 4) {
                int32_t value = 0;
                for (const auto& s : k.states)
                    if (s.first == offset)
                        value = s.second;
                rig.standin.setState(id, offset, &value, sizeof value);
            }
            rig.standin.setState(id, 900, &k.trigger, 1);
        }
        // The states are set one call at a time, so an update may fall between two of them.
        // Waiting for further cycles lets a complete set arrive.
        ASSERT_TRUE(rig.standin.WaitCycles(2));
        Fill(c, sizeof c);
        ASSERT_EQ(aurx.GetControllersData(&c[0], &c[1]), AURX_OK);
        EXPECT_EQ(c[0].Buttons, k.buttons1);
        EXPECT_EQ(c[1].Buttons, k.buttons2);
        // 255 must come out as exactly 1; 128 gives 128 * 0.003921568627451, about 0.50196,
        // rounded to float.
        const float trigger = static_cast<float>(k.trigger == 255 ? 1.0 : k.trigger * 0.003921568627451);
        for (const auto& r : c) {
            EXPECT_EQ(r.AxisX, k.axisX);
            EXPECT_EQ(r.AxisY, k.axisY);
            EXPECT_EQ(r.Trigger, trigger);
            EXPECT_TRUE(GapIs(r, 0xAB));
        }
    }
}

// Eight threads make their first read at once; a single Initialize must serve them all.
TEST(OrbsenseThreads, ConcurrentFirstReadsConnectOnce)
{
    Rig rig;
    rig.standin.Devices({7}, {1});
    // Holds the connecting call open for 100 ms, long enough for the other callers to arrive while
    // it is still in progress.
    rig.standin.setInitializeDelay(100);
    Module driver(BinPath(DriverFile("Orbsense")));  // the driver itself: Aurx serves one thread at a time
    auto read = driver.Get<AurxGetHMDData>("GetHMDData");
    ASSERT_TRUE(read);
    std::atomic<bool> go{false};
    std::atomic<int> present{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([&] {
            // A common start gate: no thread reads until all eight have been created. Sleep(0)
            // gives up the time slice while waiting.
            while (!go)
                Sleep(0);
            HMDData hmd;
            present += read(&hmd) == AURX_OK;
        });
    go = true;
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(rig.standin.count(StandIn_Initialize, -1), 1);
    // Callers that did not connect themselves must wait for the outcome; returning early would
    // give them a failed read.
    EXPECT_EQ(present.load(), 8);
}

// The child processes: a hang fails the watchdog instead of stalling ctest.
std::wstring ChildCommand(const std::string& exe, const std::string& args)
{
    // The quotes keep a program path with spaces together as one argument.
    return WideFromAnsi("\"" + exe + "\" " + args);
}

// Run once with instant updates and once with 20 ms ones, so that the unload also meets a thread
// inside PSM_Update.
TEST(OrbsenseUnload, FreeWhilePollingIsPromptAndOrdered)
{
    for (const char* delay : {"0", "20"}) {
        SCOPED_TRACE(testing::Message() << "PSM_Update takes " << delay << " ms");
        RunResult r =
            aurx::test::Run(ChildCommand(BinPath("orbsense_child.exe"), std::string("unload ") + delay), 20000);
        ASSERT_TRUE(r.finished) << "hung: " << r.out;
        ASSERT_EQ(r.exitCode, 0u) << r.out;
        double ms = -1;
        ASSERT_EQ(std::sscanf(r.out.c_str(), "freed in %lf ms", &ms), 1) << r.out;
        EXPECT_LT(ms, 1000.0);
        // The child's first line holds the time, the rest the teardown calls in order. Each stream
        // is stopped before its listener is freed, and Shutdown comes last.
        const std::string order = r.out.substr(r.out.find('\n') + 1);
        EXPECT_EQ(order,
                  "StopHmdDataStream 7 1000\nFreeHmdListener 7\nStopControllerDataStream 1 1000\n"
                  "FreeControllerListener 1\nStopControllerDataStream 2 1000\nFreeControllerListener 2\n"
                  "Shutdown\n");
    }
}

// Repeated loading must neither hang nor crash; the child has 60 seconds for its 50 rounds.
TEST(OrbsenseUnload, FiftyLoadReadUnloadCycles)
{
    RunResult r = aurx::test::Run(ChildCommand(BinPath("orbsense_child.exe"), "cycles 50"), 60000);
    ASSERT_TRUE(r.finished) << "hung: " << r.out;
    EXPECT_EQ(r.exitCode, 0u) << r.out;
    EXPECT_EQ(r.out, "50 cycles done\n");
}

// The process must end with code 0 and print nothing after its one line, with updates that return
// at once and with slow ones.
TEST(OrbsenseExit, ProcessEndsWhilePolling)
{
    for (const char* delay : {"0", "20"}) {
        SCOPED_TRACE(testing::Message() << "PSM_Update takes " << delay << " ms");
        RunResult r = aurx::test::Run(ChildCommand(BinPath("orbsense_child.exe"), std::string("exit ") + delay), 20000);
        ASSERT_TRUE(r.finished) << "hung: " << r.out;
        EXPECT_EQ(r.exitCode, 0u) << "crashed: " << r.out;
        EXPECT_EQ(r.out, "polling\n");
    }
}

// Orbsense.dll in a folder without PSMoveClient_CAPI.dll, and the child
// program beside it, so neither the program's folder nor ours offers one.
TEST(OrbsenseMissing, NoClientLibraryMeansNoDriver)
{
    char temp[MAX_PATH];
    ASSERT_TRUE(GetTempPathA(MAX_PATH, temp));
    // The process id keeps test processes running at the same time out of each other's folder.
    // GetTempPathA returns a path that already ends in a backslash.
    const std::string dir = std::string(temp) + "orbsense_missing_" + std::to_string(GetCurrentProcessId()) + "\\";
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    const std::string files[] = {"orbsense_child.exe", "Aurx.dll", DriverFile("Orbsense")};
    for (const std::string& f : files)
        ASSERT_TRUE(CopyFileA(BinPath(f).c_str(), (dir + f).c_str(), FALSE)) << f;
    RunResult r = aurx::test::Run(ChildCommand(dir + "orbsense_child.exe", "missing"), 20000);
    // Cleaned up before the result is checked, because a failing ASSERT leaves the test at once.
    // RemoveDirectoryA only removes an empty folder, so the files go first.
    for (const std::string& f : files)
        DeleteFileA((dir + f).c_str());
    RemoveDirectoryA(dir.c_str());
    ASSERT_TRUE(r.finished) << r.out;
    // 126 is the Windows error ERROR_MOD_NOT_FOUND, which LoadLibrary also gives when a library
    // that the DLL depends on cannot be found.
    EXPECT_EQ(r.out, "load error 126\nhmd 1 zeroed 1\ncentering 1\n");
}

}  // namespace
