// Running Aurxconf of this build tree from a test, and files made for one.
#pragma once
#include <fstream>
#include <iterator>
#include <string>

#include "wine_test.h"

namespace settings_test {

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
inline winetest::RunResult Aurxconf(const std::string& arguments)
{
    return winetest::Run(L"\"" + winetest::WideFromAnsi(winetest::BinPath("Aurxconf.exe")) + L"\" " +
                         winetest::WideFromAnsi(arguments));
}

inline std::string Quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

// A copy of a DLL of this tree that claims the other machine in its header.
inline std::string OtherMachineCopy(const std::string& dll, const std::string& copy)
{
    std::ifstream in(winetest::BinPath(dll), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t pe = static_cast<unsigned char>(bytes[0x3C]) | static_cast<unsigned char>(bytes[0x3D]) << 8;
    bytes[pe + 4] = static_cast<char>(kOtherMachine & 0xFF);
    bytes[pe + 5] = static_cast<char>(kOtherMachine >> 8);
    const std::string path = winetest::BinPath(copy);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace settings_test
