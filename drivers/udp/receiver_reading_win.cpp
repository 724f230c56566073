// Apart from the block's reader, so that a program reading a block of known
// settings does not need the registry code.
#include "receiver_status_win.h"

namespace aurx::udp {

ReceiverReading ReadReceiverStatus()
{
    ReceiverReading r;
    r.settings = ReadSettings();
    if (r.settings.Ok())
        r.source = ReadReceiverStatus(r.settings.values, &r.status);
    return r;
}

}  // namespace aurx::udp
