// The driver checker, for the check command and for set-driver.
#pragma once
#include <string>
#include <vector>

namespace aurx::aurxconf {

struct CheckOutcome {
    bool loaded = false;                // its start-up returned and Aurx would use it
    bool stuck = false;                 // it hung or crashed somewhere: load, a call or unload
    std::string loadProblem;            // why it does not load, when it does not
    std::string missingDependency;      // the one DLL it lacks, when that is why
    std::vector<std::string> failures;  // "check: text", one per FAIL line
};

// Runs every check on the DLL at path in a probe child; with print, one
// PASS/FAIL/INFO line each and the result.
CheckOutcome CheckDriver(const std::wstring& path, bool print);

}  // namespace aurx::aurxconf
