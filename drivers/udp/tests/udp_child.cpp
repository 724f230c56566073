// A Udp instance in a process of its own, for the tests of several
// processes and of process exit. Its HKCU is private, with UdpPort = PORT.
//   udp_child read PORT SECONDS   print "ready", then every change of the
//                                 HMD reading as "hmd RESULT X", for SECONDS;
//                                 then unload and print "unloaded"
//   udp_child exit PORT           become the receiver, print "ready" and end
//                                 the process with Udp loaded and receiving
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "udp_test_support.h"

using namespace aurx::udp::test;

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const unsigned short port = static_cast<unsigned short>(std::atoi(argv[2]));
    aurx::test::PrivateHKCU hkcu;
    aurx::test::SetDword(aurx::udp::kPortValue, port);
    aurx::test::Module udp(aurx::test::BinPath(kUdpFile));
    auto get = udp.Get<AurxGetHMDData>("GetHMDData");
    if (!get)
        return std::printf("no driver\n"), 2;
    HMDData hmd;
    int32_t last = get(&hmd);
    double lastX = hmd.X;
    std::printf("ready\n");
    std::fflush(stdout);
    if (std::strcmp(argv[1], "exit") == 0) {
        WaitUntil([&] { return Receiving(port, GetCurrentProcessId()); }, 20000);
        std::printf("receiving\n");
        std::fflush(stdout);
        ExitProcess(0);  // with the receiver's thread in its wait
    }
    const ULONGLONG end = GetTickCount64() + 1000ull * std::strtoul(argc > 3 ? argv[3] : "10", nullptr, 10);
    while (GetTickCount64() < end) {
        int32_t r = get(&hmd);
        if (r != last || hmd.X != lastX) {
            std::printf("hmd %d %.17g\n", static_cast<int>(r), hmd.X);
            std::fflush(stdout);
            last = r;
            lastX = hmd.X;
        }
        Sleep(2);
    }
    udp.Free();
    std::printf("unloaded\n");
    return 0;
}
