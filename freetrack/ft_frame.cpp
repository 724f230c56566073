#include "ft_frame.h"

#include <cmath>

#include "opentrack_pose.h"

namespace aurx::freetrack {

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
constexpr auto relaxed = std::memory_order_relaxed;

void StorePose(std::atomic<float> (&to)[6], const FramePose& p)
{
    to[0].store(p.Yaw, relaxed);
    to[1].store(p.Pitch, relaxed);
    to[2].store(p.Roll, relaxed);
    to[3].store(p.X, relaxed);
    to[4].store(p.Y, relaxed);
    to[5].store(p.Z, relaxed);
}

// Every field, relaxed: the caller orders the copy against DataID. Written
// out field by field, so each is one load and one store.
void CopyFields(const FTSharedData& d, FTData* out)
{
    out->CamWidth = d.CamWidth.load(relaxed);
    out->CamHeight = d.CamHeight.load(relaxed);
    out->Yaw = d.Pose[0].load(relaxed);
    out->Pitch = d.Pose[1].load(relaxed);
    out->Roll = d.Pose[2].load(relaxed);
    out->X = d.Pose[3].load(relaxed);
    out->Y = d.Pose[4].load(relaxed);
    out->Z = d.Pose[5].load(relaxed);
    out->RawYaw = d.Raw[0].load(relaxed);
    out->RawPitch = d.Raw[1].load(relaxed);
    out->RawRoll = d.Raw[2].load(relaxed);
    out->RawX = d.Raw[3].load(relaxed);
    out->RawY = d.Raw[4].load(relaxed);
    out->RawZ = d.Raw[5].load(relaxed);
    out->X1 = d.Points[0].load(relaxed);
    out->Y1 = d.Points[1].load(relaxed);
    out->X2 = d.Points[2].load(relaxed);
    out->Y2 = d.Points[3].load(relaxed);
    out->X3 = d.Points[4].load(relaxed);
    out->Y3 = d.Points[5].load(relaxed);
    out->X4 = d.Points[6].load(relaxed);
    out->Y4 = d.Points[7].load(relaxed);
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

FramePose RawFromOpentrackPose(const double (&pose)[6])
{
    using namespace opentrack;
    FramePose p;
    p.Yaw = static_cast<float>(-pose[kYaw] * kRadiansPerDegree);
    p.Pitch = static_cast<float>(pose[kPitch] * kRadiansPerDegree);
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

FramePose RawFromHmd(const HMDData& hmd)
{
    double pose[opentrack::kPoseValues];
    opentrack::FromHmd(hmd, pose);
    return RawFromOpentrackPose(pose);
}

uint32_t NextDataId(uint32_t current)
{
    const uint32_t next = (current & ~kBusyBit) + 1;
    return next >= kDataIdLimit ? 1 : next;
}

uint32_t LoadDataId(const FTHeap* heap)
{
    return heap->Data.DataID.load(std::memory_order_acquire);
}

// A sequence lock: the busy mark, the fields, then the id without the mark.
void WriteFrame(FTHeap* heap, const FramePose& pose, const FramePose& raw, uint32_t id)
{
    FTSharedData& d = heap->Data;
    d.DataID.store(id | kBusyBit, relaxed);
    // Keeps the field stores after the mark: a reader that sees any of them
    // sees the mark (or a later id) on its second look.
    std::atomic_thread_fence(std::memory_order_release);
    StorePose(d.Pose, pose);
    StorePose(d.Raw, raw);
    // Release: a reader that acquires id sees this frame's fields.
    d.DataID.store(id, std::memory_order_release);
}

uint32_t StartPublishing(FTHeap* heap)
{
    const uint32_t id = LoadDataId(heap) & ~kBusyBit;
    heap->Data.CamWidth.store(kCamWidth, relaxed);
    heap->Data.CamHeight.store(kCamHeight, relaxed);
    heap->Table[0].store(0, relaxed);
    heap->Table[1].store(0, relaxed);
    heap->GameID2.store(0, relaxed);
    heap->Data.DataID.store(id, std::memory_order_release);
    return id;
}

ReadResult TryReadFrame(const FTHeap* heap, uint32_t last, FTData* out)
{
    const uint32_t before = LoadDataId(heap);
    if (before == last)
        return ReadResult::Same;
    if (before & kBusyBit)
        return ReadResult::Contended;
    CopyFields(heap->Data, out);
    // Keeps the copy's loads before the second look at DataID: a frame
    // written meanwhile shows there.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (heap->Data.DataID.load(relaxed) != before)
        return ReadResult::Contended;
    out->DataID = before;
    return ReadResult::Copied;
}

void CopyFrame(const FTHeap* heap, FTData* out)
{
    out->DataID = LoadDataId(heap);
    CopyFields(heap->Data, out);
}

}  // namespace aurx::freetrack
