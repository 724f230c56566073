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

// Every field, relaxed: the caller orders the copy against DataID.
void CopyFields(const FTSharedData& d, FTData* out)
{
    out->CamWidth = d.CamWidth.load(relaxed);
    out->CamHeight = d.CamHeight.load(relaxed);
    float* const pose[] = {&out->Yaw, &out->Pitch, &out->Roll, &out->X, &out->Y, &out->Z};
    float* const raw[] = {&out->RawYaw, &out->RawPitch, &out->RawRoll, &out->RawX, &out->RawY, &out->RawZ};
    for (int i = 0; i < 6; ++i) {
        *pose[i] = d.Pose[i].load(relaxed);
        *raw[i] = d.Raw[i].load(relaxed);
    }
    float* const points[] = {&out->X1, &out->Y1, &out->X2, &out->Y2, &out->X3, &out->Y3, &out->X4, &out->Y4};
    for (int i = 0; i < 8; ++i)
        *points[i] = d.Points[i].load(relaxed);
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
        return ReadResult::kSame;
    if (before & kBusyBit)
        return ReadResult::kContended;
    CopyFields(heap->Data, out);
    // Keeps the copy's loads before the second look at DataID: a frame
    // written meanwhile shows there.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (heap->Data.DataID.load(relaxed) != before)
        return ReadResult::kContended;
    out->DataID = before;
    return ReadResult::kCopied;
}

void CopyFrame(const FTHeap* heap, FTData* out)
{
    out->DataID = LoadDataId(heap);
    CopyFields(heap->Data, out);
}

}  // namespace aurx::freetrack
