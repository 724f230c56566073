// Aurxconf send: the HMD, read through Aurx at a steady rate, as opentrack
// datagrams, so opentrack's "UDP over network" input sees Aurivex's device.
#define AURX_NO_PROTOTYPES
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>

#include "aurx.h"
#include "aurx_client_win.h"
#include "candidate_win.h"
#include "console_stop.h"
#include "contract.h"
#include "datagram.h"
#include "driver_load_win.h"
#include "opentrack_pose.h"
#include "play_keys_win.h"
#include "pose_profiles_win.h"
#include "send.h"
#include "settings_win.h"
#include "steady_clock.h"
#include "udp_settings_win.h"
#include "owners.h"

namespace aurx::aurxconf {

namespace {

using aurx::win32::SteadySeconds;

// True when addr belongs to this machine: loopback, or an address a socket
// can be bound to.
bool IsLocal(const in_addr& addr)
{
    if ((ntohl(addr.s_addr) >> 24) == 127)
        return true;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr = addr;
    const bool local = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    closesocket(s);
    return local;
}

// The Udp driver of this build is chosen and listens where we would send:
// every pose would come back to us.
bool WouldLoop(const sockaddr_in& to, std::string* why)
{
    aurx::LoadVerdict choice;
    if (!aurx::ReadDriverChoice(&choice) || _stricmp(choice.file.c_str(), aurx::udp::kUdpFile) != 0)
        return false;
    const aurx::udp::SettingsReading udp = aurx::udp::ReadSettings();
    if (!udp.Ok() || udp.values.port != ntohs(to.sin_port) || !IsLocal(to.sin_addr))
        return false;
    *why = "the chosen driver is " + choice.file + ", which listens on port " + std::to_string(udp.values.port) +
           " of this machine: every pose sent there would come back through Aurx and be sent again";
    return true;
}

struct Winsock {
    bool ok;
    Winsock()
    {
        WSADATA wsa;
        ok = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    }
    ~Winsock()
    {
        if (ok)
            WSACleanup();
    }
};

int Send(const Command& c)
{
    SendOptions o;
    std::string error;
    if (!ParseSendOptions(c.args, &o, &error)) {
        PrintLine("Error: " + error);
        return 2;
    }
    Winsock winsock;
    if (!winsock.ok) {
        PrintLine("Error: Windows networking (Winsock) did not start.");
        return 1;
    }
    addrinfo hints = {}, *found = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    if (getaddrinfo(o.host.c_str(), nullptr, &hints, &found) != 0 || !found) {
        PrintLine("Error: cannot find the host \"" + o.host + "\": check the name, or give its address.");
        return 2;
    }
    sockaddr_in to = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    freeaddrinfo(found);
    to.sin_port = htons(o.port);
    char shown[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &to.sin_addr, shown, sizeof shown);
    const std::string target = std::string(shown) + ":" + std::to_string(o.port);
    std::string why;
    if (WouldLoop(to, &why)) {
        PrintLine("Error: will not send to " + target + ": " + why +
                  ". Send to another port, or choose another driver with Aurxconf set-driver.");
        return 2;
    }

    // The driver runs in this process: one whose start-up never returns is
    // named here instead of hanging the command.
    if (SayIfConfiguredDriverIsStuck())
        return 1;
    aurx::client::AurxClient aurx;
    if (!LoadCommandAurx(&aurx))
        return 1;
    const auto getHMD = aurx.functions.getHMD;
    const auto setCentering = aurx.functions.setCentering;
    PoseProfiles profiles(o.profile);
    if (!profiles.Start(SteadySeconds(), &error)) {
        PrintLine("Error: " + error + ".");
        return 2;
    }
    SOCKET sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (sock == INVALID_SOCKET) {
        PrintLine("Error: cannot open a UDP socket (Winsock error " + std::to_string(WSAGetLastError()) + ").");
        return 1;
    }
    aurx::win32::ConsoleStop stop;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", o.rateHz);
    PrintLine("Sending the HMD from " + Utf8FromWide(aurx.path) + " to " + target + " at " + rate + " Hz" +
              (o.frames ? ", " + std::to_string(o.frames) + " frames" : std::string("; Ctrl+C stops")) +
              ". Nothing is sent while the HMD is absent.");
    PlayKeys keys;
    keys.Start(SteadySeconds());
    // 1 ms sleeps, so that 250 Hz (4 ms) can be kept.
    timeBeginPeriod(1);
    const double start = SteadySeconds();
    double secondStart = start;
    long sent = 0, sentThisSecond = 0, absentThisSecond = 0, failed = 0;
    bool wasAbsent = false;
    for (long frame = 0; (o.frames == 0 || frame < o.frames) && !stop.Requested(); ++frame) {
        const double due = start + static_cast<double>(FrameDueMicros(frame, o.rateHz)) * 1e-6;
        // Whole milliseconds, rounded up: never a busy wait; a late wake-up
        // makes the next frames due sooner, so the rate holds.
        for (double now = SteadySeconds(); now < due && !stop.Requested(); now = SteadySeconds())
            Sleep(static_cast<DWORD>((due - now) * 1000) + 1);
        if (keys.Pass(SteadySeconds(), profiles) && setCentering(AURX_HMD) == AURX_OK) {
            keys.Centred();
            profiles.Centred();  // the new centre at once, not filtered towards
        }
        HMDData hmd;
        const bool present = getHMD(&hmd) == AURX_OK;
        const double readAt = SteadySeconds();
        profiles.Pass(readAt, 0, std::string());
        if (present) {
            if (wasAbsent)
                profiles.Reset();
            wasAbsent = false;
            double pose[aurx::opentrack::kPoseValues];
            aurx::opentrack::FromHmd(keys.Output(profiles.Process(hmd, readAt)), pose);
            unsigned char datagram[aurx::udp::kDatagramBytes];
            aurx::udp::MakeDatagram(pose, datagram);
            if (sendto(sock, reinterpret_cast<const char*>(datagram), sizeof datagram, 0,
                       reinterpret_cast<const sockaddr*>(&to), sizeof to) == sizeof datagram) {
                ++sent;
                ++sentThisSecond;
            } else {
                ++failed;
            }
        } else {
            ++absentThisSecond;
            wasAbsent = true;
        }
        const double now = SteadySeconds();
        if (now - secondStart >= 1.0) {
            PrintLine(std::to_string(sentThisSecond) + " packets per second" +
                      (absentThisSecond ? " (HMD absent in " + std::to_string(absentThisSecond) + " frames)" : ""));
            secondStart = now;
            sentThisSecond = absentThisSecond = 0;
        }
    }
    timeEndPeriod(1);
    const double seconds = SteadySeconds() - start;
    char line[160];
    std::snprintf(line, sizeof line, "Sent %ld packets in %.1f s (%.0f per second)%s", sent, seconds,
                  seconds > 0 ? static_cast<double>(sent) / seconds : 0.0, failed ? "; some sends failed" : "");
    PrintLine(line);
    closesocket(sock);
    return 0;
}

}  // namespace

// --rate is send's own; --frames and the destination too, so all of its
// arguments reach it as they are.
// send [HOST[:PORT]] [--rate HZ] [--frames N].
extern const CommandInfo kSendCommand = {"send",
                                         0,
                                         0,
                                         "",
                                         "",
                                         false,
                                         false,
                                         "send [HOST[:PORT]] [--rate HZ] [--frames N] [--profile NAME]\n"
                                         "                        the HMD to opentrack's \"UDP over network\" "
                                         "input\n"
                                         "                        (default 127.0.0.1:4242, 250 Hz)",
                                         Send,
                                         true};

}  // namespace aurx::aurxconf
