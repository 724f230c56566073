// Stands in for SteamVR's server process by its name (the test copies it to
// vrserver.exe): it only lives until the test ends it, a minute at most.
#include <windows.h>

int main()
{
    Sleep(60000);
    return 0;
}
