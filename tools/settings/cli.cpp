#include "cli.h"

#include <cstdlib>

namespace aurxconf {

namespace {

struct CommandInfo {
    const char* name;
    CommandKind kind;
    std::size_t minArgs, maxArgs;
    const char* missing;  // the message for too few arguments
};

const CommandInfo kCommands[] = {
    {"status", CommandKind::Status, 0, 0, ""},
    {"set-driver", CommandKind::SetDriver, 1, 2,
     "set-driver needs the driver: a folder and a file name, or the full path of the DLL"},
    {"set-library", CommandKind::SetLibrary, 1, 1, "set-library needs the full path of Aurx.dll"},
    {"list", CommandKind::List, 0, 1, ""},
    {"watch", CommandKind::Watch, 0, 0, ""},
    {"check", CommandKind::Check, 1, 1, "check needs the path of the driver DLL to check"},
    {"help", CommandKind::Help, 0, 0, ""},
};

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

bool ParseCommand(const std::vector<std::string>& args, Command* command, std::string* error)
{
    *command = Command();
    if (args.empty())
        return true;  // status is the default
    const std::string& verb = args[0];
    if (verb == "-h" || verb == "--help" || verb == "/?") {
        command->kind = CommandKind::Help;
        return true;
    }
    const CommandInfo* info = nullptr;
    for (const auto& c : kCommands)
        if (verb == c.name)
            info = &c;
    if (!info) {
        *error = "Unknown command \"" + verb + "\". Commands: status, set-driver, set-library, list, watch, "
                 "check, help.";
        return false;
    }
    command->kind = info->kind;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (info->kind == CommandKind::Watch && a == "--frames") {
            if (i + 1 == args.size()) {
                *error = "--frames needs a number of frames, for example: watch --frames 30";
                return false;
            }
            const std::string& n = args[++i];
            char* end = nullptr;
            long frames = std::strtol(n.c_str(), &end, 10);
            if (n.empty() || *end != '\0' || frames < 1 || frames > 1000000) {
                *error = "--frames needs a whole number from 1 to 1000000, not \"" + n + "\"";
                return false;
            }
            command->frames = frames;
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            *error = "Unknown option \"" + a + "\" for " + info->name + ".";
            return false;
        } else {
            command->args.push_back(a);
        }
    }
    if (command->args.size() < info->minArgs) {
        *error = info->missing;
        return false;
    }
    if (command->args.size() > info->maxArgs) {
        *error = std::string(info->name) + " takes at most " + std::to_string(info->maxArgs) +
                 " argument" + (info->maxArgs == 1 ? "" : "s") +
                 "; put a path that holds spaces in double quotes.";
        return false;
    }
    return true;
}

std::string Usage(const std::string& p)
{
    return "Sets up and diagnoses the Aurivex configuration of this user\n"
           "(HKEY_CURRENT_USER\\Software\\Aurivex).\n\n"
           "  " + p + " [status]               what Aurx and Cursorlook will do, and why;\n"
           "                                    exit code 0 when a driver would load\n"
           "  " + p + " set-driver FOLDER FILE  choose the driver (or: set-driver PATH)\n"
           "  " + p + " set-library PATH       where Cursorlook finds Aurx.dll\n"
           "  " + p + " list [FOLDER]          the driver DLLs in the driver folder\n"
           "  " + p + " watch [--frames N]     live view of the devices through Aurx\n"
           "  " + p + " check DLL              check a driver DLL against the driver contract\n\n"
           "This build (" +
#ifdef _WIN64
           std::string("x64") +
#else
           std::string("x86") +
#endif
           ") sets and checks the values of its own bitness; run the other build for the other.\n";
}

std::string WithTrailingBackslash(const std::string& folder)
{
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/')
        return folder;
    return folder + "\\";
}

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

std::string RegistryTypeName(std::uint32_t type)
{
    static const char* const names[] = {"REG_NONE",   "REG_SZ",        "REG_EXPAND_SZ", "REG_BINARY",
                                        "REG_DWORD",  "REG_DWORD_BIG_ENDIAN", "REG_LINK", "REG_MULTI_SZ",
                                        "REG_RESOURCE_LIST", "REG_FULL_RESOURCE_DESCRIPTOR",
                                        "REG_RESOURCE_REQUIREMENTS_LIST", "REG_QWORD"};
    if (type < sizeof names / sizeof names[0])
        return names[type];
    return "type " + std::to_string(type);
}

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
        if (type != 1 && type != 2)
            return who + " has the type " + RegistryTypeName(type) + ", but must be a string (REG_SZ): " + fix + ".";
        return who + " is not a terminated string: " + fix + ".";
    default:
        return who + " cannot be read (error " + std::to_string(verdict) + "): " + fix + ".";
    }
}

}  // namespace aurxconf
