// The system's xinput1_3.dll slot of the test prefix, where the driver looks.
#pragma once
#include <string>

namespace aurx::gamepad::test {

extern const char kSystemXInput[];  // the driver's absolute path

// Puts the stand-in (xinput1_3.dll of the build tree) into the slot unless
// it is there already. Wine keeps using its own xinput1_3 for every process
// except those started with WINEDLLOVERRIDES=xinput1_3=n, so other tests do
// not notice. False, with the reason, if the slot does not end up holding it.
bool InstallXInputDouble(std::string* error);

}  // namespace aurx::gamepad::test
