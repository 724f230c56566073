// Apart from the block's reader, so that a program reading a block of known
// settings does not need the registry code.
#include "receiver_status_win.h"

namespace aurx::udp {

ReceiverReading ReadReceiverStatus()
{
    ReceiverReading r;
    r.Settings = ReadSettings();
    if (r.Settings.Ok())
        r.Source = ReadReceiverStatus(r.Settings.Values, &r.Status);
    return r;
}

}  // namespace aurx::udp
