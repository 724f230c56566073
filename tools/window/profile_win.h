// The profiles page: the profile picker with new, rename and delete, each
// axis's response curve (dragged with the mouse or typed exactly, the live
// pose a dot on it), invert, and the games and programs a profile is for.
// Every change is saved at once into the profile's file, where Cursorlook
// and the publisher pick it up while they run.
#pragma once
#include <windows.h>

namespace aurx::window {

bool RegisterCurveClass(HINSTANCE instance);
// Fills the picker from the profile folder and shows the chosen profile.
void ShowProfiles();
// The page's commands (WM_COMMAND of its controls).
void OnProfileCommand(int id, int code);
// A frame of the live view: the dot on the curve follows the pose.
void FollowPose();
// A pass of the message loop: the page follows its folder as Cursorlook
// and the publisher do, so a profile changed elsewhere shows here (what the
// user typed and has not had taken stays in its box).
void FollowProfileFolder();
// Enter in one of the page's boxes: takes what was typed; false when focus
// is elsewhere.
bool CommitProfileBox(int focus);

}  // namespace aurx::window
