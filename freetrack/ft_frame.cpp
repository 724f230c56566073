#include "ft_frame.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "opentrack_pose.h"

namespace aurx::freetrack {

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// The record lies in memory another process writes: every access to it is
// volatile, and compiler fences keep the copy between the two DataID reads.
void Store(float* place, float value)
{
    *static_cast<volatile float*>(place) = value;
}

}  // namespace

FramePose FromOpentrackPose(const double (&pose)[6])
{
    using namespace opentrack;
    // Games expect pitch below a right angle; one tuned to opentrack jumps
    // at exactly 90 degrees, so opentrack stops just short of it.
    const double pitch = std::fabs(pose[kPitch] - 90.0) < 0.15 ? 89.86 : pose[kPitch];
    FramePose p;
    p.Yaw = static_cast<float>(-pose[kYaw] * kRadiansPerDegree);
    p.Pitch = static_cast<float>(-pitch * kRadiansPerDegree);
    p.Roll = static_cast<float>(pose[kRoll] * kRadiansPerDegree);
    p.X = static_cast<float>(pose[kTX] * 10.0);
    p.Y = static_cast<float>(pose[kTY] * 10.0);
    p.Z = static_cast<float>(pose[kTZ] * 10.0);
    return p;
}

FramePose FromHmd(const HMDData& hmd)
{
    double pose[opentrack::kPoseValues];
    opentrack::FromHmd(hmd, pose);
    return FromOpentrackPose(pose);
}

uint32_t NextDataId(uint32_t current)
{
    const uint32_t next = (current & ~kBusyBit) + 1;
    return next >= kDataIdLimit ? 1 : next;
}

uint32_t LoadDataId(const FTHeap* heap)
{
    return *static_cast<const volatile uint32_t*>(&heap->Data.DataID);
}

void WriteFrame(FTHeap* heap, const FramePose& pose, uint32_t id)
{
    volatile uint32_t* dataId = &heap->Data.DataID;
    *dataId = id | kBusyBit;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    FTData& d = heap->Data;
    Store(&d.Yaw, pose.Yaw);
    Store(&d.Pitch, pose.Pitch);
    Store(&d.Roll, pose.Roll);
    Store(&d.X, pose.X);
    Store(&d.Y, pose.Y);
    Store(&d.Z, pose.Z);
    Store(&d.RawYaw, pose.Yaw);
    Store(&d.RawPitch, pose.Pitch);
    Store(&d.RawRoll, pose.Roll);
    Store(&d.RawX, pose.X);
    Store(&d.RawY, pose.Y);
    Store(&d.RawZ, pose.Z);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    *dataId = id;
}

ReadResult TryReadFrame(const FTHeap* heap, uint32_t last, FTData* out)
{
    const uint32_t before = LoadDataId(heap);
    if (before == last)
        return ReadResult::kSame;
    if (before & kBusyBit)
        return ReadResult::kContended;
    // x86 and x64 keep loads in order; the fences keep the compiler from
    // moving the copy outside the two reads.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(out, const_cast<const FTData*>(&heap->Data), sizeof(FTData));
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (LoadDataId(heap) != before)
        return ReadResult::kContended;
    out->DataID = before;
    return ReadResult::kCopied;
}

}  // namespace aurx::freetrack
