/*
 * Turns raw registry query results into a port and an address, and those into the names of shared
 * objects. Outputs are written only when the result is Ok, so after a failure the caller's
 * variables keep what they held. A missing value counts as success and yields the default.
 */
#include "udp_settings.h"

namespace aurx::udp {

namespace {
constexpr long kMissing = 2;  // ERROR_FILE_NOT_FOUND
constexpr std::uint32_t kRegDword = 4;
}  // namespace

SettingsStatus DecidePort(long status, std::uint32_t type, std::uint32_t size, std::uint32_t value, std::uint16_t* port)
{
    if (status == kMissing) {
        *port = kDefaultPort;
        return SettingsStatus::Ok;
    }
    if (status != 0 || type != kRegDword || size != 4)
        return SettingsStatus::PortNotDword;
    // Checked before the narrowing cast, which would turn 65537 into port 1.
    if (value == 0 || value > 65535)
        return SettingsStatus::PortOutOfRange;
    *port = static_cast<std::uint16_t>(value);
    return SettingsStatus::Ok;
}

SettingsStatus DecideAddress(long verdict, const char* text, std::uint32_t* address)
{
    if (verdict == kMissing) {
        *address = kDefaultAddress;
        return SettingsStatus::Ok;
    }
    if (verdict != 0)
        return SettingsStatus::AddressUnreadable;
    return ParseIPv4(text, address) ? SettingsStatus::Ok : SettingsStatus::AddressNotIPv4;
}

bool ParseIPv4(const char* text, std::uint32_t* address)
{
    std::uint32_t result = 0;
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *p++ != '.')
            return false;
        // Without this an empty part, as in 1..2.3, would count as 0.
        if (*p < '0' || *p > '9')
            return false;
        if (*p == '0' && p[1] >= '0' && p[1] <= '9')
            return false;
        std::uint32_t v = 0;
        for (int digits = 0; *p >= '0' && *p <= '9'; ++p, ++digits) {
            // A fourth digit is refused before it is added, so v stays at most 999 and cannot
            // overflow.
            if (digits == 3)
                return false;
            v = v * 10 + static_cast<std::uint32_t>(*p - '0');
        }
        if (v > 255)
            return false;
        result = result << 8 | v;
    }
    if (*p != '\0')
        return false;
    *address = result;
    return true;
}

std::string FormatIPv4(std::uint32_t a)
{
    return std::to_string(a >> 24) + "." + std::to_string(a >> 16 & 255) + "." + std::to_string(a >> 8 & 255) + "." +
           std::to_string(a & 255);
}

// Default settings give a name ending in 127.0.0.1.4242.
std::string BlockName(const Settings& s)
{
    return "Local\\Aurivex.Udp." + FormatIPv4(s.address) + "." + std::to_string(s.port);
}

std::string ReceiverMutexName(const Settings& s)
{
    return BlockName(s) + ".Receiver";
}

std::string PortHolderName(std::uint16_t port)
{
    return "Local\\Aurivex.Udp.Port." + std::to_string(port);
}

}  // namespace aurx::udp
