/*
 * Turns the [Main] section of a parsed ini file into Cursorlook's settings and, separately, into
 * hints about lines that do not take effect as written. Both paths work from the table kSettings:
 * ReadConfig replaces or clamps unusable values silently, while CheckConfig repeats the same
 * decisions to say what happened. CheckValue must therefore stay in step with ReadPositive, or a
 * hint would name a value that is not in use. HintText words one hint as a line of text, and
 * DescribeConfig words the settings in effect. Nothing is kept between calls.
 */
#include "config.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ini_file.h"

namespace aurx::cursorlook {

namespace {

const char kMain[] = "Main";

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Edits (insert, delete, replace, swap of neighbours) from a to b, letter
// case ignored; stops counting beyond limit.
size_t Distance(const std::string& a, const std::string& b, size_t limit)
{
    // A length difference above limit already needs that many inserts, so the table is skipped.
    // The limit is added rather than the sizes subtracted, because unsigned sizes would wrap below
    // zero.
    if (a.size() > b.size() + limit || b.size() > a.size() + limit)
        return limit + 1;
    // d[i][j] is the number of edits from the first i letters of a to the first j of b; row and
    // column 0 are pure deletes and inserts.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
            size_t best = std::min(std::min(d[i - 1][j] + 1, d[i][j - 1] + 1), d[i - 1][j - 1] + cost);
            // Neighbours swapped count as one edit, not two replacements: "Rtae" is 1 away from
            // "Rate". Both i and j must exceed 1, or the indexes would run below zero.
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
                best = std::min(best, d[i - 2][j - 2] + 1);
            d[i][j] = best;
        }
    }
    return d[a.size()][b.size()];
}

// Short words are near only by one edit, longer ones by two.
size_t NearLimit(const std::string& word)
{
    // Callers pass the known word, not the typed one, so "Rate" allows one edit and "SensX" two
    // however long the typed key is.
    return word.size() <= 4 ? 1 : 2;
}

// The hint for a key written exactly, from its value and what GetFloat
// reads of it; false when the value is as it should be.
bool CheckValue(const SettingInfo& s, const std::string& value, float read, ConfigHint* hint)
{
    if (s.shape == SettingShape::Text)
        return false;
    // What the setting falls back to: 0 for a sensitivity.
    hint->used = s.shape == SettingShape::Sensitivity ? 0 : s.fallback;
    hint->off = s.off;
    // The number comes from GetFloat; strtod below only tells whether the text is a number to its
    // very end.
    double v = read;
    char* end = nullptr;
    std::strtod(value.c_str(), &end);
    bool whole = end != value.c_str() && *end == '\0';
    // The order decides which hint wins: a value read as minus infinity is NotFinite rather than
    // NotPositive, and a negative number with trailing text is NotPositive rather than NotANumber.
    if (value.empty()) {
        hint->kind = HintKind::Empty;
    } else if (!std::isfinite(v)) {
        hint->kind = HintKind::NotFinite;
    } else if (s.shape == SettingShape::Positive && v < 0) {
        hint->kind = HintKind::NotPositive;
    } else if (!whole) {
        hint->kind = HintKind::NotANumber;
        if (s.shape == SettingShape::Sensitivity || v > 0) {
            // The part that was read still counts, clamped as ReadPositive does: for text read as
            // 5 with a range of 1 to 3, used is 3.
            hint->used = s.max > 0 ? std::min(std::max(v, s.min), s.max) : v;
            hint->off = false;
        }
    } else if (s.shape == SettingShape::Positive && v > 0 && s.max > 0 && (v > s.max || v < s.min)) {
        // With a range of 1 to 100000, 0.5 gives BelowRange and 1. A plain 0 never gets here,
        // since it is the ordinary way to switch a setting off, and gives no hint.
        hint->kind = v > s.max ? HintKind::AboveRange : HintKind::BelowRange;
        hint->used = v > s.max ? s.max : s.min;
        hint->off = false;
    } else {
        return false;
    }
    return true;
}

// A Positive setting as Cursorlook uses it: the fallback unless a positive
// finite number, then brought into the range.
double ReadPositive(const ini::IniFile& ini, const SettingInfo& s)
{
    const double v = ini.GetFloat(kMain, s.key, 0.0f);
    // NaN fails every comparison, so v <= 0 alone would let it through.
    if (!std::isfinite(v) || v <= 0)
        return s.fallback;
    // A max of 0 means the setting has no range, and min is then ignored too.
    if (s.max > 0)
        return std::min(std::max(v, s.min), s.max);
    return v;
}

// The setting a key that is not one probably meant, or null.
const SettingInfo* Meant(const std::string& key, bool* caseOnly)
{
    // Callers try FindSetting first: an exactly written key would be reported here as differing in
    // case only.
    const SettingInfo* nearest = nullptr;
    size_t best = 0;
    for (const SettingInfo& s : kSettings) {
        if (ini::EqualsIgnoringAsciiCase(key, s.key)) {
            *caseOnly = true;
            return &s;
        }
        size_t limit = NearLimit(s.key);
        size_t d = Distance(key, s.key, limit);
        // The strict comparison lets the earlier table entry win a tie: "SensZ" is one edit from
        // both SensX and SensY.
        if (d <= limit && (!nearest || d < best)) {
            nearest = &s;
            best = d;
        }
    }
    *caseOnly = false;
    return nearest;
}

std::string Number(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

const SettingInfo* FindSetting(const std::string& key)
{
    for (const SettingInfo& s : kSettings)
        if (key == s.key)
            return &s;
    return nullptr;
}

ComfortSettings ReadComfortSettings(const ini::IniFile& ini)
{
    ComfortSettings c;
    c.rate = ReadPositive(ini, kSettings[kRate]);
    c.minCutoff = ReadPositive(ini, kSettings[kMinCutoff]);
    c.beta = ReadPositive(ini, kSettings[kBeta]);
    c.dCutoff = ReadPositive(ini, kSettings[kDCutoff]);
    c.deadzone = ReadPositive(ini, kSettings[kDeadzone]);
    // The switch is read as a number, and anything above 0 turns it on.
    c.centreKeepsPointer = ReadPositive(ini, kSettings[kCentreKeepsPointer]) > 0;
    return c;
}

CursorlookConfig ReadConfig(const ini::IniFile& ini)
{
    CursorlookConfig c;
    // The sensitivities bypass ReadPositive, so zero and negative values are kept; CheckValue
    // accepts them without a hint as well.
    c.sensX = ini.GetFloat(kMain, kSettings[kSensX].key, static_cast<float>(kSettings[kSensX].fallback));
    c.sensY = ini.GetFloat(kMain, kSettings[kSensY].key, static_cast<float>(kSettings[kSensY].fallback));
    c.comfort = ReadComfortSettings(ini);
    c.profile = ini.GetString(kMain, kSettings[kProfile].key, "");
    return c;
}

// The hint is overwritten before the check, so its contents mean something only when the answer is
// true; a Text setting always answers false.
bool CheckSettingValue(const SettingInfo& s, const std::string& value, ConfigHint* hint)
{
    *hint = {HintKind::UnknownKey, s.key, value, ""};
    // Read as Cursorlook reads it from the file.
    ini::IniFile one;
    one.Parse(std::string("[") + kMain + "]\n" + s.key + "=" + value + "\n");
    return CheckValue(s, value, one.GetFloat(kMain, s.key, 0.0f), hint);
}

std::vector<ConfigHint> CheckConfig(const ini::IniFile& ini)
{
    std::vector<ConfigHint> hints;
    const std::string* mainName = nullptr;
    for (const auto& section : ini.Sections()) {
        const std::string& name = section.first;
        if (ini::EqualsIgnoringAsciiCase(name, kMain)) {
            // The first section matching in any letter case is the one checked. With [Main]
            // followed by [MAIN], the second gives one ShadowedSection hint and its keys are not
            // looked at.
            if (mainName) {
                hints.push_back({HintKind::ShadowedSection, name, "", *mainName});
                continue;
            }
            mainName = &name;
            for (const auto& kv : section.second) {
                ConfigHint hint = {HintKind::UnknownKey, kv.first, kv.second, ""};
                if (const SettingInfo* s = FindSetting(kv.first)) {
                    if (CheckValue(*s, kv.second, ini.GetFloat(kMain, s->key, 0.0f), &hint))
                        hints.push_back(hint);
                    continue;
                }
                bool caseOnly = false;
                if (const SettingInfo* s = Meant(kv.first, &caseOnly)) {
                    hint.kind = caseOnly ? HintKind::WrongCase : HintKind::Misspelt;
                    hint.other = s->key;
                }
                hints.push_back(hint);
            }
        } else if (name.empty()) {
            for (const auto& kv : section.second) {
                bool caseOnly = false;
                const SettingInfo* s = FindSetting(kv.first);
                if (!s)
                    s = Meant(kv.first, &caseOnly);
                // Before any section only exact or wrong-case keys are reported: "rate" is, "Rtae"
                // is not, since a mere resemblance there is too weak a sign.
                if (s && (caseOnly || kv.first == s->key))
                    hints.push_back({HintKind::BeforeSection, kv.first, kv.second, s->key});
            }
        } else if (Distance(name, kMain, 1) <= 1) {
            hints.push_back({HintKind::NearSection, name, "", kMain});
        }
    }
    return hints;
}

std::string HintText(const ConfigHint& h)
{
    // Null for misspelt keys and most section names, which also travel in h.key, so each use of s
    // below tests it first.
    const SettingInfo* s = FindSetting(h.key);
    std::string written = h.key + "=" + h.value;
    std::string result = h.off ? "so " + h.key + " is off" : "so " + Number(h.used) + " is used";
    std::string still;
    if (s && s->axis && h.used == 0)
        still = std::string(": the pointer does not move ") + s->axis;
    switch (h.kind) {
    case HintKind::NotANumber:
        return written + " is not a number, " + result + still + "\n";
    case HintKind::NotFinite:
        if (s && s->axis)
            return written + " is not a finite number, so the pointer does not move " + s->axis + "\n";
        return written + " is not a finite number, " + result + "\n";
    case HintKind::Empty:
        return h.key + " is empty, " + result + still + "\n";
    case HintKind::NotPositive:
        return written + " is not a positive number, " + result + "\n";
    case HintKind::AboveRange:
        // For the two range hints, used is the bound itself and so appears twice: "Rate=0.5 is
        // less than 1, so 1 is used".
        return written + " is more than " + Number(h.used) + ", " + result + "\n";
    case HintKind::BelowRange:
        return written + " is less than " + Number(h.used) + ", " + result + "\n";
    case HintKind::WrongCase:
        return h.key + " is not a setting; keys are case-sensitive: did you mean " + h.other + "?\n";
    case HintKind::Misspelt:
        return h.key + " is not a setting: did you mean " + h.other + "?\n";
    case HintKind::UnknownKey:
        return h.key +
               " is not a setting of Cursorlook, which reads SensX, SensY, Rate, MinCutoff, Beta, DCutoff, Deadzone, "
               "Profile and CentreKeepsPointer\n";
    case HintKind::BeforeSection:
        return written + " comes before [Main], so it is not read: move it under [Main]\n";
    case HintKind::NearSection:
        return "[" + h.key + "] is not read: Cursorlook's settings go under [Main]\n";
    case HintKind::ShadowedSection:
        return "[" + h.key + "] is not read, [" + h.other +
               "] is: section names match in any letter case, and only one is read\n";
    }
    return std::string();
}

std::string DescribeConfig(const CursorlookConfig& config, const std::string& iniPath, bool iniEmpty)
{
    std::string text = DescribeStart(config.sensX, config.sensY, config.comfort, iniPath, iniEmpty);
    text.erase(0, text.find('\n') + 1);  // its first line names the hot keys
    // DescribeStart ends its text with a full stop and a newline, so the profile goes in two
    // characters before the end: "Deadzone off." becomes "Deadzone off, Profile Name."
    if (!config.profile.empty())
        text.insert(text.size() - 2, ", Profile " + config.profile);
    return text;
}

}  // namespace aurx::cursorlook
