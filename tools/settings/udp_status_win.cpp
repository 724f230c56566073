// The Udp lines of Aurxconf status: its two values as the driver reads
// them, and who has its port.
#include <winsock2.h>
#include <windows.h>

#include "driver_load_win.h"
#include "receiver_win.h"
#include "registry_win.h"
#include "send_win.h"
#include "settings_win.h"
#include "udp_settings_win.h"

namespace aurxconf {

namespace {

const char* const kRegAdd = "reg add HKCU\\Software\\Aurivex /v ";

std::string PortProblem(aurx::udp::SettingsStatus s)
{
    using aurx::udp::SettingsStatus;
    const std::string fix = std::string(": store it as a REG_DWORD from 1 to 65535 (") + kRegAdd +
                            "UdpPort /t REG_DWORD /d 4242 /f), or delete it for the default 4242.";
    if (s == SettingsStatus::PortNotDword)
        return std::string("UdpPort is not a 4-byte REG_DWORD, so Udp has no device") + fix;
    if (s == SettingsStatus::PortOutOfRange)
        return std::string("UdpPort is not a port (0, or above 65535), so Udp has no device") + fix;
    return {};
}

std::string AddressProblem(aurx::udp::SettingsStatus s)
{
    using aurx::udp::SettingsStatus;
    const std::string fix = std::string(": store this machine's own address, such as 127.0.0.1 (") + kRegAdd +
                            "UdpAddress /t REG_SZ /d 127.0.0.1 /f), or delete it for the default 127.0.0.1.";
    if (s == SettingsStatus::AddressUnreadable)
        return "UdpAddress is not a string value of at most 259 characters, so Udp has no device" + fix;
    if (s == SettingsStatus::AddressNotIPv4)
        return "UdpAddress is not a dotted IPv4 address such as 127.0.0.1 (names and IPv6 are not read), so Udp "
               "has no device" +
               fix;
    return {};
}

const char* StateText(aurx::udp::ReceiverState s)
{
    switch (s) {
    case aurx::udp::ReceiverState::Receiving:
        return "receiving";
    case aurx::udp::ReceiverState::PortInUse:
        return "waiting: the port is held by another program";
    case aurx::udp::ReceiverState::NoSocket:
        return "waiting: no socket could be opened";
    default:
        return "no receiver";
    }
}

}  // namespace

void ReportUdp(std::vector<std::string>& problems)
{
    aurx::LoadVerdict choice;
    const bool chosen = aurx::ReadDriverChoice(&choice) && _stricmp(choice.file.c_str(), kUdpFile) == 0;
    const aurx::udp::SettingsReading r = aurx::udp::ReadSettings();
    // Only of interest when Udp is the driver or someone stored its values.
    if (!chosen && !r.PortStored && !r.AddressStored)
        return;
    const std::string port = r.Port == aurx::udp::SettingsStatus::Ok ? std::to_string(r.Values.Port) : "rejected";
    const std::string address =
        r.Address == aurx::udp::SettingsStatus::Ok ? aurx::udp::FormatIPv4(r.Values.Address) : "rejected";
    PrintLine("Udp: UdpPort " + port + (r.PortStored ? "" : " (default)") + ", UdpAddress " + address +
              (r.AddressStored ? "" : " (default)"));
    for (const std::string& p : {PortProblem(r.Port), AddressProblem(r.Address)})
        if (!p.empty())
            problems.push_back(p);
    if (!r.Ok())
        return;
    const std::string endpoint = address + ":" + port;
    HANDLE mapping = nullptr;
    aurx::udp::SharedBlock* block = aurx::udp::OpenBlock(r.Values, &mapping, false);
    aurx::udp::BlockStatus s = {};
    bool known = block && aurx::udp::ReadStatus(*block, &s);
    // A receiver that has just started binds within moments; one retrying
    // for a held port keeps saying so.
    for (int i = 0; known && s.State != aurx::udp::ReceiverState::Receiving && i < 100; ++i) {
        Sleep(10);
        known = aurx::udp::ReadStatus(*block, &s);
    }
    if (block) {
        UnmapViewOfFile(block);
        CloseHandle(mapping);
    }
    if (known && s.State != aurx::udp::ReceiverState::None) {
        PrintLine("  receiver: process " + std::to_string(s.ReceiverProcess) + ", " + StateText(s.State) +
                  "; datagrams taken " + std::to_string(s.Accepted) + ", dropped " + std::to_string(s.WrongSize) +
                  " not 48 bytes, " + std::to_string(s.NotFinite) + " not finite");
        if (s.State == aurx::udp::ReceiverState::PortInUse)
            problems.push_back("Port " + endpoint +
                               " is in use by another program, so Udp has no device: close "
                               "that program (opentrack's own UDP input, for one), or send to another port and "
                               "set UdpPort to it.");
        return;
    }
    if (block && !known)
        PrintLine("  receiver: a block of another Aurivex version; its programs and these do not share poses");
    // No Udp receives: can it have the port?
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return;
    int error = 0;
    SOCKET sock = aurx::udp::BindReceiver(r.Values, &error);
    if (sock != INVALID_SOCKET) {
        closesocket(sock);
        PrintLine("  port " + endpoint + ": free; the first program that reads the HMD through Udp receives on it");
    } else if (error == WSAEADDRINUSE || error == WSAEACCES) {
        PrintLine("  port " + endpoint + ": in use by another program");
        problems.push_back("Port " + endpoint +
                           " is in use by another program, so Udp has no device: close that "
                           "program (opentrack's own UDP input, for one), or send to another port and set UdpPort "
                           "to it.");
    } else if (error == WSAEADDRNOTAVAIL) {
        PrintLine("  port " + endpoint + ": " + address + " is not an address of this machine");
        problems.push_back("UdpAddress " + address +
                           " is not an address of this machine, so Udp cannot listen "
                           "there: use 127.0.0.1, 0.0.0.0 (every network), or this machine's own LAN address.");
    } else {
        PrintLine("  port " + endpoint + ": cannot be opened (Winsock error " + std::to_string(error) + ")");
    }
    WSACleanup();
}

}  // namespace aurxconf
