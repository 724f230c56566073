// The x86 thunks of stack_thunks_x86.h, for GCC and MSVC.
#include "stack_thunks_x86.h"

#ifdef AURX_STACK_THUNKS
extern "C" {
// Calls a function pointer with one or two 32-bit arguments, saving the stack pointer and four
// registers just before the arguments are pushed and again just after the callee returns.
// StackLeft and ChangedRegisters in the header then compare the two arrays. Both thunks write the
// same arrays, so a result must be read before the next call, and two threads must not use the
// thunks at once.
std::uint32_t AurxconfBefore[5], AurxconfAfter[5];
}
#if defined(_MSC_VER)
// Naked, because a compiler-made prologue would use the stack and registers being measured. After
// push ebp, [ebp + 8] is fn and [ebp + 12] is a.
extern "C" __declspec(naked) std::int32_t __cdecl AurxconfCall1(void*, std::uint32_t)
{
    // esp is saved before the push, so StackLeft gives 0 when the callee removes its argument and
    // 4 when it leaves it. eax is not touched after the call, since it carries the result.
    __asm {
        push ebp
        mov ebp, esp
        push ebx
        push esi
        push edi
        mov dword ptr [AurxconfBefore], esp
        mov dword ptr [AurxconfBefore + 4], ebp
        mov dword ptr [AurxconfBefore + 8], ebx
        mov dword ptr [AurxconfBefore + 12], esi
        mov dword ptr [AurxconfBefore + 16], edi
        push dword ptr [ebp + 12]
        call dword ptr [ebp + 8]
        mov dword ptr [AurxconfAfter], esp
        mov dword ptr [AurxconfAfter + 4], ebp
        mov dword ptr [AurxconfAfter + 8], ebx
        mov dword ptr [AurxconfAfter + 12], esi
        mov dword ptr [AurxconfAfter + 16], edi
        mov esp, dword ptr [AurxconfBefore]
        pop edi
        pop esi
        pop ebx
        pop ebp
        ret
    }
}
extern "C" __declspec(naked) std::int32_t __cdecl AurxconfCall2(void*, std::uint32_t, std::uint32_t)
{
    // b is pushed before a, so a lies on top; a callee that removes neither leaves 8 bytes.
    __asm {
        push ebp
        mov ebp, esp
        push ebx
        push esi
        push edi
        mov dword ptr [AurxconfBefore], esp
        mov dword ptr [AurxconfBefore + 4], ebp
        mov dword ptr [AurxconfBefore + 8], ebx
        mov dword ptr [AurxconfBefore + 12], esi
        mov dword ptr [AurxconfBefore + 16], edi
        push dword ptr [ebp + 16]
        push dword ptr [ebp + 12]
        call dword ptr [ebp + 8]
        mov dword ptr [AurxconfAfter], esp
        mov dword ptr [AurxconfAfter + 4], ebp
        mov dword ptr [AurxconfAfter + 8], ebx
        mov dword ptr [AurxconfAfter + 12], esi
        mov dword ptr [AurxconfAfter + 16], edi
        mov esp, dword ptr [AurxconfBefore]
        pop edi
        pop esi
        pop ebx
        pop ebp
        ret
    }
}
#else
#define AURX_SAVE(where) \
    "movl %esp, _" where \
    "\n\t"               \
    "movl %ebp, _" where \
    "+4\n\t"             \
    "movl %ebx, _" where \
    "+8\n\t"             \
    "movl %esi, _" where \
    "+12\n\t"            \
    "movl %edi, _" where "+16\n\t"
// pushes must come after the first save, or the arguments would be missing from the measured
// difference.
#define AURX_THUNK(name, pushes) \
    ".globl _" name "\n"                 \
    "_" name ":\n\t"                     \
    "pushl %ebp\n\t"                     \
    "movl %esp, %ebp\n\t"                \
    "pushl %ebx\n\t"                     \
    "pushl %esi\n\t"                     \
    "pushl %edi\n\t"                     \
    AURX_SAVE("AurxconfBefore")          \
    pushes                               \
    "call *8(%ebp)\n\t"                  \
    AURX_SAVE("AurxconfAfter")           \
    "movl _AurxconfBefore, %esp\n\t"     \
    "popl %edi\n\t"                      \
    "popl %esi\n\t"                      \
    "popl %ebx\n\t"                      \
    "popl %ebp\n\t"                      \
    "ret\n"
// Basic asm without operands, so register names take a single percent sign.
__asm__(".text\n" AURX_THUNK("AurxconfCall1", "pushl 12(%ebp)\n\t")
            AURX_THUNK("AurxconfCall2", "pushl 16(%ebp)\n\tpushl 12(%ebp)\n\t"));
#endif
#endif
