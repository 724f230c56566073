// The steady clock of every paced loop: the performance counter.
#pragma once
#include <cstdint>

namespace aurx::win32 {

int64_t SteadyTicks();
int64_t SteadyTicksPerSecond();
// The same in seconds, for filters and timeouts.
double SteadySeconds();

}  // namespace aurx::win32
