// Aurxconf's send command and its Udp status lines, against the prefix's
// real HKCU, with Udp and plain sockets on 127.0.0.1.
#include "udp_test_support.h"  // winsock2.h before windows.h

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "machine.h"
#include "opentrack_pose.h"

using namespace aurx::test;
using namespace aurx::udp::test;
using aurx::aurxconf::MachineLines;
using aurx::aurxconf::MachineResult;

namespace {

RunResult Aurxconf(const std::string& arguments, DWORD timeoutMs = 30000)
{
    return Run(L"\"" + WideFromAnsi(BinPath("Aurxconf.exe")) + L"\" " + WideFromAnsi(arguments), timeoutMs);
}

#ifdef _WIN64
const char* const kArch = "x64";
#else
const char* const kArch = "x86";
#endif

std::string Endpoint(unsigned short port)
{
    return "127.0.0.1:" + std::to_string(port);
}

// A plain socket on 127.0.0.1:port, as opentrack's UDP input would have.
struct Listener {
    explicit Listener(unsigned short port) : sock(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP))
    {
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        DWORD timeout = 200;
        setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    }
    ~Listener() { closesocket(sock); }
    // Every datagram until none has come for 200 ms (at most 10,000).
    std::vector<std::string> Drain() const
    {
        std::vector<std::string> got;
        char buf[256];
        for (int n; got.size() < 10000 && (n = recv(sock, buf, sizeof buf, 0)) >= 0;)
            got.emplace_back(buf, n);
        return got;
    }
    SOCKET sock;
    bool bound = false;
};

struct Config : ::testing::Test {
    void SetUp() override { DeleteConfig(); }
    void TearDown() override { DeleteConfig(); }
    Winsock winsock;
};

}  // namespace

// A driver that answers 1 gives nothing to send; the count says so.
TEST_F(Config, SendSendsNothingWhileTheHmdIsAbsent)
{
    const unsigned short port = kPortBase + 30;
    ConfigureBuiltDriver(kUdpFile);  // listening on a port nobody sends to
    SetDword(aurx::udp::kPortValue, port + 1);
    Listener opentrack(port);
    ASSERT_TRUE(opentrack.bound);
    RunResult r = Aurxconf("send " + Endpoint(port) + " --frames 50");
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0u) << r.out;
    EXPECT_NE(r.out.find("Sent 0 packets"), std::string::npos) << r.out;
    EXPECT_TRUE(opentrack.Drain().empty());
}

// The driver checker passes Udp: results, zeroed records, any order, unload
// (and on x86 the stack), on a port of the test's own.
TEST_F(Config, TheDriverCheckerPassesUdp)
{
    SetDword(aurx::udp::kPortValue, kPortBase + 34);
    RunResult r = Aurxconf("check \"" + BinPath(kUdpFile) + "\"", 60000);
    EXPECT_EQ(r.exitCode, 0u) << r.out;
    EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Result: PASSED"), std::string::npos) << r.out;
}

// Sending into the port the chosen Udp listens on would feed every pose
// back to itself.
TEST_F(Config, SendRefusesToFeedItsOwnUdpDriver)
{
    const unsigned short port = kPortBase + 31;
    ConfigureBuiltDriver(kUdpFile);
    SetDword(aurx::udp::kPortValue, port);
    for (const std::string& to : {Endpoint(port), "localhost:" + std::to_string(port)}) {
        RunResult r = Aurxconf("send " + to + " --frames 5");
        EXPECT_EQ(r.exitCode, 2u) << to;
        EXPECT_NE(r.out.find("will not send"), std::string::npos) << r.out;
    }
    RunResult usage = Aurxconf("send 127.0.0.1:0");
    EXPECT_EQ(usage.exitCode, 2u);
    EXPECT_NE(usage.out.find("from 1 to 65535"), std::string::npos) << usage.out;
}

TEST_F(Config, StatusNamesAMalformedUdpValueAndAPortInUse)
{
    const unsigned short port = kPortBase + 32;
    ConfigureBuiltDriver(kUdpFile);
    SetString(aurx::udp::kPortValue, "4242");
    RunResult r = Aurxconf("status");
    EXPECT_NE(r.out.find("Problem: UdpPort is not a 4-byte REG_DWORD"), std::string::npos) << r.out;

    SetDword(aurx::udp::kPortValue, port);
    SetString(aurx::udp::kAddressValue, "192.168.001.2");
    r = Aurxconf("status");
    EXPECT_NE(r.out.find("Problem: UdpAddress is not a dotted IPv4 address"), std::string::npos) << r.out;

    SetString(aurx::udp::kAddressValue, "127.0.0.1");
    {
        Listener foreign(port);
        ASSERT_TRUE(foreign.bound);
        r = Aurxconf("status");
        EXPECT_NE(r.out.find("Problem: Port 127.0.0.1:" + std::to_string(port) + " is in use by another program"),
                  std::string::npos)
            << r.out;
    }
    r = Aurxconf("status");
    EXPECT_NE(r.out.find("port 127.0.0.1:" + std::to_string(port) + ": free"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Problem: Port"), std::string::npos) << r.out;
}

namespace {

// Sends FreePIE datagrams to a port about a hundred times a second, as a
// phone IMU app does, until stopped.
struct Phone {
    explicit Phone(unsigned short port) : port(port), thread(CreateThread(nullptr, 0, Run, this, 0, nullptr)) {}
    ~Phone()
    {
        stop = true;
        WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
    }
    static DWORD WINAPI Run(LPVOID p)
    {
        auto& t = *static_cast<Phone*>(p);
        Sender s(t.port);
        for (int i = 0; !t.stop && i < 100000; ++i) {
            s.FreePie(2, 0.1f, 0.2f, 0.3f);
            Sleep(10);
        }
        return 0;
    }
    unsigned short port;
    std::atomic<bool> stop{false};
    HANDLE thread;
};

// A Udp receiving on the port in this process, with a private HKCU (status,
// a child, reads the real one).
struct OwnReceiver {
    explicit OwnReceiver(unsigned short port)
    {
        SetDword(aurx::udp::kPortValue, port);
        HMDData h;
        udp.Get<AurxGetHMDData>("GetHMDData")(&h);
        started = WaitUntil([&] { return Receiving(port, GetCurrentProcessId()); }, 10000);
    }
    PrivateHKCU hkcu;
    Module udp{BinPath(kUdpFile)};
    bool started = false;
};

}  // namespace

// A tracker sending to the wrong port: status says that nothing reaches
// Udp's port and exits 1, whether a program receives there already or
// status listens itself. Sent to the right port, it names the format and
// the rate.
TEST_F(Config, StatusSaysWhenNothingArrivesAndWhatDoes)
{
    const unsigned short port = kPortBase + 35;
    ConfigureBuiltDriver(kUdpFile);
    SetDword(aurx::udp::kPortValue, port);
    const std::string nothing = "Problem: Nothing received on " + Endpoint(port) + " for ";
    const std::string question = " s: is the tracker sending to this address and port?";
    {
        Phone wrong(port + 1);
        RunResult r = Aurxconf("status");
        EXPECT_EQ(r.exitCode, 1u) << r.out;
        EXPECT_NE(r.out.find(nothing + "2" + question), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("receiver: this status, for 2 s, receiving"), std::string::npos) << r.out;
        // The result says what the exit code says, for people and programs.
        const std::string result = "the " + std::string(kArch) +
                                   " Aurx loads the driver, but Udp gets no pose to give: programs see no HMD until "
                                   "the problem above is mended.";
        EXPECT_NE(r.out.find("Result: " + result), std::string::npos) << r.out;
        const RunResult machine = Aurxconf("status --machine");
        EXPECT_EQ(machine.exitCode, 1u) << machine.out;
        EXPECT_EQ(MachineResult(MachineLines(machine.out)).text, result) << machine.out;

        OwnReceiver cursorlook(port);
        ASSERT_TRUE(cursorlook.started);
        r = Aurxconf("status");
        EXPECT_EQ(r.exitCode, 1u) << r.out;
        EXPECT_NE(r.out.find(nothing), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(question), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("receiver: process " + std::to_string(GetCurrentProcessId()) + ", receiving"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("last pose: none yet"), std::string::npos) << r.out;
    }
    for (bool own : {false, true}) {
        SCOPED_TRACE(own ? "status listening itself" : "a program receiving");
        Phone right(port);
        std::unique_ptr<OwnReceiver> cursorlook;
        if (!own) {
            cursorlook = std::make_unique<OwnReceiver>(port);
            ASSERT_TRUE(cursorlook->started);
        }
        RunResult r = Aurxconf("status");
        EXPECT_EQ(r.exitCode, 0u) << r.out;
        EXPECT_EQ(r.out.find("Nothing received"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Result: the " + std::string(kArch) + " Aurx loads the driver."), std::string::npos)
            << r.out;
        const size_t at = r.out.find("last pose: FreePIE IMU, ");
        ASSERT_NE(at, std::string::npos) << r.out;
        const double rate = std::strtod(r.out.c_str() + at + std::strlen("last pose: FreePIE IMU, "), nullptr);
        EXPECT_GT(rate, 30) << r.out;
        EXPECT_LT(rate, 300) << r.out;
        EXPECT_NE(r.out.find(" a second, "), std::string::npos) << r.out;
    }
}

// UdpPort changed while the publisher reads through Udp: it says so, and
// its Udp receives on the new port. Until a program has taken a change up
// it holds the port by the earlier values: status names it as the Aurivex
// program it is (here this test, whose Udp keeps a private key's values).
TEST_F(Config, AChangedUdpPortIsTakenUpAndSaidAndStatusNamesAnAurivexHolder)
{
    const unsigned short port = kPortBase + 36, next = kPortBase + 37;
    ConfigureBuiltDriver(kUdpFile);
    SetDword(aurx::udp::kPortValue, port);
    {
        Child publisher(L"\"" + WideFromAnsi(BinPath("Aurxconf.exe")) + L"\" freetrack");
        ASSERT_TRUE(publisher.WaitForOutput("Publishing", 20000)) << publisher.Output();
        ASSERT_TRUE(WaitUntil([&] { return Receiving(port, publisher.pid()); }, 10000)) << publisher.Output();
        SetDword(aurx::udp::kPortValue, next);
        EXPECT_TRUE(publisher.WaitForOutput(
            "Udp: UdpPort or UdpAddress changed; receiving on " + Endpoint(next) + " from now on.", 10000))
            << publisher.Output();
        EXPECT_TRUE(WaitUntil([&] { return Receiving(next, publisher.pid()); }, 10000));
    }

    // Every network on the port this process's Udp holds on 127.0.0.1.
    SetDword(aurx::udp::kPortValue, port);
    SetString(aurx::udp::kAddressValue, "0.0.0.0");
    OwnReceiver earlier(port);
    ASSERT_TRUE(earlier.started);
    const RunResult r = Aurxconf("status");
    EXPECT_NE(r.out.find("Problem: Port 0.0.0.0:" + std::to_string(port) +
                         " is held by Aurivex's own udp_aurxconf_tests.exe (process " +
                         std::to_string(GetCurrentProcessId()) + "), which receives on " + Endpoint(port)),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("opentrack's own UDP input"), std::string::npos) << r.out;
}

// Fake's fixed pose, sent by one process and read through Udp by another:
// exactly what the mapping gives, to the last bit, and paced.
TEST_F(Config, SendToUdpInAnotherProcessRoundTripsToTheLastBit)
{
    const unsigned short port = kPortBase + 33;
    ConfigureBuiltDriver(DriverFile("Fake"));
    const HMDData fake = {0.015, 0.06, 0.037, 45.0, -25.0, -10.0};
    double pose[6];
    aurx::opentrack::FromHmd(fake, pose);
    HMDData expected;
    aurx::opentrack::ToHmd(pose, &expected);
    EXPECT_EQ(expected.Yaw, 45.0);
    EXPECT_EQ(expected.Pitch, -25.0);
    EXPECT_EQ(expected.Roll, -10.0);

    {
        Listener opentrack(port);
        ASSERT_TRUE(opentrack.bound);
        const ULONGLONG start = GetTickCount64();
        RunResult r = Aurxconf("send " + Endpoint(port) + " --frames 50 --rate 100");
        const ULONGLONG took = GetTickCount64() - start;
        EXPECT_EQ(r.exitCode, 0u) << r.out;
        EXPECT_NE(r.out.find("Sent 50 packets"), std::string::npos) << r.out;
        EXPECT_GE(took, 490u);  // 50 frames at 100 Hz cannot go faster
        const auto got = opentrack.Drain();
        ASSERT_EQ(got.size(), 50u);
        for (const auto& d : got) {
            ASSERT_EQ(d.size(), 48u);
            EXPECT_EQ(std::memcmp(d.data(), pose, 48), 0);
        }
    }

    PrivateHKCU hkcu;  // this process's Udp on the port; Aurxconf keeps the real key
    SetDword(aurx::udp::kPortValue, port);
    Module udp(BinPath(kUdpFile));
    auto get = udp.Get<AurxGetHMDData>("GetHMDData");
    ASSERT_TRUE(get);
    HMDData h;
    get(&h);
    ASSERT_TRUE(WaitUntil([&] { return Receiving(port, GetCurrentProcessId()); }, 10000));
    Child sender(L"\"" + WideFromAnsi(BinPath("Aurxconf.exe")) + L"\" send " + WideFromAnsi(Endpoint(port)) +
                 L" --frames 2500");
    EXPECT_TRUE(WaitUntil([&] { return get(&h) == AURX_OK; }, 10000)) << sender.Output();
    EXPECT_EQ(std::memcmp(&h, &expected, sizeof h), 0)
        << h.X << " " << h.Y << " " << h.Z << " " << h.Yaw << " " << h.Pitch << " " << h.Roll;
    sender.Kill();
}
