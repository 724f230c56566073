// Config.ini's hints: one for each junk value and each key or section that
// is not read as its writer meant, none for a file Cursorlook reads as
// written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config.h"
#include "ini_file.h"

using namespace aurx::cursorlook;
using aurx::ini::IniFile;

namespace {

// Parses the text in memory, with no file on disk, and renders each hint CheckConfig returns in
// the order it returns them. The tests compare whole vectors, so a missing, extra or reordered
// hint fails, and so does a changed word or a lost newline at the end.
std::vector<std::string> Hints(const std::string& text)
{
    IniFile ini;
    ini.Parse(text);
    std::vector<std::string> lines;
    for (const ConfigHint& h : CheckConfig(ini))
        lines.push_back(HintText(h));
    return lines;
}

TEST(ConfigHints, OneForEachValueOrKeyNotReadAsWritten)
{
    using Lines = std::vector<std::string>;
    const struct {
        const char* text;
        Lines hints;
    } cases[] = {
        // Files read as written: no hint.
        {"", {}},
        {"[Main]\nSensX=4.5\nSensY=-3.5\nRate=250\nMinCutoff=1\nBeta=0\nDCutoff=1\nDeadzone=0.2\nProfile=Flight\n", {}},
        {"[main]\nSensX = 2.5 ; slower\nRate=0\n[Window]\nWidth=3\n", {}},
        {"[Main]\nSensX=1e3\nSensY=.5\n", {}},
        // Values.
        {"[Main]\nSensX=abc\n", {"SensX=abc is not a number, so 0 is used: the pointer does not move horizontally\n"}},
        {"[Main]\nSensY=2.5x\n", {"SensY=2.5x is not a number, so 2.5 is used\n"}},
        {"[Main]\nSensX=\n", {"SensX is empty, so 0 is used: the pointer does not move horizontally\n"}},
        {"[Main]\nSensY=inf\n", {"SensY=inf is not a finite number, so the pointer does not move vertically\n"}},
        {"[Main]\nSensX=1e40\n", {"SensX=1e40 is not a finite number, so the pointer does not move horizontally\n"}},
        {"[Main]\nRate=fast\n", {"Rate=fast is not a number, so Rate is off\n"}},
        {"[Main]\nRate=250Hz\n", {"Rate=250Hz is not a number, so 250 is used\n"}},
        {"[Main]\nRate=-5\n", {"Rate=-5 is not a positive number, so Rate is off\n"}},
        {"[Main]\nRate=500000\n", {"Rate=500000 is more than 100000, so 100000 is used\n"}},
        {"[Main]\nRate=0.5\n", {"Rate=0.5 is less than 1, so 1 is used\n"}},
        {"[Main]\nRate=0.5/s\n", {"Rate=0.5/s is not a number, so 1 is used\n"}},
        {"[Main]\nBeta=-1\n", {"Beta=-1 is not a positive number, so 0 is used\n"}},
        {"[Main]\nDCutoff=x\n", {"DCutoff=x is not a number, so 1 is used\n"}},
        {"[Main]\nDeadzone=nan\n", {"Deadzone=nan is not a finite number, so Deadzone is off\n"}},
        {"[Main]\nMinCutoff=\n", {"MinCutoff is empty, so MinCutoff is off\n"}},
        // Keys.
        {"[Main]\nrate=250\n", {"rate is not a setting; keys are case-sensitive: did you mean Rate?\n"}},
        {"[Main]\nsensx=2\n", {"sensx is not a setting; keys are case-sensitive: did you mean SensX?\n"}},
        {"[Main]\nSenX=2\n", {"SenX is not a setting: did you mean SensX?\n"}},
        {"[Main]\nDeadZnoe=1\n", {"DeadZnoe is not a setting: did you mean Deadzone?\n"}},
        {"[Main]\nSpeed=2\n",
         {"Speed is not a setting of Cursorlook, which reads SensX, SensY, Rate, MinCutoff, Beta, DCutoff, Deadzone, "
          "Profile and CentreKeepsPointer\n"}},
        {"[Main]\nCentreKeepsPointer=yes\n",
         {"CentreKeepsPointer=yes is not a number, so CentreKeepsPointer is off\n"}},
        {"[Main]\nCentreKeepPointer=1\n", {"CentreKeepPointer is not a setting: did you mean CentreKeepsPointer?\n"}},
        {"[Main]\nCentreKeepsPointer=1\nCentreKeepsPointer=0\n", {}},
        // Sections.
        {"SensX=2\n[Main]\nSensY=1\n", {"SensX=2 comes before [Main], so it is not read: move it under [Main]\n"}},
        {"Other=2\n", {}},
        {"[Mian]\nSensX=2\n", {"[Mian] is not read: Cursorlook's settings go under [Main]\n"}},
        {"[MAIN]\nSensX=1\n[Main]\nSensY=2\n",
         {"[Main] is not read, [MAIN] is: section names match in any letter case, and only one is read\n"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hints(c.text), c.hints) << c.text;
    // Several at once, one each, in the map's order (upper case first).
    EXPECT_EQ(Hints("[Main]\nSensX=abc\nrate=250\nRate=250\n"),
              (Lines{"SensX=abc is not a number, so 0 is used: the pointer does not move horizontally\n",
                     "rate is not a setting; keys are case-sensitive: did you mean Rate?\n"}));
}

// Ties ReadConfig to the wording above: the values the hints announce must be the ones the
// configuration really holds.
TEST(ConfigHints, ReadConfigTakesWhatTheHintsSay)
{
    IniFile ini;
    // Three values that would each earn a hint, and a Profile that is taken as it stands.
    ini.Parse("[Main]\nSensX=abc\nSensY=2.5x\nRate=500000\nProfile=Flight\n");
    CursorlookConfig c = ReadConfig(ini);
    EXPECT_EQ(c.sensX, 0);
    // Exact comparison works here because 2.5, like 4.5 and 3.5 below, has an exact binary form.
    EXPECT_EQ(c.sensY, 2.5);
    EXPECT_EQ(c.comfort.rate, 100000);
    EXPECT_EQ(c.profile, "Flight");
    // An IniFile that never parsed anything yields the defaults. They differ from a key with a bad
    // value: SensX is 4.5 when absent but 0 when it is abc.
    IniFile none;
    c = ReadConfig(none);
    EXPECT_EQ(c.sensX, 4.5);
    EXPECT_EQ(c.sensY, 3.5);
    EXPECT_EQ(c.comfort.rate, 0);
    EXPECT_EQ(c.profile, "");
    // A rate of 0 is described as off, and the path is printed as given, followed by the note that
    // the file is missing or empty.
    EXPECT_EQ(DescribeConfig(c, "C:\\A\\Config.ini", true),
              "Cursorlook settings (C:\\A\\Config.ini, missing or empty): SensX 4.5, SensY 3.5, Rate off (as fast as "
              "the driver answers), filter off, Deadzone off.\n");
}

}  // namespace
