#include "ini_file.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace aurx::ini {

namespace {

// The C locale's isspace, independent of whatever locale the process sets;
// bytes from 0x80 up are never whitespace.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsBom(const std::string& s, size_t i, size_t end)
{
    return end - i >= 3 && static_cast<unsigned char>(s[i]) == 0xEF && static_cast<unsigned char>(s[i + 1]) == 0xBB &&
           static_cast<unsigned char>(s[i + 2]) == 0xBF;
}

// The trimming rule on the span [begin, end) of text, in place: leading
// byte order marks, then whitespace from the sides asked for. Marks before
// whitespace, so a mark after leading blanks stays.
void TrimSpan(const std::string& text, size_t& begin, size_t& end, bool left, bool right)
{
    while (IsBom(text, begin, end))
        begin += 3;
    if (left)
        while (begin < end && IsSpace(text[begin]))
            ++begin;
    if (right)
        while (end > begin && IsSpace(text[end - 1]))
            --end;
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// double to float without the undefined conversion of a finite value
// beyond float's range: such values become infinities, as IEEE rounding
// would make them (halfway above FLT_MAX and further).
float Narrow(double d)
{
    const double overflow = 0x1.ffffffp127;  // FLT_MAX plus half an ulp
    if (d >= overflow)
        return HUGE_VALF;
    if (d <= -overflow)
        return -HUGE_VALF;
    if (d > FLT_MAX)
        return FLT_MAX;
    if (d < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(d);
}

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

std::string ResolveIniPath(const std::string& modulePath, const std::string& fileName)
{
    if (fileName.empty()) {
        // The last "." of the whole path, even inside a folder name.
        size_t dot = modulePath.rfind('.');
        return (dot == std::string::npos ? modulePath : modulePath.substr(0, dot)) + ".ini";
    }
    if (fileName.find(':') != std::string::npos)
        return fileName;
    size_t slash = modulePath.rfind('\\');
    if (slash == std::string::npos)
        return fileName;
    return modulePath.substr(0, slash + 1) + fileName;
}

IniFile::IniFile(const std::string& fileName, const std::string& modulePath)
    : path_(ResolveIniPath(modulePath, fileName))
{
    Load();
}

void IniFile::Load()
{
    std::string text;
    if (ReadIniText(path_, &text))
        Parse(text);
}

std::string TextFromFileBytes(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size() && bytes[i] != '\x1a'; ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            text += bytes[i];
    return text;
}

#ifndef _WIN32
bool ReadIniText(const std::string& path, std::string* text)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::string bytes;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    std::fclose(f);
    *text = TextFromFileBytes(bytes);
    return true;
}
#endif

std::string& IniFile::Trim(std::string& s, bool left, bool right)
{
    size_t begin = 0, end = s.size();
    TrimSpan(s, begin, end, left, right);
    s.erase(end);
    s.erase(0, begin);
    return s;
}

std::vector<IniLine> ReadIniLines(const std::string& text)
{
    std::vector<IniLine> lines;
    int number = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t lf = text.find('\n', pos);
        if (lf == std::string::npos)
            lf = text.size();
        const size_t begin = pos;
        pos = lf + 1;
        ++number;

        // The first ';' ends the line, then the last " //" before it. Both
        // are looked for within the line only: a text without them must
        // not cost its length once per line.
        const std::string_view line(text.data() + begin, lf - begin);
        const size_t semicolon = line.find(';');
        size_t cut = semicolon == std::string_view::npos ? lf : begin + semicolon;
        for (size_t i = cut - begin >= 3 ? cut - 3 + 1 : begin; i-- > begin;) {
            if (text.compare(i, 3, " //") == 0) {
                cut = i;
                break;
            }
        }
        size_t s = begin, e = cut;
        TrimSpan(text, s, e, true, true);
        if (s == e)
            continue;

        IniLine entry;
        entry.number = number;
        entry.begin = begin;
        entry.end = lf;
        entry.valueBegin = entry.valueEnd = e;
        if (text[s] == '[' && text[e - 1] == ']' && e - s >= 2) {
            entry.section = true;
            size_t ns = s + 1, ne = e - 1;
            TrimSpan(text, ns, ne, true, true);
            entry.name = text.substr(ns, ne - ns);
            lines.push_back(std::move(entry));
            continue;
        }
        const size_t equals = std::string_view(text.data() + s, e - s).find('=');
        const size_t eq = equals == std::string_view::npos ? std::string::npos : s + equals;
        if (eq == std::string::npos) {
            entry.name = text.substr(s, e - s);
        } else {
            entry.hasEquals = true;
            size_t ks = s, ke = eq, vs = eq + 1, ve = e;
            TrimSpan(text, ks, ke, false, true);
            TrimSpan(text, vs, ve, true, false);
            entry.name = text.substr(ks, ke - ks);
            entry.value = text.substr(vs, ve - vs);
            entry.valueBegin = vs;
        }
        lines.push_back(std::move(entry));
    }
    return lines;
}

bool IniFile::Parse(const std::string& text)
{
    if (text.empty())
        return false;
    Section* current = nullptr;  // the empty-named section, made on first use
    for (IniLine& line : ReadIniLines(text)) {
        if (line.section) {
            current = &sections_[line.name];
            continue;
        }
        if (!current)
            current = &sections_[std::string()];
        current->emplace(std::move(line.name), std::move(line.value));  // the first occurrence wins
    }
    return true;
}

std::string IniFile::GetString(const std::string& section, const std::string& key, const std::string& def) const
{
    // The map is case-sensitive and the lookup is not, so scan: the first
    // match in map order wins.
    for (const auto& s : sections_) {
        if (!EqualsIgnoringAsciiCase(s.first, section))
            continue;
        auto it = s.second.find(key);
        return it == s.second.end() ? def : it->second;
    }
    return def;
}

float IniFile::GetFloat(const std::string& section, const std::string& key, float def) const
{
    char text[512];  // "%f" of FLT_MAX needs 46 characters
    std::snprintf(text, sizeof text, "%f", static_cast<double>(def));
    std::string value = GetString(section, key, text);
    return Narrow(std::strtod(value.c_str(), nullptr));
}

}  // namespace aurx::ini
