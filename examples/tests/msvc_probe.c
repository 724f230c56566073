/* A Visual C++-style client of Aurx: linked against Aurx.lib with no C
 * runtime and no .def of its own. Its exit code carries both results:
 * 100 + 10 x GetHMDData + SetCentering. */
#define AURX_IMPORT
#include "aurx.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

void __stdcall Start(void)
{
    HMDData hmd;
    int32_t read = GetHMDData(&hmd);
    int32_t centred = SetCentering(AURX_HMD);
    ExitProcess((unsigned int)(100 + 10 * read + centred));
}
