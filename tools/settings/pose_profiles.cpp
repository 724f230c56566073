/*
 * Decides which profile applies and words the reason, using nothing but its arguments, so it keeps
 * no state between calls. A choice is an index into the profile list it was made from, so the
 * same, unchanged list must go to the function that words it. The last two functions compare
 * successive reads of the profiles, matching them by name and not by position.
 */
#include "pose_profiles.h"

#include <initializer_list>

namespace aurx::aurxconf {

using aurx::pipeline::kNoProfile;
using aurx::pipeline::NamedProfile;

namespace {

// Folds only A to Z, whatever the locale. Other bytes must match exactly, so accented letters that
// differ in case count as different names.
bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::size_t Find(const std::vector<NamedProfile>& profiles, const std::string& name)
{
    for (std::size_t i = 0; i < profiles.size(); ++i)
        if (SameName(profiles[i].name, name))
            return i;
    return kNoProfile;
}

bool ListsGame(const NamedProfile& p, int32_t gameId)
{
    for (int32_t g : p.profile.games)
        if (g == gameId)
            return true;
    return false;
}

std::string FileName(const std::string& program)
{
    const std::size_t slash = program.find_last_of("\\/");
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

bool Contains(const std::string& text, const std::string& word)
{
    // Adding on the left avoids an unsigned wrap: with 3 characters of text and a word of 10, 0 +
    // 10 <= 3 fails at once, where 3 - 10 would become a huge bound.
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at)
        if (SameName(text.substr(at, word.size()), word))
            return true;
    return false;
}

bool OneOf(const std::string& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (SameName(name, n))
            return true;
    return false;
}

}  // namespace

bool ChoosesProfile(const FrontWindow& front)
{
    const std::string program = FileName(front.program);
    if (OneOf(program, {"Aurivex.exe", "Aurxconf.exe", "Cursorlook.exe"}))
        return false;
    // Either sign is enough, so a console is still known by its window class when the program name
    // is empty.
    const bool console =
        OneOf(front.windowClass, {"ConsoleWindowClass", "CASCADIA_HOSTING_WINDOW_CLASS", "WineConsoleClass"}) ||
        OneOf(program, {"conhost.exe", "OpenConsole.exe", "WindowsTerminal.exe", "wineconsole.exe"});
    // Cursorlook names its console "Aurivex Cursorlook", Aurxconf's long
    // commands theirs "Aurivex Aurxconf ..."; cmd adds the command line too.
    return !(console && (Contains(front.title, "Cursorlook") || Contains(front.title, "Aurxconf")));
}

bool operator==(const ProfileChoice& a, const ProfileChoice& b)
{
    return a.index == b.index && a.reason == b.reason;
}

ProfileChoice ChooseProfile(const std::vector<NamedProfile>& profiles, const std::string& forced, int32_t gameId,
                            const std::string& program)
{
    ProfileChoice c;
    if (!forced.empty()) {
        // A forced name that is not found does not fall back to the game, the program or Default;
        // the index stays kNoProfile with reason Forced.
        c.index = Find(profiles, forced);
        c.reason = ProfileReason::Forced;
        return c;
    }
    // The match gives only an index, so the reason is worked out from the winner afterwards. The
    // order matters for the text: a profile called Default that lists the game is reported as
    // Game, not Default.
    c.index = aurx::pipeline::MatchProfile(profiles, gameId, program);
    if (c.index == kNoProfile)
        c.reason = ProfileReason::None;
    else if (gameId != 0 && ListsGame(profiles[c.index], gameId))
        c.reason = ProfileReason::Game;
    else if (SameName(profiles[c.index].name, "Default"))
        c.reason = ProfileReason::Default;
    else
        c.reason = ProfileReason::Program;
    return c;
}

std::string ProfileLine(const std::vector<NamedProfile>& profiles, const ProfileChoice& choice,
                        const std::string& forced, int32_t gameId, const std::string& program)
{
    // Must come before the lookup below, since kNoProfile is no valid index. The reason then tells
    // a forced profile that went missing from having none.
    if (choice.index == kNoProfile)
        return choice.reason == ProfileReason::Forced
                   ? "Profile " + forced + " is gone: poses pass 1:1 until it is back."
                   : std::string("Profile: none (no Default.ini): poses pass 1:1.");
    const std::string name = profiles[choice.index].name;
    switch (choice.reason) {
    case ProfileReason::Forced:
        return "Profile: " + name + " (--profile).";
    case ProfileReason::Game:
        return "Profile: " + name + ", for FreeTrack game number " + std::to_string(gameId) + ".";
    case ProfileReason::Program:
        return "Profile: " + name + ", for " + FileName(program) + ".";
    case ProfileReason::Default:
    // ChooseProfile gives None only together with kNoProfile, which has already returned above.
    case ProfileReason::None:
        break;
    }
    return "Profile: " + name + " (no other profile names the game or " +
           (program.empty() ? std::string("the program") : FileName(program)) + ").";
}

std::vector<NamedProfile> KeepWhatFailed(const std::vector<NamedProfile>& previous, std::vector<NamedProfile> fresh,
                                         const std::vector<std::string>& failed)
{
    // With A and B read before, only A in fresh and B failed, the result is A and the old B. A
    // name that never read stays out, and one in neither fresh nor failed is dropped.
    for (const std::string& name : failed) {
        const std::size_t before = Find(previous, name);
        // Looking in fresh as well keeps a name that failed twice from being added twice.
        if (before != kNoProfile && Find(fresh, name) == kNoProfile)
            fresh.push_back(previous[before]);
    }
    return fresh;
}

std::vector<std::string> ChangedProfiles(const std::vector<NamedProfile>& before,
                                         const std::vector<NamedProfile>& after)
{
    // Changed and added names come first, in the order of after, then those that are gone: from A,
    // B to an edited B and C gives B, C, A. A new order alone, or a name that differs only in
    // case, is no change.
    std::vector<std::string> changed;
    for (const NamedProfile& a : after) {
        const std::size_t b = Find(before, a.name);
        if (b == kNoProfile || before[b].profile != a.profile)
            changed.push_back(a.name);
    }
    for (const NamedProfile& b : before)
        if (Find(after, b.name) == kNoProfile)
            changed.push_back(b.name);
    return changed;
}

}  // namespace aurx::aurxconf
