// The cross-process script of TestScripted, for tests and benchmarks that
// run a client such as Cursorlook in a process of its own: the test makes a
// named block of shared memory and names it in the client's environment
// variable AURX_TEST_SCRIPT; TestScripted's GetHMDData then answers the pose
// in the block (result 0 unless the block says otherwise) and counts its
// calls there.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace aurx::test {

const wchar_t kScriptVariable[] = L"AURX_TEST_SCRIPT";

// The doubles travel as bit patterns so that every field is read and written
// whole, also in the x86 build.
struct SharedScript {
    volatile LONG64 pitchBits;
    volatile LONG64 rollBits;
    volatile LONG64 calls;          // GetHMDData calls so far
    volatile LONG64 lastCallTicks;  // QueryPerformanceCounter at the latest call
    volatile LONG64 readResult;     // what GetHMDData answers: 0 (an HMD) unless set
};

inline LONG64 Load(volatile LONG64* p)
{
    return InterlockedCompareExchange64(p, 0, 0);
}

inline LONG64 BitsOf(double d)
{
    LONG64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

inline double DoubleOf(LONG64 bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The test's side: makes the block, named after this process, and sets the
// pose the driver answers.
class ScriptBlock {
public:
    ScriptBlock()
    {
        name_ = L"Local\\AurxTestScript" + std::to_wstring(GetCurrentProcessId());
        mapping_ =
            CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(SharedScript), name_.c_str());
        if (mapping_)
            script_ = static_cast<SharedScript*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    }
    ~ScriptBlock()
    {
        if (script_)
            UnmapViewOfFile(script_);
        if (mapping_)
            CloseHandle(mapping_);
    }
    ScriptBlock(const ScriptBlock&) = delete;
    ScriptBlock& operator=(const ScriptBlock&) = delete;

    explicit operator bool() const { return script_ != nullptr; }
    // For the client's environment.
    std::wstring Variable() const { return std::wstring(kScriptVariable) + L"=" + name_; }
    void SetPose(double pitch, double roll)
    {
        InterlockedExchange64(&script_->pitchBits, BitsOf(pitch));
        InterlockedExchange64(&script_->rollBits, BitsOf(roll));
    }
    // 1: GetHMDData says there is no HMD (the pose is still filled in).
    void SetResult(int32_t result) { InterlockedExchange64(&script_->readResult, result); }
    LONG64 Calls() const { return Load(&script_->calls); }
    LONG64 LastCallTicks() const { return Load(&script_->lastCallTicks); }

private:
    std::wstring name_;
    HANDLE mapping_ = nullptr;
    SharedScript* script_ = nullptr;
};

}  // namespace aurx::test
