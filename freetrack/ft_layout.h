// The FreeTrack shared record through which trackers hand head poses to
// games: one FTHeap in the file mapping "FT_SharedMem", guarded by the mutex
// "FT_Mutext". The layout is fixed by the games that read it. Portable.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace aurx::freetrack {

constexpr const char* kMappingName = "FT_SharedMem";
constexpr const char* kMutexName = "FT_Mutext";  // spelt so by every FreeTrack party

// One frame as a game receives it from FTGetData: angles in radians,
// positions in millimetres; the Raw values are the tracker's pose before
// its centring, curves and filter.
struct FTData {
    uint32_t DataID;  // advances on every new frame
    int32_t CamWidth, CamHeight;
    float Yaw, Pitch, Roll, X, Y, Z;
    float RawYaw, RawPitch, RawRoll, RawX, RawY, RawZ;
    float X1, Y1, X2, Y2, X3, Y3, X4, Y4;
};

// The mapping, as every party touches it: the same bytes, each 4-byte
// field an atomic of its own, since other processes write them at any time.
struct FTSharedData {
    std::atomic<uint32_t> DataID;
    std::atomic<int32_t> CamWidth, CamHeight;
    std::atomic<float> Pose[6];    // Yaw, Pitch, Roll, X, Y, Z
    std::atomic<float> Raw[6];     // RawYaw .. RawZ
    std::atomic<float> Points[8];  // X1, Y1 .. X4, Y4
};

struct FTHeap {
    FTSharedData Data;
    std::atomic<int32_t> GameID;     // written by the game's client library
    std::atomic<uint32_t> Table[2];  // per-game table of TrackIR-style protocols, 8 bytes; zero here
    std::atomic<int32_t> GameID2;    // the tracker's acknowledgement of GameID
};

static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free &&
                  std::atomic<float>::is_always_lock_free,
              "plain words in memory other processes share");
static_assert(sizeof(std::atomic<float>) == 4 && sizeof(std::atomic<uint32_t>) == 4, "4-byte fields");
static_assert(sizeof(FTData) == 92 && sizeof(FTSharedData) == 92, "FTData is 92 bytes");
static_assert(offsetof(FTData, CamWidth) == 4 && offsetof(FTData, CamHeight) == 8, "camera size at 4, 8");
static_assert(offsetof(FTData, Yaw) == 12 && offsetof(FTData, Z) == 32, "pose at 12..32");
static_assert(offsetof(FTData, RawYaw) == 36 && offsetof(FTData, RawZ) == 56, "raw pose at 36..56");
static_assert(offsetof(FTData, X1) == 60 && offsetof(FTData, Y4) == 88, "points at 60..88");
static_assert(offsetof(FTSharedData, CamWidth) == 4 && offsetof(FTSharedData, Pose) == 12 &&
                  offsetof(FTSharedData, Raw) == 36 && offsetof(FTSharedData, Points) == 60,
              "the shared frame has the game's layout");
static_assert(sizeof(FTHeap) == 108, "FTHeap is 108 bytes");
static_assert(offsetof(FTHeap, GameID) == 92 && offsetof(FTHeap, Table) == 96 && offsetof(FTHeap, GameID2) == 104,
              "GameID at 92, table at 96, GameID2 at 104");

}  // namespace aurx::freetrack
