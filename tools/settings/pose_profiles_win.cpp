/*
 * Keeps the profiles read from the folder, picks one and gives its settings to the pipeline. Start
 * reads and chooses once; after that Pass reads again when the watch says so, and Switch replaces
 * the forced name. All of these end in Choose, the one place that sets active_ and the pipeline's
 * profile, so the two stay in step. The lookup of the program in front has its own state and
 * yields a name of the kind Pass takes.
 */
#include "pose_profiles_win.h"

#include <utility>

#include "owners.h"
#include "settings_win.h"

namespace aurx::aurxconf {

using aurx::pipeline::kNoProfile;
using aurx::pipeline::LoadProblem;
using aurx::pipeline::NamedProfile;
using aurx::pipeline::StoreResult;

namespace {

// A failure that lasts this long is no file being written.
constexpr double kFailureSaidAfter = 0.5;

void Hint(const std::string& text)
{
    HintLine(text);
}

std::string Problem(const aurx::pipeline::ProfileFolder& folder, const LoadProblem& p)
{
    const std::string file = Utf8FromWide(folder.FileOf(p.name));
    switch (p.load.result) {
    case StoreResult::ParseFailed:
        return file + ": " + aurx::pipeline::DescribeProfileError(p.load.parse);
    case StoreResult::ReadFailed:
        return file + ": cannot be read (another program holds it, or it is over 1 MB)";
    case StoreResult::BadName:
        return file + ": the name cannot be a profile's (rename the file)";
    default:
        return file + ": cannot be read";
    }
}

}  // namespace

// watch_ is built from folder_, so folder_ must stay declared before it in the class: members are
// initialised in order of declaration.
PoseProfiles::PoseProfiles(std::string forced) : forced_(std::move(forced)), watch_(folder_.Path()) {}

bool PoseProfiles::Read(bool atStart, std::string* problem)
{
    std::vector<LoadProblem> problems;
    std::vector<NamedProfile> fresh = folder_.LoadAll(&problems);
    std::vector<std::string> failed;
    for (const LoadProblem& p : problems) {
        failed.push_back(p.name);
        if (atStart)
            Hint("Profile " + Problem(folder_, p) + "; it is left out until it is mended.");
    }
    if (!problems.empty())
        *problem = Problem(folder_, problems.front());
    // A file that failed keeps its old settings in next, so it does not count as changed. The
    // comparison has to run before profiles_ is replaced.
    std::vector<NamedProfile> next = KeepWhatFailed(profiles_, std::move(fresh), failed);
    const std::vector<std::string> changed = ChangedProfiles(profiles_, next);
    profiles_ = std::move(next);
    if (!atStart && !changed.empty()) {
        std::string names;
        bool activeChanged = false;
        for (const std::string& n : changed) {
            names += (names.empty() ? "" : ", ") + n;
            activeChanged = activeChanged || n == active_;
        }
        Hint("Profiles read again (" + names + " changed).");
        // Called even when the active profile is untouched, because an added or removed one can
        // change which matches best.
        Choose(activeChanged);
    }
    return problems.empty();
}

void PoseProfiles::Choose(bool settingsChanged)
{
    const ProfileChoice c = ChooseProfile(profiles_, forced_, gameId_, program_);
    const std::string name = c.index == kNoProfile ? std::string() : profiles_[c.index].name;
    // chosen_ lets the first call through even when no profile matches: name and active_ are then
    // both empty, and the line saying so would otherwise never appear. Later, another game or
    // program that leads to the same profile leaves the pipeline alone.
    if (chosen_ && name == active_ && !settingsChanged)
        return;
    chosen_ = true;
    active_ = name;
    pipeline_.SetProfile(c.index == kNoProfile ? aurx::pipeline::Profile() : profiles_[c.index].profile);
    if (keyChosen_ && c.reason == aurx::aurxconf::ProfileReason::Forced && c.index != kNoProfile)
        Hint("Profile: " + name + " (a profile key).");
    else
        Hint(ProfileLine(profiles_, c, forced_, gameId_, program_));
}

void PoseProfiles::Switch(int steps, const std::string& name)
{
    if (profiles_.empty()) {
        Hint("Profile keys: there is no profile in " + Utf8FromWide(folder_.Path()) + " to switch to.");
        return;
    }
    std::size_t next = kNoProfile;
    if (!name.empty()) {
        // Uses the forced path as a lookup that ignores case; since name is not empty, the game 0
        // and the empty program play no part.
        next = ChooseProfile(profiles_, name, 0, "").index;
        if (next == kNoProfile) {
            Hint("Profile " + name + " (a profile key): there is no such profile; " +
                 (active_.empty() ? std::string("poses stay 1:1.") : "the profile stays " + active_ + "."));
            return;
        }
    } else {
        const long n = static_cast<long>(profiles_.size());
        long at = steps > 0 ? -1 : 0;  // from none, Next takes the first and Previous the last
        for (long i = 0; i < n; ++i)
            if (!active_.empty() && profiles_[static_cast<std::size_t>(i)].name == active_)
                at = i;
        // The remainder of a negative number is negative in C++, hence the added n. With 3
        // profiles, Next from the last gives 3 % 3 = 0, and Previous from none gives -1, then 2,
        // the last.
        next = static_cast<std::size_t>(((at + steps) % n + n) % n);
    }
    // From here a new game or program no longer changes the choice, and a name given by --profile
    // is replaced.
    forced_ = profiles_[next].name;
    keyChosen_ = true;
    Choose(false);
}

bool PoseProfiles::Start(double, std::string* error)
{
    std::string problem;
    Read(true, &problem);
    // Only at the start is a missing forced profile an error. If it disappears later, Choose falls
    // to 1:1 and says it is gone.
    if (!forced_.empty() && ChooseProfile(profiles_, forced_, 0, "").index == kNoProfile) {
        const std::wstring file = folder_.FileOf(forced_);
        *error = GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES
                     ? "there is no profile " + forced_ + " (" + Utf8FromWide(file) +
                           "); name one of the files in that folder, without .ini"
                     : "the profile " + forced_ + " does not read: " + problem;
        return false;
    }
    Choose(false);
    return true;
}

void PoseProfiles::Pass(double now, int32_t gameId, const std::string& program)
{
    if (watch_.Due(now)) {
        std::string problem;
        const bool ok = Read(false, &problem);
        watch_.Read(now, ok);
        if (ok) {
            failure_.clear();
            failureSaid_ = false;
        } else if (problem != failure_) {
            // Only a different problem restarts the clock; the same one met again on another read
            // keeps its first time.
            failure_ = problem;
            failingSince_ = now;
            failureSaid_ = false;
        }
    }
    // Stands outside the read above, so the wait also ends in passes that read nothing. A failure
    // first met at 10.0 is said in the first pass from 10.5 on, unless a good read clears it
    // before.
    if (!failure_.empty() && !failureSaid_ && now - failingSince_ >= kFailureSaidAfter) {
        failureSaid_ = true;
        Hint("Profile " + failure_ + "; until it is mended, the version read before (if there was one) stays in use.");
    }
    // Start has already chosen for game 0 and an empty program, so a caller that keeps passing
    // those never triggers a new choice here.
    if (gameId != gameId_ || program != program_) {
        gameId_ = gameId;
        program_ = program;
        Choose(false);
    }
}

const std::string& ForegroundProgram::Name(double now)
{
    // lastLook_ starts at -1, so the first call looks. After a look at 10.0, a call at 10.2 gets
    // the stored name and one at 10.3 looks again.
    if (lastLook_ >= 0 && now - lastLook_ < 0.25)
        return name_;
    lastLook_ = now;
    HWND window = GetForegroundWindow();
    if (!window || window == GetDesktopWindow())
        return name_;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Windows can reuse a window handle, so the process is compared too. The process is opened
    // only when one of them changes.
    if (window != window_ || process != process_) {
        window_ = window;
        process_ = process;
        // Cleared first, so that a process that cannot be opened leaves the program empty instead
        // of keeping the name of the one before.
        front_ = FrontWindow();
        const aurx::win32::UniqueHandle h(process ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process)
                                                  : nullptr);
        if (h) {
            wchar_t path[MAX_PATH * 2];
            DWORD size = MAX_PATH * 2;
            if (QueryFullProcessImageNameW(h.Get(), 0, path, &size)) {
                std::wstring full(path, size);
                const size_t slash = full.find_last_of(L"\\/");
                front_.program = Utf8FromWide(slash == std::wstring::npos ? full : full.substr(slash + 1));
            }
        }
        wchar_t name[256];
        const int n = GetClassNameW(window, name, 256);
        front_.windowClass = Utf8FromWide(std::wstring(name, n > 0 ? n : 0));
    }
    // Read each time: a console's title follows the program it runs. Of
    // another process's window, the title is read without a message.
    wchar_t title[512];
    const int n = GetWindowTextW(window, title, 512);
    front_.title = Utf8FromWide(std::wstring(title, n > 0 ? n : 0));
    // When the window may not choose, name_ keeps the earlier program, so a caller passing it to
    // Pass sees no change and the profile stays.
    if (ChoosesProfile(front_))
        name_ = front_.program;
    return name_;
}

}  // namespace aurx::aurxconf
