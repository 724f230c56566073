// The FreeTrack shared record through which trackers hand head poses to
// games: one FTHeap in the file mapping "FT_SharedMem", guarded by the mutex
// "FT_Mutext". The layout is fixed by the games that read it. Portable.
#pragma once
#include <cstddef>
#include <cstdint>

namespace aurx::freetrack {

constexpr const char* kMappingName = "FT_SharedMem";
constexpr const char* kMutexName = "FT_Mutext";  // spelt so by every FreeTrack party

// One frame: angles in radians, positions in millimetres. Games read the six
// pose values and DataID; the camera size and points are left as found.
struct FTData {
    uint32_t DataID;  // advances on every new frame
    int32_t CamWidth, CamHeight;
    float Yaw, Pitch, Roll, X, Y, Z;
    float RawYaw, RawPitch, RawRoll, RawX, RawY, RawZ;
    float X1, Y1, X2, Y2, X3, Y3, X4, Y4;
};

struct FTHeap {
    FTData Data;
    int32_t GameID;    // written by the game's client library
    uint8_t Table[8];  // per-game table of the TrackIR-style protocols; zero here
    int32_t GameID2;   // the tracker's acknowledgement of GameID
};

static_assert(sizeof(FTData) == 92, "FTData is 92 bytes");
static_assert(offsetof(FTData, CamWidth) == 4 && offsetof(FTData, CamHeight) == 8, "camera size at 4, 8");
static_assert(offsetof(FTData, Yaw) == 12 && offsetof(FTData, Z) == 32, "pose at 12..32");
static_assert(offsetof(FTData, RawYaw) == 36 && offsetof(FTData, RawZ) == 56, "raw pose at 36..56");
static_assert(offsetof(FTData, X1) == 60 && offsetof(FTData, Y4) == 88, "points at 60..88");
static_assert(sizeof(FTHeap) == 108, "FTHeap is 108 bytes");
static_assert(offsetof(FTHeap, GameID) == 92 && offsetof(FTHeap, Table) == 96 && offsetof(FTHeap, GameID2) == 104,
              "GameID at 92, table at 96, GameID2 at 104");

}  // namespace aurx::freetrack
