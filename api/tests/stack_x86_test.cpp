// x86: each export removes exactly its own arguments from the stack, also
// when Aurx hands SetControllerData over to the driver.
#include <gtest/gtest.h>

#include "wine_test.h"

using namespace winetest;

// Calls fn with one or two 4-byte arguments and answers how far the stack
// pointer moved over the call: 0 when the callee removed what was pushed.
extern "C" int __cdecl StackDelta1(void* fn, uint32_t a);
extern "C" int __cdecl StackDelta2(void* fn, uint32_t a, uint32_t b);
#if defined(_MSC_VER)
extern "C" __declspec(naked) int __cdecl StackDelta1(void*, uint32_t)
{
    __asm {
        push ebp
        mov ebp, esp
        push esi
        mov esi, esp
        push dword ptr [ebp + 12]
        call dword ptr [ebp + 8]
        mov eax, esi
        sub eax, esp
        mov esp, esi
        pop esi
        pop ebp
        ret
    }
}
extern "C" __declspec(naked) int __cdecl StackDelta2(void*, uint32_t, uint32_t)
{
    __asm {
        push ebp
        mov ebp, esp
        push esi
        mov esi, esp
        push dword ptr [ebp + 16]
        push dword ptr [ebp + 12]
        call dword ptr [ebp + 8]
        mov eax, esi
        sub eax, esp
        mov esp, esi
        pop esi
        pop ebp
        ret
    }
}
#else
__asm__(
    ".globl _StackDelta1\n"
    "_StackDelta1:\n\t"
    "pushl %ebp\n\t"
    "movl %esp, %ebp\n\t"
    "pushl %esi\n\t"
    "movl %esp, %esi\n\t"
    "pushl 12(%ebp)\n\t"
    "call *8(%ebp)\n\t"
    "movl %esi, %eax\n\t"
    "subl %esp, %eax\n\t"
    "movl %esi, %esp\n\t"
    "popl %esi\n\t"
    "popl %ebp\n\t"
    "ret\n"
    ".globl _StackDelta2\n"
    "_StackDelta2:\n\t"
    "pushl %ebp\n\t"
    "movl %esp, %ebp\n\t"
    "pushl %esi\n\t"
    "movl %esp, %esi\n\t"
    "pushl 16(%ebp)\n\t"
    "pushl 12(%ebp)\n\t"
    "call *8(%ebp)\n\t"
    "movl %esi, %eax\n\t"
    "subl %esp, %eax\n\t"
    "movl %esi, %esp\n\t"
    "popl %esi\n\t"
    "popl %ebp\n\t"
    "ret\n");
#endif

namespace {

void ExpectBalanced(Aurx& aurx)
{
    HMDData hmd;
    ControllerData a, b;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(StackDelta1(reinterpret_cast<void*>(aurx.GetHMDData), reinterpret_cast<uint32_t>(&hmd)), 0);
        ASSERT_EQ(StackDelta2(reinterpret_cast<void*>(aurx.GetControllersData), reinterpret_cast<uint32_t>(&a),
                              reinterpret_cast<uint32_t>(&b)),
                  0);
        ASSERT_EQ(StackDelta2(reinterpret_cast<void*>(aurx.SetControllerData), 1, 255), 0);
        ASSERT_EQ(StackDelta1(reinterpret_cast<void*>(aurx.SetCentering), static_cast<uint32_t>(i % 4)), 0);
    }
}

TEST(StackX86, BalancedWithDriver)
{
    PrivateHKCU hkcu;
    ConfigureBuiltDriver("TestScripted.dll");
    Aurx aurx;
    ASSERT_NE(GetModuleHandleA("TestScripted.dll"), nullptr);
    ExpectBalanced(aurx);
    EXPECT_EQ(aurx.SetControllerData(2, 9), 0) << "the driver's result comes back";
}

TEST(StackX86, BalancedWithoutDriver)
{
    PrivateHKCU hkcu;
    Aurx aurx;
    ExpectBalanced(aurx);
    EXPECT_EQ(aurx.SetControllerData(2, 9), 1);
}

}  // namespace
