// Writing and reading FreeTrack frames in the shared record. Portable: the
// record may be any memory, the Windows bindings hand in the mapped view.
//
// Every writer of ours holds the FreeTrack mutex and marks DataID busy for
// the few stores of a frame, so a reader of ours can copy a frame without
// the mutex (a system call) and still never keep a half-written one; readers
// that take the mutex, as other FreeTrack clients do, never see the mark.
#pragma once
#include <cstdint>

#include "aurx.h"
#include "ft_layout.h"

namespace aurx::freetrack {

// Set in DataID while a frame is being written.
constexpr uint32_t kBusyBit = 0x80000000u;
// Other clients reset DataID to 0 above 2^29: ours wrap below it.
constexpr uint32_t kDataIdLimit = 1u << 29;

// The camera size opentrack's writer gives games, which some may check.
constexpr int32_t kCamWidth = 100;
constexpr int32_t kCamHeight = 250;

struct FramePose {
    float Yaw, Pitch, Roll;  // radians
    float X, Y, Z;           // millimetres
};

// opentrack's pose (TX, TY, TZ in centimetres; Yaw, Pitch, Roll in degrees)
// with the signs opentrack's own FreeTrack output gives games: for the pose
// fields, and for the raw ones (which keep Pitch's sign).
FramePose FromOpentrackPose(const double (&pose)[6]);
FramePose RawFromOpentrackPose(const double (&pose)[6]);
// The Aurivex HMD record, through the mapping shared with Aurxconf send:
// for the pose fields, and for the raw ones.
FramePose FromHmd(const HMDData& hmd);
FramePose RawFromHmd(const HMDData& hmd);

// The DataID after current: never 0 (no frame yet), below kDataIdLimit.
uint32_t NextDataId(uint32_t current);

// Acquire: a frame whose DataID this gives is whole when no busy mark shows.
uint32_t LoadDataId(const FTHeap* heap);

// Writes one frame as id: the pose and the raw pose. The caller holds the
// FreeTrack mutex.
void WriteFrame(FTHeap* heap, const FramePose& pose, const FramePose& raw, uint32_t id);

// The publisher's start: DataID carried on from what is there (without a
// busy mark a dead writer left), opentrack's camera size, no per-game
// table, no game acknowledged. The caller holds the FreeTrack mutex.
uint32_t StartPublishing(FTHeap* heap);

enum class ReadResult {
    Same,      // DataID is last: no new frame, nothing copied
    Copied,    // *out holds a whole frame
    Contended  // being written, or changed during the copy: take the mutex
};
// Copies the frame without the mutex when it is new and whole.
ReadResult TryReadFrame(const FTHeap* heap, uint32_t last, FTData* out);

// Copies every field of the frame as it is, DataID too; under the mutex.
void CopyFrame(const FTHeap* heap, FTData* out);

}  // namespace aurx::freetrack
