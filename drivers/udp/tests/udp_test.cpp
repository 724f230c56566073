// The Udp driver under Wine, through its exports, real Winsock on
// 127.0.0.1, the shared block and separate processes.
#include "udp_test_support.h"  // winsock2.h before windows.h

#include "opentrack_pose.h"

#include <gtest/gtest.h>
#include <psapi.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace aurx::test;
using namespace aurx::udp::test;

namespace {

bool Same(const HMDData& a, const HMDData& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// One Udp.dll loaded in this process, with a private HKCU naming the port.
class UdpDriver : public ::testing::Test {
protected:
    void Configure(unsigned short port)
    {
        port_ = port;
        SetDword(aurx::udp::kPortValue, port);
    }
    void Load()
    {
        udp_ = std::make_unique<Module>(BinPath(kUdpFile));
        ASSERT_TRUE(*udp_);
        get_ = udp_->Get<AurxGetHMDData>("GetHMDData");
        ASSERT_TRUE(get_);
    }
    int32_t Read(HMDData* hmd) const
    {
        Fill(hmd, sizeof *hmd);
        return get_(hmd);
    }
    // Waits until the HMD reads 0 with pred true of the record.
    bool ReadsPresent(std::function<bool(const HMDData&)> pred, DWORD timeoutMs = 10000) const
    {
        HMDData h;
        return WaitUntil([&] { return Read(&h) == AURX_OK && pred(h); }, timeoutMs);
    }
    // Loads Udp on the port and waits until its first read has it receiving.
    void Receive(unsigned short port)
    {
        Configure(port);
        Load();
        HMDData h;
        Read(&h);
        ASSERT_TRUE(WaitUntil([&] { return Receiving(port_); }, 10000));
    }
#ifdef AURX_NATIVE_SENDER
    // Runs the Linux sender with args and waits until the HMD reads exactly
    // expected.
    ::testing::AssertionResult ReadsFromNativeSender(const std::string& args, const HMDData& expected) const
    {
        if (!StartNativeSender(args))
            return ::testing::AssertionFailure() << "the sender did not start: " << args;
        HMDData h = {};
        if (WaitUntil([&] { return Read(&h) == AURX_OK && Same(h, expected); }, 10000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << args << ": read X " << h.X << " Y " << h.Y << " Z " << h.Z << " Yaw "
                                             << h.Yaw << " Pitch " << h.Pitch << " Roll " << h.Roll;
    }
#endif

    Winsock winsock_;
    PrivateHKCU hkcu_;
    std::unique_ptr<Module> udp_;
    AurxGetHMDData get_ = nullptr;
    unsigned short port_ = 0;
};

// A pose sent to the port arrives at this socket, which holds it: it went
// there and not to Udp. The datagram's arrival, not a pause, tells that a
// receiver had its chance.
bool ArrivesAt(SOCKET s, unsigned short port)
{
    DWORD timeout = 10000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    Sender(port).Pose(1, 0, 0, 0, 0, 0);
    char buf[64];
    return recv(s, buf, sizeof buf, 0) == 48;
}

// The same through a socket of the test's own on the free port.
bool ArrivesElsewhere(unsigned short port)
{
    int error = 0;
    SOCKET s = aurx::udp::BindReceiver(At(port), &error);
    const bool arrived = s != INVALID_SOCKET && ArrivesAt(s, port);
    if (s != INVALID_SOCKET)
        closesocket(s);
    return arrived;
}

std::string Num(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

constexpr int kCount = 100000;

// 100,000 poses with X = 1 .. kCount in ten bursts, 100 ms apart.
DWORD WINAPI Flood(LPVOID p)
{
    const Sender& s = *static_cast<const Sender*>(p);
    for (int batch = 0; batch < 10; ++batch) {
        for (int i = 1; i <= kCount / 10; ++i)
            s.Pose(batch * (kCount / 10) + i, 0, 0, 0, 0, 0);
        Sleep(100);
    }
    return 0;
}

struct Stream {
    unsigned short port;
    std::atomic<bool> stop{false};
};

// About 100 datagrams a millisecond until stopped.
DWORD WINAPI SteadyStream(LPVOID p)
{
    auto& sh = *static_cast<Stream*>(p);
    Sender s(sh.port);
    for (int i = 0; !sh.stop && i < 10000000; ++i) {
        s.Pose(i % 1000, 0, 0, 0, 0, 0);
        if (i % 100 == 0)
            Sleep(1);
    }
    return 0;
}

struct CycleWork {
    std::atomic<int>* cycles;
    DWORD* handles;
    int present;
};

DWORD WINAPI Cycles(LPVOID p)
{
    auto& w = *static_cast<CycleWork*>(p);
    for (int i = 0; i < 50; ++i) {
        HMODULE m = LoadLibraryA(BinPath(kUdpFile).c_str());
        auto get = reinterpret_cast<AurxGetHMDData>(reinterpret_cast<void*>(GetProcAddress(m, "GetHMDData")));
        HMDData h;
        // Every other cycle unloads right after the first read, while the
        // receiver's thread is still starting.
        if (i % 2 == 1 && get)
            get(&h);
        else if (get && WaitUntil([&] { return get(&h) == AURX_OK; }, 2000))
            ++w.present;
        FreeLibrary(m);
        if (i == 0)
            GetProcessHandleCount(GetCurrentProcess(), w.handles);
        ++*w.cycles;
    }
    return 0;
}

}  // namespace

// Before any datagram there is no HMD; never any controllers or rumble.
TEST_F(UdpDriver, AnswersNoDeviceBeforeTheFirstDatagramAndHasNoControllers)
{
    Configure(kPortBase + 1);
    Load();
    HMDData h;
    EXPECT_EQ(Read(&h), AURX_NO_DEVICE);
    EXPECT_TRUE(IsZeroed(h));
    ControllerData first, second;
    Fill(&first, sizeof first);
    Fill(&second, sizeof second);
    EXPECT_EQ(udp_->Get<AurxGetControllersData>("GetControllersData")(&first, &second), AURX_NO_DEVICE);
    EXPECT_TRUE(IsZeroed(first) && IsZeroed(second));
    EXPECT_TRUE(GapIs(first, 0xAB) && GapIs(second, 0xAB));
    EXPECT_EQ(udp_->Get<AurxSetControllerData>("SetControllerData")(1, 255), AURX_NO_DEVICE);
    EXPECT_TRUE(WaitUntil([&] { return Receiving(port_, GetCurrentProcessId()); }, 10000));
}

// Values from a Linux program: centimetres to metres, opentrack's angles to
// Aurivex's axes, angles wrapped, every field exact.
TEST_F(UdpDriver, MapsEachPoseFromANativeSender)
{
    if (!NativeSenderBuilt())
        GTEST_SKIP() << "build the native tree first: " << NativeSender();
    Receive(kPortBase + 2);
    const struct {
        double in[6];
        HMDData out;
    } cases[] = {
        {{10, 0, 0, 0, 0, 0}, {-0.1, 0, 0, 0, 0, 0}},     {{0, -5, 250, 0, 0, 0}, {0, -0.05, 2.5, 0, 0, 0}},
        {{0, 0, 0, 30, 0, 0}, {0, 0, 0, 0, -30, 0}},      {{0, 0, 0, 0, -15.5, 0}, {0, 0, 0, 0, 0, -15.5}},
        {{0, 0, 0, 0, 0, 12.25}, {0, 0, 0, 12.25, 0, 0}}, {{0, 0, 0, 190, -540, 725}, {0, 0, 0, 5, 170, -180}},
    };
    for (const auto& c : cases) {
        std::string args = std::to_string(port_) + " 3";
        for (double v : c.in)
            args += " " + Num(v);
        EXPECT_TRUE(ReadsFromNativeSender(args, c.out));
    }
}

// A phone IMU app's datagrams from a Linux program: the orientation in
// radians, wherever its flags put it, becomes opentrack's yaw, pitch and
// roll in degrees and goes through the same mapping; the position is 0.
TEST_F(UdpDriver, MapsFreePieDatagramsFromANativeSender)
{
    if (!NativeSenderBuilt())
        GTEST_SKIP() << "build the native tree first: " << NativeSender();
    Receive(kPortBase + 14);
    const double deg = 180.0 / 3.14159265358979323846;
    const struct {
        unsigned flags;
        const char* angles[3];  // radians, as the sender's command line takes them
    } cases[] = {
        {2, {"0.5", "0", "0"}},       {2, {"0", "-0.25", "0"}},      {2, {"0", "0", "0.125"}},
        {3, {"-1.5", "0.75", "3.0"}}, {3, {"3.5", "-3.25", "0.01"}}, {0xFE, {"0.2", "0.3", "0.4"}},
    };
    for (const auto& c : cases) {
        double pose[6] = {0, 0, 0};
        std::string args = std::to_string(port_) + " freepie 3 " + std::to_string(c.flags);
        for (int i = 0; i < 3; ++i) {
            pose[3 + i] = std::strtof(c.angles[i], nullptr) * deg;
            args += std::string(" ") + c.angles[i];
        }
        HMDData expected;
        aurx::opentrack::ToHmd(pose, &expected);
        EXPECT_TRUE(ReadsFromNativeSender(args, expected));
    }
    aurx::udp::BlockStatus s = {};
    ASSERT_TRUE(BlockStatusOf(port_, &s));
    EXPECT_EQ(s.lastFormat, aurx::udp::DatagramFormat::FreePie);
    EXPECT_EQ(s.Rejected(), 0u);

    // Raw sensor values alone carry no pose: counted, and the last pose stays.
    ASSERT_TRUE(StartNativeSender(std::to_string(port_) + " freepie 3 1 0.9 0.9 0.9"));
    EXPECT_TRUE(WaitUntil([&] { return BlockStatusOf(port_, &s) && s.noOrientation == 3; }, 10000));
    EXPECT_EQ(s.Rejected(), 3u);
}

// One port, both formats, sent in turn: whichever valid datagram is newest
// is the pose, and the block names its format.
TEST_F(UdpDriver, BothFormatsOnOnePortTheNewestWins)
{
    Receive(kPortBase + 15);
    HMDData h;
    Sender send(port_);
    const float quarter = 0.78539816f;  // 45 degrees, in radians
    using aurx::udp::DatagramFormat;
    aurx::udp::BlockStatus s = {};
    const struct {
        const char* what;
        std::function<bool()> send;
        std::function<bool(const HMDData&)> reads;
        DatagramFormat format;
    } steps[] = {
        {"opentrack turned 10 right", [&] { return send.Pose(5, 0, 0, 10, 0, 0); },
         [](const HMDData& r) { return r.X == -0.05 && r.Pitch == -10; }, DatagramFormat::Opentrack},
        {"FreePIE turned 45 left", [&] { return send.FreePie(2, -quarter, 0, 0); },
         [](const HMDData& r) { return r.X == 0 && std::fabs(r.Pitch - 45) < 1e-5; }, DatagramFormat::FreePie},
        {"opentrack nodding 20 up", [&] { return send.Pose(0, 0, 0, 0, 20, 0); },
         [](const HMDData& r) { return r.Pitch == 0 && r.Roll == 20; }, DatagramFormat::Opentrack},
        {"FreePIE with raw values, tilted", [&] { return send.FreePie(3, 0, 0, quarter); },
         [](const HMDData& r) { return r.Roll == 0 && std::fabs(r.Yaw - 45) < 1e-5; }, DatagramFormat::FreePie},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(step.send()) << step.what;
        EXPECT_TRUE(ReadsPresent(step.reads)) << step.what << ": read X " << h.X << " Pitch " << h.Pitch;
        EXPECT_TRUE(BlockStatusOf(port_, &s));
        EXPECT_EQ(s.lastFormat, step.format) << step.what;
    }
    // Datagrams Udp cannot read change neither the pose nor the format.
    ASSERT_TRUE(send.FreePie(1, quarter, quarter, quarter));
    unsigned char bytes[51] = {0, 2};
    ASSERT_TRUE(send.Raw(bytes, 49));
    ASSERT_TRUE(send.Raw(bytes, 51));
    EXPECT_TRUE(WaitUntil([&] { return BlockStatusOf(port_, &s) && s.Rejected() == 3; }, 10000));
    EXPECT_EQ(s.noOrientation, 1u);
    EXPECT_EQ(s.wrongSize, 2u);
    EXPECT_EQ(s.accepted, 4u);
    EXPECT_EQ(s.lastFormat, DatagramFormat::FreePie);
    EXPECT_EQ(Read(&h), AURX_OK);
    EXPECT_LT(std::fabs(h.Yaw - 45), 1e-5);
}

namespace {

struct Pacer {
    unsigned short port;
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    static DWORD WINAPI Run(LPVOID p)
    {
        auto& t = *static_cast<Pacer*>(p);
        Sender s(t.port);
        for (int i = 0; !t.stop && i < 100000; ++i) {
            s.FreePie(2, 0.1f, 0, 0);
            ++t.sent;
            Sleep(2);
        }
        return 0;
    }
};

}  // namespace

// A tracker that is sending before the first read is found by that read,
// although the socket is only made in it; a later read costs no wait.
TEST_F(UdpDriver, TheFirstReadFindsATrackerThatIsAlreadySending)
{
    Configure(kPortBase + 16);
    Pacer tracker;
    tracker.port = port_;
    HANDLE thread = CreateThread(nullptr, 0, Pacer::Run, &tracker, 0, nullptr);
    // Already sending: a thread that a loaded machine starts late is not.
    EXPECT_TRUE(WaitUntil([&] { return tracker.sent >= 3; }, 10000));
    Load();
    HMDData h;
    EXPECT_EQ(Read(&h), AURX_OK) << "the first read did not wait for the tracker";
    EXPECT_LT(std::fabs(h.Pitch + 0.1 * 180 / 3.14159265358979323846), 1e-5);
    tracker.stop = true;
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
}

TEST_F(UdpDriver, DropsAndCountsEachRejection)
{
    Receive(kPortBase + 3);
    HMDData h;
    Sender send(port_);
    unsigned char bytes[2000] = {};
    for (int size : {0, 1, 47, 49, 56, 2000})
        ASSERT_TRUE(send.Raw(bytes, size)) << size;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ASSERT_TRUE(send.Pose(nan, 0, 0, 0, 0, 0));
    ASSERT_TRUE(send.Pose(0, 0, 0, inf, 0, 0));
    ASSERT_TRUE(send.Pose(0, 0, 0, 0, 0, -inf));
    aurx::udp::BlockStatus s = {};
    EXPECT_TRUE(WaitUntil([&] { return BlockStatusOf(port_, &s) && s.wrongSize + s.notFinite == 9; }, 10000));
    EXPECT_EQ(s.wrongSize, 6u);
    EXPECT_EQ(s.notFinite, 3u);
    EXPECT_EQ(s.accepted, 0u);
    EXPECT_EQ(Read(&h), AURX_NO_DEVICE);  // nothing valid yet

    ASSERT_TRUE(send.Pose(1, 2, 3, 4, 5, 6));
    ASSERT_TRUE(send.Raw(bytes, 47));  // a bad one after it changes nothing
    EXPECT_TRUE(ReadsPresent([](const HMDData& r) { return r.X == -0.01 && r.Pitch == -4; }));
    EXPECT_TRUE(WaitUntil([&] { return BlockStatusOf(port_, &s) && s.wrongSize == 7; }, 10000));
    EXPECT_EQ(s.accepted, 1u);
    EXPECT_EQ(Read(&h), AURX_OK);
}

// Present while the newest datagram is at most 500 ms old: never absent
// sooner, and absent soon after.
TEST_F(UdpDriver, ThePoseLastsHalfASecond)
{
    Receive(kPortBase + 4);
    HMDData h;
    Sender send(port_);
    for (int round = 0; round < 2; ++round) {
        const ULONGLONG sent = GetTickCount64();
        ASSERT_TRUE(send.Pose(round, 0, 0, 0, 0, 0));
        ASSERT_TRUE(ReadsPresent([&](const HMDData& r) { return r.X == -0.01 * round; }));
        EXPECT_TRUE(WaitUntil([&] { return Read(&h) == AURX_NO_DEVICE; }, 10000));
        const ULONGLONG gone = GetTickCount64() - sent;
        EXPECT_GE(gone, 480u);  // GetTickCount64's own granularity
        EXPECT_LT(gone, 3000u);
        EXPECT_TRUE(IsZeroed(h));
    }
}

// Malformed values mean no device until they are mended, and nothing bound.
TEST_F(UdpDriver, AMalformedValueMeansNoDevice)
{
    const unsigned short port = kPortBase + 5;
    const struct {
        const char* what;
        std::function<void()> set;
    } cases[] = {
        {"port as text", [&] { SetString(aurx::udp::kPortValue, std::to_string(port)); }},
        {"port 0", [] { SetDword(aurx::udp::kPortValue, 0); }},
        {"port 70000", [] { SetDword(aurx::udp::kPortValue, 70000); }},
        // clang-format off
        {"address not IPv4", [&] { SetDword(aurx::udp::kPortValue, port); SetString(aurx::udp::kAddressValue, "localhost"); }},
        {"address as a number", [&] { SetDword(aurx::udp::kPortValue, port); SetDword(aurx::udp::kAddressValue, 1); }},
        // clang-format on
    };
    for (const auto& c : cases) {
        DeleteConfig();
        c.set();
        Load();
        HMDData h;
        EXPECT_EQ(Read(&h), AURX_NO_DEVICE) << c.what;
        EXPECT_TRUE(ArrivesElsewhere(port)) << c.what;
        EXPECT_EQ(Read(&h), AURX_NO_DEVICE) << c.what;
        EXPECT_FALSE(Receiving(port)) << c.what;
        udp_.reset();
    }
}

// A program that is not Udp holds the port: no device, the block says why,
// and the port is taken as soon as it is free.
TEST_F(UdpDriver, AForeignProgramOnThePortMeansNoDevice)
{
    Configure(kPortBase + 6);
    SOCKET foreign = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(foreign, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    Load();
    HMDData h;
    Read(&h);
    aurx::udp::BlockStatus s = {};
    EXPECT_TRUE(
        WaitUntil([&] { return BlockStatusOf(port_, &s) && s.state == aurx::udp::ReceiverState::PortInUse; }, 10000));
    EXPECT_EQ(s.socketError, static_cast<uint32_t>(WSAEADDRINUSE));
    EXPECT_TRUE(ArrivesAt(foreign, port_));
    EXPECT_EQ(Read(&h), AURX_NO_DEVICE);
    Sender send(port_);

    closesocket(foreign);
    EXPECT_TRUE(WaitUntil([&] { return Receiving(port_); }, 10000));
    send.Pose(2, 0, 0, 0, 0, 0);
    EXPECT_TRUE(ReadsPresent([](const HMDData& r) { return r.X == -0.02; }));
}

// UdpPort, then UdpAddress, changed while Udp reads: the driver leaves the
// old port (another program can bind it at once) and receives on the new
// one within a second, without being loaded again.
TEST_F(UdpDriver, TakesUpAChangedPortAndAddressWhileItReads)
{
    Receive(kPortBase + 18);
    const unsigned short before = port_;
    Sender(before).Pose(1, 0, 0, 0, 0, 0);
    ASSERT_TRUE(ReadsPresent([](const HMDData& r) { return r.X == -0.01; }));

    const unsigned short after = kPortBase + 19;
    const ULONGLONG changedAt = GetTickCount64();
    Configure(after);
    EXPECT_TRUE(WaitUntil([&] { return Receiving(after); }, 10000));
    // A second, with room for a loaded machine.
    EXPECT_LT(GetTickCount64() - changedAt, 3000u);
    Sender send(after);
    HMDData h;
    auto reads = [&](double x) {
        return WaitUntil(
            [&] { return send.Pose(x, 0, 0, 0, 0, 0) && Read(&h) == AURX_OK && std::fabs(h.X + x / 100) < 1e-12; },
            10000);
    };
    EXPECT_TRUE(reads(2));
    // The old port is free.
    SOCKET old = INVALID_SOCKET;
    int error = 0;
    EXPECT_TRUE(WaitUntil([&] { return (old = aurx::udp::BindReceiver(At(before), &error)) != INVALID_SOCKET; }, 10000))
        << error;
    closesocket(old);

    // Every network on the same port: 127.0.0.1's socket must go first.
    aurx::udp::Settings everywhere = At(after);
    everywhere.address = 0;
    SetString(aurx::udp::kAddressValue, "0.0.0.0");
    aurx::udp::BlockStatus s = {};
    EXPECT_TRUE(WaitUntil(
        [&] {
            return aurx::udp::ReadReceiverStatus(everywhere, &s) == aurx::udp::StatusSource::Block &&
                   s.state == aurx::udp::ReceiverState::Receiving;
        },
        10000));
    EXPECT_TRUE(reads(3));
}

// 100,000 datagrams within about a second: the reading only moves forwards,
// ends at the last one, and the process keeps its handles and memory.
TEST_F(UdpDriver, AFloodEndsAtTheNewestDatagram)
{
    Receive(kPortBase + 7);
    HMDData h;
    Sender send(port_);
    send.Pose(0, 0, 0, 0, 0, 0);
    ASSERT_TRUE(ReadsPresent([](const HMDData&) { return true; }));

    auto counters = [] {
        PROCESS_MEMORY_COUNTERS_EX m = {};
        GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&m), sizeof m);
        DWORD handles = 0;
        GetProcessHandleCount(GetCurrentProcess(), &handles);
        return std::make_pair(m.PrivateUsage, handles);
    };
    const auto before = counters();
    double last = 0;
    bool backwards = false;
    auto watch = [&] {
        if (Read(&h) == AURX_OK) {
            backwards = backwards || -h.X < last;
            last = -h.X;
        }
    };
    HANDLE sender = CreateThread(nullptr, 0, Flood, &send, 0, nullptr);
    for (long reads = 0; WaitForSingleObject(sender, 0) == WAIT_TIMEOUT && reads < 100000000; ++reads)
        watch();
    WaitForSingleObject(sender, 30000);
    CloseHandle(sender);
    // A receiver that a loaded machine held back is still working through
    // what its socket kept of the flood.
    EXPECT_TRUE(WaitUntil(
        [&] {
            watch();
            return last > 0.01 * kCount / 2;
        },
        10000))
        << "the flood's newest poses did not arrive";
    // A full socket buffer drops the tail of a flood, so the one to win
    // comes after it: sent until seen, since the buffer may still be full.
    EXPECT_TRUE(WaitUntil(
        [&] {
            send.Pose(kCount + 1, 0, 0, 0, 0, 0);
            watch();
            return h.X == -0.01 * (kCount + 1);
        },
        10000))
        << "last read " << h.X;
    EXPECT_FALSE(backwards);
    aurx::udp::BlockStatus s = {};
    ASSERT_TRUE(BlockStatusOf(port_, &s));
    std::printf("accepted %u of %d datagrams (the rest dropped by the socket's buffer)\n", s.accepted, kCount);
    const auto after = counters();
    EXPECT_LE(after.second, before.second + 4);  // the sender thread's handle has been closed
    EXPECT_LT(after.first, before.first + 4 * 1024 * 1024);
}

// Unloading while datagrams arrive returns, also right after the first
// read; 50 load-read-unload cycles neither hang (a watchdog thread) nor
// leak handles.
TEST_F(UdpDriver, UnloadsWhileReceivingFiftyTimes)
{
    Configure(kPortBase + 8);
    Stream shared{port_};
    HANDLE flood = CreateThread(nullptr, 0, SteadyStream, &shared, 0, nullptr);
    DWORD handlesAfterFirst = 0;
    std::atomic<int> cycles{0};
    CycleWork work{&cycles, &handlesAfterFirst, 0};
    HANDLE runner = CreateThread(nullptr, 0, Cycles, &work, 0, nullptr);
    // The watchdog: a hang at unload ends the test instead of the run.
    const bool finished = WaitForSingleObject(runner, 90000) == WAIT_OBJECT_0;
    shared.stop = true;
    WaitForSingleObject(flood, 10000);
    CloseHandle(flood);
    if (!finished) {
        ADD_FAILURE() << "unload hung in cycle " << cycles.load();
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    CloseHandle(runner);
    EXPECT_EQ(cycles.load(), 50);
    EXPECT_GE(work.present, 22);  // of 25 waiting cycles: a few may lose the port's hand-over race
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    EXPECT_LE(handles, handlesAfterFirst + 5);
}

// Several processes, one port: the first receives and two others read the
// block; when the receiver goes (killed, or unloading at its end) one of
// the others takes the port over within a second and both go on.
TEST(UdpProcesses, AnotherInstanceTakesOverWhenTheReceiverGoes)
{
    Winsock winsock;
    const std::wstring child = L"\"" + WideFromAnsi(BinPath("udp_child.exe")) + L"\" read ";
    for (int killed = 0; killed < 2; ++killed) {
        const unsigned short port = kPortBase + 10 + killed;
        const std::wstring args = std::to_wstring(port);
        Child a(child + args + (killed ? L" 60" : L" 4"));
        ASSERT_TRUE(a.WaitForOutput("ready", 20000));
        ASSERT_TRUE(WaitUntil([&] { return Receiving(port, a.pid()); }, 10000));
        Child b(child + args + L" 60"), c(child + args + L" 60");
        ASSERT_TRUE(b.WaitForOutput("ready", 20000));
        ASSERT_TRUE(c.WaitForOutput("ready", 20000));
        Sender send(port);
        send.Pose(1, 0, 0, 0, 0, 0);
        for (Child* p : {&a, &b, &c})
            EXPECT_TRUE(p->WaitForOutput("hmd 0 -0.01", 10000)) << p->Output();
        EXPECT_TRUE(Receiving(port, a.pid()));

        if (killed)
            a.Kill();
        else
            EXPECT_TRUE(a.WaitForOutput("unloaded", 20000));
        ASSERT_TRUE(a.Wait(20000));
        const ULONGLONG gone = GetTickCount64();
        EXPECT_TRUE(WaitUntil([&] { return Receiving(port, b.pid()) || Receiving(port, c.pid()); }, 10000));
        const ULONGLONG took = GetTickCount64() - gone;
        std::printf("%s: port taken over in %llu ms\n", killed ? "killed" : "unloaded", took);
        EXPECT_LT(took, 1000u);
        // Sent until seen: under Wine a killed process's socket can outlive
        // it for a moment and swallow the first datagram, as a lossy
        // network would.
        WaitUntil(
            [&] {
                send.Pose(2, 0, 0, 0, 0, 0);
                Sleep(100);
                return b.Output().find("hmd 0 -0.02") != std::string::npos;
            },
            10000);
        for (Child* p : {&b, &c})
            EXPECT_TRUE(p->WaitForOutput("hmd 0 -0.02", 10000)) << (killed ? "killed: " : "unloaded: ") << p->Output();
    }
}

#ifdef _WIN64
// One block for both builds: an x86 Udp32 (of the sibling win32 tree) reads
// what this x64 process receives.
TEST(UdpProcesses, AnX86InstanceReadsTheStreamOfAnX64Receiver)
{
    const std::string x86Child = BinDir() + "..\\..\\win32\\bin\\udp_child.exe";
    if (GetFileAttributesA(x86Child.c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "build the win32 tree too: " << x86Child;
    Winsock winsock;
    const unsigned short port = kPortBase + 13;
    PrivateHKCU hkcu;
    SetDword(aurx::udp::kPortValue, port);
    Module udp(BinPath(kUdpFile));
    auto get = udp.Get<AurxGetHMDData>("GetHMDData");
    ASSERT_TRUE(get);
    HMDData h;
    get(&h);
    ASSERT_TRUE(WaitUntil([&] { return Receiving(port, GetCurrentProcessId()); }, 10000));
    Child reader(L"\"" + WideFromAnsi(x86Child) + L"\" read " + std::to_wstring(port) + L" 30");
    ASSERT_TRUE(reader.WaitForOutput("ready", 20000)) << reader.Output();
    Sender send(port);
    send.Pose(-250, 0, 0, 0, 0, 0);
    EXPECT_TRUE(reader.WaitForOutput("hmd 0 2.5", 10000)) << reader.Output();
}
#endif

// A program of an older Aurivex still running after an update, receiving:
// its block (version 1, 320 bytes) is not read as this build's. This
// build's Udp has no device rather than a misread, leaves the block alone,
// and status readers say whose it is.
TEST(UdpProcesses, AnOlderReceiversBlockMeansNoDeviceNotAMisread)
{
    Winsock winsock;
    const unsigned short port = kPortBase + 17;
    const std::string name = aurx::udp::BlockName(At(port));
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 320, name.c_str());
    ASSERT_TRUE(mapping);
    auto* words = static_cast<uint32_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 320));
    ASSERT_TRUE(words);
    const uint32_t header[] = {aurx::udp::kBlockMagic, 1, 320, GetCurrentProcessId(), 1};
    std::memcpy(words, header, sizeof header);
    // The older receiver holds the receiver's mutex while it runs.
    HANDLE receiver = CreateMutexA(nullptr, TRUE, aurx::udp::ReceiverMutexName(At(port)).c_str());
    ASSERT_TRUE(receiver);
    aurx::udp::BlockStatus s;
    EXPECT_EQ(aurx::udp::ReadReceiverStatus(At(port), &s), aurx::udp::StatusSource::OtherBuild);
    {
        PrivateHKCU hkcu;
        SetDword(aurx::udp::kPortValue, port);
        Module udp(BinPath(kUdpFile));
        auto get = udp.Get<AurxGetHMDData>("GetHMDData");
        ASSERT_TRUE(get);
        HMDData h;
        EXPECT_EQ(get(&h), AURX_NO_DEVICE);
        EXPECT_TRUE(ArrivesElsewhere(port));
        EXPECT_EQ(get(&h), AURX_NO_DEVICE);
        EXPECT_TRUE(IsZeroed(h));
    }
    EXPECT_EQ(std::memcmp(words, header, sizeof header), 0) << "the older build's header was written";
    ReleaseMutex(receiver);
    CloseHandle(receiver);
    UnmapViewOfFile(words);
    CloseHandle(mapping);
}

// A process that ends with Udp loaded and its receiver waiting ends at once.
TEST(UdpProcesses, AProcessEndsWithTheReceiverRunning)
{
    Winsock winsock;
    const unsigned short port = kPortBase + 12;
    Child c(L"\"" + WideFromAnsi(BinPath("udp_child.exe")) + L"\" exit " + std::to_wstring(port));
    EXPECT_TRUE(c.WaitForOutput("receiving", 20000)) << c.Output();
    EXPECT_TRUE(c.Wait(20000));
    EXPECT_EQ(c.ExitCode(), 0u);
}
