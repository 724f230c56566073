/*
 * Decides whether a DLL would work as a driver without loading it into this process. Checks on the
 * file come first and each can end the examination with its own outcome; only an image of this
 * build that is a DLL and not Aurx reaches the Probe, which tries the load. The configured driver
 * goes through the same steps, to warn before a load that would hang or crash.
 */
#include "candidate_win.h"

#include "contract.h"
#include "driver_load_win.h"
#include "settings_win.h"

namespace aurx::aurxconf {

Candidate ExamineCandidate(const std::wstring& path, const std::wstring& probeProgram, Probe* probe)
{
    Candidate c;
    c.verdict.path = Utf8FromWide(path);
    using aurx::LoadOutcome;
    if (!Exists(path) || IsFolder(path)) {
        c.verdict.outcome = LoadOutcome::NoFile;
        return c;
    }
    // A damaged image is never handed to the loader: under the loader lock,
    // a count it believes can take the process with it.
    c.image = ReadImageFile(path);
    if (!c.image.valid) {
        c.verdict.outcome = LoadOutcome::Damaged;
        return c;
    }
    c.verdict.machine = c.image.machine;
    if (c.image.machine != kOwnMachine) {
        c.verdict.outcome = LoadOutcome::WrongBitness;
        return c;
    }
    if (!c.image.isDll) {
        c.verdict.outcome = LoadOutcome::NotADll;
        return c;
    }
    // Loading an Aurx would run its own load of the configured driver.
    if (IsApiLibrary(c.image)) {
        c.verdict.outcome = LoadOutcome::AurxItself;
        return c;
    }
    Probe own(probeProgram);
    // A caller's Probe is used when one is passed, else the local one.
    Probe& p = probe ? *probe : own;
    aurx::LoadVerdict loaded;
    const ProbeAnswer a = p.Start(ProbeMode::Driver, path, &loaded);
    c.probe = a.end;
    c.exitCode = a.exitCode;
    if (a.end == ProbeEnd::Answered) {
        // The answer replaces the whole verdict, so the path is carried over first. Without an
        // answer, probe and exitCode tell what happened.
        loaded.path = c.verdict.path;
        c.verdict = loaded;
    }
    return c;
}

bool SayIfConfiguredDriverIsStuck()
{
    aurx::LoadVerdict choice;
    // No driver chosen means nothing can get stuck, so false lets the caller go on.
    if (!aurx::ReadDriverChoice(&choice))
        return false;
    const Candidate candidate = ExamineCandidate(WideFromAnsi(choice.path));
    if (!candidate.Stuck())
        return false;
    PrintLine("Error: loading the driver " + Utf8FromAnsi(choice.path) +
              (candidate.probe == ProbeEnd::TimedOut ? " does not return within 5 s"
                                                     : " crashes (" + ExceptionText(candidate.exitCode) + ")") +
              ", so Aurx would stop here too: run Aurxconf status.");
    return true;
}

}  // namespace aurx::aurxconf
