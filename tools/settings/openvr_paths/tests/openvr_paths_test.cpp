/*
 * Pins down how the driver list is read and edited, mostly by comparing whole output texts byte
 * for byte, so a stray change in spacing, line ends or escapes fails a test. One sample file in
 * SteamVR's layout is the base, and small helpers derive variants from it by replacing a piece or
 * switching the line ends. The main test feeds each variant through adding, adding again and
 * removing, each step working on the previous result. The others cover refused input, the fallback
 * that writes the file anew, path comparison, and the manifest and log readers.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "openvr_paths.h"

using namespace aurx::vrpath;

namespace {

// The path as decoded text, with single backslashes. In the JSON samples below the same path needs
// four backslashes per separator: two for JSON, each doubled again for C++.
const std::string kOurs = "C:\\Aurivex\\SteamVR\\aurivex";

bool IsOurs(const std::string& entry)
{
    return SameFolder(entry, kOurs);
}

// As SteamVR writes the file: tabs, LF, members sorted, no drivers yet.
const std::string kSteamVR =
    "{\n"
    "\t\"config\" : \n"
    "\t[\n"
    "\t\t\"C:\\\\Program Files (x86)\\\\Steam\\\\config\"\n"
    "\t],\n"
    "\t\"external_drivers\" : null,\n"
    "\t\"jsonid\" : \"vrpathreg\",\n"
    "\t\"log\" : \n"
    "\t[\n"
    "\t\t\"C:\\\\Program Files (x86)\\\\Steam\\\\logs\"\n"
    "\t],\n"
    "\t\"runtime\" : \n"
    "\t[\n"
    "\t\t\"C:\\\\Program Files (x86)\\\\Steam\\\\steamapps\\\\common\\\\SteamVR\"\n"
    "\t],\n"
    "\t\"version\" : 1\n"
    "}\n";

// Replaces the first occurrence only. When from is missing the test is marked failed but goes on
// with the text unchanged, so a sample that drifted from its pattern is reported here and not only
// as a puzzling mismatch later.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Expects text with bare LF: a CR already there would be kept and end up doubled.
std::string Crlf(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// What the addition should put in place of the null member: name, bracket and entry each on a line
// of their own, the entry one tab deeper. It ends in a comma because other members follow it in
// the sample.
const std::string kOursListed =
    "\t\"external_drivers\" : \n"
    "\t[\n"
    "\t\t\"C:\\\\Aurivex\\\\SteamVR\\\\aurivex\"\n"
    "\t],\n";

// Registering adds exactly the entry, laid out as the file is, and leaves
// every other byte; unregistering gives back the file it started from.
TEST(OpenVrPaths, RegisterAddsTheEntryAndUnregisterGivesTheFileBack)
{
    // The same layout with a foreign entry, so the addition has to put a comma after an existing
    // line and copy its indentation.
    const std::string otherDriver =
        "\t\"external_drivers\" : \n"
        "\t[\n"
        "\t\t\"D:\\\\Trackers\\\\other driver\"\n"
        "\t],\n";
    const std::string withOther = Replaced(kSteamVR, "\t\"external_drivers\" : null,\n", otherDriver);
    // One input and the exact text expected once the entry is added. The cases differ in what the
    // splice has to imitate or leave alone: line ends, one-line layout, escapes as written, a list
    // without entries, and a missing member.
    struct Case {
        const char* name;
        std::string before, after;
        bool roundTrip;  // unregister restores before byte for byte
    } cases[] = {
        {"as SteamVR writes it", kSteamVR, Replaced(kSteamVR, "\t\"external_drivers\" : null,\n", kOursListed), true},
        {"with another driver", withOther,
         Replaced(withOther, "other driver\"\n", "other driver\",\n\t\t\"C:\\\\Aurivex\\\\SteamVR\\\\aurivex\"\n"),
         true},
        {"CRLF", Crlf(withOther),
         Crlf(
             Replaced(withOther, "other driver\"\n", "other driver\",\n\t\t\"C:\\\\Aurivex\\\\SteamVR\\\\aurivex\"\n")),
         true},
        {"on one line, escaped slashes and unicode",
         "{\"runtime\":[\"C:\\/Steam\\/steamapps\\/common\\/SteamVR\"],"
         "\"external_drivers\":[\"D:\\\\Z\\u00f6\\u00EB\",\"E:\\\\\xCE\xA9\"],\"version\":1}",
         "{\"runtime\":[\"C:\\/Steam\\/steamapps\\/common\\/SteamVR\"],"
         "\"external_drivers\":[\"D:\\\\Z\\u00f6\\u00EB\",\"E:\\\\\xCE\xA9\",\"C:\\\\Aurivex\\\\SteamVR\\\\aurivex\"],"
         "\"version\":1}",
         true},
        {"spaces, an empty list", "{\n  \"external_drivers\": [ ],\n  \"version\": 1\n}",
         "{\n  \"external_drivers\": \n  [\n    \"C:\\\\Aurivex\\\\SteamVR\\\\aurivex\"\n  ],\n  \"version\": 1\n}",
         false},
        {"no external_drivers member, byte-order mark and a comment",
         "\xEF\xBB\xBF{\n\t// written by hand\n\t\"runtime\" : [ \"C:\\\\SteamVR\" ],\n\t\"version\" : 1\n}\n",
         "\xEF\xBB\xBF{\n\t// written by hand\n\t\"runtime\" : [ \"C:\\\\SteamVR\" ],\n\t\"version\" : 1,\n"
         "\t\"external_drivers\" : \n\t[\n\t\t\"C:\\\\Aurivex\\\\SteamVR\\\\aurivex\"\n\t]\n}\n",
         false},
    };
    // Each ASSERT below returns from the whole test, so a case that fails one keeps the later
    // cases from running; a failed EXPECT does not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Edit added = AddDriver(c.before, kOurs, IsOurs);
        ASSERT_EQ(added.problem, FileProblem::None);
        EXPECT_TRUE(added.changed);
        // Without this a rewrite that happened to produce the right text would pass, though the
        // case is meant to prove that the splice was taken.
        EXPECT_FALSE(added.rewritten);
        EXPECT_EQ(added.text, c.after);

        // The entry in the list matches already, so nothing may be appended even though this
        // spelling differs in slashes, case and a trailing separator.
        const Edit again = AddDriver(added.text, "c:/aurivex/steamvr/AURIVEX/", IsOurs);
        EXPECT_FALSE(again.changed) << "the same folder, written otherwise, is no second entry";

        // Starts from the file with the entry added, so it undoes that one step.
        const Edit removed = RemoveDrivers(added.text, IsOurs);
        ASSERT_EQ(removed.problem, FileProblem::None);
        EXPECT_TRUE(removed.changed);
        EXPECT_FALSE(removed.rewritten);
        // Two cases cannot return to their start: an emptied list becomes null, where one file had
        // [ ] and the other had no such member. For those only the check below applies, that the
        // entry is gone.
        if (c.roundTrip)
            EXPECT_EQ(removed.text, c.before);
        Registry r;
        ASSERT_EQ(Read(removed.text, &r), FileProblem::None);
        for (const std::string& e : r.externalDrivers)
            EXPECT_FALSE(IsOurs(e)) << e;
    }
}

TEST(OpenVrPaths, UnregisterKeepsTheOtherDriversAndTakesEveryCopyOfOurs)
{
    // Our folder stands first and third, the second time in another spelling. Removal therefore
    // has to take an entry at the start of the list and one between two others, and leave a single
    // comma between the two that stay.
    const std::string before =
        "{\r\n\t\"external_drivers\" : \r\n\t[\r\n\t\t\"C:\\\\Aurivex\\\\SteamVR\\\\aurivex\",\r\n"
        "\t\t\"D:\\\\one\",\r\n\t\t\"c:/aurivex/steamvr/aurivex\",\r\n\t\t\"E:\\\\two\"\r\n\t],\r\n"
        "\t\"version\" : 1\r\n}\r\n";
    const Edit removed = RemoveDrivers(before, IsOurs);
    ASSERT_TRUE(removed.changed);
    EXPECT_FALSE(removed.rewritten);
    EXPECT_EQ(removed.text,
              "{\r\n\t\"external_drivers\" : \r\n\t[\r\n\t\t\"D:\\\\one\",\r\n\t\t\"E:\\\\two\"\r\n\t],\r\n"
              "\t\"version\" : 1\r\n}\r\n");

    // Ours alone: the list becomes null, as SteamVR writes an empty one.
    const Edit alone = RemoveDrivers("{\"external_drivers\":[\"C:\\\\Aurivex\\\\SteamVR\\\\aurivex\"]}", IsOurs);
    // The one-line form stays on one line: only the array is replaced, and the rest of the text
    // has to match as it was.
    EXPECT_EQ(alone.text, "{\"external_drivers\":null}");

    // Not registered: nothing to write.
    for (const char* text : {"{\"external_drivers\":[\"D:\\\\one\"]}", "{\"external_drivers\":null}", "{}"}) {
        // Three ways of not being registered: a foreign entry, null, and no member at all. None is
        // a problem, and the text comes back as given, so a caller can use it without checking
        // changed first.
        const Edit none = RemoveDrivers(text, IsOurs);
        EXPECT_EQ(none.problem, FileProblem::None) << text;
        EXPECT_FALSE(none.changed) << text;
        EXPECT_EQ(none.text, text);
    }
}

// A file SteamVR could not read, or that is not the registry, is left alone.
TEST(OpenVrPaths, DamagedFilesAreRefusedWithTheirText)
{
    // The problem kinds depend on how far the text gets: a trailing comma or text after the object
    // already fails to parse, an array or null parses but is no object, and an entry that is a
    // number or an object fails last. One bad entry is enough, even after a good one.
    const struct {
        std::string text;
        FileProblem problem;
    } cases[] = {
        {"", FileProblem::NotJson},
        {"{\n\t\"external_drivers\" : [\n", FileProblem::NotJson},
        {"{\"version\" : 1,}", FileProblem::NotJson},
        {"{\"version\" : 1} trailing", FileProblem::NotJson},
        {"{\"log\" : [\"\xC3\x28\"]}", FileProblem::NotJson},  // not UTF-8
        {"[\"C:\\\\driver\"]", FileProblem::NotObject},
        {"null", FileProblem::NotObject},
        {"{\"external_drivers\" : [\"C:\\\\one\", 2]}", FileProblem::EntryNotText},
        {"{\"external_drivers\" : [{\"path\" : \"C:\\\\one\"}]}", FileProblem::EntryNotText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Registry r;
        // Reading and both edits have to agree on the problem, so a caller gets the same answer
        // whichever it calls first.
        EXPECT_EQ(Read(c.text, &r), c.problem);
        const Edit added = AddDriver(c.text, kOurs, IsOurs);
        EXPECT_EQ(added.problem, c.problem);
        EXPECT_FALSE(added.changed);
        const Edit removed = RemoveDrivers(c.text, IsOurs);
        EXPECT_EQ(removed.problem, c.problem);
        EXPECT_FALSE(removed.changed);
    }
    // The file is good here, so only the folder can be the cause. Bytes FF and FE occur nowhere in
    // valid UTF-8.
    for (const std::string& folder : {std::string(), std::string("C:\\\xFF\xFE")}) {
        const Edit e = AddDriver(kSteamVR, folder, IsOurs);
        EXPECT_EQ(e.problem, FileProblem::FolderNotText);
        EXPECT_FALSE(e.changed);
    }
}

// Where no splice fits (an empty object), the file is written anew from its
// parsed form, and still says the same plus our entry.
TEST(OpenVrPaths, AnEmptyObjectIsWrittenAnew)
{
    // The line end after the braces is the only hint of the file's style, and the new text uses
    // CRLF throughout and keeps the final one. The colon follows the name directly here, unlike in
    // spliced text, which has a space before it.
    const Edit e = AddDriver("{}\r\n", kOurs, IsOurs);
    ASSERT_TRUE(e.changed);
    EXPECT_TRUE(e.rewritten);
    EXPECT_EQ(e.text, "{\r\n\t\"external_drivers\": [\r\n\t\t\"C:\\\\Aurivex\\\\SteamVR\\\\aurivex\"\r\n\t]\r\n}\r\n");
}

TEST(OpenVrPaths, ReadGivesTheListsSteamVRReads)
{
    Registry r;
    // The only null in the sample is the driver list, so the replacement hits that member. Entries
    // come back decoded: the escaped slash in E:\/y reads as E:/y.
    ASSERT_EQ(Read(Replaced(kSteamVR, "null", "[\"D:\\\\x\", \"E:\\/y\"]"), &r), FileProblem::None);
    EXPECT_EQ(r.runtime, std::vector<std::string>{"C:\\Program Files (x86)\\Steam\\steamapps\\common\\SteamVR"});
    EXPECT_EQ(r.log, std::vector<std::string>{"C:\\Program Files (x86)\\Steam\\logs"});
    EXPECT_EQ(r.externalDrivers, (std::vector<std::string>{"D:\\x", "E:/y"}));
    // A list of another type counts as empty, as SteamVR takes it.
    ASSERT_EQ(Read("{\"runtime\" : \"C:\\\\SteamVR\", \"external_drivers\" : 3}", &r), FileProblem::None);
    // The same Registry was filled by the read above, so these two also prove that a second read
    // drops what the first one left.
    EXPECT_TRUE(r.runtime.empty());
    EXPECT_TRUE(r.externalDrivers.empty());
}

TEST(OpenVrPaths, SameFolderComparesAsWindowsNamesDo)
{
    EXPECT_TRUE(SameFolder("C:\\A\\b", "c:/a/B/"));
    EXPECT_TRUE(SameFolder("C:\\A\\b\\\\", "C:\\A\\b"));
    // A folder whose name merely begins like the other is a different one, and so is its parent.
    EXPECT_FALSE(SameFolder("C:\\A\\b", "C:\\A\\bc"));
    EXPECT_FALSE(SameFolder("C:\\A\\b", "C:\\A"));
}

TEST(OpenVrPaths, ManifestAndLogLines)
{
    std::string name;
    EXPECT_TRUE(ManifestName("{\"alwaysActivate\": false, \"name\" : \"aurivex\"}", &name));
    EXPECT_EQ(name, "aurivex");
    // The name has to be text; a number counts as no name, just as a manifest that does not parse
    // does.
    EXPECT_FALSE(ManifestName("{\"name\": 1}", &name));
    EXPECT_FALSE(ManifestName("not json", &name));

    // Mixes CRLF and LF and leaves the last line without an end, so splitting has to cope with all
    // three.
    const std::string log =
        "Tue Dec 25 2026 17:00:00.001 - Loaded server driver lighthouse\r\n"
        "Tue Dec 25 2026 17:00:00.002 - aurivex: Aurivex: Aurx loaded from C:\\x\\Aurx.dll\r\n"
        "Tue Dec 25 2026 17:00:00.003 - Loaded server driver aurivex (IServerTrackedDeviceProvider_004)\r\n"
        "Tue Dec 25 2026 17:00:00.004 - aurivex: Aurivex: 2 controllers\n"
        "Tue Dec 25 2026 17:00:00.005 - lighthouse: ready";
    // Three lines match, .002 to .004. A count of 2 drops the oldest and keeps the remaining two
    // in file order, with the CR stripped from .003.
    EXPECT_EQ(LinesWith(log, "aurivex", 2),
              (std::vector<std::string>{
                  "Tue Dec 25 2026 17:00:00.003 - Loaded server driver aurivex (IServerTrackedDeviceProvider_004)",
                  "Tue Dec 25 2026 17:00:00.004 - aurivex: Aurivex: 2 controllers"}));
    // Line .003 holds the word in lower case only, so a total of 3 needs the case to be ignored.
    // Line .002 holds it more than once and still counts once.
    EXPECT_EQ(LinesWith(log, "Aurivex", 10).size(), 3u);
    EXPECT_TRUE(LinesWith("", "aurivex", 10).empty());
}

}  // namespace
