// The driver's two registry values and what they decide. Portable: the
// Windows binding (udp_settings_win.h) passes in what the registry answered, so
// Aurxconf's explanation and the driver's choice come from one rule.
#pragma once
#include <cstdint>
#include <string>

namespace aurx::udp {

constexpr const char* kPortValue = "UdpPort";          // REG_DWORD
constexpr const char* kAddressValue = "UdpAddress";    // REG_SZ, dotted IPv4
constexpr std::uint16_t kDefaultPort = 4242;           // opentrack's own default
constexpr std::uint32_t kDefaultAddress = 0x7F000001;  // 127.0.0.1: this machine only

// The driver's file in this build's folder, as the registry's Driver names it.
#ifdef _WIN64
constexpr const char* kUdpFile = "Udp.dll";
#else
constexpr const char* kUdpFile = "Udp32.dll";
#endif

enum class SettingsStatus {
    Ok,
    PortNotDword,       // UdpPort present with another type or size
    PortOutOfRange,     // 0 or above 65535
    AddressUnreadable,  // UdpAddress not a terminated string (or not text)
    AddressNotIPv4,     // UdpAddress text is not a dotted IPv4 address
};

struct Settings {
    std::uint32_t address = kDefaultAddress;  // host byte order
    std::uint16_t port = kDefaultPort;
};

// UdpPort, given the query's result (0 found, 2 missing, else an error), the
// stored type and size and the first four bytes (little-endian).
SettingsStatus DecidePort(long status, std::uint32_t type, std::uint32_t size, std::uint32_t value,
                          std::uint16_t* port);

// UdpAddress, given the verdict of the shared string rule (0 accepted, 2
// missing, else rejected) and the text when accepted.
SettingsStatus DecideAddress(long verdict, const char* text, std::uint32_t* address);

// Strict dotted decimal: four parts 0-255, digits only, no leading zeros
// (inet_addr would read 010 as octal), nothing around them.
bool ParseIPv4(const char* text, std::uint32_t* address);
std::string FormatIPv4(std::uint32_t address);

// The names of the shared block and of the receiver's mutex, in this logon
// session's namespace, one pair per address and port.
std::string BlockName(const Settings& s);
std::string ReceiverMutexName(const Settings& s);
// The record of which process holds a port, whatever its address.
std::string PortHolderName(std::uint16_t port);

}  // namespace aurx::udp
