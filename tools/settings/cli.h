// The settings tool's command line and the texts of its verdicts. Portable:
// the Windows binding passes in what it read, so every message is tested
// natively.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace aurx::aurxconf {

struct Command;

// One command: its name, what it takes, its line in the usage text and the
// function that runs it (null in the portable tests). Each command's file
// defines one; the program lists them in one table.
struct CommandInfo {
    const char* name;
    std::size_t minArgs, maxArgs;
    const char* missing;  // the message for too few arguments
    const char* tooMany;  // the message for too many ("watch takes no path")
    bool takesFrames;     // --frames N
    bool takesForce;      // --force
    const char* usage;    // "set-driver FOLDER FILE  choose the driver ..."
    int (*run)(const Command&);
    bool rawArgs = false;       // every argument, options too, reaches run in args as given
    bool takesMachine = false;  // --machine: findings as lines for programs (machine.h)
};

struct Command {
    const CommandInfo* info = nullptr;  // null: the help text
    std::vector<std::string> args;      // positional arguments, UTF-8
    long frames = 0;                    // watch: 0 runs until a key or Ctrl+C
    bool force = false;
    bool machine = false;
};

// Mends the usual slip "C:\Drivers\" Sample.dll: the C runtime's rules read
// a backslash before a quote as an escaped quote, so the folder and all that
// follows arrive as one argument holding a quote. No Windows path holds a
// quote, so each one is taken as the backslash and the argument's end.
std::vector<std::string> MendEscapedQuotes(const std::vector<std::string>& args);

// Parses the arguments after the program name against the commands; the
// first command is the default. Command names are matched in any case. On
// an error, answers false with the message in error.
bool ParseCommand(const std::vector<std::string>& args, const CommandInfo* const* table, std::size_t count,
                  Command* command, std::string* error);

std::string Usage(const std::string& program, const CommandInfo* const* table, std::size_t count);

// Text limits of the configuration, in what the readers count: bytes of the
// ANSI code page for Drivers and the file names, UTF-16 units for Library64
// and Library. 259 each, the 260th is the terminator.
constexpr std::size_t kMaxValueLength = 259;

// Splits "C:\Drivers\Sample.dll" into "C:\Drivers\" and "Sample.dll"; a
// folder argument gets its trailing backslash.
std::string WithTrailingBackslash(const std::string& folder);
void SplitPath(const std::string& path, std::string* folder, std::string* file);

// A system message formatted without its inserts, with "%1".."%99" each
// replaced by what: "Bad EXE format for %1." -> "Bad EXE format for X.dll.".
std::string FillInserts(const std::string& message, const std::string& what);

// Registry type names for messages: "REG_SZ", "REG_DWORD", ...
std::string RegistryTypeName(std::uint32_t type);

// What a reader does with one value, given the verdict of the shared
// acceptance rule (0, or the query's error, or 13 for bad type or data) and
// what a plain query saw (type, length of the text in characters). Empty
// when accepted. reader names who reads it ("x64 Aurx"); fix says what to do.
std::string ValueProblem(const char* name, long verdict, std::uint32_t type, std::uint32_t storedChars,
                         const char* reader, const std::string& fix);

}  // namespace aurx::aurxconf
