// The INI editor: the value Cursorlook reads changes, every other byte stays.
#include <gtest/gtest.h>

#include "ini_edit.h"
#include "ini_file.h"

using namespace aurx::window;

namespace {

// One edit in section Main: the whole file before, the key to set, and the whole file expected
// after, line ends included.
struct EditCase {
    const char* name;
    std::string before;
    std::string key;
    std::string after;
};

TEST(IniEdit, ChangesTheLineTheReaderTakesAndKeepsTheRest)
{
    // The section's spelling is chosen by byte order, not by place in the file: [Main] beats an
    // earlier [main] because 'M' sorts before 'm'. A missing key goes right after the block's last
    // entry, ahead of blank lines and comments, or directly under the header when the block has no
    // entry.
    const EditCase cases[] = {
        {"plain", "[Main]\nSensX=4.5\nSensY=3.5\n", "SensX", "[Main]\nSensX=7\nSensY=3.5\n"},
        {"spaces, comment, CR LF", "; tuning\r\n[Main]\r\n  SensX = 4.5  ; sideways\r\nSensY=3.5\r\n", "SensX",
         "; tuning\r\n[Main]\r\n  SensX = 7  ; sideways\r\nSensY=3.5\r\n"},
        {"slash comment", "[Main]\nSensY=3.5 // up and down\n", "SensY", "[Main]\nSensY=7 // up and down\n"},
        {"section in another case", "[mAiN]\nSensX=1\n", "SensX", "[mAiN]\nSensX=7\n"},
        {"first occurrence wins", "[Main]\nSensX=1\nSensX=2\n", "SensX", "[Main]\nSensX=7\nSensX=2\n"},
        {"second block of the section", "[Main]\nSensY=1\n[Other]\nSensX=9\n[Main]\nSensX=2\n", "SensX",
         "[Main]\nSensY=1\n[Other]\nSensX=9\n[Main]\nSensX=7\n"},
        {"the spelling first in byte order", "[main]\nSensX=1\n[Main]\nSensX=2\n", "SensX",
         "[main]\nSensX=1\n[Main]\nSensX=7\n"},
        {"key only", "[Main]\nSensX\n", "SensX", "[Main]\nSensX=7\n"},
        {"empty value", "[Main]\nSensX=\nSensY=1\n", "SensX", "[Main]\nSensX=7\nSensY=1\n"},
        {"key case matters", "[Main]\nsensx=1\n", "SensX", "[Main]\nsensx=1\nSensX=7\n"},
        {"missing key, added after the block's last entry", "[Main]\nSensY=1\n\n; next\n[Other]\nA=1\n", "SensX",
         "[Main]\nSensY=1\nSensX=7\n\n; next\n[Other]\nA=1\n"},
        {"missing key, header at the end without a line end", "[Main]", "SensX", "[Main]\nSensX=7"},
        {"missing section", "; only a comment", "SensX", "; only a comment\n[Main]\nSensX=7\n"},
        {"empty file", "", "SensX", "[Main]\nSensX=7\n"},
        {"commented-out key is not the key", "[Main]\n;SensX=1\n", "SensX", "[Main]\nSensX=7\n;SensX=1\n"},
        {"byte order mark", "\xEF\xBB\xBF[Main]\nSensX=1\n", "SensX", "\xEF\xBB\xBF[Main]\nSensX=7\n"},
        {"no line end at the end", "[Main]\nSensX=1", "SensX", "[Main]\nSensX=7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No case holds a 7 beforehand, so an edit that changes nothing cannot pass.
        const std::string edited = SetIniValue(c.before, "Main", c.key, "7");
        EXPECT_EQ(edited, c.after);
        // The result is read back as well, which ties the editor to the reader: both must agree on
        // which of several sections or lines counts.
        aurx::ini::IniFile ini;
        ini.Parse(edited);
        EXPECT_EQ(ini.GetString("Main", c.key, "absent"), "7");
    }
}

TEST(IniEdit, SensitivitiesAreWrittenShort)
{
    // 0.1 + 0.2 is slightly more than 0.3 as a double, and the noise must not reach the file. The
    // last product overflows to infinity, which is written as 0, as is -0.001, without a minus
    // sign.
    const struct {
        double value;
        const char* text;
    } cases[] = {{4.5, "4.5"}, {12.0, "12"}, {0.25, "0.25"}, {0.1 + 0.2, "0.3"}, {-0.001, "0"}, {1e300 * 1e300, "0"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatSensitivity(c.value), c.text) << c.value;
}

// Taking a key out removes its lines in the section the reader takes, and
// nothing else.
TEST(IniEdit, RemovingAKeyTakesOutTheLineTheReaderReads)
{
    // A set changes just the first of several equal keys, but a removal must take them all, or the
    // next one would become the value read. An emptied [MAIN] header stays: without it the reader
    // would turn to [main] and find Rate=1.
    const struct {
        const char* name;
        const char* before;
        const char* after;
    } cases[] = {
        {"the one line", "; mine\r\n[Main]\r\nSensX=4.5\r\nRate=250\r\nExtra=1\r\n",
         "; mine\r\n[Main]\r\nSensX=4.5\r\nExtra=1\r\n"},
        {"every one, so no later one is read", "[Main]\nRate=1\nX=0\nRate=2\n", "[Main]\nX=0\n"},
        {"the section the reader picks", "[main]\nRate=1\n[MAIN]\nRate=2\n", "[main]\nRate=1\n[MAIN]\n"},
        {"no line end at the end", "[Main]\nRate=250", "[Main]\n"},
        {"absent: unchanged", "[Main]\nSensX=1\n", "[Main]\nSensX=1\n"},
        {"another section's key stays", "[Other]\nRate=3\n", "[Other]\nRate=3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string edited = RemoveIniValue(c.before, "Main", "Rate");
        EXPECT_EQ(edited, c.after);
        aurx::ini::IniFile ini;
        ini.Parse(edited);
        // The fallback word comes back only if the reader finds no Rate at all, so a leftover
        // duplicate would show here as its number.
        EXPECT_EQ(ini.GetString("Main", "Rate", "absent"), "absent");
    }
}

}  // namespace
