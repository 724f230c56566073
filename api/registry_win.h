// Windows binding of the configuration key: the queries that Aurx and
// Cursorlook make, each checked by AcceptStringValue.
#pragma once
#include <windows.h>

#include <string>

#include "registry_rules.h"

namespace aurx {

// Cursorlook's value of this build, for the UTF-16 reader.
#ifdef _WIN64
constexpr const wchar_t* kLibraryValueW = L"Library64";
#else
constexpr const wchar_t* kLibraryValueW = L"Library";
#endif

// Opens HKCU\Software\Aurivex with the access both readers use.
LONG OpenConfigKey(HKEY* key);

// Reads one 8-bit string value into buf (260 bytes); 0 when accepted, and
// buf then holds a terminated string (empty for an empty value).
LONG QueryNarrow(HKEY key, const char* name, char (&buf)[kNarrowBufferBytes]);

// The same through the UTF-16 interface, into 260 units.
LONG QueryWide(HKEY key, const wchar_t* name, wchar_t (&buf)[kWideBufferBytes / 2]);

// Reads one value of any type as stored: the query's result, its type and
// size, and its first four bytes (0 when shorter). For REG_DWORD settings.
LONG QueryDword(HKEY key, const char* name, DWORD* type, DWORD* size, DWORD* value);

}  // namespace aurx
