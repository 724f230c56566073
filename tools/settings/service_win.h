// Aurxconf service: the FreeTrack publisher as the auto-start service of a
// Wine or Proton prefix, which the Linux command installs.
#pragma once
#include "cli.h"

namespace aurx::aurxconf {

// The name the prefix registers the service under.
extern const wchar_t* const kServiceName;

}  // namespace aurx::aurxconf
