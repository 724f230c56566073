// Which profile Aurxconf freetrack and send run the pose through, and what
// they say about it. Portable, so the choice and the texts are tested
// natively; pose_profiles_win.h reads the folder and watches it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "profile.h"

namespace aurx::aurxconf {

enum class ProfileReason {
    Forced,   // --profile NAME
    Game,     // lists the FreeTrack game number that registered
    Program,  // lists the program in front
    Default,  // Default.ini: nothing else matches
    None      // no profile at all: every axis 1:1
};

struct ProfileChoice {
    std::size_t index = aurx::pipeline::kNoProfile;
    ProfileReason reason = ProfileReason::None;
};
bool operator==(const ProfileChoice& a, const ProfileChoice& b);

// forced (compared ignoring ASCII case) wins; else the game's number, the
// program, Default. A forced profile that is not there: index kNoProfile,
// reason Forced.
ProfileChoice ChooseProfile(const std::vector<aurx::pipeline::NamedProfile>& profiles, const std::string& forced,
                            int32_t gameId, const std::string& program);

// "Profile: DCS, for FreeTrack game number 1001." and the like.
std::string ProfileLine(const std::vector<aurx::pipeline::NamedProfile>& profiles, const ProfileChoice& choice,
                        const std::string& forced, int32_t gameId, const std::string& program);

// The window in front, as the publisher looks at it: its program's file
// name, its window class and its title.
struct FrontWindow {
    std::string program, windowClass, title;
};

// Whether the program in front may choose the profile. Not when one of
// Aurivex's own programs is in front (the window, Aurxconf, Cursorlook),
// nor a console that runs one: a console's window is its host's (conhost,
// Windows Terminal, Wine's conhost), so it is known by the title the
// program gives it. Then the profile of the game before stays, so editing
// a curve while playing keeps the game's profile.
bool ChoosesProfile(const FrontWindow& front);

// After a read of the folder: the profiles that read, and for each that did
// not (failed names) the version read before, so a file being written or a
// mistake in it never takes away what worked. In fresh's order, the kept
// ones after.
std::vector<aurx::pipeline::NamedProfile> KeepWhatFailed(const std::vector<aurx::pipeline::NamedProfile>& previous,
                                                         std::vector<aurx::pipeline::NamedProfile> fresh,
                                                         const std::vector<std::string>& failed);

// The names whose settings differ between two reads (added, changed or
// gone), sorted as in the reads.
std::vector<std::string> ChangedProfiles(const std::vector<aurx::pipeline::NamedProfile>& before,
                                         const std::vector<aurx::pipeline::NamedProfile>& after);

}  // namespace aurx::aurxconf
