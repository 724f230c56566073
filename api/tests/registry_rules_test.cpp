/*
 * Checks two functions that need no registry: the rule that accepts or refuses a queried string
 * value, and the joining of directory and file name. Each row hands AcceptStringValue a made-up
 * query result; 0 means accepted, a failed query keeps its own error, and data of the wrong type
 * or without a terminator gives 13, ERROR_INVALID_DATA.
 */
#include <gtest/gtest.h>

#include "registry_rules.h"

using aurx::AcceptStringValue;

namespace {

struct Case {
    const char* name;
    long status;
    std::uint32_t type;
    std::string data;
    // Bytes per character. The terminator must be a whole unit: with 2, the bytes 43 00 00 3A fail
    // because the last pair is 00 3A.
    std::uint32_t unit;
    long expected;
};

TEST(AcceptStringValue, Table)
{
    // The explicit length keeps the inner zeros; built from the literal alone, the string would
    // end after "C".
    const std::string w0("C\0:\0\0\0", 6);  // L"C:" terminated
    const Case cases[] = {
        {"narrow terminated", 0, 1, std::string("abc\0", 4), 1, 0},
        {"narrow expand kept", 0, 2, std::string("%X%\0", 4), 1, 0},
        {"empty", 0, 1, "", 1, 0},
        {"empty wide", 0, 2, "", 2, 0},
        {"missing value keeps the query error", 2, 1, "", 1, 2},
        {"too long keeps ERROR_MORE_DATA", 234, 1, "", 1, 234},
        {"REG_DWORD", 0, 4, std::string("\1\0\0\0", 4), 1, 13},
        {"REG_MULTI_SZ", 0, 7, std::string("a\0\0", 3), 1, 13},
        {"REG_BINARY", 0, 3, std::string("a\0", 2), 1, 13},
        {"narrow unterminated", 0, 1, "abc", 1, 13},
        {"wide terminated", 0, 1, w0, 2, 0},
        {"wide odd size", 0, 1, std::string("C\0\0", 3), 2, 13},
        {"wide last unit not NUL", 0, 1, std::string("C\0:\0", 4), 2, 13},
        {"wide with only the high byte zero", 0, 1, std::string("C\0\0:", 4), 2, 13},
        {"one NUL byte", 0, 1, std::string("\0", 1), 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AcceptStringValue(c.status, c.type, c.data.data(), static_cast<std::uint32_t>(c.data.size()), c.unit),
                  c.expected);
    }
}

TEST(DriverPath, JoinsWithNothingBetween)
{
    EXPECT_EQ(aurx::DriverPath("C:\\Drivers\\", "Sample.dll"), "C:\\Drivers\\Sample.dll");
    EXPECT_EQ(aurx::DriverPath("C:\\Drivers", "Sample.dll"), "C:\\DriversSample.dll");
    EXPECT_EQ(aurx::DriverPath("", "Sample.dll"), "Sample.dll");
    // 518 characters together, far past MAX_PATH: the join neither cuts nor judges the length.
    const std::string a(259, 'a'), b(259, 'b');
    EXPECT_EQ(aurx::DriverPath(a.c_str(), b.c_str()), a + b);
}

}  // namespace
