/*
 * Turns the words after send into a SendOptions in one pass from left to right. An option takes
 * the word after it as its value, and a word that is no option is the destination, allowed once.
 * The first mistake ends the pass with a message that shows the right form.
 */
#include "send.h"

#include <cstdlib>

namespace aurx::aurxconf {

namespace {

// Stricter than strtol, which would also take " 5", "+5" or "-5"; empty text fails too.
bool AllDigits(const std::string& s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

}  // namespace

// Starts from the defaults, so nothing of an earlier call remains. After false, *o may hold the
// options read before the mistake.
bool ParseSendOptions(const std::vector<std::string>& args, SendOptions* o, std::string* error)
{
    *o = SendOptions();
    bool haveTarget = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--profile") {
            // The count is tested first, so args[i + 1] is not read past the end.
            if (i + 1 == args.size() || args[i + 1].empty()) {
                *error = "--profile needs a profile's name, for example: send --profile Default";
                return false;
            }
            // Stepping i here keeps the value from being read as an option or a destination.
            o->profile = args[++i];
        } else if (a == "--rate" || a == "--frames") {
            if (i + 1 == args.size()) {
                *error = a + " needs a number, for example: send " + a + (a == "--rate" ? " 120" : " 500");
                return false;
            }
            const std::string& n = args[++i];
            char* end = nullptr;
            if (a == "--rate") {
                const double rate = std::strtod(n.c_str(), &end);
                // Text left over, as in "120x", fails at *end. The range is written as a negated
                // "inside", so that "nan", which strtod accepts, fails as well.
                if (n.empty() || *end != '\0' || !(rate >= 1 && rate <= kMaxSendRate)) {
                    *error = "--rate needs a number of packets per second from 1 to 1000, not \"" + n + "\"";
                    return false;
                }
                o->rateHz = rate;
            } else {
                // Anything malformed becomes 0 and fails the range below. Ten digits are enough
                // for the limit; a value too large for long, such as 9999999999, saturates above
                // it and is refused.
                const long frames = AllDigits(n) && n.size() <= 10 ? std::strtol(n.c_str(), &end, 10) : 0;
                if (frames < 1 || frames > 1000000000) {
                    *error = "--frames needs a whole number from 1 to 1000000000, not \"" + n + "\"";
                    return false;
                }
                o->frames = frames;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            *error = "Unknown option \"" + a +
                     "\" for send; it takes [HOST[:PORT]] [--rate HZ] [--frames N] [--profile NAME].";
            return false;
        } else if (haveTarget) {
            *error = "send takes one destination, HOST or HOST:PORT, not also \"" + a + "\".";
            return false;
        } else {
            haveTarget = true;
            const std::size_t colon = a.rfind(':');
            // The first and last colon differ only when there are two or more, as in "::1"; with
            // none, both are npos.
            if (a.find(':') != colon) {
                *error = "\"" + a +
                         "\" looks like an IPv6 address; send speaks IPv4: give a name or an address "
                         "such as 192.168.1.20.";
                return false;
            }
            o->host = a.substr(0, colon);
            if (o->host.empty()) {
                *error = "\"" + a + "\" has no host before the colon; for this machine write 127.0.0.1" +
                         a.substr(colon == std::string::npos ? a.size() : colon) + ".";
                return false;
            }
            if (colon != std::string::npos) {
                const std::string port = a.substr(colon + 1);
                // "host:" has an empty port, which gives 0 and is refused, and so is 70000 by the
                // range.
                const long p = AllDigits(port) && port.size() <= 5 ? std::strtol(port.c_str(), nullptr, 10) : 0;
                if (p < 1 || p > 65535) {
                    *error = "The port in \"" + a + "\" must be a number from 1 to 65535.";
                    return false;
                }
                o->port = static_cast<std::uint16_t>(p);
            }
        }
    }
    return true;
}

}  // namespace aurx::aurxconf
