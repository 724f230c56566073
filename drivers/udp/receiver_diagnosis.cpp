/*
 * Reduces a reading of the shared block to one verdict and words the messages about formats and
 * changed settings. Diagnose looks at the receiver's state first and at the datagram ages only
 * while it is Receiving. The format texts are built from kDatagramFormats, so a new row appears in
 * them unaided.
 */
#include "receiver_diagnosis.h"

namespace aurx::udp {

ReceiverVerdict Diagnose(const BlockStatus& s)
{
    switch (s.state) {
    case ReceiverState::PortInUse:
        return ReceiverVerdict::PortHeld;
    case ReceiverState::NoSocket:
        return ReceiverVerdict::NoSocket;
    case ReceiverState::Receiving:
        break;
    default:
        return ReceiverVerdict::NoReceiver;
    }
    // Accepted is tested before rejected, so a mixed stream, say a pose 100 ms ago and a bad
    // datagram 10 ms ago, still counts as Receiving.
    if (s.acceptedAgeMs < kQuietMs)
        return ReceiverVerdict::Receiving;
    if (s.rejectedAgeMs < kQuietMs)
        return ReceiverVerdict::Unreadable;
    const std::uint32_t quiet = s.QuietMs();
    if (quiet == BlockStatus::kNever || quiet >= kQuietMs)
        return ReceiverVerdict::Quiet;
    return ReceiverVerdict::Listening;
}

std::string DatagramSizesText(const char* joiner)
{
    std::string text;
    for (const DatagramFormatInfo& f : kDatagramFormats)
        text += (text.empty() ? "" : joiner) + std::to_string(f.bytes);
    return text;
}

std::string DatagramOutputsText(bool withSizes)
{
    std::string text;
    for (const DatagramFormatInfo& f : kDatagramFormats) {
        // The std::string makes this a concatenation; two plain char pointers cannot be added.
        text += (text.empty() ? "" : " or ") + std::string(f.output);
        if (withSizes)
            text += " (" + std::to_string(f.bytes) + " bytes" + (f.needs ? std::string(", ") + f.needs : "") + ")";
    }
    return text;
}

std::string SettingsTakenUpText(bool usable, const Settings& values)
{
    if (!usable)
        return "Udp: UdpPort or UdpAddress changed to a value Udp cannot use, so there is no HMD until it is mended "
               "(Aurxconf status says how).";
    return "Udp: UdpPort or UdpAddress changed; receiving on " + FormatIPv4(values.address) + ":" +
           std::to_string(values.port) + " from now on.";
}

}  // namespace aurx::udp
