/*
 * Turns an argument list into a Command with the help of a table of CommandInfo entries, and
 * builds the usage and error texts shown to the user. ParseCommand picks the entry, sorts options
 * from plain arguments and checks their number; running the handler is left to the caller. The
 * remaining functions split and join paths, fill in message texts and put registry errors into
 * words. They keep no state between calls, and results go back through return values or output
 * pointers.
 */
#include "cli.h"

#include <cstdlib>

namespace aurx::aurxconf {

namespace {

// Lowers only the first argument, and only the letters A to Z, so the second must already be in
// lower case: "Set-Driver" matches "set-driver".
bool SameName(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (x != y)
            return false;
    }
    // Both must end together, or "set" would match "set-driver".
    return i == a.size() && !b[i];
}

}  // namespace

std::vector<std::string> MendEscapedQuotes(const std::vector<std::string>& args)
{
    std::vector<std::string> mended;
    for (const std::string& a : args) {
        const std::size_t quote = a.find('"');
        if (quote == std::string::npos) {
            mended.push_back(a);
            continue;
        }
        mended.push_back(a.substr(0, quote) + "\\");
        std::string rest = a.substr(quote + 1), word;
        // The added space flushes the last word; runs of separators produce no empty arguments.
        for (char ch : rest + " ") {
            if (ch == ' ' || ch == '"') {
                if (!word.empty())
                    mended.push_back(word);
                word.clear();
            } else {
                word += ch;
            }
        }
    }
    return mended;
}

bool ParseCommand(const std::vector<std::string>& args, const CommandInfo* const* table, std::size_t count,
                  Command* command, std::string* error)
{
    *command = Command();
    // An unknown command also leaves this default in place, next to the error text. With no
    // arguments the count checks are skipped, so the first entry's handler must cope with an empty
    // list.
    command->info = count ? table[0] : nullptr;
    if (args.empty())
        return true;  // the first command is the default
    const std::string& verb = args[0];
    // A null info stands for help, and it is set even when extra arguments make the call fail.
    if (verb == "-h" || verb == "--help" || verb == "/?" || SameName(verb, "help")) {
        command->info = nullptr;
        if (args.size() > 1) {
            *error = "help takes no arguments.";
            return false;
        }
        return true;
    }
    const CommandInfo* info = nullptr;
    for (std::size_t i = 0; i < count; ++i)
        if (SameName(verb, table[i]->name))
            info = table[i];
    if (!info) {
        std::string names;
        for (std::size_t i = 0; i < count; ++i)
            names += std::string(table[i]->name) + ", ";
        *error = "Unknown command \"" + verb + "\". Commands: " + names + "help.";
        return false;
    }
    command->info = info;
    // Such a command receives everything after its name untouched, options included, and without a
    // count check.
    if (info->rawArgs) {
        command->args.assign(args.begin() + 1, args.end());
        return true;
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (info->takesFrames && a == "--frames") {
            if (i + 1 == args.size()) {
                *error = std::string("--frames needs a number of frames, for example: ") + info->name + " --frames 30";
                return false;
            }
            // Moves past the number so that the loop does not take it for a plain argument.
            const std::string& n = args[++i];
            char* end = nullptr;
            long frames = std::strtol(n.c_str(), &end, 10);
            // "30x" fails because parsing stops at the x. A number too large for long is clamped
            // to the largest long, which is above the limit and so also fails.
            if (n.empty() || *end != '\0' || frames < 1 || frames > 1000000) {
                *error = "--frames needs a whole number from 1 to 1000000, not \"" + n + "\"";
                return false;
            }
            command->frames = frames;
        } else if (info->takesForce && a == "--force") {
            command->force = true;
        } else if (info->takesMachine && a == "--machine") {
            // An option that this command does not take falls through to the error below. A single
            // dash, as in "-x", counts as a plain argument.
            command->machine = true;
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            *error = "Unknown option \"" + a + "\" for " + info->name + ".";
            return false;
        } else {
            command->args.push_back(a);
        }
    }
    // Options are not counted: "set-driver --force" still lacks its driver.
    if (command->args.size() < info->minArgs) {
        *error = info->missing;
        return false;
    }
    if (command->args.size() > info->maxArgs) {
        *error = info->tooMany;
        return false;
    }
    return true;
}

std::string Usage(const std::string& p, const CommandInfo* const* table, std::size_t count)
{
    std::string text =
        "Sets up and diagnoses the Aurivex configuration of this user\n"
        "(HKEY_CURRENT_USER\\Software\\Aurivex).\n\n";
    for (std::size_t i = 0; i < count; ++i) {
        // Continuation lines of a usage entry start with a newline.
        std::string line = table[i]->usage;
        std::size_t at = 0;
        // Indents continuation lines to the column where the first line's text starts: two spaces,
        // the name and one space. A name of 8 letters gives 11 spaces, and the search resumes 12
        // further on, past the newline and the indent.
        while ((at = line.find('\n', at)) != std::string::npos) {
            line.insert(at + 1, std::string(p.size() + 3, ' '));
            at += p.size() + 4;
        }
        text += "  " + p + " " + line + "\n";
    }
    std::string machine;
    for (std::size_t i = 0; i < count; ++i)
        if (table[i]->takesMachine)
            machine += std::string(machine.empty() ? "" : ", ") + table[i]->name;
    if (!machine.empty())
        text += "\n" + machine +
                " take --machine: one line per finding for programs, its outcome, subject, file and text "
                "separated by tabs.";
    text += "\nCommand names may be written in any case. This build (" +
#ifdef _WIN64
            std::string("x64") +
#else
            std::string("x86") +
#endif
            ") sets and checks the values of its own bitness; run the other build for the other.\n";
    return text;
}

// An empty folder stays empty, because a lone backslash would mean the root of the current drive.
std::string WithTrailingBackslash(const std::string& folder)
{
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/')
        return folder;
    return folder + "\\";
}

// Folder and file joined again give the original path. A colon also separates: "C:Sample.dll"
// becomes "C:" and "Sample.dll".
void SplitPath(const std::string& path, std::string* folder, std::string* file)
{
    const std::size_t cut = path.find_last_of("\\/:");
    if (cut == std::string::npos) {
        folder->clear();
        *file = path;
    } else {
        *folder = path.substr(0, cut + 1);
        *file = path.substr(cut + 1);
    }
}

// Windows system messages mark inserts as %1 to %99; each one gets the same text. Other uses of
// the percent sign, such as "%0", are copied unchanged.
std::string FillInserts(const std::string& message, const std::string& what)
{
    std::string out;
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '%' && i + 1 < message.size() && message[i + 1] >= '1' && message[i + 1] <= '9') {
            ++i;
            // Takes a second digit along, so that "%12" is one insert and leaves no stray 2.
            if (i + 1 < message.size() && message[i + 1] >= '0' && message[i + 1] <= '9')
                ++i;
            out += what;
        } else {
            out += message[i];
        }
    }
    return out;
}

std::string RegistryTypeName(std::uint32_t type)
{
    // clang-format off
    static const char* const names[] = {"REG_NONE",   "REG_SZ",        "REG_EXPAND_SZ", "REG_BINARY",
                                        "REG_DWORD",  "REG_DWORD_BIG_ENDIAN", "REG_LINK", "REG_MULTI_SZ",
                                        "REG_RESOURCE_LIST", "REG_FULL_RESOURCE_DESCRIPTOR",
                                        "REG_RESOURCE_REQUIREMENTS_LIST", "REG_QWORD"};
    // clang-format on
    if (type < sizeof names / sizeof names[0])
        return names[type];
    return "type " + std::to_string(type);
}

// Returns an empty string when there is no problem. The fix is placed inside a sentence, so it
// must come without a closing period.
std::string ValueProblem(const char* name, long verdict, std::uint32_t type, std::uint32_t storedChars,
                         const char* reader, const std::string& fix)
{
    const std::string who = std::string(name) + " (read by " + reader + ")";
    switch (verdict) {
    case 0:
        return {};
    case 2:  // ERROR_FILE_NOT_FOUND
        return who + " is missing: " + fix + ".";
    case 234:  // ERROR_MORE_DATA
        return who + " is too long (" + std::to_string(storedChars) + " characters, at most " +
               std::to_string(kMaxValueLength) + " are read): use a shorter path, then " + fix + ".";
    case 13:  // ERROR_INVALID_DATA
        // This code covers two cases, told apart by the type: 4 is reported as REG_DWORD, while 1
        // and 2, the string types, mean that the closing zero is absent.
        if (type != 1 && type != 2)
            return who + " has the type " + RegistryTypeName(type) + ", but must be a string (REG_SZ): " + fix + ".";
        return who + " is not a terminated string: " + fix + ".";
    default:
        return who + " cannot be read (error " + std::to_string(verdict) + "): " + fix + ".";
    }
}

}  // namespace aurx::aurxconf
