// The current user's folders, files and keys as the installer, SteamVR and
// the tests that check them see them, and a path as Wine's host sees it.
#pragma once
#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <string>

namespace aurx::test {

// A known folder of this user; empty when Windows has none.
std::wstring KnownFolder(REFKNOWNFOLDERID id);
// Where the setup program installs for this user.
std::wstring InstallDir();
// SteamVR's list of driver folders for this user (openvrpaths.vrpath).
std::filesystem::path OpenVrPaths();
// Whether HKEY_CURRENT_USER\subkey exists.
bool KeyExists(const wchar_t* subkey);
// A file's bytes; empty when it cannot be read.
std::string FileBytes(const std::filesystem::path& file);
// The same path through Wine's Z: drive (the host's root), as a program
// started by its host path sees it; empty outside Wine.
std::wstring HostDrivePath(const std::wstring& path);

}  // namespace aurx::test
