// Which profile freetrack and send use, what they say about it, and what a
// read that partly failed keeps.
#include <gtest/gtest.h>

#include "pose_profiles.h"

using namespace aurx::aurxconf;
using aurx::pipeline::kNoProfile;
using aurx::pipeline::NamedProfile;
using aurx::pipeline::Profile;

namespace {

// Both lists are optional, so a profile can name games, programs, both or nothing. All else in the
// profile keeps its default value.
NamedProfile Named(const std::string& name, std::vector<int32_t> games = {}, std::vector<std::string> programs = {})
{
    NamedProfile p{name, Profile()};
    p.profile.games = std::move(games);
    p.profile.programs = std::move(programs);
    return p;
}

TEST(PoseProfiles, ChosenByForceThenGameThenProgramThenDefault)
{
    // Game 1001 stands in two profiles, so the list's order must settle it: DCS at index 0 wins
    // over Sims at 3. Default is not first, so picking the first entry as a fallback would fail.
    const std::vector<NamedProfile> profiles = {Named("DCS", {1001}, {"DCS.exe"}), Named("Default"),
                                                Named("Racing", {}, {"acs.exe"}), Named("Sims", {1001, 20130})};
    // The rows pair inputs that disagree. Game 20130 with acs.exe gives Sims, as a game beats a
    // program; "racing" beats both and is printed in the profile's own spelling. A program matches
    // by file name without regard to case. A forced name that is absent gives kNoProfile and does
    // not fall back to Default.
    struct Case {
        const char* forced;
        int32_t game;
        const char* program;
        size_t index;
        ProfileReason reason;
        const char* line;
    } cases[] = {
        {"", 0, "", 1, ProfileReason::Default, "Profile: Default (no other profile names the game or the program)."},
        {"", 1001, "explorer.exe", 0, ProfileReason::Game, "Profile: DCS, for FreeTrack game number 1001."},
        {"", 20130, "", 3, ProfileReason::Game, "Profile: Sims, for FreeTrack game number 20130."},
        {"", 0, "C:\\Games\\AC\\ACS.EXE", 2, ProfileReason::Program, "Profile: Racing, for ACS.EXE."},
        {"", 20130, "acs.exe", 3, ProfileReason::Game, "Profile: Sims, for FreeTrack game number 20130."},
        {"", 7, "notepad.exe", 1, ProfileReason::Default,
         "Profile: Default (no other profile names the game or notepad.exe)."},
        {"racing", 1001, "DCS.exe", 2, ProfileReason::Forced, "Profile: Racing (--profile)."},
        {"Flying", 0, "", kNoProfile, ProfileReason::Forced,
         "Profile Flying is gone: poses pass 1:1 until it is back."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.forced) + " " + std::to_string(c.game) + " " + c.program);
        const ProfileChoice choice = ChooseProfile(profiles, c.forced, c.game, c.program);
        EXPECT_EQ(choice.index, c.index);
        EXPECT_EQ(choice.reason, c.reason);
        EXPECT_EQ(ProfileLine(profiles, choice, c.forced, c.game, c.program), c.line);
    }
}

TEST(PoseProfiles, NoProfileAtAllPassesOneToOne)
{
    const ProfileChoice choice = ChooseProfile({}, "", 1001, "DCS.exe");
    EXPECT_EQ(choice.index, kNoProfile);
    EXPECT_EQ(choice.reason, ProfileReason::None);
    EXPECT_EQ(ProfileLine({}, choice, "", 1001, "DCS.exe"), "Profile: none (no Default.ini): poses pass 1:1.");
    // Profiles exist here, but none names game 7, and without a Default there is nothing to fall
    // back to.
    const std::vector<NamedProfile> other = {Named("DCS", {1001})};
    EXPECT_EQ(ChooseProfile(other, "", 7, "").index, kNoProfile) << "no Default.ini either";
}

// A file that does not read keeps the version read before; one that was
// never read stays out; one that is gone is gone.
TEST(PoseProfiles, AReadThatFailedKeepsWhatWasReadBefore)
{
    NamedProfile dcsOld = Named("DCS", {1001}), dcsNew = Named("DCS", {1001, 1002});
    const std::vector<NamedProfile> before = {dcsOld, Named("Default"), Named("Old")};
    // The arguments are the old list, what was read now, and the names that failed. DCS failed and
    // was known, so it is appended after Default; Broken failed but has no old version; Old is in
    // neither list and drops out.
    const std::vector<NamedProfile> kept = KeepWhatFailed(before, {Named("Default")}, {"DCS", "Broken"});
    // Must stop the test on a mismatch, because the lines below index both entries.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].name, "Default");
    EXPECT_EQ(kept[1].name, "DCS");
    EXPECT_EQ(kept[1].profile, dcsOld.profile);

    // DCS moved from index 0 to 1 but is not reported: profiles are matched by name, not by
    // position. A removed one counts as changed.
    EXPECT_EQ(ChangedProfiles(before, kept), std::vector<std::string>{"Old"});
    // A different game list and a new name both count as changes.
    EXPECT_EQ(ChangedProfiles(before, {dcsNew, Named("Default"), Named("Old"), Named("New")}),
              (std::vector<std::string>{"DCS", "New"}));
    EXPECT_TRUE(ChangedProfiles(before, before).empty());
}

// Aurivex's own programs in front choose no profile, nor a console that
// runs one (known by its title, since its window is the console host's);
// a game, any other console and other programs do.
TEST(PoseProfiles, AurivexProgramsAndTheirConsolesInFrontChooseNoProfile)
{
    const struct {
        const char* program;
        const char* windowClass;
        const char* title;
        bool chooses;
    } cases[] = {
        {"DCS.exe", "DCS", "DCS", true},
        {"Aurivex.exe", "AurivexMain", "Aurivex", false},
        {"C:\\Users\\me\\AppData\\Local\\Programs\\Aurivex\\x64\\AURIVEX.EXE", "", "", false},
        {"Cursorlook.exe", "ConsoleWindowClass", "Aurivex Cursorlook", false},  // a console reporting its program
        {"Aurxconf.exe", "", "", false},
        // Console hosts: Windows' conhost, Windows Terminal, Wine's conhost.
        {"conhost.exe", "ConsoleWindowClass", "Aurivex Cursorlook", false},
        {"cmd.exe", "ConsoleWindowClass", "C:\\Windows\\system32\\cmd.exe - aurxconf  freetrack", false},
        {"WindowsTerminal.exe", "CASCADIA_HOSTING_WINDOW_CLASS", "Aurivex Aurxconf send", false},
        {"conhost.exe", "WineConsoleClass", "Aurivex Cursorlook", false},
        {"wineconsole.exe", "", "Aurivex Aurxconf freetrack", false},
        {"conhost.exe", "ConsoleWindowClass", "Command Prompt", true},
        {"WindowsTerminal.exe", "CASCADIA_HOSTING_WINDOW_CLASS", "Windows PowerShell", true},
        // A program of another kind that only mentions one in its title.
        {"firefox.exe", "MozillaWindowClass", "Cursorlook settings - Mozilla Firefox", true},
        {"notepad.exe", "Notepad", "Aurxconf.txt - Notepad", true},
        {"Cursorlook2.exe", "", "", true},
        {"", "", "", true},  // a program that cannot be asked: as before
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChoosesProfile({c.program, c.windowClass, c.title}), c.chooses)
            << c.program << " " << c.windowClass << " " << c.title;
}

}  // namespace
