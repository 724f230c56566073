// The FreeTrack path end to end under Wine: Aurxconf freetrack publishing
// what Aurx reads, games of this build's bitness reading it through our
// client library found by the registry, and the ownership of the mapping.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "test_feed.h"
#include "ft_frame.h"
#include "ft_shared_win.h"
#include "wine_test.h"

namespace wt = aurx::test;
using namespace aurx::freetrack;

namespace {

#ifdef _WIN64
// The client library of this build's bitness, which the tests load and the status report must
// find; kOtherClient is the one for the other bitness, which the same report must call missing.
const char* const kClient = "FreeTrackClient64.dll";
const char* const kOtherClient = "FreeTrackClient.dll";
// The name of the configuration value that holds the path of Aurx.dll; it differs by bitness, so
// the fixture sets the one for this build.
const char* const kLibrary = "Library64";
#else
const char* const kClient = "FreeTrackClient.dll";
const char* const kOtherClient = "FreeTrackClient64.dll";
const char* const kLibrary = "Library";
#endif
const wchar_t* const kClientKey = L"Software\\Freetrack\\FreetrackClient";

// opentrack's declaration of the shared record, written out on its own.
struct OpentrackData {
    uint32_t DataID;
    int32_t CamWidth, CamHeight;
    float Yaw, Pitch, Roll, X, Y, Z;
    float RawYaw, RawPitch, RawRoll, RawX, RawY, RawZ;
    float X1, Y1, X2, Y2, X3, Y3, X4, Y4;
};
struct OpentrackHeap {
    OpentrackData data;
    int32_t GameID;
    // The same 8 bytes seen as bytes or as two integers. Either way they take up 96 to 103, which
    // puts GameID2 at 104.
    union {
        unsigned char table[8];
        int32_t table_ints[2];
    };
    int32_t GameID2;
};

// Applied below to the ends of each run of 4-byte fields. With the first and the last of a run in
// place and the total size equal, the fields between them have no room to differ.
#define SAME_OFFSET(Ours, field, Theirs, theirField) \
    static_assert(offsetof(Ours, field) == offsetof(Theirs, theirField), #field " at the same offset")
SAME_OFFSET(FTData, DataID, OpentrackData, DataID);
SAME_OFFSET(FTData, CamHeight, OpentrackData, CamHeight);
SAME_OFFSET(FTData, Yaw, OpentrackData, Yaw);
SAME_OFFSET(FTData, Z, OpentrackData, Z);
SAME_OFFSET(FTData, RawYaw, OpentrackData, RawYaw);
SAME_OFFSET(FTData, RawZ, OpentrackData, RawZ);
SAME_OFFSET(FTData, X1, OpentrackData, X1);
SAME_OFFSET(FTData, Y4, OpentrackData, Y4);
SAME_OFFSET(FTHeap, GameID, OpentrackHeap, GameID);
SAME_OFFSET(FTHeap, Table, OpentrackHeap, table);
SAME_OFFSET(FTHeap, GameID2, OpentrackHeap, GameID2);
static_assert(sizeof(FTData) == sizeof(OpentrackData) && sizeof(FTHeap) == sizeof(OpentrackHeap), "sizes");

// Fake's fixed pose, which TestFeed serves too where Fake is not built.
const HMDData kFixedPose = {0.015, 0.06, 0.037, 45.0, -25.0, -10.0};

template <class F>
F Proc(HMODULE m, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

// Registers folder as the place games load the client library from. An ASSERT here leaves only
// this function, not the test that called it.
void SetClientPath(const std::string& folder)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kClientKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), 0);
    const std::wstring w = wt::WideFromAnsi(folder);
    // A REG_SZ value is stored with its terminator, hence the + 1; an empty folder is therefore
    // written as a 2-byte value, which is present but empty.
    RegSetValueExW(key, L"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                   static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void DeleteClientPath()
{
    // RegDeleteKeyW refuses a key that has subkeys, so the inner key goes first. The outer one
    // stays when something else still lives under it.
    RegDeleteKeyW(HKEY_CURRENT_USER, kClientKey);
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Freetrack");
}

// The record behind TestFeed, set from here.
class Feed {
public:
    // Starts out with a present HMD in the fixed pose, so a test that only needs some pose
    // declares a Feed and calls nothing more.
    Feed()
    {
        // The mapping is found by its name from the publisher's process and lasts while a handle
        // or view of it is open, so a test declares its Feed before it starts a publisher.
        mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(FeedRecord), kFeedName);
        record_ = static_cast<FeedRecord*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, sizeof(FeedRecord)));
        Set(AURX_OK, kFixedPose);
    }
    ~Feed()
    {
        UnmapViewOfFile(record_);
        CloseHandle(mapping_);
    }
    // The result is what Aurx is to answer along with the pose: AURX_NO_DEVICE plays an HMD that
    // went away.
    void Set(int32_t result, const HMDData& hmd) { SetFeed(record_, result, hmd); }

private:
    HANDLE mapping_;
    FeedRecord* record_;
};

// Another tracker as opentrack is one: makes the mapping and advances
// DataID on its own thread, without our busy mark.
class ForeignTracker {
public:
    // Create opens the mapping when it is there already, so the same class plays a tracker that
    // comes first and one that joins later. Without Start it only keeps the mapping open, as a
    // game's client library would.
    ForeignTracker() { EXPECT_EQ(OpenSharedHeap(OpenMode::Create, &shared_), 0u); }
    ~ForeignTracker()
    {
        Stop();
        CloseSharedHeap(&shared_);
    }
    void Start()
    {
        thread_ = std::thread([this] {
            // Gives up after 5000 steps of 4 ms, some 20 s, should a test hang before it calls
            // Stop.
            for (int i = 0; i < 5000 && !stop_; ++i) {
                // Only the number moves and no pose is stored: an advancing DataID is the whole
                // sign of life this tracker gives.
                shared_.heap->Data.DataID.fetch_add(1);
                Sleep(4);
            }
        });
    }
    // Works before Start and a second time too, as only a joinable thread is joined. The
    // destructor must call it before it closes the heap, because the thread writes through the
    // mapped view.
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    FTHeap* heap() const { return shared_.heap; }

private:
    SharedHeap shared_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

std::wstring AurxconfCommand(const std::string& arguments)
{
    // The program's path is quoted because it may hold spaces; the arguments follow unquoted, so
    // the child splits them at spaces.
    return L"\"" + wt::WideFromAnsi(wt::BinPath("Aurxconf.exe")) + L"\" " + wt::WideFromAnsi(arguments);
}

// An APPDATA of the test's own, so the prefix's profiles never count.
std::string TestAppData(const std::string& name)
{
    const std::string dir = wt::BinDir() + "appdata_" + name + "\\";
    // Fails harmlessly when an earlier run left the folder. Its files are still there then, which
    // is why tests that write profiles call RemoveProfiles first.
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

// Makes the folder of the profiles below appData and returns it with its trailing backslash, ready
// for a file name. CreateDirectoryA makes one level per call, so the parent comes first.
std::string ProfileFolder(const std::string& appData)
{
    const std::string aurivex = appData + "Aurivex\\";
    CreateDirectoryA(aurivex.c_str(), nullptr);
    CreateDirectoryA((aurivex + "Profiles").c_str(), nullptr);
    return aurivex + "Profiles\\";
}

void WriteText(const std::string& path, const std::string& text)
{
    // CREATE_ALWAYS empties a file that exists, so the text replaces the old one. FILE_SHARE_READ
    // lets a running publisher open the file meanwhile.
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE) << path;
    DWORD n = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(f);
}

// Deletes the files of the profile folder; a folder that does not exist yet is nothing to do. The
// search also gives the entries . and .., which DeleteFileA refuses without effect.
void RemoveProfiles(const std::string& appData)
{
    const std::string folder = appData + "Aurivex\\Profiles\\";
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do
            DeleteFileA((folder + entry.cFileName).c_str());
        while (FindNextFileA(find, &entry));
        FindClose(find);
    }
}

// APPDATA for the children started meanwhile (they copy the environment
// when they start), this process's own back afterwards.
class AppDataForChildren {
public:
    explicit AppDataForChildren(const std::string& appData)
    {
        wchar_t old[MAX_PATH] = {};
        const DWORD n = GetEnvironmentVariableW(L"APPDATA", old, MAX_PATH);
        // A result of 0 means there is no such variable. had_ stays false then and the destructor
        // passes nullptr, which removes the variable instead of leaving it empty.
        had_ = n > 0 && n < MAX_PATH;
        old_ = old;
        SetEnvironmentVariableW(L"APPDATA", wt::WideFromAnsi(appData).c_str());
    }
    ~AppDataForChildren() { SetEnvironmentVariableW(L"APPDATA", had_ ? old_.c_str() : nullptr); }
    // A copy would put the old value back a second time, possibly while the other object still
    // needs its own.
    AppDataForChildren(const AppDataForChildren&) = delete;
    AppDataForChildren& operator=(const AppDataForChildren&) = delete;

private:
    bool had_ = false;
    std::wstring old_;
};

// Aurxconf freetrack as a child, started and seen publishing; without
// profiles unless appData holds some.
std::unique_ptr<wt::Child> StartPublisher(const std::string& options = "--rate 100",
                                          const std::string& appData = TestAppData("none"))
{
    // Needed only until the child exists, as it has its own copy of the environment by then; this
    // process gets its APPDATA back when the function returns.
    const AppDataForChildren scope(appData);
    auto child = std::make_unique<wt::Child>(AurxconfCommand("freetrack " + options));
    // Waiting for this line keeps the tests from racing the child's start. On a timeout the
    // expectation fails with the child's output, but the child is still returned.
    EXPECT_TRUE(child->WaitForOutput("Publishing the HMD", 20000)) << child->Output();
    return child;
}

// What one run of the game program printed, with how it ended. The defaults remain when no result
// line was found, so first is -1 and frames is 0 for a game that never reported.
struct GameRun {
    bool finished = false;
    DWORD exitCode = 0;
    std::string out;
    int first = -1, camWidth = 0, camHeight = 0;
    long calls = 0, frames = 0;
    unsigned firstId = 0, lastId = 0;
    float yaw = 0, pitch = 0, roll = 0, x = 0, y = 0, z = 0;
    float raw[6] = {};
    char version[32] = {}, provider[32] = {};
};

// Runs the game program from folder for ms milliseconds and reads its result line. The folder
// matters for the x86 game, which lies in its own tree; the client library is found through the
// registry, so the caller sets that path as well.
GameRun RunGame(int ms, int gameId = 0, const char* ending = "", const std::string& folder = wt::BinDir())
{
    char args[64];
    // RunGame(1000, 0, "exit") gives " 1000 0 exit". The leading space parts the arguments from
    // the quoted program name.
    std::snprintf(args, sizeof args, " %d %d %s", ms, gameId, ending);
    // 30 s beyond the polling time, for a slow process start; past that the run counts as not
    // finished.
    wt::RunResult r = wt::Run(L"\"" + wt::WideFromAnsi(folder + "FreeTrackGame.exe") + L"\"" + wt::WideFromAnsi(args),
                              static_cast<DWORD>(ms) + 30000);
    GameRun g;
    g.finished = r.finished;
    g.exitCode = r.exitCode;
    g.out = r.out;
    const size_t line = r.out.find("first=");
    if (line == std::string::npos)
        return g;
    // The format must follow the game's line field by field: sscanf stops at the first mismatch
    // and leaves the fields after it at their defaults. %31s leaves room for the terminator in the
    // 32-byte arrays.
    std::sscanf(r.out.c_str() + line,
                "first=%d calls=%ld frames=%ld ids=%u..%u yaw=%f pitch=%f roll=%f x=%f y=%f z=%f "
                "raw=%f,%f,%f,%f,%f,%f cam=%dx%d version=%31s provider=%31s",
                &g.first, &g.calls, &g.frames, &g.firstId, &g.lastId, &g.yaw, &g.pitch, &g.roll, &g.x, &g.y, &g.z,
                &g.raw[0], &g.raw[1], &g.raw[2], &g.raw[3], &g.raw[4], &g.raw[5], &g.camWidth, &g.camHeight, g.version,
                g.provider);
    return g;
}

// Compares with a tolerance of 1e-5 radians and 1e-3 millimetres, since the values of a game
// process have been through printed text.
void ExpectPose(const FramePose& want, float yaw, float pitch, float roll, float x, float y, float z)
{
    EXPECT_NEAR(yaw, want.Yaw, 1e-5);
    EXPECT_NEAR(pitch, want.Pitch, 1e-5);
    EXPECT_NEAR(roll, want.Roll, 1e-5);
    EXPECT_NEAR(x, want.X, 1e-3);
    EXPECT_NEAR(y, want.Y, 1e-3);
    EXPECT_NEAR(z, want.Z, 1e-3);
}

// Opens the mapping for this one read and closes it again, so that the test does not keep alive a
// mapping whose other users are gone. Gives 0, the id of no frame, when there is none.
uint32_t SharedDataId()
{
    SharedHeap s;
    if (OpenSharedHeap(OpenMode::Existing, &s) != 0)
        return 0;
    const uint32_t id = LoadDataId(s.heap);
    CloseSharedHeap(&s);
    return id;
}

// Each test starts with a fresh configuration on TestFeed and this build's client registered, and
// leaves neither behind. The registry and the named mapping are shared by all processes of the
// session, so these tests cannot run beside each other.
struct FreeTrack : ::testing::Test {
    void SetUp() override { Use("TestFeed.dll"); }
    void TearDown() override
    {
        DeleteClientPath();
        wt::DeleteConfig();
    }
    // Chooses the driver Aurx reads. It begins by deleting the configuration and ends by
    // registering this build's client, so a test that wants other settings or another client
    // folder must make them after this call.
    void Use(const std::string& driver)
    {
        wt::DeleteConfig();
        wt::ConfigureBuiltDriver(driver);
        wt::SetString(kLibrary, wt::BinPath("Aurx.dll"));
        SetClientPath(wt::BinDir());
    }
};

// The client's exports as games call them. The calling convention is part of the type: on x86 a
// __stdcall function clears its own arguments off the stack, and a mismatch would corrupt the
// caller's.
typedef BOOL(__stdcall* GetDataFn)(FTData*);
typedef void(__stdcall* ReportNameFn)(int32_t);
typedef const char*(__stdcall* TextFn)();

// In this process, as a game that starts before the tracker, loses the HMD
// for a while and gets it back.
TEST_F(FreeTrack, AGameSeesNothingUntilAPublisherRunsThenFramesUntilTheHmdGoes)
{
    wt::Module client(wt::BinPath(kClient));
    auto getData = client.Get<GetDataFn>("FTGetData");
    auto reportName = client.Get<ReportNameFn>("FTReportName");
    auto version = client.Get<TextFn>("FTGetDllVersion");
    auto provider = client.Get<TextFn>("FTProvider");
    ASSERT_TRUE(getData && reportName && version && provider);
    EXPECT_STREQ(version(), "1.0.0.0");
    EXPECT_STREQ(provider(), "FreeTrack");

    FTData frame;
    wt::Fill(&frame, sizeof frame);
    EXPECT_FALSE(getData(&frame));
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&frame);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof frame, [](unsigned char b) { return b == 0xAB; }));
    reportName(4711);  // before any mapping exists: kept until there is one

    Feed feed;
    auto publisher = StartPublisher();
    auto waitFor = [&](bool wanted, int ms) {
        bool got = !wanted;
        for (int i = 0; i < ms / 5 && got != wanted; ++i) {
            got = getData(&frame) != FALSE;
            Sleep(5);
        }
        return got == wanted;
    };
    ASSERT_TRUE(waitFor(true, 10000)) << publisher->Output();
    EXPECT_NE(frame.DataID, 0u);
    ExpectPose(FromHmd(kFixedPose), frame.Yaw, frame.Pitch, frame.Roll, frame.X, frame.Y, frame.Z);
    EXPECT_TRUE(publisher->WaitForOutput("Game registered: FreeTrack game number 4711.", 10000)) << publisher->Output();
    reportName(13302);  // a game the publisher knows by name
    EXPECT_TRUE(publisher->WaitForOutput("Game registered: FreeSpace2 (FreeTrack game number 13302).", 10000))
        << publisher->Output();

    feed.Set(AURX_NO_DEVICE, kFixedPose);
    ASSERT_TRUE(publisher->WaitForOutput("HMD absent (Aurx answers 1)", 10000)) << publisher->Output();
    getData(&frame);  // a frame written just before
    const uint32_t frozen = SharedDataId();
    int newFrames = 0;
    for (int i = 0; i < 60; ++i) {
        newFrames += getData(&frame) != FALSE;
        Sleep(5);
    }
    EXPECT_EQ(newFrames, 0);
    EXPECT_EQ(SharedDataId(), frozen);

    HMDData turned = kFixedPose;
    turned.Pitch = 30.0;
    feed.Set(AURX_OK, turned);
    ASSERT_TRUE(waitFor(true, 10000)) << publisher->Output();
    EXPECT_GT(frame.DataID, frozen);
    EXPECT_NEAR(frame.Yaw, FromHmd(turned).Yaw, 1e-5);
    EXPECT_TRUE(publisher->WaitForOutput("HMD present again.", 10000));
}

// A head held still is a live tracker: DataID keeps advancing, at least 100
// times a second at the default rate, and stops while the HMD is absent.
TEST_F(FreeTrack, AStillPoseKeepsDataIdAdvancingUntilTheHmdGoes)
{
    Feed feed;
    auto publisher = StartPublisher("");
    const auto rate = [](double seconds) {
        LARGE_INTEGER f, t0, t1;
        QueryPerformanceFrequency(&f);
        const uint32_t first = SharedDataId();
        QueryPerformanceCounter(&t0);
        Sleep(static_cast<DWORD>(seconds * 1000));
        const uint32_t last = SharedDataId();
        QueryPerformanceCounter(&t1);
        return static_cast<double>(last - first) * static_cast<double>(f.QuadPart) /
               static_cast<double>(t1.QuadPart - t0.QuadPart);
    };
    // The first second, and past it, when the publisher reads at its resting pace.
    EXPECT_GE(rate(2.0), 100) << publisher->Output();

    feed.Set(AURX_NO_DEVICE, kFixedPose);
    ASSERT_TRUE(publisher->WaitForOutput("HMD absent (Aurx answers 1)", 10000)) << publisher->Output();
    EXPECT_EQ(rate(0.3), 0) << "frames while the HMD is absent";

    feed.Set(AURX_OK, kFixedPose);
    ASSERT_TRUE(publisher->WaitForOutput("HMD present again.", 10000)) << publisher->Output();
    EXPECT_GE(rate(1.0), 100) << publisher->Output();
}

// Game processes, through their own declaration of the record: of this
// build, and from the x64 tree also the x86 game of the x86 tree, as most
// FreeTrack games are. A pose that stays keeps coming, each frame read once.
TEST_F(FreeTrack, AGameReadsTheDriversPoseAndEachFrameOnce)
{
    const char* drivers[] = {
#ifdef _WIN64
        "Fake.dll",
#endif
        "TestFeed.dll"};
    struct Game {
        const char* name;
        std::string folder;  // of the game and the client library it loads
    };
    std::vector<Game> games = {{"this build's", wt::BinDir()}};
#ifdef AURX_X86_BIN
    if (GetFileAttributesA(AURX_X86_BIN "FreeTrackGame.exe") != INVALID_FILE_ATTRIBUTES &&
        GetFileAttributesA(AURX_X86_BIN "FreeTrackClient.dll") != INVALID_FILE_ATTRIBUTES)
        games.push_back({"x86, of the x86 tree", AURX_X86_BIN});
    else
        std::printf("No x86 tree built beside this one: the x86 game is left out.\n");
#endif
    Feed feed;
    for (const char* driver : drivers)
        for (const Game& g : games) {
            SCOPED_TRACE(std::string(driver) + ", " + g.name + " game");
            Use(driver);
            SetClientPath(g.folder);
            auto publisher = StartPublisher();
            const GameRun game = RunGame(1000, 0, "", g.folder);
            ASSERT_TRUE(game.finished) << game.out;
            // The same pose again and again (the game keeps the last), each frame once.
            ASSERT_GE(game.frames, 10) << game.out;
            EXPECT_LE(game.frames, static_cast<long>(game.lastId - game.firstId) + 1) << game.out;
            ExpectPose(FromHmd(kFixedPose), game.yaw, game.pitch, game.roll, game.x, game.y, game.z);
            // opentrack's raw signs: Pitch keeps its sign, the pose's does not.
            const FramePose raw = RawFromHmd(kFixedPose);
            ExpectPose(raw, game.raw[0], game.raw[1], game.raw[2], game.raw[3], game.raw[4], game.raw[5]);
            EXPECT_NEAR(raw.Pitch, -FromHmd(kFixedPose).Pitch, 1e-6);
            EXPECT_NE(raw.Pitch, 0.0f);
            EXPECT_EQ(game.camWidth, 100);
            EXPECT_EQ(game.camHeight, 250);
            EXPECT_STREQ(game.version, "1.0.0.0");
            EXPECT_STREQ(game.provider, "FreeTrack");
        }

    // A tracker's new pose every 5 ms while the game polls every millisecond.
    Use("TestFeed.dll");
    SetClientPath(wt::BinDir());
    auto publisher = StartPublisher();
    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};
    std::thread tracker([&] {
        HMDData hmd = kFixedPose;
        for (int i = 0; i < 2000 && !stop; ++i) {
            hmd.Pitch = -30.0 + 0.01 * i;
            feed.Set(AURX_OK, hmd);
            ++changes;
            Sleep(5);
        }
    });
    const GameRun game = RunGame(1500);
    stop = true;
    tracker.join();
    ASSERT_TRUE(game.finished) << game.out;
    const long advanced = static_cast<long>(game.lastId - game.firstId);
    EXPECT_GE(advanced, 20) << game.out;
    EXPECT_LE(advanced, changes.load() + 1) << "at most a frame a pass, slower than the changes: " << game.out;
    EXPECT_LE(game.frames, advanced + 1) << "each frame once";
}

TEST_F(FreeTrack, OnlyOnePublisherAtATime)
{
    Feed feed;
    auto first = StartPublisher();
    const wt::RunResult second = wt::Run(AurxconfCommand("freetrack"), 20000);
    ASSERT_TRUE(second.finished);
    // The exit code for a mapping that has an owner already, the same for a second Aurxconf as for
    // another tracker in the next test.
    EXPECT_EQ(second.exitCode, 3u);
    EXPECT_NE(second.out.find("another Aurxconf freetrack is already publishing"), std::string::npos) << second.out;
    // Wait(0) only asks whether the child has ended, without waiting for it.
    EXPECT_FALSE(first->Wait(0)) << "the first one keeps publishing";
}

TEST_F(FreeTrack, AnotherTrackerKeepsTheMapping)
{
    Feed feed;
    {
        SCOPED_TRACE("already running");
        ForeignTracker other;
        // The thread has to run before Aurxconf looks: a mapping whose DataID stands still does
        // not count as owned, as AMappingAGameMadeIsNoOwner shows.
        other.Start();
        const wt::RunResult r = wt::Run(AurxconfCommand("freetrack"), 20000);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 3u);
        EXPECT_NE(r.out.find("another program (opentrack"), std::string::npos) << r.out;
    }
    {
        SCOPED_TRACE("starting later");
        // This time the publisher holds the mapping first and must notice by itself that DataID
        // moves without it. It then gives way and exits instead of writing against the other
        // tracker.
        auto publisher = StartPublisher();
        ForeignTracker other;  // opens the publisher's mapping, as opentrack does
        other.Start();
        ASSERT_TRUE(publisher->Wait(20000)) << publisher->Output();
        EXPECT_EQ(publisher->ExitCode(), 3u);
        EXPECT_NE(publisher->Output().find("as well; stopping"), std::string::npos) << publisher->Output();
    }
}

// Other client libraries make the mapping when the game starts first: that
// is no tracker, and the publisher carries on from its DataID, also from one
// that a publisher which died mid-frame left marked.
TEST_F(FreeTrack, AMappingAGameMadeIsNoOwner)
{
    Feed feed;
    for (uint32_t left : {500u, 500u | kBusyBit}) {
        SCOPED_TRACE(left);
        // Never started, so any advance of DataID seen below is the publisher's.
        ForeignTracker gamesClient;
        gamesClient.heap()->Data.DataID.store(left);
        auto publisher = StartPublisher();
        uint32_t id = left;
        const ULONGLONG end = GetTickCount64() + 20000;  // a loaded machine starts a process slowly
        // The mark is tested on its own because 500 with the busy bit is a huge number and would
        // pass for an advance. Waiting goes on while either the id is old or the mark shows.
        while ((id <= 500 || (id & kBusyBit)) && GetTickCount64() < end) {
            Sleep(10);
            id = LoadDataId(gamesClient.heap());
        }
        // Matters when the time ran out: a marked 500 becomes plain 500 again and fails the next
        // check.
        id &= ~kBusyBit;
        EXPECT_GT(id, 500u) << publisher->Output();
        // Carried on from 500 and not from some other number. Even 100 frames a second for the
        // whole 20 s would reach only about 2500.
        EXPECT_LT(id, 5000u);
        EXPECT_FALSE(publisher->Wait(0)) << publisher->Output();
    }
}

// Games quit, unload the library or lose the publisher at any moment.
TEST_F(FreeTrack, NoSideWaitsForTheOther)
{
    Feed feed;
    auto publisher = StartPublisher("--rate 500");
    // The two ways a game leaves, given to the game program as its third argument. The publisher
    // keeps running across both, so the second game also shows that the first one's end did not
    // disturb it.
    for (const char* ending : {"exit", "unload"}) {
        SCOPED_TRACE(ending);
        const GameRun game = RunGame(1000, 0, ending);
        EXPECT_TRUE(game.finished) << game.out;
        EXPECT_EQ(game.exitCode, 0u) << game.out;
        EXPECT_GT(game.frames, 0) << game.out;
    }
    // The publisher dies while a game polls.
    wt::Child game(L"\"" + wt::WideFromAnsi(wt::BinPath("FreeTrackGame.exe")) + L"\" 3000");
    // The game must be in its loop before the publisher is killed, or the death would fall before
    // its first read. Its 3000 ms of polling leave time for that.
    ASSERT_TRUE(game.WaitForOutput("polling", 20000)) << game.Output();
    publisher->Kill();
    ASSERT_TRUE(game.Wait(30000)) << game.Output();
    EXPECT_EQ(game.ExitCode(), 0u);
    // A new publisher takes over what the dead one left.
    auto next = StartPublisher("--frames 50");
    // --frames 50 makes this publisher end by itself, so its exit code and closing line can be
    // checked without stopping it from here.
    ASSERT_TRUE(next->Wait(20000)) << next->Output();
    EXPECT_EQ(next->ExitCode(), 0u);
    EXPECT_NE(next->Output().find("Stopped after"), std::string::npos) << next->Output();
    EXPECT_EQ(SharedDataId() & kBusyBit, 0u) << "left whole";
}

TEST_F(FreeTrack, StatusNamesTheClientGamesLoadAndThePublisher)
{
    // A client library that is not ours: any other DLL under the name.
    const std::string foreignDir = wt::BinDir() + "foreign_client\\";
    CreateDirectoryA(foreignDir.c_str(), nullptr);
    // A real DLL under the expected name, so the status must look at more than the file's presence
    // to call it another tracker's.
    CopyFileA(wt::BinPath("TestFeed.dll").c_str(), (foreignDir + kClient).c_str(), FALSE);

    Feed feed;
    // A state to set up and the texts the status must then contain. The cases run in order and
    // each builds on the state before it, so they cannot be moved freely.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> says;
    };
    // Declared outside the loop and before the cases, whose lambdas hold references to them: what
    // one case starts is still running when status is asked.
    std::unique_ptr<wt::Child> publisher;
    std::unique_ptr<ForeignTracker> other;
    const Case cases[] = {
        {"no Path",
         [] { DeleteClientPath(); },
         {"FreeTrack: no client folder registered", "Path missing", "publisher: none runs"}},
        {"empty Path", [] { SetClientPath(""); }, {"Path empty"}},
        {"ours",
         [] { SetClientPath(wt::BinDir()); },
         {"games load from " + wt::BinDir(), std::string(kClient) + " Aurivex's",
          std::string(kOtherClient) + " missing"}},
        {"another tracker's", [&] { SetClientPath(foreignDir); }, {std::string(kClient) + " another tracker's"}},
        {"our publisher", [&] { publisher = StartPublisher(); }, {"publisher: Aurxconf freetrack runs"}},
        {"another publisher",
         [&] {
             // Ours has to go first. With both running the publisher would step back by itself,
             // and the report would depend on the moment it was made.
             publisher.reset();
             other = std::make_unique<ForeignTracker>();
             other->Start();
         },
         {"publisher: another program runs"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const wt::RunResult r = wt::Run(AurxconfCommand("status"), 20000);
        ASSERT_TRUE(r.finished);
        for (const std::string& text : c.says)
            EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    }
}

// A UDP socket on a free port of 127.0.0.1, as opentrack's input is for
// Aurxconf send.
class UdpInput {
public:
    // Binds to port 0, which lets the system pick a free one, and then asks getsockname for the
    // number it gave. Inputs made in one test therefore never collide.
    UdpInput()
    {
        WSADATA wsa;
        started_ = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
        sock_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof a;
        bind(sock_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(sock_, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
    }
    ~UdpInput()
    {
        // Before WSACleanup, which would take the socket's library away from under it.
        closesocket(sock_);
        if (started_)
            WSACleanup();
    }
    std::string Endpoint() const { return "127.0.0.1:" + std::to_string(port_); }
    // The angles of the newest datagram queued, waiting up to 100 ms for one.
    bool Angles(double (&angles)[3])
    {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(sock_, &readable);
        timeval wait = {0, 100000};
        // Winsock ignores the first argument of select. Any result but 1, a timeout or an error,
        // means no datagram, and angles stays as it was.
        if (select(0, &readable, nullptr, nullptr, &wait) != 1)
            return false;
        bool got = false;
        double pose[6];
        char buf[64];
        u_long queued = 0;
        // What is queued now, not what keeps coming.
        for (int i = 0; i < 1000 && (i == 0 || (ioctlsocket(sock_, FIONREAD, &queued) == 0 && queued > 0)); ++i) {
            // A pose is six doubles, 48 bytes. The buffer is larger on purpose: a longer datagram
            // then shows its true size, or fails with an error, and is not taken for a pose cut to
            // fit.
            if (recv(sock_, buf, sizeof buf, 0) == sizeof pose) {
                std::memcpy(pose, buf, sizeof pose);
                got = true;
            }
        }
        // The first three values are the position; only the last pose received is handed on, the
        // older ones in the queue having been overwritten.
        if (got)
            std::memcpy(angles, pose + 3, sizeof angles);
        return got;
    }

private:
    bool started_ = false;
    SOCKET sock_ = INVALID_SOCKET;
    unsigned short port_ = 0;
};

// Exact on purpose: centring a pose that stands still subtracts equal numbers, which leaves 0 and
// no small remainder. A negative zero counts as zero too.
bool AllZero(const double (&a)[3])
{
    return a[0] == 0 && a[1] == 0 && a[2] == 0;
}

// One Aurxconf centre centres the publisher and two senders, each in its
// own process; a sender started after the request is not centred by it.
TEST_F(FreeTrack, OneCentreRequestCentresEveryProgramThatRuns)
{
    Feed feed;
    UdpInput first, second, later;
    auto publisher = StartPublisher("--rate 200");
    std::vector<std::unique_ptr<wt::Child>> senders;
    for (UdpInput* input : {&first, &second}) {
        senders.push_back(std::make_unique<wt::Child>(AurxconfCommand("send " + input->Endpoint() + " --rate 200")));
        // Each program prints its hot key line once it runs. The request below must not go out
        // before that, since a program that starts after it is not centred by it.
        ASSERT_TRUE(senders.back()->WaitForOutput("Ctrl+Alt+R", 20000)) << senders.back()->Output();
    }
    ASSERT_TRUE(publisher->WaitForOutput("Ctrl+Alt+R", 20000)) << publisher->Output();
    wt::Module client(wt::BinPath(kClient));
    auto getData = client.Get<GetDataFn>("FTGetData");
    ASSERT_TRUE(getData);
    FTData frame = {};
    // Waits until the game's frame and both senders' angles are zero (or
    // not), for at most 10 s.
    auto everyoneReads = [&](bool zero) {
        // Each flag starts as the opposite of what is wanted, so all three must really be read. A
        // poll without news leaves a flag alone: the publisher writes nothing while the pose
        // stays, so the last frame still counts.
        bool gameZero = !zero, firstZero = !zero, secondZero = !zero;
        for (int i = 0; i < 100 && (gameZero != zero || firstZero != zero || secondZero != zero); ++i) {
            if (getData(&frame))
                gameZero = frame.Yaw == 0 && frame.Pitch == 0 && frame.Roll == 0;
            double a[3];
            if (first.Angles(a))
                firstZero = AllZero(a);
            if (second.Angles(a))
                secondZero = AllZero(a);
        }
        EXPECT_EQ(gameZero, zero) << publisher->Output();
        EXPECT_EQ(firstZero, zero) << senders[0]->Output();
        EXPECT_EQ(secondZero, zero) << senders[1]->Output();
    };
    // The fixed pose has three angles that are not 0. Seeing them first proves that the zeros
    // after the request come from centring.
    everyoneReads(false);

    const wt::RunResult centre = wt::Run(AurxconfCommand("centre"), 20000);
    ASSERT_TRUE(centre.finished);
    EXPECT_EQ(centre.exitCode, 0u);
    EXPECT_NE(centre.out.find("Centre request sent: every Aurivex program"), std::string::npos) << centre.out;
    everyoneReads(true);
    EXPECT_TRUE(publisher->WaitForOutput("Centred: a centre request.", 10000)) << publisher->Output();
    // The position of the fixed pose must survive the request, which shows that the frame was
    // centred and not just emptied.
    EXPECT_NE(frame.X, 0.0f) << "Aurx centres the angles only";

    // Started after the request was answered, with an input of its own, so nothing meant for the
    // first two senders can reach it.
    wt::Child latecomer(AurxconfCommand("send " + later.Endpoint() + " --rate 200"));
    ASSERT_TRUE(latecomer.WaitForOutput("Ctrl+Alt+R", 20000)) << latecomer.Output();
    double a[3] = {};
    bool got = false;
    // Stops at the first datagram: up to 100 tries, each of which waits as long as 100 ms inside
    // Angles.
    for (int i = 0; i < 100 && !got; ++i)
        got = later.Angles(a);
    ASSERT_TRUE(got) << latecomer.Output();
    EXPECT_FALSE(AllZero(a)) << "a request from before its start is not its own";
    EXPECT_EQ(latecomer.Output().find("Centred"), std::string::npos) << latecomer.Output();
}

// The hot key, held while the publisher and a sender run: each centres
// itself, as Cursorlook does.
TEST_F(FreeTrack, CtrlAltRCentresThePublisherAndSend)
{
    Feed feed;
    UdpInput input;
    auto publisher = StartPublisher("--rate 200");
    wt::Child sender(AurxconfCommand("send " + input.Endpoint() + " --rate 200"));
    ASSERT_TRUE(sender.WaitForOutput("Ctrl+Alt+R", 20000)) << sender.Output();
    ASSERT_TRUE(publisher->WaitForOutput("Ctrl+Alt+R", 20000)) << publisher->Output();
    {
        // The keys stay down for this block only, until both programs have said that they centred,
        // and are released at its end so that they do not reach later tests.
        wt::HeldKeys keys({VK_CONTROL, VK_MENU, 'R'});
        EXPECT_TRUE(publisher->WaitForOutput("Centred: Ctrl+Alt+R.", 10000)) << publisher->Output();
        EXPECT_TRUE(sender.WaitForOutput("Centred: Ctrl+Alt+R.", 10000)) << sender.Output();
    }
    wt::Module client(wt::BinPath(kClient));
    auto getData = client.Get<GetDataFn>("FTGetData");
    ASSERT_TRUE(getData);
    // Frames and datagrams made before the centring may still come first.
    FTData frame = {};
    const ULONGLONG end = GetTickCount64() + 10000;
    auto centred = [&] { return frame.Yaw == 0.0f && frame.Pitch == 0.0f && frame.Roll == 0.0f; };
    // An empty frame would look centred before anything was read; the 1 forces at least one frame
    // to arrive.
    frame.Yaw = 1;
    // Sleeps only when there was no new frame, so old ones are passed over at once.
    while (!centred() && GetTickCount64() < end)
        if (!getData(&frame))
            Sleep(5);
    EXPECT_EQ(frame.Yaw, 0.0f);
    EXPECT_EQ(frame.Pitch, 0.0f);
    EXPECT_EQ(frame.Roll, 0.0f);
    // Starts away from 0 for the same reason as the frame above. Angles waits by itself when the
    // queue is empty, so the loop needs no Sleep.
    double a[3] = {1, 1, 1};
    // Ten seconds more than the game's frame had, so a slow first loop does not eat up the
    // sender's time.
    while (!AllZero(a) && GetTickCount64() < end + 10000)
        input.Angles(a);
    EXPECT_TRUE(AllZero(a)) << sender.Output();
}

TEST_F(FreeTrack, ACentreRequestWithNobodyListeningSaysSo)
{
    const wt::RunResult centre = wt::Run(AurxconfCommand("centre"), 20000);
    ASSERT_TRUE(centre.finished);
    // Nobody to answer is no error: the exit code is 0 and only the text tells the difference.
    EXPECT_EQ(centre.exitCode, 0u);
    EXPECT_NE(centre.out.find("no Aurivex program runs to answer it"), std::string::npos) << centre.out;
}

// The head turned 10 degrees; a profile's curve makes it 30.
const char* const kTurnCurve = "[Pitch]\r\nCurve = 10 30, 20 60\r\n";

// The fixed pose with another turn of the head. Tests compare it through FromHmd, so the position
// and the other two angles are checked as well.
HMDData Turned(double pitch)
{
    HMDData h = kFixedPose;
    h.Pitch = pitch;
    return h;
}

// A webcam tracker's path end to end: opentrack datagrams from a Linux
// program into Udp, the publisher's curve, the game's read.
TEST_F(FreeTrack, AGameReadsCurvedPosesFromAUdpTrackerThroughTheRealPublisher)
{
    // Wine shows the Linux root as drive Z:, which gives the native program a path that Windows
    // calls can use.
    const std::string sender = std::string("Z:") + AURX_NATIVE_SENDER;
    if (GetFileAttributesA(sender.c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "build the native tree first: " << sender;
    unsigned short port;
    {
        UdpInput free;  // a port nobody else uses, given back before Udp takes it
        port = static_cast<unsigned short>(std::stoi(free.Endpoint().substr(10)));
    }
    Use(wt::DriverFile("Udp"));
    // After Use, which deletes the whole configuration and this value with it.
    wt::SetDword("UdpPort", port);
    const std::string appData = TestAppData("udp");
    RemoveProfiles(appData);
    WriteText(ProfileFolder(appData) + "Default.ini", kTurnCurve);
    // 3 s of one pose, 200 datagrams a second: opentrack's yaw 10 (a turn
    // to the right) is Aurivex's Pitch -10.
    std::string cmd = "\"" + sender + "\" " + std::to_string(port) + " 600 1.5 -2 3 10 0 0 5";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    // CreateProcess takes the command line as a writable buffer, hence &cmd[0] and not c_str().
    ASSERT_TRUE(CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    auto publisher = StartPublisher("--rate 200", appData);
    EXPECT_TRUE(publisher->WaitForOutput("Profile: Default", 10000)) << publisher->Output();
    const GameRun game = RunGame(1000);
    WaitForSingleObject(pi.hProcess, 20000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    ASSERT_TRUE(game.finished) << game.out;
    ASSERT_GE(game.frames, 1) << game.out << publisher->Output();
    // The datagram as Aurivex sees it: 1.5, -2 and 3 cm become -0.015, -0.02 and 0.03 m.
    const HMDData seen = {-0.015, -0.02, 0.03, 0, -10, 0};
    HMDData curved = seen;
    // The curve's first point, 10 to 30, applied to the size of the angle with its sign kept. Only
    // this axis has a curve; the others pass unchanged.
    curved.Pitch = -30;
    ExpectPose(FromHmd(curved), game.yaw, game.pitch, game.roll, game.x, game.y, game.z);
    // The raw fields carry the pose from before the curve, so they still show -10.
    const FramePose raw = RawFromHmd(seen);
    ExpectPose(raw, game.raw[0], game.raw[1], game.raw[2], game.raw[3], game.raw[4], game.raw[5]);
}

// The game that registers chooses its profile; a mistake written into it
// later names the file and the line and changes nothing; --profile forces.
TEST_F(FreeTrack, TheGamesProfileAppliesAndAMistakeInItNamesItsLine)
{
    Feed feed;
    feed.Set(AURX_OK, Turned(-10));
    const std::string appData = TestAppData("games");
    RemoveProfiles(appData);
    const std::string folder = ProfileFolder(appData);
    // A profile with nothing but a comment in it has no curve, so poses pass as they are.
    WriteText(folder + "Default.ini", "; 1:1\r\n");
    WriteText(folder + "DCS.ini", std::string("[Profile]\r\nGames = 4711\r\n") + kTurnCurve);
    {
        auto publisher = StartPublisher("--rate 200", appData);
        EXPECT_TRUE(publisher->WaitForOutput("Profile: Default (no other profile names the game", 10000))
            << publisher->Output();
        // This game reports number 0, which no profile names, so Default applies and -10 stays
        // -10.
        GameRun game = RunGame(300);
        ExpectPose(FromHmd(Turned(-10)), game.yaw, game.pitch, game.roll, game.x, game.y, game.z);

        // The game runs for 1500 ms because the switch happens while it polls: its number must
        // first reach the publisher, which then has to write the curved pose.
        game = RunGame(1500, 4711);
        EXPECT_TRUE(publisher->WaitForOutput("Profile: DCS, for FreeTrack game number 4711.", 10000))
            << publisher->Output();
        ExpectPose(FromHmd(Turned(-30)), game.yaw, game.pitch, game.roll, game.x, game.y, game.z);

        // The game stays registered: its number stays in the mapping.
        WriteText(folder + "DCS.ini", "[Profile]\r\nGames = 4711\r\n[Pitch]\r\nCurve = 10 30, 20\r\n");
        EXPECT_TRUE(publisher->WaitForOutput(folder + "DCS.ini: line 4", 10000)) << publisher->Output();
        EXPECT_TRUE(publisher->WaitForOutput("the version read before (if there was one) stays in use", 10000));
        // A new angle tells the two outcomes apart: with the old curve still in use -20 becomes
        // -60, without a curve it would stay -20. It also makes a new frame, which an unchanged
        // pose would not.
        feed.Set(AURX_OK, Turned(-20));
        game = RunGame(500, 4711);
        ExpectPose(FromHmd(Turned(-60)), game.yaw, game.pitch, game.roll, game.x, game.y, game.z);
    }
    // The runs below go through wt::Run and not StartPublisher, so they need the test's APPDATA
    // set for them here.
    const AppDataForChildren scope(appData);
    const wt::RunResult broken = wt::Run(AurxconfCommand("freetrack --profile dcs"), 20000);
    // With --profile there is no earlier version to fall back on, so a profile that does not read
    // ends the program with code 2.
    EXPECT_EQ(broken.exitCode, 2u) << broken.out;
    EXPECT_NE(broken.out.find("the profile dcs does not read: " + folder + "DCS.ini: line 4"), std::string::npos)
        << broken.out;
    // Now without a Games line: --profile has to apply it although no game number leads to it. The
    // feed still holds -20, hence the -60 below.
    WriteText(folder + "DCS.ini", kTurnCurve);
    {
        auto forced = StartPublisher("--rate 200 --profile dcs", appData);
        EXPECT_TRUE(forced->WaitForOutput("Profile: DCS (--profile).", 10000)) << forced->Output();
        const GameRun game = RunGame(300);
        ExpectPose(FromHmd(Turned(-60)), game.yaw, game.pitch, game.roll, game.x, game.y, game.z);
    }
    const wt::RunResult missing = wt::Run(AurxconfCommand("freetrack --profile Nope"), 20000);
    EXPECT_EQ(missing.exitCode, 2u) << missing.out;
    EXPECT_NE(missing.out.find("there is no profile Nope (" + folder + "Nope.ini)"), std::string::npos) << missing.out;
}

// A profile written in two halves, as a slow editor saves: the half is not
// applied, the whole is, soon after the writer is done.
// The profile's own centre in the real publisher: CentreOnStart takes the
// first pose; AutoCentre (no rest, a fast glide) takes a head resting off
// the centre back to it, and holds a look beyond its cone unchanged.
TEST_F(FreeTrack, AProfileCentresOnStartAndGlidesBackToARestingHead)
{
    Feed feed;
    feed.Set(AURX_OK, Turned(-10));
    const std::string appData = TestAppData("centre");
    RemoveProfiles(appData);
    const std::string folder = ProfileFolder(appData);
    WriteText(folder + "Default.ini", "[Centre]\r\nCentreOnStart = 1\r\n");
    wt::Module client(wt::BinPath(kClient));
    auto getData = client.Get<GetDataFn>("FTGetData");
    ASSERT_TRUE(getData);
    // Waits (at most 10 s) until the game's frame is the pose wanted.
    auto reads = [&](const HMDData& want) {
        const FramePose w = FromHmd(want);
        FTData frame = {};
        for (int i = 0; i < 2000; ++i) {
            if (getData(&frame) && std::fabs(frame.Yaw - w.Yaw) < 1e-5 && std::fabs(frame.Pitch - w.Pitch) < 1e-5 &&
                std::fabs(frame.Roll - w.Roll) < 1e-5)
                return true;
            Sleep(5);
        }
        ADD_FAILURE() << "the game read yaw " << frame.Yaw << " pitch " << frame.Pitch << " roll " << frame.Roll;
        return false;
    };
    HMDData centred = kFixedPose;
    centred.Yaw = centred.Pitch = centred.Roll = 0;
    {
        auto publisher = StartPublisher("", appData);
        EXPECT_TRUE(reads(centred)) << publisher->Output();
        HMDData turned = centred;
        turned.Pitch = -5;
        feed.Set(AURX_OK, Turned(-15));
        EXPECT_TRUE(reads(turned)) << "from the first pose on: " << publisher->Output();
    }
    WriteText(folder + "Default.ini",
              "[Centre]\r\nAutoCentre = 1\r\nAutoCentreCone = 20\r\nAutoCentreRest = 0\r\nAutoCentreSpeed = 90\r\n");
    // A head 10 degrees off to the side, within the cone: the centre glides there.
    HMDData off = centred;
    off.Pitch = -10;
    feed.Set(AURX_OK, off);
    auto publisher = StartPublisher("", appData);
    EXPECT_TRUE(reads(centred)) << "the resting head glides to the centre: " << publisher->Output();
    // A look 50 degrees further, beyond the cone: followed as it is, the
    // centre staying where it glided to.
    HMDData look = centred;
    look.Pitch = -60;
    feed.Set(AURX_OK, look);
    HMDData aside = centred;
    aside.Pitch = -50;
    EXPECT_TRUE(reads(aside)) << publisher->Output();
    Sleep(300);
    EXPECT_TRUE(reads(aside)) << "a look beyond the cone is not followed";
}

// A profile written in two halves, as a slow editor saves: the half is not
// applied, the whole is, soon after the writer is done.
TEST_F(FreeTrack, AProfileWrittenInTwoHalvesIsAppliedWhole)
{
    Feed feed;
    feed.Set(AURX_OK, Turned(-10));
    const std::string appData = TestAppData("halves");
    RemoveProfiles(appData);
    const std::string folder = ProfileFolder(appData);
    WriteText(folder + "Default.ini", "; 1:1\r\n");
    auto publisher = StartPublisher("--rate 200", appData);
    ASSERT_TRUE(publisher->WaitForOutput("Profile: Default", 10000)) << publisher->Output();

    wt::Module client(wt::BinPath(kClient));
    auto getData = client.Get<GetDataFn>("FTGetData");
    ASSERT_TRUE(getData);
    // The only two yaws that may ever reach the game. They are compared exactly, which works
    // because the expected values come from the same FromHmd and the curve's point gives 30
    // itself.
    const float oneToOne = FromHmd(Turned(-10)).Yaw, curved = FromHmd(Turned(-30)).Yaw;
    FTData frame = {};
    int others = 0;
    // Polls for up to ms, counting frames that are neither 1:1 nor curved.
    auto pollUntil = [&](float want, int ms) {
        bool seen = false;
        for (int i = 0; i < ms && !seen; ++i) {
            if (getData(&frame)) {
                seen = frame.Yaw == want;
                // Runs for each frame in every phase of the test, so a pose made from a half-read
                // curve is caught whenever it shows up.
                others += frame.Yaw != oneToOne && frame.Yaw != curved;
            }
            Sleep(1);
        }
        return seen;
    };
    ASSERT_TRUE(pollUntil(oneToOne, 10000));

    // Kept open across both writes, as a slow editor would. Others may open the file for reading,
    // but an open that does not share writing fails until the handle is closed.
    HANDLE f = CreateFileA((folder + "Default.ini").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0,
                           nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    const std::string whole = "[Pitch]\r\nCurve = 10 30, 20 60\r\n";
    const size_t half = whole.find(" 60");
    DWORD n = 0;
    WriteFile(f, whole.data(), static_cast<DWORD>(half), &n, nullptr);
    FlushFileBuffers(f);
    // Here the timeout is the success: for 300 ms no curved frame may come.
    EXPECT_FALSE(pollUntil(curved, 300)) << "half a curve is never applied";
    WriteFile(f, whole.data() + half, static_cast<DWORD>(whole.size() - half), &n, nullptr);
    CloseHandle(f);
    // Taken for the printed figure only; no check depends on how long the publisher took within
    // its 10 s.
    const double written = static_cast<double>(GetTickCount());
    EXPECT_TRUE(pollUntil(curved, 10000)) << publisher->Output();
    std::printf("applied %.0f ms after the second half was written\n", GetTickCount() - written);
    EXPECT_EQ(others, 0);
    EXPECT_TRUE(publisher->WaitForOutput("Profiles read again (Default changed).", 10000)) << publisher->Output();
    // Applying the whole file is not enough: no complaint about the half may have been printed on
    // the way.
    EXPECT_EQ(publisher->Output().find("does not read"), std::string::npos) << publisher->Output();
    EXPECT_EQ(publisher->Output().find("line 2"), std::string::npos) << "a file being written is no mistake";
}

}  // namespace
