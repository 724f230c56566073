// Running Aurxconf of this build tree from a test, and files made for one.
#pragma once
#include <fstream>
#include <iterator>
#include <string>

#include "wine_test.h"

namespace aurx::aurxconf::test {

#ifdef _WIN64
constexpr const char* kArch = "x64";
constexpr const char* kOtherArch = "x86";
constexpr const char* kOwnDriver = "Driver64";
constexpr const char* kOtherDriver = "Driver";
constexpr const char* kOwnLibrary = "Library64";
constexpr unsigned short kOtherMachine = 0x014C;
#else
constexpr const char* kArch = "x86";
constexpr const char* kOtherArch = "x64";
constexpr const char* kOwnDriver = "Driver";
constexpr const char* kOtherDriver = "Driver64";
constexpr const char* kOwnLibrary = "Library";
constexpr unsigned short kOtherMachine = 0x8664;
#endif

// Runs "Aurxconf.exe <arguments>" to its end.
inline aurx::test::RunResult Aurxconf(const std::string& arguments)
{
    return aurx::test::Run(L"\"" + aurx::test::WideFromAnsi(aurx::test::BinPath("Aurxconf.exe")) + L"\" " +
                           aurx::test::WideFromAnsi(arguments));
}

inline std::string Quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

// A copy of a DLL of this tree that claims the other machine in its header.
inline std::string OtherMachineCopy(const std::string& dll, const std::string& copy)
{
    std::ifstream in(aurx::test::BinPath(dll), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t pe = static_cast<unsigned char>(bytes[0x3C]) | static_cast<unsigned char>(bytes[0x3D]) << 8;
    bytes[pe + 4] = static_cast<char>(kOtherMachine & 0xFF);
    bytes[pe + 5] = static_cast<char>(kOtherMachine >> 8);
    const std::string path = aurx::test::BinPath(copy);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace aurx::aurxconf::test
