// Aurxconf list: the driver DLLs of this build in the driver folder, from
// their headers alone (nothing is loaded, so no DLL can stop the list).
#include <vector>

#include "contract.h"
#include "registry_win.h"
#include "settings_win.h"
#include "owners.h"

namespace aurx::aurxconf {

namespace {

// Returns 0 once the folder has been walked, even when nothing was found in it, and 2 when there
// is no folder to walk. A folder given as argument bypasses the configuration altogether, so
// chosen stays empty and no row gets a star.
int List(const Command& c)
{
    std::wstring folder;
    std::string chosen;
    if (!c.args.empty()) {
        folder = WideFromUtf8(WithTrailingBackslash(c.args[0]));
    } else {
        aurx::win32::UniqueKey key;
        char buf[aurx::kNarrowBufferBytes], file[aurx::kNarrowBufferBytes];
        // QueryNarrow gives 0 for success, so any other value counts as missing. The key is
        // queried only after it has been opened, as || stops at the first failure.
        if (aurx::OpenConfigKey(key.Put()) != ERROR_SUCCESS || aurx::QueryNarrow(key.Get(), aurx::kDriversValue, buf)) {
            const std::string error =
                "no driver folder is configured (Drivers is missing or unreadable); give one: Aurxconf list FOLDER.";
            PrintLine("Error: " + error);
            PrintFinding(LoadOutcomeName(aurx::LoadOutcome::ValueMissing), kResultSubject, "", error);
            return 2;
        }
        // A missing driver choice is no error here: chosen stays empty, which equals no file name,
        // and the list simply has no star.
        if (aurx::QueryNarrow(key.Get(), aurx::kDriverValue, file) == 0)
            chosen = Utf8FromAnsi(file);
        folder = WideFromAnsi(buf);
    }
    // An empty folder stands for the current directory. The test needs a name for it, while the
    // search below works with the bare pattern.
    if (!IsFolder(folder.empty() ? L"." : folder)) {
        const std::string error = "the folder " + Utf8FromWide(folder) + " does not exist.";
        PrintLine("Error: " + error);
        PrintFinding(LoadOutcomeName(aurx::LoadOutcome::NoFile), kResultSubject, Utf8FromWide(folder), error);
        return 2;
    }
    PrintLine(std::string("Driver DLLs for the ") + kOwnArch + " Aurx in " + Utf8FromWide(folder) + " (* its choice):");
    WIN32_FIND_DATAW found;
    // The folder and the pattern are joined as they are, so folder must be empty or end in a
    // backslash. The search also fails when no file matches; the loop is then skipped and count
    // stays 0.
    aurx::win32::UniqueFind find(FindFirstFileW((folder + L"*.dll").c_str(), &found));
    int count = 0, otherBuild = 0;
    if (find) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            const std::string name = Utf8FromWide(found.cFileName);
            const std::string path = Utf8FromWide(folder + found.cFileName);
            const PeImage image = ReadImageFile(folder + found.cFileName);
            const bool isChosen = _stricmp(name.c_str(), chosen.c_str()) == 0;
            // The other build's drivers share the folder; that build lists them.
            if (image.valid && image.machine != kOwnMachine) {
                // Another architecture's DLL gets a finding but no printed row, and it leaves
                // count alone; people see only the total after the list. An unreadable file never
                // gets here, because its machine field is not consulted unless the image is valid.
                PrintFinding(LoadOutcomeName(aurx::LoadOutcome::WrongBitness), isChosen ? "chosen" : "", path,
                             "an " + MachineName(image.machine) + " DLL");
                ++otherBuild;
                continue;
            }
            std::string verdict, outcome;
            // The order matters: the DLL flag is looked at only in a valid image, and the exports
            // only in a DLL.
            if (!image.valid) {
                verdict = "not a DLL Aurx can load: " + image.problem;
                outcome = LoadOutcomeName(aurx::LoadOutcome::Damaged);
            } else if (!image.isDll) {
                verdict = "not a DLL";
                outcome = LoadOutcomeName(aurx::LoadOutcome::NotADll);
            } else {
                // IsApiLibrary is asked first, so Aurx's own library is named as such whatever
                // exports it lacks. missing[0] is read only when the list is not empty, and just
                // that first missing export is reported.
                auto missing = MissingExports(image);
                verdict = IsApiLibrary(image) ? "Aurx itself, not a driver"
                          : missing.empty()   ? "driver exports ok"
                                              : "not a driver: " + missing[0];
                outcome = IsApiLibrary(image) ? LoadOutcomeName(aurx::LoadOutcome::AurxItself)
                          : missing.empty()   ? MarkName(Mark::Driver)
                                              : LoadOutcomeName(aurx::LoadOutcome::ExportMissing);
            }
            PrintLine(std::string(isChosen ? "* " : "  ") + Pad(name, 28) +
                      Pad(image.valid ? MachineName(image.machine) : "-", 6) + verdict);
            PrintFinding(outcome.c_str(), isChosen ? "chosen" : "", path, verdict);
            ++count;
        } while (FindNextFileW(find.Get(), &found));
    }
    // Only this build's files count. A folder with three DLLs of the other build prints "(no
    // DLLs)" and then the line about those three.
    if (count == 0)
        PrintLine("  (no DLLs)");
    if (otherBuild)
        PrintLine("  and " + std::to_string(otherBuild) + " " + kOtherArch + " DLL" + (otherBuild == 1 ? "" : "s") +
                  ", which the " + kOtherArch + " Aurxconf lists");
    // This has to stay the last finding, since MachineResult looks for the result subject in the
    // last line alone.
    PrintFinding(Mark::Listed, kResultSubject, Utf8FromWide(folder),
                 std::to_string(count) + " " + kOwnArch + " DLLs, " + std::to_string(otherBuild) + " " + kOtherArch);
    return 0;
}

}  // namespace

// A const at namespace scope is internal to its file by default; extern gives it the linkage that
// the command table in main_win.cpp needs to take its address.
extern const CommandInfo kListCommand = {"list",
                                         0,
                                         1,
                                         "",
                                         "list takes one folder at most; put a path that holds spaces in double quotes",
                                         false,
                                         false,
                                         "list [FOLDER]           the driver DLLs of this build in the driver folder",
                                         List,
                                         false,
                                         true};

}  // namespace aurx::aurxconf
