// Changes one value of an INI text and keeps everything else byte for byte:
// other lines, comments, blank lines, order and line ends.
//
// It edits the very line that Cursorlook's reader takes the value from (the
// section name matched ignoring ASCII case, first in byte order among the
// spellings present; the key exactly; the first occurrence wins), so what it
// writes is what Cursorlook reads. Portable, tested natively and fuzzed.
#pragma once
#include <string>

namespace aurx::window {

// text with section/key set to value. A missing key is added at the end of
// the section's first block; a missing section is added at the end.
std::string SetIniValue(const std::string& text, const std::string& section, const std::string& key,
                        const std::string& value);

// text without the line of section/key that the reader takes (the key is
// then absent, its setting off); unchanged when there is none.
std::string RemoveIniValue(const std::string& text, const std::string& section, const std::string& key);

// A sensitivity as the file keeps it: at most two decimals, no trailing
// zeros ("4.5", "12", "0.25").
std::string FormatSensitivity(double value);

}  // namespace aurx::window
