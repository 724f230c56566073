// The verdict on one candidate driver DLL, for Aurxconf's commands and for
// any program that shows a driver's state (the window): what the file's
// headers say, then the load exactly as Aurx makes it (the load decision of
// api/driver_load_win.h), made in a probe child so that none of the DLL's
// code runs in the caller and a DLL that hangs or crashes costs 5 s at most.
//
//   Candidate c = ExamineCandidate(L"C:\\Drivers\\Fake.dll", exeDir + L"Aurxconf.exe");
//   if (c.Stuck()) ...                DllMain hung (TimedOut), crashed (Crashed, exitCode)
//                                     or ended the process (Ended)
//   else switch (c.verdict.outcome)   Loaded, or why not, as Aurx decides it
//
// Texts are the caller's: FormatCandidate in Aurxconf is one way to say it.
#pragma once
#include <windows.h>

#include <string>

#include "driver_load.h"
#include "pe_image.h"
#include "probe_win.h"

namespace aurx::aurxconf {

struct Candidate {
    aurx::LoadVerdict verdict;              // outcome: NoFile, Damaged, NotADll, WrongBitness,
                                            // AurxItself from the headers; else the probe's
    PeImage image;                          // the headers, when the file could be read
    ProbeEnd probe = ProbeEnd::NotStarted;  // how the probe's load ended; NotStarted when the
                                            // headers decided (or the child could not start)
    DWORD exitCode = 0;                     // Crashed: the exception code; Ended: the exit code

    // The probe did not come back from the load.
    bool Stuck() const { return probe == ProbeEnd::TimedOut || probe == ProbeEnd::Crashed || probe == ProbeEnd::Ended; }
};

// probeProgram: an Aurxconf.exe of this build (empty: this program, which
// must be Aurxconf). probe, when given, is left running with the DLL loaded
// after an answered load, for calls into it.
Candidate ExamineCandidate(const std::wstring& path, const std::wstring& probeProgram = {}, Probe* probe = nullptr);

// For the commands that call the configured driver in their own process
// (watch, send, freetrack): true, once it has said why, when the driver's
// start-up hangs or crashes, so the command stops instead of hanging with it.
bool SayIfConfiguredDriverIsStuck();

}  // namespace aurx::aurxconf
