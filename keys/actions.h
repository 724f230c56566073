// What the inputs do: which bindings are held and how often they were
// pressed (Board, fed with the inputs' ups and downs as they happen), what
// that means for one pass of a program (Controls), and the output held
// still or at the centre (OutputHold). Portable and single-threaded: the
// Windows binding feeds the board on its input thread under a lock.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "aurx.h"
#include "keys_file.h"

namespace aurx::keys {

// The modifier a key is (kCtrl for either Ctrl key), 0 for any other source.
std::uint8_t ModifierOf(const Source& source);

// A binding's state: presses since it was bound (wraps), and whether it is
// held now.
struct BindingState {
    std::uint32_t presses = 0;
    bool held = false;
};

class Board {
public:
    // New bindings start with every input up and no presses.
    void Bind(const std::vector<Binding>& bindings);
    const std::vector<Binding>& Bindings() const { return bindings_; }

    void Down(const Source& source);
    void Up(const Source& source);
    // The ups that were not seen (the session was locked, another desktop
    // came to the front): everything is up, and nothing counts as a press.
    void LoseAll();
    // A look at the system's own idea of the held sources, for ups that
    // were not seen: a source held here that the system says is up at two
    // looks in a row, with no event of its own in between, goes up.
    template <class IsDown>
    void Verify(IsDown&& isDown)
    {
        bool changed = false;
        for (std::size_t i = 0; i < held_.size();) {
            if (isDown(held_[i].source)) {
                held_[i].strikes = 0;
            } else if (++held_[i].strikes >= 2) {
                held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
                continue;
            }
            ++i;
        }
        if (changed)
            Evaluate(false);
    }
    const std::vector<BindingState>& States() const { return states_; }
    // Whether any source is held, for the binding's checks.
    bool AnyHeld() const { return !held_.empty(); }
    // Whether the board listens to a device at all.
    bool Uses(Device device) const;

private:
    struct Held {
        Source source;
        int strikes = 0;
    };
    std::uint8_t HeldModifiers() const;
    bool IsHeld(const Source& source) const;
    void Evaluate(bool countPresses);

    std::vector<Binding> bindings_;
    std::vector<BindingState> states_;
    std::vector<Held> held_;
};

// What one pass of a program does.
struct PassControls {
    bool centre = false;         // centre now
    bool centrePressed = false;  // Centre went down since the last pass: say so
    int pauseFlips = 0;          // odd: flip the pause
    bool follow = true;          // HoldToTrack: follow the head now (always when unbound)
    bool zero = false;           // Zero: the output is the centre now
    int profileSteps = 0;        // NextProfile presses less PreviousProfile presses
    std::string profile;         // the Profile.NAME pressed last since the last pass
    std::string pressed;         // the actions that went down, "Centre, Pause", for the program to say
};

// One program's reading of a board, pass by pass. A press shorter than a
// pass still counts once; a hold shorter than a pass holds for one pass.
class Controls {
public:
    explicit Controls(std::vector<Binding> bindings = {});
    // Bindings of a new read of Keys.ini: a pause held by a key that has
    // gone is let go at the next pass; toggled states start over.
    void Rebind(std::vector<Binding> bindings);
    const std::vector<Binding>& Bindings() const { return bindings_; }
    // states: the board's, for the same bindings.
    PassControls Pass(const std::vector<BindingState>& states);

private:
    std::vector<Binding> bindings_;
    std::vector<std::uint32_t> seen_;  // presses answered
    std::vector<bool> on_;             // toggled on / held in the last pass
    int pendingFlips_ = 0;
};

// The output of a program that writes poses (the publisher, send, the
// SteamVR driver): held still while paused or not following, and on
// following again moved on from the pose of that moment; the centre while
// zero.
class OutputHold {
public:
    HMDData Apply(const HMDData& pose, bool hold, bool zero);
    // After a centring: the output follows the pose as it is.
    void Reset();
    bool Holding() const { return holding_; }

private:
    bool holding_ = false;
    HMDData held_ = {};
    HMDData offset_ = {};  // added to the pose while following
};

}  // namespace aurx::keys
