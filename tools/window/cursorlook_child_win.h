// Cursorlook as the window's child: start, stop, pause, its output, and its
// two sensitivities in Config.ini beside it.
#pragma once
#include <windows.h>

#include <string>

namespace aurx::window {

void AppendCursorlook(const std::string& text);
// The buttons and the state line, from whether it runs and what it said.
void UpdateCursorlookState();
void StartCursorlook();
void StopCursorlook();
// Pauses or resumes it through its control channel.
void TogglePause();
// The sliders' start: Config.ini as Cursorlook reads it.
void ReadSensitivities();
void ShowSensitivity(int axis);
// A slider moved: the label follows; the file is written when it is let go.
void OnSlider(HWND slider, int code);

// Cursorlook's other settings, one edit box each: the boxes' ids and
// labels, in order.
struct SettingBox {
    int id;
    const char* key;
    const wchar_t* label;
};
extern const SettingBox kSettingBoxes[5];
// The boxes start with what Config.ini holds.
void ShowSettings();
// Sets one key of Config.ini's [Main] (an empty value takes it out);
// false when the file could not be written.
bool SetCursorlookSetting(const char* key, const std::string& value);
// A box was left or Enter pressed in it: its value goes into Config.ini
// (an empty box takes the key out, so the setting is off).
void CommitSetting(int id);

}  // namespace aurx::window
