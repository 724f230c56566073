/*
 * Turns key and button events into control requests for each pass, and freezes or zeroes the
 * output pose. Board keeps the sources that are down and, for each binding, whether it is on and a
 * running count of presses. Controls::Pass takes such states and acts on the presses added since
 * its previous call, so a tap between two passes is not lost. States and bindings are matched by
 * index, so Board::Bind and Controls::Rebind need the same list in the same order, and both start
 * their counts afresh. OutputHold works on poses alone and keeps its own offset between calls.
 */
#include "actions.h"

#include <utility>

namespace aurx::keys {

// Left and right keys of each modifier, and the generic code some senders use.
std::uint8_t ModifierOf(const Source& s)
{
    // The numbers below are virtual-key codes, so they mean nothing for a source on another
    // device.
    if (s.device != Device::Key)
        return 0;
    switch (s.code) {
    case 0x11:  // VK_CONTROL
    case 0xA2:
    case 0xA3:
        return kCtrl;
    case 0x12:  // VK_MENU
    case 0xA4:
    case 0xA5:
        return kAlt;
    case 0x10:  // VK_SHIFT
    case 0xA0:
    case 0xA1:
        return kShift;
    case 0x5B:
    case 0x5C:
        return kWin;
    default:
        return 0;
    }
}

namespace {

// Each round clears the lowest set bit: 6 becomes 4, then 0, which gives 2.
int Bits(std::uint8_t m)
{
    int n = 0;
    for (; m; m = static_cast<std::uint8_t>(m & (m - 1)))
        ++n;
    return n;
}

// Brings an angle into -180 to 180, both ends included: 170 + 20 = 190 comes out as -170.
double Wrapped(double degrees)
{
    while (degrees > 180.0)
        degrees -= 360.0;
    while (degrees < -180.0)
        degrees += 360.0;
    return degrees;
}

HMDData Plus(const HMDData& a, const HMDData& b, double sign)
{
    HMDData r;
    r.X = a.X + sign * b.X;
    r.Y = a.Y + sign * b.Y;
    r.Z = a.Z + sign * b.Z;
    r.Yaw = Wrapped(a.Yaw + sign * b.Yaw);
    r.Pitch = Wrapped(a.Pitch + sign * b.Pitch);
    r.Roll = Wrapped(a.Roll + sign * b.Roll);
    return r;
}

}  // namespace

void Board::Bind(const std::vector<Binding>& bindings)
{
    bindings_ = bindings;
    states_.assign(bindings_.size(), BindingState());
    held_.clear();
}

bool Board::Uses(Device device) const
{
    for (const Binding& b : bindings_)
        for (const Input& input : b.inputs)
            if (input.source.device == device)
                return true;
    return false;
}

bool Board::IsHeld(const Source& source) const
{
    for (const Held& h : held_)
        if (h.source == source)
            return true;
    return false;
}

// Left and right keys share one bit, so letting go of one Ctrl while the other is down keeps Ctrl
// held.
std::uint8_t Board::HeldModifiers() const
{
    std::uint8_t m = 0;
    for (const Held& h : held_)
        m = static_cast<std::uint8_t>(m | ModifierOf(h.source));
    return m;
}

void Board::Down(const Source& source)
{
    for (Held& h : held_) {
        if (h.source == source) {
            h.strikes = 0;
            return;  // a key's repeat: no new press
        }
    }
    // A source is in the list at most once, so Up can stop at its first match.
    held_.push_back({source, 0});
    Evaluate(true);
}

void Board::Up(const Source& source)
{
    for (std::size_t i = 0; i < held_.size(); ++i) {
        if (held_[i].source == source) {
            held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
            // A release can also start a binding: with Ctrl+R and Ctrl+Alt+R bound and all three
            // keys down, letting go of Alt turns Ctrl+R on and counts a press.
            Evaluate(true);
            return;
        }
    }
}

void Board::LoseAll()
{
    held_.clear();
    // Every binding goes off, but presses already counted stay for the next pass to read.
    Evaluate(false);
}

// An input is on while its source and modifiers are held, unless another
// input of the same source with more of the held modifiers is on: with
// Ctrl+R and Ctrl+Alt+R bound, Ctrl+Alt+R starts only the second. Extra
// modifiers do not matter otherwise (Ctrl+Alt+Shift+R is Ctrl+Alt+R).
void Board::Evaluate(bool countPresses)
{
    const std::uint8_t modifiers = HeldModifiers();
    auto satisfied = [&](const Input& input) {
        return (input.modifiers & modifiers) == input.modifiers && IsHeld(input.source);
    };
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        bool on = false;
        for (const Input& input : bindings_[i].inputs) {
            if (!satisfied(input))
                continue;
            bool beaten = false;
            // Only a strictly larger set of modifiers wins: with Ctrl+R and Alt+R bound,
            // Ctrl+Alt+R starts both.
            for (const Binding& other : bindings_)
                for (const Input& o : other.inputs)
                    beaten = beaten ||
                             (o.source == input.source && Bits(o.modifiers) > Bits(input.modifiers) && satisfied(o));
            on = on || !beaten;
        }
        // Only the change from off to on counts, so a second input of a binding that is already on
        // adds no press.
        if (on && !states_[i].held && countPresses)
            ++states_[i].presses;
        states_[i].held = on;
    }
}

Controls::Controls(std::vector<Binding> bindings)
{
    Rebind(std::move(bindings));
}

void Controls::Rebind(std::vector<Binding> bindings)
{
    // A held pause has flipped the pause once and its release will not be seen after the change of
    // bindings. The flip owed is kept here, before on_ is cleared, and handed out by the next
    // Pass.
    for (std::size_t i = 0; i < bindings_.size(); ++i)
        if (bindings_[i].action == Action::Pause && bindings_[i].mode == Mode::Hold && on_[i])
            ++pendingFlips_;
    bindings_ = std::move(bindings);
    seen_.assign(bindings_.size(), 0);
    on_.assign(bindings_.size(), false);
}

PassControls Controls::Pass(const std::vector<BindingState>& states)
{
    PassControls c;
    c.pauseFlips = pendingFlips_;
    pendingFlips_ = 0;
    for (std::size_t i = 0; i < bindings_.size() && i < states.size(); ++i) {
        const Binding& b = bindings_[i];
        if (b.inputs.empty())
            continue;
        // With 3 seen and 5 now, 2 presses are new; an even number leaves a toggle as it was.
        const std::uint32_t presses = states[i].presses - seen_[i];
        seen_[i] = states[i].presses;
        // A hold shorter than a pass is held for this pass.
        const bool active = states[i].held || presses > 0;
        const bool flip = (presses & 1) != 0;
        if (presses > 0)
            c.pressed += (c.pressed.empty() ? "" : ", ") + ActionName(b);
        switch (b.action) {
        case Action::Centre:
            c.centre = c.centre || (b.mode == Mode::Hold ? active : presses > 0);
            c.centrePressed = c.centrePressed || presses > 0;
            break;
        case Action::Pause:
            if (b.mode == Mode::Toggle) {
                c.pauseFlips += static_cast<int>(presses & 1);
            } else if (active != on_[i]) {
                // A hold flips once when it starts and once when it ends. A tap between two passes
                // therefore flips in this pass and flips back in the next.
                ++c.pauseFlips;
                on_[i] = active;
            }
            break;
        case Action::HoldToTrack:
            on_[i] = b.mode == Mode::Toggle ? on_[i] != flip : active;
            c.follow = on_[i];
            break;
        case Action::Zero:
            on_[i] = b.mode == Mode::Toggle ? on_[i] != flip : active;
            c.zero = on_[i];
            break;
        case Action::NextProfile:
            // Steps add up over the bindings, so one next and one previous in the same pass cancel
            // out.
            c.profileSteps += static_cast<int>(presses);
            break;
        case Action::PreviousProfile:
            c.profileSteps -= static_cast<int>(presses);
            break;
        case Action::Profile:
            if (presses > 0)
                c.profile = b.profile;
            break;
        }
    }
    return c;
}

HMDData OutputHold::Apply(const HMDData& pose, bool hold, bool zero)
{
    HMDData out;
    if (hold) {
        // The output is frozen as it stood, offset included; later poses do not change it while
        // the hold lasts.
        if (!holding_)
            held_ = Plus(pose, offset_, 1);
        holding_ = true;
        out = held_;
    } else {
        // Moving on from the held output: the pose of this moment is where
        // it stood.
        if (holding_)
            offset_ = Plus(held_, pose, -1);
        holding_ = false;
        out = Plus(pose, offset_, 1);
    }
    // Zero replaces only the returned pose. The hold and the offset are kept up to date above, so
    // the output returns to its place when zero ends.
    if (zero)
        out = HMDData();
    return out;
}

void OutputHold::Reset()
{
    held_ = HMDData();
    offset_ = HMDData();
}

}  // namespace aurx::keys
