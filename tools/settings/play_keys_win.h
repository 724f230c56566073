// Keys.ini's actions and the session's centre request in Aurxconf
// freetrack and send: once a pass, before the read, what to do now; after
// the profile, the output held or at the centre.
#pragma once
#include <string>

#include "aurx.h"
#include "centre_request_win.h"
#include "keys_win.h"
#include "pose_profiles_win.h"

namespace aurx::aurxconf {

class PlayKeys {
public:
    PlayKeys() : keys_(false) {}

    // Says what each action is bound to (standard error) and how to centre
    // (standard output).
    void Start(double now);
    // Whether to call SetCentering(0) now: a centre request, or the Centre
    // key; says so once per request or press. Flips the pause and switches
    // the profile as the keys say.
    bool Pass(double now, PoseProfiles& profiles);
    // The pose to publish: held while paused or not held to track, the
    // centre while Zero.
    HMDData Output(const HMDData& pose) { return hold_.Apply(pose, paused_ || !follow_, zero_); }
    // After a centring: the output follows the new centre.
    void Centred() { hold_.Reset(); }

private:
    std::string Inputs(aurx::keys::Action action) const;

    aurx::keys::Keys keys_;
    aurx::centre::Listener centre_;
    aurx::keys::OutputHold hold_;
    bool paused_ = false, follow_ = true, zero_ = false;
};

}  // namespace aurx::aurxconf
