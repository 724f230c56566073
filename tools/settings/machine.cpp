/*
 * Turns findings into tab-separated lines and reads such lines back. On the way out, the enum
 * names serve as outcomes and FormatMachineLine cleans and joins the four fields. On the way in,
 * MachineLines cuts a run's output at line feeds, keeps what ParseMachineLine accepts, and
 * MachineResult picks the closing line. Nothing is shared between calls, but writer and reader
 * must agree on the separators.
 */
#include "machine.h"

namespace aurx::aurxconf {

namespace {

// Replaces character for character, so the length stays and a CR LF pair becomes two spaces. A tab
// left in would make a fifth field, and ParseMachineLine would refuse the whole line.
std::string Field(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return out;
}

}  // namespace

// Programs read these words, so changing one changes the output format. With no default label, a
// compiler can warn about an enumerator that has no case; a value outside the enum gives
// "Unknown".
const char* MarkName(Mark mark)
{
    switch (mark) {
    case Mark::Pass:
        return "Pass";
    case Mark::Fail:
        return "Fail";
    case Mark::Info:
        return "Info";
    case Mark::Note:
        return "Note";
    case Mark::Passed:
        return "Passed";
    case Mark::Failed:
        return "Failed";
    case Mark::Driver:
        return "Driver";
    case Mark::Listed:
        return "Listed";
    case Mark::Problem:
        return "Problem";
    case Mark::Warning:
        return "Warning";
    case Mark::Refused:
        return "Refused";
    case Mark::Forcible:
        return "Forcible";
    case Mark::Stored:
        return "Stored";
    case Mark::WriteFailed:
        return "WriteFailed";
    case Mark::UsageError:
        return "UsageError";
    }
    return "Unknown";
}

const char* LoadOutcomeName(aurx::LoadOutcome outcome)
{
    using aurx::LoadOutcome;
    switch (outcome) {
    case LoadOutcome::Loaded:
        return "Loaded";
    case LoadOutcome::NoKey:
        return "NoKey";
    case LoadOutcome::ValueMissing:
        return "ValueMissing";
    case LoadOutcome::ValueRejected:
        return "ValueRejected";
    case LoadOutcome::NoDriverChosen:
        return "NoDriverChosen";
    case LoadOutcome::PathTooLong:
        return "PathTooLong";
    case LoadOutcome::NoFile:
        return "NoFile";
    case LoadOutcome::WrongBitness:
        return "WrongBitness";
    case LoadOutcome::LoadFailed:
        return "LoadFailed";
    case LoadOutcome::ExportMissing:
        return "ExportMissing";
    case LoadOutcome::AurxItself:
        return "AurxItself";
    case LoadOutcome::Damaged:
        return "Damaged";
    case LoadOutcome::NotADll:
        return "NotADll";
    }
    return "Unknown";
}

std::string FormatMachineLine(const MachineLine& line)
{
    return Field(line.outcome) + '\t' + Field(line.subject) + '\t' + Field(line.file) + '\t' + Field(line.text);
}

// Writes to parsed only on success, so a refused line leaves the caller's value as it was.
bool ParseMachineLine(const std::string& line, MachineLine* parsed)
{
    std::string fields[4];
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t tab = line.find('\t', at);
        // A tab must follow each of the first three fields and none may follow the fourth.
        // "a\tb\tc" fails at i = 2 for want of a tab, and a line of five fields fails at i = 3 for
        // having one.
        if ((tab == std::string::npos) != (i == 3))
            return false;
        fields[i] = line.substr(at, tab == std::string::npos ? std::string::npos : tab - at);
        // After the fourth field tab is npos and this wraps to 0, which does no harm because the
        // loop ends there.
        at = tab + 1;
    }
    std::string& text = fields[3];
    // Lines cut at the line feed may still end in a carriage return; it would otherwise become
    // part of the text.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    if (fields[0].empty() || text.find_first_of("\r\n") != std::string::npos)
        return false;
    *parsed = {fields[0], fields[1], fields[2], text};
    return true;
}

std::vector<MachineLine> MachineLines(const std::string& output)
{
    std::vector<MachineLine> lines;
    std::size_t pos = 0;
    while (pos < output.size()) {
        std::size_t end = output.find('\n', pos);
        if (end == std::string::npos)
            end = output.size();
        MachineLine parsed;
        if (ParseMachineLine(output.substr(pos, end - pos), &parsed))
            lines.push_back(parsed);
        pos = end + 1;
    }
    return lines;
}

// Looks at the last parsed line only. A run that broke off before its result gives an empty
// outcome, which no parsed line can have, so the caller can tell the two apart.
MachineLine MachineResult(const std::vector<MachineLine>& lines)
{
    if (!lines.empty() && lines.back().subject == kResultSubject)
        return lines.back();
    return {};
}

}  // namespace aurx::aurxconf
