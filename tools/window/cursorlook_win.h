// Cursorlook as the window's child: start, stop, pause, its output, and its
// two sensitivities in Config.ini beside it.
#pragma once
#include <windows.h>

#include <string>

namespace aurivex {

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

}  // namespace aurivex
