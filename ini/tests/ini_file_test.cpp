// The INI reader's rules, table-driven: cutting comments, trimming, headers,
// key lines, lookups and the conversion to float.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "ini_file.h"

using aurx::ini::IniFile;
using aurx::ini::ResolveIniPath;

namespace {

// Builds a configuration from text alone, with no file. Parse's result is dropped on purpose: it
// is false for empty text, and a row with text "" still wants the empty configuration that leaves.
IniFile Parsed(const std::string& text)
{
    IniFile ini;
    ini.Parse(text);
    return ini;
}

// Passed as the default in lookups, so a key that is absent can be told from one present with an
// empty value: "SensX=" must give "", not this.
const std::string kMissing = "<missing>";

// text and expected are std::string because some rows join them from the byte order mark and a
// literal.
struct LookupCase {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    std::string expected;  // kMissing: the default comes back
};

// Each row parses its text afresh and looks up one key. The rows also pin the order of the cuts.
// "a // b ; c // d" loses "; c // d" first, then " // b", leaving "a"; cutting the slashes first
// would leave "a // b". Only the last " //" is cut, so "x // y // z" keeps "x // y", and without a
// blank before them slashes belong to the value.
TEST(IniFile, LooksUpWhatTheLinesSay)
{
    const std::string bom = "\xEF\xBB\xBF";
    const LookupCase cases[] = {
        {"plain", "[Main]\nSensX=4.5\n", "Main", "SensX", "4.5"},
        {"section case-insensitive", "[main]\nSensX=2\n", "MAIN", "SensX", "2"},
        {"key case-sensitive", "[Main]\nsensx=2\n", "Main", "SensX", kMissing},
        {"missing section", "[Other]\nSensX=2\n", "Main", "SensX", kMissing},
        {"empty value", "[Main]\nSensX=\n", "Main", "SensX", ""},
        {"spaces around =", "[Main]\nSensX  =  2.5 \n", "Main", "SensX", "2.5"},
        {"semicolon comment", "[Main]\nSensX = 2.5 ; slower\n", "Main", "SensX", "2.5"},
        {"semicolon inside a value", "[Main]\nName=a;b\n", "Main", "Name", "a"},
        {"slash comment", "[Main]\nSensX=2.5 // slower\n", "Main", "SensX", "2.5"},
        {"slashes without a space", "[Main]\nSensX=2.5// slower\n", "Main", "SensX", "2.5// slower"},
        {"url keeps its slashes", "[Main]\nHost=host://x\n", "Main", "Host", "host://x"},
        {"last slash comment", "[Main]\nName=x // y // z\n", "Main", "Name", "x // y"},
        {"slash comment after semicolon cut", "[Main]\nName=a // b ; c // d\n", "Main", "Name", "a"},
        {"first key wins", "[Main]\nSensX=1\nSensX=2\n", "Main", "SensX", "1"},
        {"repeated header, first part", "[Main]\nSensX=1\n[Other]\n[Main]\nSensY=2\n", "Main", "SensX", "1"},
        {"repeated header, second part", "[Main]\nSensX=1\n[Other]\n[Main]\nSensY=2\n", "Main", "SensY", "2"},
        {"first key wins across headers", "[Main]\nK=1\n[Main]\nK=2\n", "Main", "K", "1"},
        {"byte order mark", bom + "[Main]\nSensX=3\n", "Main", "SensX", "3"},
        {"mark after blanks stays", "  " + bom + "[Main]\nSensX=3\n", "Main", "SensX", kMissing},
        {"mark before the value goes", "[Main]\nK=" + bom + "v\n", "Main", "K", "v"},
        {"mark after the value's blank stays", "[Main]\nK= " + bom + "v\n", "Main", "K", bom + "v"},
        {"keys before any header", "SensX=7\n[Main]\n", "", "SensX", "7"},
        {"blank header is the empty section", "[Main]\n[  ]\nK=1\n", "", "K", "1"},
        {"header name trimmed", "[ Main ]\nK=1\n", "main", "K", "1"},
        {"header with trailing text is a key", "[Main] x\n", "", "[Main] x", ""},
        {"line without = is a key", "[Main]\nFlag\n", "Main", "Flag", ""},
        {"empty key", "[Main]\n=5\n", "Main", "", "5"},
        {"further = belong to the value", "[Main]\nK=a=b\n", "Main", "K", "a=b"},
        {"number sign is no comment", "[Main]\n#K=1\n", "Main", "#K", "1"},
        {"CR LF line ends", "[Main]\r\nSensX=2\r\n", "Main", "SensX", "2"},
        {"no final line end", "[Main]\nSensX=2", "Main", "SensX", "2"},
        {"byte 0xA0 is no blank", "[Main]\nK=\xA0v\xA0\n", "Main", "K", "\xA0v\xA0"},
        {"tab and vertical blanks", "[Main]\n\t K\v=\f v \t\n", "Main", "K", "v"},
    };
    for (const auto& c : cases) {
        IniFile ini = Parsed(c.text);
        EXPECT_EQ(ini.GetString(c.section, c.key, kMissing), c.expected) << c.name;
    }
}

// Parsing keeps sections whose names differ in case apart; only the lookup folds them together.
TEST(IniFile, SectionLookupTakesTheFirstMatchInByteOrder)
{
    // Both exist; "MAIN" sorts before "Main", so a lookup of main sees only it.
    IniFile ini = Parsed("[Main]\nA=lower\n[MAIN]\nB=upper\n");
    EXPECT_EQ(ini.GetString("main", "B", kMissing), "upper");
    // The search stops at the first matching section: a key missing there gives the default and is
    // not sought in the next match.
    EXPECT_EQ(ini.GetString("main", "A", kMissing), kMissing);
    // An exact spelling gets no preference, so even "Main" is answered from "MAIN".
    EXPECT_EQ(ini.GetString("Main", "A", kMissing), kMissing);
}

TEST(IniFile, HeadersMakeSectionsAndCommentsMakeNothing)
{
    EXPECT_EQ(Parsed("[Empty]\n").Sections().count("Empty"), 1u);
    // Not even the empty-named section appears, since it takes a key or a header to make one.
    EXPECT_TRUE(Parsed("; only\n\n   \n ; comments\n").Sections().empty());
    IniFile empty;
    EXPECT_FALSE(empty.Parse(""));
    EXPECT_TRUE(empty.Sections().empty());
    // True though nothing was stored: the result tells whether there was text, not whether it held
    // keys.
    EXPECT_TRUE(empty.Parse("\n"));
}

struct FloatCase {
    const char* name;
    std::string text;
    float def;
    float expected;
};

// The default is printed with six decimals and read back: 1e-7 becomes "0.000000" and so 0, while
// 0.125 becomes "0.125000" and survives. 1e300 fits a double and turns infinite only when narrowed
// to float. The finite results can be compared exactly because both sides round to the same float.
TEST(IniFile, GetFloatConvertsLikeStrtod)
{
    const FloatCase cases[] = {
        {"missing key gives the default", "[Main]\n", 4.5f, 4.5f},
        {"missing section gives the default", "", 3.5f, 3.5f},
        {"empty value is 0", "[Main]\nSensX=\n", 4.5f, 0.0f},
        {"text is 0", "[Main]\nSensX=abc\n", 4.5f, 0.0f},
        {"longest numeric prefix", "[Main]\nSensX=2.5x\n", 4.5f, 2.5f},
        {"sign and exponent", "[Main]\nSensX=-1.5e1\n", 4.5f, -15.0f},
        {"default through %f loses digits", "[Other]\n", 1e-7f, 0.0f},
        {"default keeps six places", "[Other]\n", 0.125f, 0.125f},
        {"huge value becomes infinity", "[Main]\nSensX=1e300\n", 4.5f, HUGE_VALF},
        {"huge negative value", "[Main]\nSensX=-1e300\n", 4.5f, -HUGE_VALF},
        {"just above FLT_MAX rounds to it", "[Main]\nSensX=3.4028235e38\n", 4.5f, 3.4028235e38f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parsed(c.text).GetFloat("Main", "SensX", c.def), c.expected) << c.name;
    // Kept out of the table because NaN is unequal to itself, so EXPECT_EQ would fail on the right
    // result.
    EXPECT_TRUE(std::isnan(Parsed("[Main]\nSensX=nan\n").GetFloat("Main", "SensX", 1.0f)));
}

// Marks are taken off once, before the blanks, and whatever sides are asked for. A mark that comes
// to the front only when blanks are removed therefore stays.
TEST(IniFile, TrimRemovesMarksThenBlanks)
{
    struct {
        std::string in;
        bool left, right;
        std::string out;
    } cases[] = {
        {"", true, true, ""},
        {" \t a b \r\n", true, true, "a b"},
        {"  a  ", true, false, "a  "},
        {"  a  ", false, true, "  a"},
        {"  a  ", false, false, "  a  "},
        {"\xEF\xBB\xBF\xEF\xBB\xBF a", true, true, "a"},  // every leading mark
        {"\xEF\xBB\xBF", false, false, ""},               // removed even with no side set
        {"\xEF\xBB", true, true, "\xEF\xBB"},             // too short to be a mark
        {" \xEF\xBB\xBF", true, true, "\xEF\xBB\xBF"},    // blanks go after marks
        {"\xA0x\xA0", true, true, "\xA0x\xA0"},
    };
    for (auto& c : cases) {
        // Trim edits its argument, so it gets a copy and c.in stays intact for the failure
        // message.
        std::string s = c.in;
        // Comparing addresses shows that Trim returns its own argument and not a copy. This call
        // also does the trimming that the next line checks.
        EXPECT_EQ(&IniFile::Trim(s, c.left, c.right), &s);
        EXPECT_EQ(s, c.out) << '"' << c.in << '"';
    }
}

// With an empty file name the text from the module's last "." on is replaced, or ".ini" is
// appended when there is none. Otherwise a ":" anywhere in the name, as in "x:y", makes it stand
// alone; "sub\\x.ini" has none and goes below the module's folder.
TEST(IniFile, ResolvesThePathFromTheModule)
{
    struct {
        const char* module;
        const char* file;
        const char* path;
    } cases[] = {
        {"C:\\Tools\\mouse.exe", "Config.ini", "C:\\Tools\\Config.ini"},
        {"C:\\Tools\\mouse.exe", "", "C:\\Tools\\mouse.ini"},
        {"C:\\Tools.v2\\mouse", "", "C:\\Tools.ini"},  // the last "." even in a folder
        {"C:\\Tools\\mouse", "", "C:\\Tools\\mouse.ini"},
        {"C:\\Tools\\mouse.exe", "D:\\Other\\x.ini", "D:\\Other\\x.ini"},
        {"C:\\Tools\\mouse.exe", "x:y", "x:y"},
        {"C:\\Tools\\mouse.exe", "sub\\x.ini", "C:\\Tools\\sub\\x.ini"},
        {"mouse.exe", "Config.ini", "Config.ini"},  // no folder: relative to the current one
        {"", "", ".ini"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveIniPath(c.module, c.file), c.path) << c.module << " + " << c.file;
}

TEST(IniFile, ReadsTheFileOnceAndAMissingFileIsEmpty)
{
    // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the
    // X's.
    char dir[] = "/tmp/ini_file_test.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/Config.ini";

    // Built before the file exists. The empty module path has no folder to put in front, so the
    // name, which has no ":", is used unchanged.
    IniFile missing(file, "");
    EXPECT_EQ(missing.Path(), file);
    EXPECT_FLOAT_EQ(missing.GetFloat("Main", "SensX", 4.5f), 4.5f);
    EXPECT_FLOAT_EQ(missing.GetFloat("Main", "SensY", 3.5f), 3.5f);

    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("\xEF\xBB\xBF[main]\r\nSensX=2 ; faster\r\nSensY=\r\n", f);
    // Closing flushes the buffered text; the reader below might otherwise find an empty file.
    std::fclose(f);
    IniFile ini(file, "");
    // The file is closed and not read again.
    std::remove(file.c_str());
    // Works only on an empty folder, so the file has to be removed first.
    rmdir(dir);
    // Neither value equals its default, so both must come from the file: 2 with its comment cut
    // off, and 0 because SensY is present but empty.
    EXPECT_FLOAT_EQ(ini.GetFloat("Main", "SensX", 4.5f), 2.0f);
    EXPECT_FLOAT_EQ(ini.GetFloat("Main", "SensY", 3.5f), 0.0f);
}

}  // namespace
