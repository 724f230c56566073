// x86: calls a function through a thunk that records the stack pointer and
// the callee-saved registers before and after the call and then restores
// them, so a callee with the wrong convention is measured instead of
// crashing the caller. Order in both arrays: esp, ebp, ebx, esi, edi.
// Not built for x64, which has one convention.
#pragma once
#include <cstdint>

#if defined(_M_IX86) || defined(__i386__)
#define AURX_STACK_THUNKS 1
extern "C" {
extern std::uint32_t AurxconfBefore[5], AurxconfAfter[5];
std::int32_t __cdecl AurxconfCall1(void* fn, std::uint32_t a);
std::int32_t __cdecl AurxconfCall2(void* fn, std::uint32_t a, std::uint32_t b);
}

namespace aurx::aurxconf {

// Bytes of arguments the last call left on the stack (0 when the callee
// removed exactly what was pushed), and a bit per register it changed
// (1 ebp, 2 ebx, 3 esi, 4 edi).
inline std::int32_t StackLeft()
{
    return static_cast<std::int32_t>(AurxconfBefore[0] - AurxconfAfter[0]);
}
inline unsigned ChangedRegisters()
{
    unsigned mask = 0;
    for (int i = 1; i < 5; ++i)
        if (AurxconfBefore[i] != AurxconfAfter[i])
            mask |= 1u << i;
    return mask;
}

}  // namespace aurx::aurxconf
#endif
