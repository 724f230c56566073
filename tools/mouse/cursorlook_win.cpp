// Cursorlook: turns the HMD's angles into relative pointer movement. Reads
// its settings from Config.ini beside the executable and the path of Aurx
// from the registry, then polls Aurx until told to stop, flat out or at the
// rate set; the keys of Keys.ini (Ctrl+Alt+R and Ctrl+Alt+P by default) and
// the session's centre request re-centre and pause, a changed Config.ini or profile applies within half a
// second, and standard input takes the control channel's commands
// (cursorlook_control.h). Standard output carries the start-up messages and
// the channel's replies; hints go to standard error.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shlwapi.h>

#include <cstdio>
#include <memory>

#include "aurx_client_win.h"
#include "centre_request_win.h"
#include "config.h"
#include "driver_load_win.h"
#include "cursorlook_control.h"
#include "cursorlook_loop.h"
#include "encoding.h"
#include "folder_watch_win.h"
#include "ini_file.h"
#include "keys_win.h"
#include "outside_win.h"
#include "auto_centre.h"
#include "profile_folder_win.h"
#include "receiver_diagnosis.h"
#include "registry_win.h"
#include "settings_watch_win.h"
#include "udp_settings.h"

using namespace aurx::cursorlook;
using aurx::ini::IniFile;
using aurx::win32::SteadySeconds;

namespace {

// Written once; the loop only changes dx and dy, so it allocates nothing.
INPUT g_mouseInput;
bool g_toldBlocked;

// Hints for the person at the console, apart from the messages scripts read:
// UTF-8 into a pipe (the window reads it so), as characters onto a console,
// whose code page is seldom UTF-8.
void Tell(const char* text)
{
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode, written;
    if (GetConsoleMode(err, &mode)) {
        const std::wstring wide = aurx::win32::WideFromUtf8(text);
        WriteConsoleW(err, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void SendMove(int32_t dx, int32_t dy)
{
    g_mouseInput.mi.dx = dx;
    g_mouseInput.mi.dy = dy;
    // Windows injects nothing into a window of higher rights, and says so
    // only by this count.
    if (SendInput(1, &g_mouseInput, sizeof(INPUT)) == 0 && !g_toldBlocked) {
        g_toldBlocked = true;
        Tell(
            "the window in front runs as administrator, so Windows blocks Cursorlook's moves; "
            "run Cursorlook as administrator too\n");
    }
}

// The system's acceleration scales relative moves by their speed; the
// setting is the user's, so Cursorlook only says where it is.
void TellPointerSettings()
{
    int mouse[3] = {0, 0, 0};  // thresholds 1 and 2, acceleration
    if (SystemParametersInfoW(SPI_GETMOUSE, 0, mouse, 0) && mouse[2] != 0)
        // The arrows as UTF-8 bytes, whatever the compiler's own character set.
        Tell(
            "Windows pointer acceleration is on (\"Enhance pointer precision\"): each move is scaled by the system, "
            "so the pointer drifts from where the head points. Turn it off in Settings \xE2\x86\x92 Mouse "
            "\xE2\x86\x92 Additional mouse options \xE2\x86\x92 Pointer Options (under Wine: wine reg add "
            "\"HKCU\\Control Panel\\Mouse\" /v MouseSpeed /d 0 /f)\n");
}

// Messages go out byte for byte, as people and scripts read them; flushed at
// once because the loop that follows may never return.
void Say(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void TellHints(const IniFile& ini)
{
    for (const ConfigHint& hint : CheckConfig(ini))
        Tell(HintText(hint).c_str());
}

// Start-up up to the loop; false (with its message printed) on failure. The
// messages stay byte for byte as scripts know them, whatever the verdict.
bool StartUp(AurxEntries& aurx)
{
    using aurx::client::ClientVerdict;
    aurx::client::AurxClient found = aurx::client::FindClientAurx(aurx::client::Unnamed::Fail);
    if (found.verdict == ClientVerdict::NoValue) {
        Say("ERROR: Aurivex library path not found");
        return false;
    }
    aurx::client::AurxClient client;
    if (found.verdict != ClientVerdict::Loaded) {
        Say("Aurivex library not found");  // no line end: the next message follows on this line
    } else {
        client = aurx::client::LoadAurxAt(found.path);
        if (client.verdict == ClientVerdict::LoadFailed) {
            Say("ERROR: unable to load DLL\n");
            return false;
        }
        client.module.Release();  // never unloaded
        aurx.getHMDData = client.functions.getHMD;
        aurx.setCentering = client.functions.setCentering;
    }
    if (!aurx.getHMDData) {
        Say("ERROR: unable to find GetHMDData DLL function\n");
        return false;
    }
    if (!aurx.setCentering) {
        Say("ERROR: unable to find SetCentering DLL function\n");
        return false;
    }
    return true;
}

// The ANSI path's folder, as the folder watcher takes it.
std::wstring FolderOf(const std::string& path)
{
    size_t slash = path.rfind('\\');
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    int n = MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, nullptr, 0);
    std::wstring wide(n > 0 ? n : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, &wide[0], n);
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

// The loop and what changes it: the pause, the settings and the profile's
// curves, the HMD's presence, the centre request and the control channel.

// The profile's AutoCentre: every read of the loop passes through ReadShifted,
// which glides a centre of its own and takes it off the angles; every
// centring (Ctrl+Alt+R, a request) through CentreShifted, which drops it.
struct ProfileCentre {
    AurxGetHMDData read = nullptr;
    AurxSetCentering centre = nullptr;
    aurx::pipeline::AutoCentre glide;
    PointerCurves curves;
    double shift[3] = {};  // Yaw, Pitch, Roll
};
ProfileCentre g_profileCentre;

int32_t AURX_CALL ReadShifted(HMDData* hmd)
{
    ProfileCentre& c = g_profileCentre;
    const int32_t r = c.read(hmd);
    if (r != AURX_OK || !c.glide.On())
        return r;
    const double angles[3] = {hmd->Yaw, hmd->Pitch, hmd->Roll};
    // The pointer steers by the negated Pitch and Roll through their curves;
    // Yaw moves nothing.
    c.glide.Update(angles, SteadySeconds(), c.shift, [&c](int i, double angle) {
        return i == 1 ? c.curves.pitch.Apply(-angle) : i == 2 ? c.curves.roll.Apply(-angle) : 0.0;
    });
    hmd->Yaw = aurx::pipeline::WrapDegrees(hmd->Yaw - c.shift[0]);
    hmd->Pitch = aurx::pipeline::WrapDegrees(hmd->Pitch - c.shift[1]);
    hmd->Roll = aurx::pipeline::WrapDegrees(hmd->Roll - c.shift[2]);
    return r;
}

int32_t AURX_CALL CentreShifted(int32_t device)
{
    ProfileCentre& c = g_profileCentre;
    c.shift[0] = c.shift[1] = c.shift[2] = 0;
    c.glide.Restart();
    return c.centre(device);
}

class Loop {
public:
    Loop(const AurxEntries& aurx, const IniFile& settings, const CursorlookConfig& config, bool present,
         aurx::keys::Keys& keys)
        : aurx_(Shifted(aurx)),
          keys_(keys),
          iniPath_(settings.Path()),
          sections_(settings.Sections()),
          config_(config),
          configWatch_(FolderOf(settings.Path())),
          reported_(present)
    {
        LoadProfile(SteadySeconds());
        steering_ = Steering(Axes(config), config.comfort, curves_);
        Pace();
        // Requests made before this are not ours; without the block only
        // Ctrl+Alt+R centres.
        centre_.Open();
        aurx::LoadVerdict choice;
        if (aurx::ReadDriverChoice(&choice) && _stricmp(choice.file.c_str(), aurx::udp::kUdpFile) == 0)
            udpWatch_.reset(new aurx::udp::SettingsWatch());
    }

    // Runs until the stop command; answers the exit code.
    int Run()
    {
        for (;;) {
            const aurx::keys::PassControls keys = keys_.Pass(SteadySeconds(), &said_);
            for (const std::string& line : said_)
                Tell((line + "\n").c_str());
            said_.clear();
            if (keys.centrePressed) {
                // The programs that do not read the keys (the window) centre too.
                aurx::centre::RequestCentre();
                centre_.Pending();  // our own
            }
            // The profile's CentreOnStart: the first pose read is the centre,
            // before it steers the pointer.
            if (!readAPose_ && aurx_.getHMDData(&hmd_) == AURX_OK) {
                readAPose_ = true;
                if (centreOnStart_)
                    aurx_.setCentering(0);
            }
            hotKeys_.centre = keys.centre;
            hotKeys_.zero = keys.zero;
            PassResult pass = LoopPass(aurx_, hmd_, steering_, hotKeys_, SendMove);
            if (centre_.Pending()) {
                aurx_.setCentering(0);
                steering_.Centred();
            }
            if (keys.pauseFlips % 2) {
                userPaused_ = !userPaused_;
                Hold();
                Changed();
            }
            if (keyHeld_ != !keys.follow) {
                keyHeld_ = !keys.follow;
                Hold();
            }
            if (pass.present != reported_)
                Presence(pass.present);
            else
                presenceSince_ = -1;
            // The watchers look at their notification only every 50 ms.
            double now = SteadySeconds();
            if (configWatch_.Due(now) || (configRetry_ && now >= configRetryAt_))
                ReadConfig(now);
            if (profileWatch_ && profileWatch_->Due(now))
                ReloadProfile(now);
            if (udpWatch_ && now >= udpCheckAt_)
                SayUdpChange(now);
            if (CommandsPending() && !Obey(now))
                return 0;
            if (timer_)
                timer_->WaitForNextPass();
        }
    }

private:
    static MouseAxes Axes(const CursorlookConfig& config)
    {
        MouseAxes axes;
        axes.sensX = config.sensX;
        axes.sensY = config.sensY;
        return axes;
    }

    void Pace()
    {
        timer_.reset();
        if (config_.comfort.rate > 0)
            timer_.reset(new aurx::win32::Pacer(config_.comfort.rate));
    }

    RunState State() const { return userPaused_ ? RunState::Paused : RunState::Running; }

    // The pointer holds while paused and while HoldToTrack is bound and not
    // held; it moves on from the pose of the moment either ends.
    void Hold()
    {
        if (steering_.Paused() != (userPaused_ || keyHeld_))
            steering_.TogglePause();
    }

    // The pause toggled: people read stderr, a controller the state line.
    void Changed()
    {
        std::string resumes;
        for (const aurx::keys::Binding& b : keys_.Bindings())
            if (b.action == aurx::keys::Action::Pause)
                for (const aurx::keys::Input& input : b.inputs)
                    resumes += (resumes.empty() ? "" : " or ") + aurx::keys::InputName(input);
        Tell(userPaused_ ? ("Cursorlook paused" + (resumes.empty() ? "" : ": " + resumes + " resumes") + ".\n").c_str()
                         : "Cursorlook resumed.\n");
        if (answering_)
            Say(StateReply(State()));
    }

    // Udp takes up a changed UdpPort or UdpAddress by itself: say so.
    void SayUdpChange(double now)
    {
        udpCheckAt_ = now + 0.1;
        aurx::udp::SettingsReading values;
        if (udpWatch_->Changed(&values))
            Tell((aurx::udp::SettingsTakenUpText(values.Ok(), values.values) + "\n").c_str());
    }

    // A change of presence is told once it has held for a moment, so a
    // tracker that drops a frame now and then does not fill the console.
    void Presence(bool present)
    {
        int64_t now = aurx::win32::SteadyTicks();
        if (presenceSince_ < 0) {
            presenceSince_ = now;
            return;
        }
        if (now - presenceSince_ < aurx::win32::SteadyTicksPerSecond() / 4)
            return;
        reported_ = present;
        presenceSince_ = -1;
        Tell(present ? "HMD found: mouse movement activated.\n"
                     : "HMD lost: the driver reports no HMD now; check that the tracker runs. Cursorlook goes on "
                       "and follows the HMD again when it is back.\n");
    }

    // False when told to stop.
    bool Obey(double now)
    {
        for (ControlCommand command : TakeCommands()) {
            answering_ = true;
            switch (command) {
            case ControlCommand::Pause:
            case ControlCommand::Resume:
                if (userPaused_ != (command == ControlCommand::Pause)) {
                    userPaused_ = !userPaused_;
                    Hold();
                    Changed();
                } else {
                    Say(StateReply(State()));
                }
                break;
            case ControlCommand::Reload:
                ++reloadsAsked_;
                ReadConfig(now);
                break;
            case ControlCommand::State:
                Say(StateReply(State()));
                break;
            case ControlCommand::Stop:
                Say(StateReply(RunState::Stopped));
                Tell("Cursorlook stopped.\n");
                return false;
            case ControlCommand::Unknown:
                Say(kUnknownCommandReply);
                break;
            }
        }
        return true;
    }

    // Reads Config.ini; one that another program is still writing is read
    // again shortly, however long that takes, and never applied in part.
    void ReadConfig(double now)
    {
        std::string text;
        ReadOutcome outcome = ReadSettingsText(iniPath_, &text);
        if (outcome == ReadOutcome::Busy) {
            configWatch_.Read(now, false);
            if (!configRetry_)
                busySince_ = now;
            configRetry_ = true;
            configRetryAt_ = now + 0.1;
            if (!toldBusy_ && now - busySince_ >= 2) {
                toldBusy_ = true;
                Tell("Config.ini is held open by another program; Cursorlook reads it once that program closes it\n");
            }
            return;
        }
        configWatch_.Read(now, true);
        configRetry_ = toldBusy_ = false;
        Apply(text, reloadsAsked_ > 0, now);  // a missing file is an empty one
        // One reply for each reload, however many one read answers.
        for (; reloadsAsked_ > 0; --reloadsAsked_)
            Say(StateReply(State()));
    }

    // A fresh read of Config.ini: applied when it differs from what is in
    // effect, or when the reload command asked for it.
    void Apply(const std::string& text, bool requested, double now)
    {
        IniFile fresh;
        fresh.Parse(text);
        bool changed = fresh.Sections() != sections_;
        if (!changed && !requested)
            return;
        sections_ = fresh.Sections();
        CursorlookConfig config = aurx::cursorlook::ReadConfig(fresh);
        std::string said = changed ? "Config.ini changed: " : "Config.ini read again: ";
        Tell((said + DescribeConfig(config, iniPath_, sections_.empty())).c_str());
        TellHints(fresh);
        bool rate = config.comfort.rate != config_.comfort.rate;
        config_ = config;
        LoadProfile(now);
        Restart();
        if (rate)
            Pace();
    }

    // A new steering that starts from the pose of its first pass, as after
    // a pause, so new settings move nothing by themselves.
    void Restart()
    {
        bool paused = steering_.Paused();
        steering_ = Steering(Axes(config_), config_.comfort, curves_);
        steering_.TogglePause();
        if (!paused)
            steering_.TogglePause();
    }

    // The curves of the profile Config.ini names, and a watch on its folder.
    void LoadProfile(double now)
    {
        if (config_.profile.empty()) {
            profileWatch_.reset();
            curves_ = PointerCurves();
            profileName_.clear();
            return;
        }
        if (!profileWatch_)
            profileWatch_.reset(new aurx::pipeline::FolderWatch(profiles_.Path()));
        if (config_.profile != profileName_)
            curves_ = PointerCurves();  // another profile: nothing of the last one stays
        profileName_ = config_.profile;
        UseProfile(now, true);
    }

    void ReloadProfile(double now)
    {
        if (UseProfile(now, false))
            Restart();
    }

    // True when the curves changed; said when they did, or always when
    // tell. A profile that does not read keeps the curves in effect.
    bool UseProfile(double now, bool tell)
    {
        aurx::pipeline::Profile profile;
        aurx::pipeline::LoadResult load = profiles_.Load(profileName_, profile);
        std::string name = "Profile " + profileName_;
        if (!load.ok()) {
            // A file being saved reads as empty or not at all: again shortly.
            bool again = load.result == aurx::pipeline::StoreResult::ReadFailed ||
                         (load.result == aurx::pipeline::StoreResult::ParseFailed &&
                          load.parse.error == aurx::pipeline::ProfileError::Empty);
            if (profileWatch_)
                profileWatch_->Read(now, !again);
            if (again)
                return false;
            std::string why = load.result == aurx::pipeline::StoreResult::NotFound  ? "there is no such file"
                              : load.result == aurx::pipeline::StoreResult::BadName ? "that is no profile name"
                                                                                    : DescribeProfileError(load.parse);
            Tell((name + " (" + ProfileFile() + "): " + why + "; the pointer keeps " +
                  (curves_.pitch.Active() || curves_.roll.Active() ? "the curves it had" : "moving without curves") +
                  "\n")
                     .c_str());
            return false;
        }
        if (profileWatch_)
            profileWatch_->Read(now, true);
        using aurx::pipeline::Axis;
        PointerCurves curves;
        curves.pitch = aurx::pipeline::AxisCurve(profile[Axis::Pitch].curve, profile[Axis::Pitch].negativeCurve);
        curves.roll = aurx::pipeline::AxisCurve(profile[Axis::Roll].curve, profile[Axis::Roll].negativeCurve);
        bool same =
            profile[Axis::Pitch].curve == curvePoints_[0] && profile[Axis::Pitch].negativeCurve == curvePoints_[1] &&
            profile[Axis::Roll].curve == curvePoints_[2] && profile[Axis::Roll].negativeCurve == curvePoints_[3];
        curvePoints_[0] = profile[Axis::Pitch].curve;
        curvePoints_[1] = profile[Axis::Pitch].negativeCurve;
        curvePoints_[2] = profile[Axis::Roll].curve;
        curvePoints_[3] = profile[Axis::Roll].negativeCurve;
        curves_ = curves;
        centreOnStart_ = profile.centre.onStart;
        g_profileCentre.glide.Configure(profile.centre);
        g_profileCentre.curves = curves;
        const char* what = curves.pitch.Active() && curves.roll.Active() ? "curves for Pitch and Roll"
                           : curves.pitch.Active()                       ? "a curve for Pitch, Roll as it is"
                           : curves.roll.Active()                        ? "a curve for Roll, Pitch as it is"
                                                                         : "no curves for Pitch or Roll: 1:1";
        // The folder holds other profiles too: their changes say nothing.
        if (tell || !same)
            Tell((name + " (" + ProfileFile() + "): " + what + "\n").c_str());
        return !same;
    }

    static AurxEntries Shifted(const AurxEntries& aurx)
    {
        g_profileCentre.read = aurx.getHMDData;
        g_profileCentre.centre = aurx.setCentering;
        return {ReadShifted, CentreShifted};
    }

    std::string ProfileFile() const
    {
        std::wstring w = profiles_.FileOf(profileName_);
        int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string s(n > 0 ? n : 1, '\0');
        if (n > 0)
            WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
        s.resize(strlen(s.c_str()));
        return s;
    }

    AurxEntries aurx_;
    aurx::keys::Keys& keys_;
    std::vector<std::string> said_;
    bool userPaused_ = false, keyHeld_ = false;  // the pause, and HoldToTrack bound but not held
    std::string iniPath_;
    std::map<std::string, IniFile::Section> sections_;
    CursorlookConfig config_;
    aurx::pipeline::FolderWatch configWatch_;
    bool configRetry_ = false, toldBusy_ = false;
    double configRetryAt_ = 0, busySince_ = 0;
    aurx::pipeline::ProfileFolder profiles_;
    std::unique_ptr<aurx::pipeline::FolderWatch> profileWatch_;
    std::string profileName_;
    aurx::pipeline::CurvePoints curvePoints_[4];  // Pitch, its negative side, Roll, its negative side
    PointerCurves curves_;
    bool centreOnStart_ = false, readAPose_ = false;
    Steering steering_{MouseAxes(), ComfortSettings()};
    HotKeys hotKeys_;
    aurx::centre::Listener centre_;
    HMDData hmd_ = {};
    std::unique_ptr<aurx::win32::Pacer> timer_;
    std::unique_ptr<aurx::udp::SettingsWatch> udpWatch_;  // while Udp is the driver
    double udpCheckAt_ = 0;
    bool reported_;
    int64_t presenceSince_ = -1;
    bool answering_ = false;  // a command has come: state changes are announced
    int reloadsAsked_ = 0;
};

}  // namespace

int main()
{
    // No CR before each LF: the bytes are the messages as written.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleTitleW(L"Aurivex Cursorlook");

    IniFile settings("Config.ini");  // beside the executable, whatever the current folder
    const CursorlookConfig config = ReadConfig(settings);
    AurxEntries aurx = {nullptr, nullptr};
    if (!StartUp(aurx))
        return 1;

    HMDData hmd = {};
    bool present = aurx.getHMDData(&hmd) == AURX_OK;
    Say(present ? "HMD found, mouse movement activated.\n" : "HMD not found.\n");
    aurx::keys::Keys keys(true);
    std::vector<std::string> said;
    keys.Start(SteadySeconds(), &said);
    Tell(keys.Bindings() == aurx::keys::DefaultBindings(true)
             ? "Cursorlook hot keys: Ctrl+Alt+R centres, Ctrl+Alt+P pauses and resumes.\n"
             : ("Cursorlook hot keys: " + aurx::keys::BindingsText(keys.Bindings()) + ".\n").c_str());
    for (const std::string& line : said)
        Tell((line + "\n").c_str());
    Tell(DescribeConfig(config, settings.Path(), settings.Sections().empty()).c_str());
    TellHints(settings);
    TellPointerSettings();

    g_mouseInput.type = INPUT_MOUSE;
    g_mouseInput.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_MOVE_NOCOALESCE;
    Loop loop(aurx, settings, config, present, keys);
    StartCommandReader();
    return loop.Run();
}
