/*
 * Reads SteamVR's path registry from text and adds or removes external drivers in it, touching as
 * little of the text as it can. Each edit is worked out twice: on the parsed document, which gives
 * the expected content, and as a splice into the original text, which keeps layout and comments.
 * Finish accepts the splice only if it parses to the expected content, and otherwise has the file
 * written anew. Everything happens in memory on strings passed in; reading and storing the file is
 * the caller's part.
 */
#include "openvr_paths.h"

#include <cstring>
#include <nlohmann/json.hpp>

namespace aurx::vrpath {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

const char kDrivers[] = "external_drivers";
// The UTF-8 byte-order mark. The JSON parser skips it by itself, but the scan in RootMembers must
// step over its three bytes and Rewrite must put it back.
const char kBom[] = "\xEF\xBB\xBF";

// Comments are allowed because SteamVR's own reader skips them. A failed
// parse is a discarded value, never an exception.
Json Parse(const std::string& text)
{
    return Json::parse(text, nullptr, false, true);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The splices below run only on text that parsed, so they need to find
// their way, not to judge; every index is still bounded by the text.
std::size_t SkipSpace(const std::string& t, std::size_t i)
{
    // Loops because blanks and comments can alternate. A line comment is left at its line feed,
    // which the next round skips as a blank.
    while (i < t.size()) {
        if (IsBlank(t[i])) {
            ++i;
        } else if (t.compare(i, 2, "//") == 0) {
            i = t.find('\n', i);
            if (i == std::string::npos)
                return t.size();
        } else if (t.compare(i, 2, "/*") == 0) {
            const std::size_t end = t.find("*/", i + 2);
            if (end == std::string::npos)
                return t.size();
            i = end + 2;
        } else {
            break;
        }
    }
    return i;
}

// From an opening quote to one past the closing one.
std::size_t SkipString(const std::string& t, std::size_t i)
{
    // A backslash takes the next character with it, so an escaped quote does not end the string:
    // for "a\"b", six characters from index 0, the result is 6.
    for (++i; i < t.size(); ++i) {
        if (t[i] == '\\')
            ++i;
        else if (t[i] == '"')
            return i + 1;
    }
    return t.size();
}

// Gives the index one past the value, or i itself when no value starts there, which callers take
// as failure. For [1,[2]] the depth goes 1, 2, 1, 0 and the result is 7.
std::size_t SkipValue(const std::string& t, std::size_t i)
{
    if (i >= t.size())
        return i;
    if (t[i] == '"')
        return SkipString(t, i);
    if (t[i] == '{' || t[i] == '[') {
        int depth = 0;
        while (i < t.size()) {
            const char c = t[i];
            // Strings are passed over whole, since a folder name may hold brackets that must not
            // change the depth. The same goes for comments below.
            if (c == '"') {
                i = SkipString(t, i);
                continue;
            }
            if (c == '/') {
                const std::size_t after = SkipSpace(t, i);
                if (after != i) {
                    i = after;
                    continue;
                }
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return i + 1;
            }
            ++i;
        }
        return i;
    }
    // A slash ends a number or word too, because a comment may follow it without a blank.
    while (i < t.size() && !IsBlank(t[i]) && std::strchr(",]}/", t[i]) == nullptr)
        ++i;
    return i;
}

// Byte offsets, end not included. They hold only for the text they were measured in, so after a
// splice they have to be found again.
struct Span {
    std::size_t begin = 0, end = 0;
};

// The key's span includes its quotes, which lets it be parsed as a JSON string.
struct Member {
    Span key, value;
};

// The members of the root object; false when the text is not laid out as one.
bool RootMembers(const std::string& t, std::vector<Member>* members)
{
    std::size_t i = SkipSpace(t, t.compare(0, 3, kBom) == 0 ? 3 : 0);
    if (i >= t.size() || t[i] != '{')
        return false;
    i = SkipSpace(t, i + 1);
    while (i < t.size() && t[i] != '}') {
        if (t[i] != '"')
            return false;
        Member m;
        m.key = {i, SkipString(t, i)};
        i = SkipSpace(t, m.key.end);
        if (i >= t.size() || t[i] != ':')
            return false;
        i = SkipSpace(t, i + 1);
        m.value = {i, SkipValue(t, i)};
        if (m.value.end == m.value.begin)
            return false;
        members->push_back(m);
        i = SkipSpace(t, m.value.end);
        // The comma is stepped over but not demanded; the parser has already judged the grammar.
        if (i < t.size() && t[i] == ',')
            i = SkipSpace(t, i + 1);
    }
    // Only a stop at the closing brace counts; running off the end of the text does not.
    return i < t.size();
}

// The span must begin at an opening bracket, which both callers test first. An empty array
// succeeds with no elements.
bool Elements(const std::string& t, Span array, std::vector<Span>* elements)
{
    std::size_t i = SkipSpace(t, array.begin + 1);
    while (i < array.end && t[i] != ']') {
        Span e{i, SkipValue(t, i)};
        if (e.end == e.begin || e.end > array.end)
            return false;
        elements->push_back(e);
        i = SkipSpace(t, e.end);
        if (i < array.end && t[i] == ',')
            i = SkipSpace(t, i + 1);
    }
    return i < array.end;
}

std::string Text(const std::string& t, Span s)
{
    return t.substr(s.begin, s.end - s.begin);
}

// The last member named external_drivers (the one a reader keeps), or null.
const Member* DriversMember(const std::string& t, const std::vector<Member>& members)
{
    const Member* found = nullptr;
    for (const Member& m : members) {
        // The key is parsed and not compared as raw text, so a name spelled with escapes is found
        // as well.
        const Json key = Parse(Text(t, m.key));
        if (key.is_string() && key.get_ref<const std::string&>() == kDrivers)
            found = &m;
    }
    return found;
}

std::string LineEnd(const std::string& t)
{
    return t.find("\r\n") != std::string::npos ? "\r\n" : "\n";
}

// How a new array is laid out: as the member beside it is, one entry a
// line as SteamVR writes the file, or on one line when the file is.
struct Style {
    bool lines = false;
    std::string indent, eol;
};

// The member counts as having its own line when only spaces and tabs stand between the line feed
// and its key; those become the indent. In {"runtime" the brace comes directly before the key, so
// lines is false.
Style StyleOf(const std::string& t, std::size_t keyBegin)
{
    Style s;
    s.eol = LineEnd(t);
    std::size_t i = keyBegin;
    while (i > 0 && (t[i - 1] == ' ' || t[i - 1] == '\t'))
        --i;
    s.lines = i > 0 && t[i - 1] == '\n';
    s.indent = t.substr(i, keyBegin - i);
    return s;
}

// Entries must already be JSON text, quotes included. lineBefore says that the value already
// starts on a line of its own, so no line break and indent are put before the bracket.
std::string ArrayText(const Style& s, const std::vector<std::string>& entries, bool lineBefore)
{
    if (!s.lines) {
        std::string out = "[";
        for (std::size_t i = 0; i < entries.size(); ++i)
            out += (i ? "," : "") + entries[i];
        return out + "]";
    }
    // Root members sit one level deep, so their indent is also the step for one level more;
    // without an indent a tab is used.
    const std::string unit = s.indent.empty() ? "\t" : s.indent;
    std::string out = lineBefore ? "" : s.eol + s.indent;
    out += "[" + s.eol;
    for (std::size_t i = 0; i < entries.size(); ++i)
        out += s.indent + unit + entries[i] + (i + 1 < entries.size() ? "," : "") + s.eol;
    return out + s.indent + "]";
}

std::size_t BlanksBefore(const std::string& t, std::size_t i)
{
    while (i > 0 && IsBlank(t[i - 1]))
        --i;
    return i;
}

// An entry that is not a string stops any edit: Strings would leave it out, and the edited list
// would lose it silently. A drivers member that is not an array passes and later reads as empty.
FileProblem Check(const std::string& text, Json* doc)
{
    *doc = Parse(text);
    if (doc->is_discarded())
        return FileProblem::NotJson;
    if (!doc->is_object())
        return FileProblem::NotObject;
    const auto drivers = doc->find(kDrivers);
    if (drivers != doc->end() && drivers->is_array())
        for (const Json& entry : *drivers)
            if (!entry.is_string())
                return FileProblem::EntryNotText;
    return FileProblem::None;
}

std::vector<std::string> Strings(const Json& doc, const char* name)
{
    std::vector<std::string> list;
    const auto it = doc.find(name);
    if (it != doc.end() && it->is_array())
        for (const Json& entry : *it)
            if (entry.is_string())
                list.push_back(entry.get<std::string>());
    return list;
}

// The file written anew from its parsed form, members in their order, with
// its line ends and byte-order mark.
std::string Rewrite(const std::string& text, const Json& drivers)
{
    // The ordered type keeps members in file order, where plain Json would sort them by name.
    // Comments are lost on this path.
    OrderedJson doc = OrderedJson::parse(text, nullptr, false, true);
    doc[kDrivers] = OrderedJson::parse(drivers.dump());
    const std::string eol = LineEnd(text);
    std::string out = text.compare(0, 3, kBom) == 0 ? kBom : "";
    // dump escapes line feeds inside strings, so each one met here is layout and can be replaced
    // by the file's own line end.
    for (char c : doc.dump(1, '\t')) {
        if (c == '\n')
            out += eol;
        else
            out += c;
    }
    return out + eol;
}

// The splice when it reads back as the intended document, else the rewrite.
void Finish(Edit* edit, const std::string& text, const std::string& spliced, const Json& expected)
{
    edit->changed = true;
    // Compares parsed content, so spacing and member order play no part but a changed, lost or
    // extra value does. An empty splice means that none could be made.
    if (!spliced.empty() && Parse(spliced) == expected) {
        edit->text = spliced;
        return;
    }
    edit->rewritten = true;
    edit->text = Rewrite(text, expected[kDrivers]);
}

std::string SpliceAdd(const std::string& t, const std::string& entry)
{
    std::vector<Member> members;
    // A root object without members offers no layout to copy, so the empty result leaves it to the
    // rewrite.
    if (!RootMembers(t, &members) || members.empty())
        return {};
    if (const Member* m = DriversMember(t, members)) {
        if (t[m->value.begin] == '[') {
            std::vector<Span> elements;
            if (!Elements(t, m->value, &elements))
                return {};
            if (!elements.empty()) {
                // The new entry goes behind the last one and repeats the blanks in front of that
                // one: ["a", "b"] with "c" added becomes ["a", "b", "c"], and a list with one
                // entry a line gets a new line.
                const Span last = elements.back();
                const std::size_t blanks = BlanksBefore(t, last.begin);
                return t.substr(0, last.end) + "," + t.substr(blanks, last.begin - blanks) + entry + t.substr(last.end);
            }
        }
        // null, an empty list or something else SteamVR ignores: the list replaces it.
        const bool lineBefore = t.substr(m->key.end, m->value.begin - m->key.end).find('\n') != std::string::npos;
        return t.substr(0, m->value.begin) + ArrayText(StyleOf(t, m->key.begin), {entry}, lineBefore) +
               t.substr(m->value.end);
    }
    // With no such member yet, one is added after the last, laid out like it: {"a":1} becomes
    // {"a":1,"external_drivers" : ["X"]}.
    const Member& last = members.back();
    const std::size_t blanks = BlanksBefore(t, last.key.begin);
    const std::string member =
        std::string("\"") + kDrivers + "\" : " + ArrayText(StyleOf(t, last.key.begin), {entry}, false);
    return t.substr(0, last.value.end) + "," + t.substr(blanks, last.key.begin - blanks) + member +
           t.substr(last.value.end);
}

// One matching entry taken out, or the list made null when none would
// remain; empty when there is nothing to take.
std::string SpliceRemoveOne(const std::string& t, const EntryMatch& remove)
{
    std::vector<Member> members;
    if (!RootMembers(t, &members))
        return {};
    const Member* m = DriversMember(t, members);
    if (!m || t[m->value.begin] != '[')
        return {};
    std::vector<Span> e;
    if (!Elements(t, m->value, &e))
        return {};
    // found is the first match, with e.size() standing for none; kept counts the entries that
    // stay.
    std::size_t kept = 0, found = e.size();
    for (std::size_t k = 0; k < e.size(); ++k) {
        const Json entry = Parse(Text(t, e[k]));
        if (entry.is_string() && remove(entry.get_ref<const std::string&>())) {
            if (found == e.size())
                found = k;
        } else {
            ++kept;
        }
    }
    if (found == e.size())
        return {};
    // Nothing would stay, so all matches go at once. The value is then no longer an array, and the
    // next call returns empty and ends the caller's loop.
    if (kept == 0) {
        // On the colon's line, as SteamVR writes null.
        std::size_t at = SkipSpace(t, m->key.end) + 1;
        while (at < m->value.begin && (t[at] == ' ' || t[at] == '\t'))
            ++at;
        if (t.find('/', at) < m->value.begin)
            at = m->value.begin;  // a comment stays
        return t.substr(0, at) + "null" + t.substr(m->value.end);
    }
    // Cuts up to the start of the next entry, taking the comma along: ["a", "b"] without "a"
    // becomes ["b"].
    if (found + 1 < e.size())
        return t.substr(0, e[found].begin) + t.substr(e[found + 1].begin);
    // The match is the last entry, so the comma before it goes instead. An entry before it must
    // exist, since kept is not 0 and found is the first match.
    return t.substr(0, e[found - 1].end) + t.substr(e[found].end);
}

// Folds ASCII letters only, leaving the bytes of other UTF-8 characters alone, and treats both
// slashes as one: C:/Steam becomes c:\steam.
char Folded(char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c - 'A' + 'a');
    return c == '/' ? '\\' : c;
}

}  // namespace

// On a problem the registry is left untouched. A list that is absent or not an array comes back
// empty.
FileProblem Read(const std::string& text, Registry* registry)
{
    Json doc;
    const FileProblem problem = Check(text, &doc);
    if (problem != FileProblem::None)
        return problem;
    registry->runtime = Strings(doc, "runtime");
    registry->config = Strings(doc, "config");
    registry->log = Strings(doc, "log");
    registry->externalDrivers = Strings(doc, kDrivers);
    return FileProblem::None;
}

bool SameFolder(const std::string& a, const std::string& b)
{
    std::size_t na = a.size(), nb = b.size();
    while (na > 0 && (a[na - 1] == '\\' || a[na - 1] == '/'))
        --na;
    while (nb > 0 && (b[nb - 1] == '\\' || b[nb - 1] == '/'))
        --nb;
    if (na != nb)
        return false;
    for (std::size_t i = 0; i < na; ++i)
        if (Folded(a[i]) != Folded(b[i]))
            return false;
    return true;
}

// The text comes back as given when there is a problem or when isFolder already accepts an entry,
// so adding twice leaves one entry.
Edit AddDriver(const std::string& text, const std::string& folder, const EntryMatch& isFolder)
{
    Edit edit;
    edit.text = text;
    Json doc;
    edit.problem = Check(text, &doc);
    if (edit.problem != FileProblem::None)
        return edit;
    // Escaped as JSON text; a folder that is not UTF-8 does not come back.
    const std::string entry = Json(folder).dump(-1, ' ', false, Json::error_handler_t::replace);
    // Bytes that are not UTF-8 are replaced in the dump instead of raising an exception, so the
    // entry then parses to something other than folder and is refused here.
    if (folder.empty() || Parse(entry) != folder) {
        edit.problem = FileProblem::FolderNotText;
        return edit;
    }
    std::vector<std::string> list = Strings(doc, kDrivers);
    for (const std::string& e : list)
        if (isFolder(e))
            return edit;
    // Appended at the end, where SpliceAdd also puts it; arrays compare in order, so another place
    // would fail the test in Finish.
    list.push_back(folder);
    Json expected = doc;
    expected[kDrivers] = list;
    Finish(&edit, text, SpliceAdd(text, entry), expected);
    return edit;
}

Edit RemoveDrivers(const std::string& text, const EntryMatch& remove)
{
    Edit edit;
    edit.text = text;
    Json doc;
    edit.problem = Check(text, &doc);
    if (edit.problem != FileProblem::None)
        return edit;
    const std::vector<std::string> list = Strings(doc, kDrivers);
    std::vector<std::string> kept;
    for (const std::string& e : list)
        if (!remove(e))
            kept.push_back(e);
    if (kept.size() == list.size())
        return edit;
    Json expected = doc;
    // Null and not an empty array, to agree with what SpliceRemoveOne writes.
    expected[kDrivers] = kept.empty() ? Json(nullptr) : Json(kept);
    std::string spliced = text;
    // One entry goes per round and the text is scanned afresh, because each cut shifts the
    // offsets. remove is asked about the same entries again and must answer alike each time. If a
    // round fails early, matches are left over and Finish turns to the rewrite.
    for (std::size_t n = 0; n < list.size(); ++n) {
        std::string next = SpliceRemoveOne(spliced, remove);
        if (next.empty())
            break;
        spliced = std::move(next);
    }
    Finish(&edit, text, spliced, expected);
    return edit;
}

bool ManifestName(const std::string& text, std::string* name)
{
    const Json doc = Parse(text);
    if (!doc.is_object())
        return false;
    const auto it = doc.find("name");
    if (it == doc.end() || !it->is_string())
        return false;
    *name = it->get<std::string>();
    return true;
}

// Returns the last count matching lines in log order and in their own spelling; case and slash
// direction are ignored only for the search. An empty needle matches every line.
std::vector<std::string> LinesWith(const std::string& log, const std::string& needle, std::size_t count)
{
    std::vector<std::string> found;
    std::string folded;
    for (char c : needle)
        folded += Folded(c);
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        std::string line = log.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string lower;
        for (char c : line)
            lower += Folded(c);
        if (lower.find(folded) != std::string::npos)
            found.push_back(line);
        start = end + 1;
    }
    // The size test keeps the subtraction within the vector. With five matches and a count of 2,
    // the first three are dropped.
    if (found.size() > count)
        found.erase(found.begin(), found.end() - static_cast<std::ptrdiff_t>(count));
    return found;
}

}  // namespace aurx::vrpath
