// The Udp lines of Aurxconf status: its two values as the driver reads
// them, who has its port, and what arrives there. When no program receives
// through Udp, status listens on the port itself for two seconds, as the
// receiver of the session, so that what it reports is what Udp would get.
#include "udp_status_win.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdio>

#include "driver_load_win.h"
#include "datagram.h"
#include "receiver_diagnosis.h"
#include "receiver_status_win.h"
#include "receiver_win.h"
#include "registry_win.h"
#include "settings_win.h"
#include "udp_settings_win.h"

namespace aurx::aurxconf {

namespace {

using aurx::udp::BlockStatus;
using aurx::udp::kQuietMs;
using aurx::udp::ReceiverState;
using aurx::udp::ReceiverVerdict;

// Ends in "/v " so that PortProblem and AddressProblem can append a value name, its type and its
// data directly. The finished command is only shown to the user; nothing here runs it.
const char* const kRegAdd = "reg add HKCU\\Software\\Aurivex /v ";

// Returns the text for the two port statuses and an empty string for every other one, Ok included;
// ReportUdp drops the empty ones. The fix starts with a colon because it continues the sentence
// put before it.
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

// The counterpart of PortProblem for UdpAddress. The two values are judged separately, so a bad
// port and a bad address each give their own problem in one run.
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

const char* StateText(ReceiverState s)
{
    switch (s) {
    case ReceiverState::Receiving:
        return "receiving";
    case ReceiverState::PortInUse:
        return "waiting: the port is held by another program";
    case ReceiverState::NoSocket:
        return "waiting: no socket could be opened";
    // ReceiverState::None ends up here, as would a state without a case of its own.
    default:
        return "no receiver";
    }
}

const char* FormatName(aurx::udp::DatagramFormat f)
{
    // The name can be null, and ReportReceiver builds a std::string from the result, which must
    // not be done from a null pointer.
    const char* name = aurx::udp::DatagramFormatName(f);
    return name ? name : "none";
}

// 2 ms, 1.4 s, 37 s, 12 min.
std::string Age(std::uint32_t ms)
{
    char text[32];
    // The limits choose the unit, and whole units are cut, not rounded: 999 gives "999 ms", 1400
    // "1.4 s", 37900 "37 s", 600000 "10 min". Only the middle form rounds, so 9999 gives "10.0 s".
    if (ms < 1000)
        std::snprintf(text, sizeof text, "%u ms", static_cast<unsigned>(ms));
    else if (ms < 10000)
        std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    else if (ms < 600000)
        std::snprintf(text, sizeof text, "%u s", static_cast<unsigned>(ms / 1000));
    else
        std::snprintf(text, sizeof text, "%u min", static_cast<unsigned>(ms / 60000));
    return text;
}

std::string Rate(double perSecond)
{
    char text[32];
    // Both formats take exactly one double, so either fits the same argument. A decimal is kept
    // only for slow streams: 59.94 gives "60", 2.5 gives "2.5".
    std::snprintf(text, sizeof text, perSecond >= 10 ? "%.0f" : "%.1f", perSecond);
    return text;
}

// The port is held: by an Aurivex program still on the earlier UdpPort or
// UdpAddress (which it leaves within a second), or by another program.
std::string PortInUse(const std::string& endpoint, std::uint16_t port)
{
    aurx::udp::PortHolder holder;
    // A holder that is this very process is passed over, since telling the user to close it would
    // make no sense; the general text below is used then.
    if (aurx::udp::FindPortHolder(port, &holder) && holder.process != GetCurrentProcessId())
        return "Port " + endpoint + " is held by Aurivex's own " + holder.program + " (process " +
               std::to_string(holder.process) + "), which receives on " + aurx::udp::FormatIPv4(holder.address) + ":" +
               std::to_string(port) +
               " by the earlier UdpPort or UdpAddress; running programs take up a changed value within a second, "
               "so run status again. If it stays, close " +
               holder.program + " and start it again.";
    return "Port " + endpoint +
           " is in use by another program, so Udp has no device: close that program (opentrack's own UDP input, "
           "for one), or send to another port and set UdpPort to it.";
}

// Until the picture is whole: a receiver that has just started binds within
// moments; a stream that has just begun gets its rate after a second;
// silence counts once it has lasted kQuietMs. Bounded.
BlockStatus Settled(const aurx::udp::Settings& s, BlockStatus status)
{
    // The longest wait is the full silence time plus one second for a receiver or a rate to get
    // going. The status passed in is judged before the first sleep, so a settled one returns at
    // once.
    const ULONGLONG end = GetTickCount64() + kQuietMs + 1000;
    for (;;) {
        const bool receiving = status.state == ReceiverState::Receiving;
        // Both halves matter: a recent pose without a rate is a stream that has just begun, and a
        // rate without a recent pose is one that has stopped.
        const bool flowing = status.acceptedAgeMs < kQuietMs && status.posesPerSecond > 0;
        // kNever is a marker, not a duration, so it is ruled out before the comparison. A
        // receiving status that is neither flowing nor quiet is polled until the deadline.
        const bool quiet = status.QuietMs() != BlockStatus::kNever && status.QuietMs() >= kQuietMs;
        const bool waiting = status.state == ReceiverState::None && status.stateAgeMs < 1000;
        // Only a state of None younger than a second is worth waiting for. PortInUse and NoSocket
        // count as final and end the loop on the first pass.
        if ((receiving && (flowing || quiet)) || (!receiving && !waiting) || GetTickCount64() >= end)
            return status;
        Sleep(20);
        // Read into a separate variable, so that when the block can no longer be read the caller
        // still gets the last good status.
        BlockStatus next;
        if (aurx::udp::ReadReceiverStatus(s, &next) != aurx::udp::StatusSource::Block)
            return status;
        status = next;
    }
}

// The lines of a receiver and its traffic; true when nothing usable arrives.
bool ReportReceiver(const BlockStatus& s, const aurx::udp::Settings& values, const std::string& endpoint,
                    bool ownReceiver, std::vector<std::string>& problems)
{
    PrintLine("  receiver: " +
              (ownReceiver ? std::string("this status, for 2 s") : "process " + std::to_string(s.receiverProcess)) +
              ", " + StateText(s.state));
    const ReceiverVerdict verdict = aurx::udp::Diagnose(s);
    // Tested before the state check below, which returns false for a receiver that is not
    // receiving and would lose this problem.
    if (verdict == ReceiverVerdict::PortHeld) {
        problems.push_back(PortInUse(endpoint, values.port));
        return true;
    }
    if (s.state != ReceiverState::Receiving)
        return false;
    PrintLine("  datagrams: " + std::to_string(s.Received()) + " received, " + std::to_string(s.accepted) + " taken, " +
              std::to_string(s.Rejected()) + " dropped (" + std::to_string(s.wrongSize) + " neither " +
              aurx::udp::DatagramSizesText(" nor ") + " bytes, " + std::to_string(s.notFinite) + " not finite, " +
              std::to_string(s.noOrientation) + " FreePIE without orientation)");
    // kNever has to be caught before Age, which would print it as if it were a real duration.
    if (s.acceptedAgeMs != BlockStatus::kNever)
        PrintLine("  last pose: " + std::string(FormatName(s.lastFormat)) + ", " + Rate(s.posesPerSecond) +
                  " a second, " + Age(s.acceptedAgeMs) + " ago");
    else
        PrintLine("  last pose: none yet");
    if (verdict == ReceiverVerdict::Quiet) {
        const std::uint32_t quiet = s.QuietMs();
        // With kNever there is no measured silence, so the threshold itself is named. Otherwise
        // the time is cut to whole seconds: 7400 ms reads as 7 s.
        const std::uint32_t seconds = quiet == BlockStatus::kNever ? kQuietMs / 1000 : quiet / 1000;
        problems.push_back("Nothing received on " + endpoint + " for " + std::to_string(seconds) +
                           " s: is the tracker sending to this address and port?");
        return true;
    }
    if (verdict == ReceiverVerdict::Unreadable) {
        problems.push_back("Datagrams arrive on " + endpoint + ", but none Udp can read: set the tracker's output to " +
                           aurx::udp::DatagramOutputsText(true) + ".");
        return true;
    }
    return false;
}

// The context is the caller's local variable, used by reference, so the caller must wait for this
// thread to end before it returns.
DWORD WINAPI ReceiverThread(LPVOID context)
{
    aurx::udp::RunReceiver(*static_cast<const aurx::udp::ReceiverContext*>(context));
    return 0;
}

// No program receives through Udp: be the session's receiver for a moment.
bool ListenAsUdp(const aurx::udp::Settings& settings, const std::string& endpoint, std::vector<std::string>& problems)
{
    aurx::udp::ReceiverContext c = {};
    c.values = settings;
    aurx::win32::SharedMapping mapping;
    // The block lies in the mapping declared above, which therefore has to outlive the receiver
    // thread.
    c.block = aurx::udp::OpenBlock(settings, &mapping, true);
    const std::string mutexName = aurx::udp::ReceiverMutexName(settings);
    // Created without taking ownership: a Windows mutex belongs to the thread that acquires it,
    // and that must not be this one, which only watches.
    const aurx::win32::UniqueHandle mutex(CreateMutexA(nullptr, FALSE, mutexName.c_str()));
    // A manual-reset event stays signalled once set, so the stop request holds however often the
    // receiver checks it.
    const aurx::win32::UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    c.mutex = mutex.Get();
    c.stop = stop.Get();
    bool quiet = false;
    if (c.block && c.mutex && c.stop) {
        const aurx::win32::UniqueHandle thread(CreateThread(nullptr, 0, ReceiverThread, &c, 0, nullptr));
        if (thread) {
            // Ours, or another that started meanwhile: either tells the truth.
            BlockStatus s = {};
            // Allows a second for a readable status with a state other than None. If none comes,
            // nothing is reported, but the thread is still stopped below.
            const ULONGLONG end = GetTickCount64() + 1000;
            while (!(aurx::udp::ReadStatus(*c.block, aurx::udp::ReceiverClockMs(), &s) &&
                     s.state != ReceiverState::None) &&
                   GetTickCount64() < end)
                Sleep(10);
            if (s.state != ReceiverState::None) {
                s = Settled(settings, s);
                // The process id decides whose receiver is named, since another program may have
                // become the session's receiver first.
                quiet = ReportReceiver(s, settings, endpoint, s.receiverProcess == GetCurrentProcessId(), problems);
            }
            // Stop first, then wait without limit: the thread uses the context, mapping and
            // handles of this function, and all of them go away on return.
            SetEvent(c.stop);
            WaitForSingleObject(thread.Get(), INFINITE);
        }
    }
    return quiet;
}

}  // namespace

// Returns true only when Udp is the chosen driver and nothing usable arrives through it. Problems
// are added even when the result is false, for instance for a rejected value.
bool ReportUdp(std::vector<std::string>& problems)
{
    aurx::LoadVerdict choice;
    const bool chosen = aurx::ReadDriverChoice(&choice) && _stricmp(choice.file.c_str(), aurx::udp::kUdpFile) == 0;
    const aurx::udp::ReceiverReading reading = aurx::udp::ReadReceiverStatus();
    const aurx::udp::SettingsReading& r = reading.settings;
    // Only of interest when Udp is the driver or someone stored its values.
    if (!chosen && !r.portStored && !r.addressStored)
        return false;
    // Each value is shown on its own merit, so one that is rejected does not hide the other. The
    // endpoint is built from these texts only after both are known to be Ok.
    const std::string port = r.port == aurx::udp::SettingsStatus::Ok ? std::to_string(r.values.port) : "rejected";
    const std::string address =
        r.address == aurx::udp::SettingsStatus::Ok ? aurx::udp::FormatIPv4(r.values.address) : "rejected";
    PrintLine("Udp: UdpPort " + port + (r.portStored ? "" : " (default)") + ", UdpAddress " + address +
              (r.addressStored ? "" : " (default)"));
    for (const std::string& p : {PortProblem(r.port), AddressProblem(r.address)})
        if (!p.empty())
            problems.push_back(p);
    if (!r.Ok())
        return false;
    const std::string endpoint = address + ":" + port;
    if (reading.source == aurx::udp::StatusSource::Block && reading.status.state != ReceiverState::None) {
        const BlockStatus s = Settled(r.values, reading.status);
        return ReportReceiver(s, r.values, endpoint, false, problems) && chosen;
    }
    if (reading.source == aurx::udp::StatusSource::OtherBuild)
        PrintLine("  receiver: a block of another Aurivex version; its programs and these do not share poses");
    // No Udp receives: can it have the port?
    WSADATA wsa;
    // Needed before BindReceiver and kept up while ListenAsUdp receives. No path returns between
    // here and WSACleanup, which must match each successful start.
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return false;
    bool quiet = false;
    int error = 0;
    // A trial bind with the user's own values: its error code tells a held port from an address
    // this machine does not have.
    SOCKET sock = aurx::udp::BindReceiver(r.values, &error);
    if (sock != INVALID_SOCKET) {
        // Closed before ListenAsUdp starts, because its receiver has to bind the same port.
        closesocket(sock);
        PrintLine("  port " + endpoint + ": free; the first program that reads the HMD through Udp receives on it");
        if (chosen && reading.source != aurx::udp::StatusSource::OtherBuild)
            quiet = ListenAsUdp(r.values, endpoint, problems);
    } else if (error == WSAEADDRINUSE || error == WSAEACCES) {
        // WSAEACCES is handled like WSAEADDRINUSE because Windows reports it when another socket
        // holds the port for exclusive use.
        PrintLine("  port " + endpoint + ": in use by another program");
        problems.push_back(PortInUse(endpoint, r.values.port));
        quiet = chosen;
    } else if (error == WSAEADDRNOTAVAIL) {
        PrintLine("  port " + endpoint + ": " + address + " is not an address of this machine");
        problems.push_back("UdpAddress " + address +
                           " is not an address of this machine, so Udp cannot listen "
                           "there: use 127.0.0.1, 0.0.0.0 (every network), or this machine's own LAN address.");
        quiet = chosen;
    } else {
        // An error with no known remedy is only printed: no problem is added and the result stays
        // false.
        PrintLine("  port " + endpoint + ": cannot be opened (Winsock error " + std::to_string(error) + ")");
    }
    WSACleanup();
    return quiet;
}

}  // namespace aurx::aurxconf
