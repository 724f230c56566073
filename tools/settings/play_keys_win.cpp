/*
 * Turns key state and centre requests into console lines, profile switches and three flags:
 * paused, following and zero. Start comes first, because it opens the centre listener that Pass
 * asks. Pass compares the new flags with those of the pass before, stores them for the output step
 * that follows, and returns whether the caller should centre.
 */
#include "play_keys_win.h"

#include "settings_win.h"

namespace aurx::aurxconf {

namespace {

void HintAll(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        HintLine(line);
}

}  // namespace

// Joins the inputs of all bindings of the action, so two of them read "X or Y". An unbound action
// gives an empty text, which Start tests.
std::string PlayKeys::Inputs(aurx::keys::Action action) const
{
    std::string text;
    for (const aurx::keys::Binding& b : keys_.Bindings())
        if (b.action == action)
            for (const aurx::keys::Input& input : b.inputs)
                text += (text.empty() ? "" : " or ") + aurx::keys::InputName(input);
    return text;
}

void PlayKeys::Start(double now)
{
    std::vector<std::string> said;
    keys_.Start(now, &said);
    HintAll(said);
    // Requests made before this are not ours; without the block only the
    // keys centre.
    centre_.Open();
    const std::string centre = Inputs(aurx::keys::Action::Centre);
    PrintLine(centre.empty() ? "Aurxconf centre, from a script, makes the current pose the centre."
                             : centre + ", or Aurxconf centre from a script, makes the current pose the centre.");
}

bool PlayKeys::Pass(double now, PoseProfiles& profiles)
{
    std::vector<std::string> said;
    const aurx::keys::PassControls c = keys_.Pass(now, &said);
    HintAll(said);
    // Asked before RequestCentre below, so this holds a request from elsewhere and not the one
    // this pass makes itself.
    bool requested = centre_.Pending();
    if (c.centrePressed) {
        // The programs that do not read the keys (the window) centre too.
        aurx::centre::RequestCentre();
        centre_.Pending();  // our own
        PrintLine("Centred: " + Inputs(aurx::keys::Action::Centre) + ".");
    } else if (requested && !c.centre) {
        PrintLine("Centred: a centre request.");
    }
    // Two flips in one pass cancel out and say nothing; three act as one.
    if (c.pauseFlips % 2) {
        paused_ = !paused_;
        PrintLine(paused_ ? "Paused (" + Inputs(aurx::keys::Action::Pause) + "): the output holds still."
                          : std::string("Resumed: the output moves on from the pose of now."));
    }
    if (c.profileSteps || !c.profile.empty())
        profiles.Switch(c.profileSteps, c.profile);
    if (c.follow != follow_)
        PrintLine(c.follow ? "Following the head (HoldToTrack)." : "Holding still until HoldToTrack is held.");
    if (c.zero != zero_)
        PrintLine(c.zero ? "At the centre (Zero)." : "Zero let go: following the head.");
    follow_ = c.follow;
    zero_ = c.zero;
    // With c.centre set but not centrePressed, the caller is still told to centre although no line
    // was printed.
    return requested || c.centre;
}

}  // namespace aurx::aurxconf
