// The profiles of Aurxconf freetrack and send on Windows: read from the
// user's profile folder, read again when a file there changes, chosen by
// --profile, the game and the program in front; the pipeline they set.
// What it says goes to standard error, as hints about settings do.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "folder_watch_win.h"
#include "pipeline.h"
#include "pose_profiles.h"
#include "profile_folder_win.h"

namespace aurx::aurxconf {

class PoseProfiles {
public:
    explicit PoseProfiles(std::string forced);

    // Reads the folder and chooses for no game and no program, and says
    // which. False, with the message, when the forced profile is not there
    // or does not read.
    bool Start(double now, std::string* error);
    // Once a pass: reads the folder again once a change there has settled,
    // and chooses again for this game and program; says what changed. Only
    // a look at the change notification, at most every 50 ms, when nothing
    // did.
    void Pass(double now, int32_t gameId, const std::string& program);

    // A profile key: steps through the profiles in the folder's order from
    // the one in use (wrapping round), or takes the one named; from then on
    // it is used as --profile is.
    void Switch(int steps, const std::string& name);

    HMDData Process(const HMDData& pose, double now) { return pipeline_.Process(pose, now); }
    // The filters start over (after the HMD's return).
    void Reset() { pipeline_.Reset(); }
    // After the program centred: the profile's own centre goes too, and the
    // filters start over.
    void Centred() { pipeline_.Centred(); }

private:
    // False when a file did not read (the first such in *problem); its
    // earlier version stays.
    bool Read(bool atStart, std::string* problem);
    // Applies the profile chosen now when it is another, or when its
    // settings changed; says which.
    void Choose(bool settingsChanged);

    std::string forced_;
    bool keyChosen_ = false;  // forced_ is a profile key's
    aurx::pipeline::ProfileFolder folder_;
    aurx::pipeline::FolderWatch watch_;
    std::vector<aurx::pipeline::NamedProfile> profiles_;
    aurx::pipeline::Pipeline pipeline_;
    bool chosen_ = false;
    std::string active_;  // the profile applied; empty: none, 1:1
    int32_t gameId_ = 0;
    std::string program_;
    // A read that failed: said once it has failed for a while, so a file
    // caught half-written says nothing.
    std::string failure_;
    double failingSince_ = 0;
    bool failureSaid_ = false;
};

// The executable file name of the program whose window is in front, looked
// at every quarter second; empty when it cannot be asked. While nothing is
// in front (under Wine also while another X program is, a terminal among
// them) or one that chooses no profile (ChoosesProfile), the program
// before.
class ForegroundProgram {
public:
    const std::string& Name(double now);

private:
    double lastLook_ = -1;
    HWND window_ = nullptr;
    DWORD process_ = 0;
    FrontWindow front_;
    std::string name_;
};

}  // namespace aurx::aurxconf
