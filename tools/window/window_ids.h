// Names by which the window and its controls are found: by the program
// itself, and by the tests that drive it through the Windows API.
#pragma once

namespace aurx::window {

constexpr const wchar_t* kMainClass = L"AurivexWindow";
constexpr const wchar_t* kViewClass = L"AurivexLiveView";
constexpr const wchar_t* kCurveClass = L"AurivexCurve";
constexpr const wchar_t* kTitle = L"Aurivex";

enum ControlId : int {
    kIdDriverList = 100,
    kIdApply,
    kIdRefresh,
    kIdDriverStatus,
    kIdDriverOutput,
    kIdDriverFolder,   // "Drivers in ..."
    kIdDriverDetails,  // the chosen entry's whole verdict
    kIdTabs = 150,     // the strip that picks the left column's page
    kIdView = 200,
    kIdRecentreHmd,
    kIdRecentre1,
    kIdRecentre2,
    kIdViewNote,
    kIdStart = 300,
    kIdStop,
    kIdPause,
    kIdSensX,
    kIdSensY,
    kIdSensXLabel,
    kIdSensYLabel,
    kIdHotKeys,
    kIdCursorlookOutput,
    kIdCursorlookState,
    kIdStartWithWindows,
    kIdFreeTrack,  // the check box that runs Aurxconf freetrack
    kIdFreeTrackOutput,
    kIdFreeTrackNote,
    kIdCentreEverywhere,  // asks every Aurivex program of the session to centre
    // Cursorlook's other settings: an edit box each, its label at +10.
    kIdRate = 330,
    kIdMinCutoff,
    kIdBeta,
    kIdDCutoff,
    kIdDeadzone,
    kIdRateLabel = 340,
    // The profiles page.
    kIdProfileList = 500,  // the profile being edited, which Cursorlook uses too
    kIdProfileName,        // the name for New and Rename
    kIdProfileNew,
    kIdProfileRename,
    kIdProfileDelete,
    kIdAxisList,
    kIdInvert,
    kIdCurve,  // the curve: points dragged, added with a click, removed with a right click
    kIdCurvePoints,
    kIdPrograms,
    kIdGames,
    kIdProfileState,
    kIdProgramsLabel,
    kIdGamesLabel,
    kIdPointsLabel,
    // Show one page of the left column, as a click on its tab does.
    kIdPageDriver = 350,
    kIdPageCursorlook,
    kIdPageGames,
    kIdPageProfiles,
    kIdPageKeys,
    // The keys page: per action (Centre, Pause, HoldToTrack, Zero,
    // NextProfile, PreviousProfile) its name, its binding, Bind and Clear.
    kIdKeysNote = 600,
    kIdKeysState,
    kIdKeysName = 610,
    kIdKeysBinding = 620,
    kIdKeysBind = 630,
    kIdKeysClear = 640,
    // Tray menu commands.
    kIdTrayShow = 400,
    kIdTrayCursorlook,
    kIdTrayQuit,
};

// What the window runs, asked by the installer before it closes the window
// (WM_COMMAND kIdTrayQuit) to replace its files: the answer's bits, which
// the window's switches give back when it is started again.
constexpr unsigned kRunningQuery = 0x8000 + 30;  // WM_APP + 30
constexpr unsigned kRunningShown = 1;            // the window is shown, not only in the tray (else /tray)
constexpr unsigned kRunningCursorlook = 2;       // Cursorlook runs as its child (/cursorlook)
constexpr unsigned kRunningPublisher = 4;        // it publishes to games (/publish)

// The tray icon's callback message and icon id.
constexpr unsigned kTrayMessage = 0x8000 + 1;  // WM_APP + 1
constexpr unsigned kTrayIconId = 1;

// The value under HKCU\Software\Microsoft\Windows\CurrentVersion\Run.
constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kRunValue = L"Aurivex";

}  // namespace aurx::window
