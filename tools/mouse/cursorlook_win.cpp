// Cursorlook: turns the HMD's angles into relative pointer movement. Reads
// its settings from Config.ini beside the executable and the path of Aurx
// from the registry, then polls Aurx until told to stop, flat out or at the
// rate set; Ctrl+Alt+R and the session's centre request re-centre,
// Ctrl+Alt+P pauses, a changed Config.ini applies at once, and standard
// input takes the control channel's commands (cursorlook_control.h). Standard output carries the start-up messages and
// the channel's replies; hints go to standard error.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shlwapi.h>

#include <cstdio>
#include <memory>

#include "centre_request_win.h"
#include "config.h"
#include "cursorlook_control.h"
#include "cursorlook_loop.h"
#include "ini_file.h"
#include "outside_win.h"
#include "registry_win.h"

using namespace cursorlook;

namespace {

// Written once; the loop only changes dx and dy, so it allocates nothing.
INPUT g_mouseInput;
bool g_toldBlocked;

// Hints for the person at the console, apart from the messages scripts read.
void Tell(const char* text)
{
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

// The system's acceleration scales relative moves by their speed.
void TellPointerSettings()
{
    int mouse[3] = {0, 0, 0};  // thresholds 1 and 2, acceleration
    if (SystemParametersInfoW(SPI_GETMOUSE, 0, mouse, 0) && mouse[2] != 0)
        Tell("Windows pointer acceleration is on: each move is scaled by the system\n");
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

// Start-up up to the loop; false (with its message printed) on failure.
bool StartUp(AurxEntries& aurx)
{
    wchar_t path[aurx::kWideBufferBytes / 2] = L"";
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, aurx::kKeyPathW, 0, aurx::kKeyAccess, &key) == ERROR_SUCCESS) {
        LONG verdict = aurx::QueryWide(key, aurx::kLibraryValueW, path);
        RegCloseKey(key);
        if (verdict != 0) {
            Say("ERROR: Aurivex library path not found");
            return false;
        }
    }

    HMODULE library = nullptr;
    if (!path[0] || !PathFileExistsW(path)) {
        Say("Aurivex library not found");  // no line end: the next message follows on this line
    } else {
        library = LoadLibraryW(path);  // never unloaded
        if (!library) {
            Say("ERROR: unable to load DLL\n");
            return false;
        }
        aurx.getHMDData =
            reinterpret_cast<AurxGetHMDData>(reinterpret_cast<void (*)()>(GetProcAddress(library, "GetHMDData")));
        aurx.setCentering =
            reinterpret_cast<AurxSetCentering>(reinterpret_cast<void (*)()>(GetProcAddress(library, "SetCentering")));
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

// The loop and what changes it: the pause, the settings, the HMD's
// presence and the control channel.
class Loop {
public:
    Loop(const AurxEntries& aurx, const IniFile& settings, const CursorlookConfig& config, bool present)
        : aurx_(aurx),
          iniPath_(settings.Path()),
          sections_(settings.Sections()),
          config_(config),
          steering_(Axes(config), config.comfort),
          reported_(present)
    {
        Pace();
        // Requests made before this are not ours; without the block only
        // Ctrl+Alt+R centres.
        centre_.Open();
    }

    // Runs until the stop command; answers the exit code.
    int Run()
    {
        for (;;) {
            PassResult pass = LoopPass(aurx_, hmd_, steering_, keys_, SendMove);
            if (centre_.Pending())
                aurx_.setCentering(0);
            if (pass.event != PassEvent::None)
                Changed();
            if (pass.present != reported_)
                Presence(pass.present);
            else
                presenceSince_ = -1;
            if (OutsidePending() && !TakeNews())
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
            timer_.reset(new PassTimer(config_.comfort.rate));
    }

    RunState State() const { return steering_.Paused() ? RunState::Paused : RunState::Running; }

    // The pause toggled: people read stderr, a controller the state line.
    void Changed()
    {
        Tell(steering_.Paused() ? "Cursorlook paused: Ctrl+Alt+P resumes.\n" : "Cursorlook resumed.\n");
        if (answering_)
            Say(StateReply(State()));
    }

    // A change of presence is told once it has held for a moment, so a
    // tracker that drops a frame now and then does not fill the console.
    void Presence(bool present)
    {
        int64_t now = Ticks();
        if (presenceSince_ < 0) {
            presenceSince_ = now;
            return;
        }
        if (now - presenceSince_ < TicksPerSecond() / 4)
            return;
        reported_ = present;
        presenceSince_ = -1;
        Tell(present ? "HMD found: mouse movement activated.\n"
                     : "HMD lost: the driver reports no HMD now; check that the tracker runs. Cursorlook goes on "
                       "and follows the HMD again when it is back.\n");
    }

    // False when told to stop.
    bool TakeNews()
    {
        OutsideNews news = TakeOutsideNews();
        if (news.configBusy)
            Tell("Config.ini is held open by another program; Cursorlook reads it once that program closes it\n");
        if (news.configRead)
            Apply(news.configText, news.readRequested);
        for (ControlCommand command : news.commands) {
            answering_ = true;
            switch (command) {
            case ControlCommand::Pause:
            case ControlCommand::Resume:
                if (steering_.Paused() != (command == ControlCommand::Pause)) {
                    steering_.TogglePause();
                    Changed();
                } else {
                    Say(StateReply(State()));
                }
                break;
            case ControlCommand::Reload:
                ++readsAsked_;
                RequestConfigRead();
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

    // A fresh read of Config.ini: applied when it differs from what is in
    // effect, or when the reload command asked for it.
    void Apply(const std::string& text, bool requested)
    {
        IniFile fresh;
        fresh.Parse(text);
        bool changed = fresh.Sections() != sections_;
        if (changed || requested) {
            sections_ = fresh.Sections();
            CursorlookConfig config = ReadConfig(fresh);
            std::string said = changed ? "Config.ini changed: " : "Config.ini read again: ";
            Tell((said + DescribeConfig(config, iniPath_, sections_.empty())).c_str());
            TellHints(fresh);
            Use(config);
        }
        // One reply for each reload, however many one read answers.
        for (; requested && readsAsked_ > 0; --readsAsked_)
            Say(StateReply(State()));
    }

    void Use(const CursorlookConfig& config)
    {
        bool rate = config.comfort.rate != config_.comfort.rate;
        config_ = config;
        // The new steering starts from the pose of its first pass, as after a
        // pause, so new sensitivities move nothing by themselves.
        bool paused = steering_.Paused();
        steering_ = Steering(Axes(config), config.comfort);
        steering_.TogglePause();
        if (!paused)
            steering_.TogglePause();
        if (rate)
            Pace();
    }

    AurxEntries aurx_;
    std::string iniPath_;
    std::map<std::string, IniFile::Section> sections_;
    CursorlookConfig config_;
    Steering steering_;
    HotKeys keys_;
    aurx::centre::Listener centre_;
    HMDData hmd_ = {};
    std::unique_ptr<PassTimer> timer_;
    bool reported_;
    int64_t presenceSince_ = -1;
    bool answering_ = false;  // a command has come: state changes are announced
    int readsAsked_ = 0;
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
    Tell("Cursorlook hot keys: Ctrl+Alt+R centres, Ctrl+Alt+P pauses and resumes.\n");
    Tell(DescribeConfig(config, settings.Path(), settings.Sections().empty()).c_str());
    TellHints(settings);
    TellPointerSettings();

    g_mouseInput.type = INPUT_MOUSE;
    g_mouseInput.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_MOVE_NOCOALESCE;
    Loop loop(aurx, settings, config, present);
    StartOutside(settings.Path());
    return loop.Run();
}
