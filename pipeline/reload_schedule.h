// When to read a changed settings file again: after the writer has been
// quiet for a moment (a file written in two halves is read once, whole),
// and, if the read fails, again shortly after. Portable; the caller's clock.
#pragma once

namespace aurx::pipeline {

class ReloadSchedule {
public:
    // settle: quiet seconds after the last change before reading; limit:
    // the longest a read waits after the first change; retry: the delay
    // after a failed read, tried at most retries times before waiting for
    // the next change.
    explicit ReloadSchedule(double settle = 0.1, double limit = 0.4, double retry = 0.1, int retries = 5)
        : settle_(settle), limit_(limit), retry_(retry), retries_(retries)
    {
    }
    // A change was noticed at now.
    void Changed(double now)
    {
        if (!pending_)
            first_ = now;
        pending_ = true;
        last_ = now;
        failures_ = 0;
    }
    // Whether the caller should read now.
    bool Due(double now) const
    {
        if (!pending_)
            return false;
        if (failures_ > 0)
            return now - last_ >= retry_;
        return now - last_ >= settle_ || now - first_ >= limit_;
    }
    // The caller read at now: ok, or it failed (and keeps what it had).
    void Read(double now, bool ok)
    {
        pending_ = false;
        if (ok) {
            failures_ = 0;
            return;
        }
        if (++failures_ > retries_) {
            failures_ = 0;
            return;
        }
        pending_ = true;
        first_ = last_ = now;
    }
    bool Pending() const { return pending_; }

private:
    double settle_, limit_, retry_;
    int retries_;
    bool pending_ = false;
    int failures_ = 0;
    double first_ = 0, last_ = 0;
};

}  // namespace aurx::pipeline
