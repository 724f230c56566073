// The Keys page: each action of Keys.ini with what it is bound to, bound
// by clicking Bind and pressing the input (a key with its modifiers, a
// mouse button, a pad button), or cleared. Writes %APPDATA%\Aurivex\Keys.ini,
// which every Aurivex program takes up at once.
#pragma once
#include <windows.h>

namespace aurx::window {

// Its controls, hidden until shown; font for each.
void CreateKeysPage(HWND parent, HINSTANCE instance);
void SetKeysPageFont(HFONT font);
// Shown: the file read again, as it may have changed elsewhere.
void ShowKeysPage(bool shown);
// Its rows from (x, y) down, width wide, in device-independent pixels at
// scale.
void LayoutKeysPage(float x, float y, float width, float scale);
// True when id is one of the page's buttons (and the click was taken).
bool KeysPageCommand(int id);

}  // namespace aurx::window
