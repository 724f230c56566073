// Config.ini as Cursorlook reads it: every setting, and the hints about
// values and keys it cannot use as written (junk numbers, keys in the wrong
// letter case or misspelt, keys before [Main]). Portable.
#pragma once
#include <string>
#include <vector>

#include "comfort.h"

namespace aurx::ini {
class IniFile;
}

namespace aurx::cursorlook {

struct CursorlookConfig {
    double sensX = 4.5, sensY = 3.5;
    ComfortSettings comfort;
    std::string profile;  // [Main] Profile: empty when absent
};

CursorlookConfig ReadConfig(const ini::IniFile& ini);

enum class HintKind {
    NotANumber,       // SensX=abc: the value read is used
    NotFinite,        // SensX=inf: that axis never moves
    Empty,            // SensX=: 0
    NotPositive,      // Rate=-5: the setting is off
    AboveRange,       // Rate=500000: the top of the range is used
    BelowRange,       // Rate=0.5: the bottom of the range is used
    WrongCase,        // rate=250: did you mean Rate?
    Misspelt,         // SenX=2: did you mean SensX?
    UnknownKey,       // Speed=2 in [Main]
    BeforeSection,    // SensX=2 before any header
    NearSection,      // [Mian]
    ShadowedSection,  // [Main] after [MAIN]: only the first is read
};

struct ConfigHint {
    HintKind kind;
    std::string key;    // or the section's name
    std::string value;  // as written
    std::string other;  // the setting or section meant, or the one read instead
    double used = 0;    // the number used (NotANumber, AboveRange, BelowRange)
    bool off = false;   // the setting is off instead
};

// One hint for each key or section that is not read as its writer likely
// meant, in file order of sections and keys.
std::vector<ConfigHint> CheckConfig(const ini::IniFile& ini);

// The hint as a line for a person, LF included.
std::string HintText(const ConfigHint& hint);

// The settings in effect as a line for standard error, with the path of the
// file they came from; iniEmpty says it held nothing (or was not there).
std::string DescribeConfig(const CursorlookConfig& config, const std::string& iniPath, bool iniEmpty);

}  // namespace aurx::cursorlook
