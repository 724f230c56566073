// Every library of the build tree exports the contract's functions with
// undecorated names at their fixed ordinals.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "wine_test.h"

using namespace aurx::test;

namespace {

// Splits the comma-separated AURX_LIBRARY_LIST: "a.dll,b.dll" gives two names, in the order of the
// list.
std::vector<std::string> Libraries()
{
    std::vector<std::string> names;
    std::stringstream list(AURX_LIBRARY_LIST);
    for (std::string name; std::getline(list, name, ',');)
        names.push_back(name);
    return names;
}

// Name -> ordinal, read from the loaded image's export directory.
std::map<std::string, WORD> ExportTable(HMODULE m)
{
    auto base = reinterpret_cast<const BYTE*>(m);
    // A module handle is the address of the mapped image, which begins with the DOS header. Every
    // offset read from the headers is relative to that base, not to the file.
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::map<std::string, WORD> table;
    // An image without exports has a zero address here. Going on would read the DOS header as if
    // it were the export directory.
    if (!dir.VirtualAddress)
        return table;
    auto exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    auto names = reinterpret_cast<const DWORD*>(base + exp->AddressOfNames);
    auto ordinals = reinterpret_cast<const WORD*>(base + exp->AddressOfNameOrdinals);
    // The two arrays run in parallel: entry i of one names what entry i of the other numbers. The
    // stored number lacks the base, so Base 1 and a stored 2 give ordinal 3. Functions exported by
    // ordinal alone do not appear.
    for (DWORD i = 0; i < exp->NumberOfNames; ++i)
        table[reinterpret_cast<const char*>(base + names[i])] = static_cast<WORD>(exp->Base + ordinals[i]);
    return table;
}

TEST(Exports, ContractNamesAtTheirOrdinalsAndUndecorated)
{
    const std::map<std::string, WORD> contract = {
        {"GetHMDData", 1}, {"GetControllersData", 2}, {"SetControllerData", 3}, {"SetCentering", 4}};
    PrivateHKCU hkcu;  // no configuration: Aurx loads no driver
    for (const auto& file : Libraries()) {
        SCOPED_TRACE(file);
        Module m(BinPath(file));
        ASSERT_TRUE(m) << "does not load, error " << GetLastError();
        auto table = ExportTable(m.handle());
        EXPECT_TRUE(table.count("GetHMDData") && table.count("GetControllersData")) << "the read exports";
        for (const auto& [name, ordinal] : table) {
            SCOPED_TRACE(name);
            EXPECT_EQ(name.find('@'), std::string::npos) << "decorated name";
            EXPECT_NE(name[0], '_');
            auto byName = GetProcAddress(m.handle(), name.c_str());
            // MAKEINTRESOURCEA puts the ordinal where the name pointer would go, and
            // GetProcAddress then looks up by number. Equal addresses tie the table read above to
            // the loader's own view.
            auto byOrdinal = GetProcAddress(m.handle(), MAKEINTRESOURCEA(ordinal));
            EXPECT_NE(byName, nullptr);
            EXPECT_EQ(byName, byOrdinal);
            // Exports outside the contract may have any ordinal; a contract name, if present, must
            // have its own.
            auto fixed = contract.find(name);
            if (fixed != contract.end()) {
                EXPECT_EQ(ordinal, fixed->second);
            }
        }
        // A map counts a name as 0 or 1, so this demands SetCentering of Aurx.dll and forbids it
        // in every other listed library.
        EXPECT_EQ(table.count("SetCentering"), file == "Aurx.dll" ? 1u : 0u);
        // The two names x86 stdcall decoration could give a function with four bytes of arguments.
        EXPECT_EQ(GetProcAddress(m.handle(), "_GetHMDData@4"), nullptr);
        EXPECT_EQ(GetProcAddress(m.handle(), "GetHMDData@4"), nullptr);
    }
}

}  // namespace
