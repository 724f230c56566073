// The live view control: reads the three devices through Aurx on a timer
// while it is active, keeps their recent angles and paints them with GDI
// into a back buffer (no flicker).
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#define AURX_NO_PROTOTYPES
#include "aurx.h"
#include "centre_request_win.h"
#include "live_view.h"
#include "owners.h"

namespace aurx::window {

class LiveView {
public:
    static bool Register(HINSTANCE instance);
    HWND Create(HWND parent, int id);
    // At exit Aurx stays loaded: the process's end unloads it, and a driver
    // is then never asked to stop its threads from a static destructor.
    ~LiveView() { module_.Release(); }

    // Loads the Aurx at path into this process; Aurx loads the configured
    // driver then. Call only once a child process showed that the driver
    // loads and unloads in bounded time.
    bool Load(const std::wstring& path);
    // Frees Aurx (and with it the driver) and shows every device absent.
    void Unload();
    bool Loaded() const { return static_cast<bool>(module_); }

    // Reading and painting at about 60 frames a second, or not at all.
    void SetActive(bool active);
    // Centres one device of this process's view; false without Aurx.
    bool Recentre(int32_t device);
    void SetScale(float scale);

    // The latest results, for the status line.
    int32_t HmdResult() const { return hmdResult_; }
    const HMDData& Hmd() const { return hmd_; }
    int32_t ControllersResult() const { return controllersResult_; }
    // Reads once now, without painting.
    void ReadNow();

    // The frame clock, kept by the message loop so that a flood of input
    // (Cursorlook moving the pointer thousands of times a second) cannot
    // starve it the way it starves WM_TIMER and WM_PAINT. A timer drives it
    // too while a modal loop (a menu, a move) runs instead.
    bool Active() const { return active_; }
    // Milliseconds until the next frame is due, 0 when it is due now.
    DWORD UntilNextFrame() const;
    // Reads the devices and paints at once, if a frame is due.
    void FrameIfDue();

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    // Composes the picture of the latest reading; paints it into the back
    // buffer and onto target when it differs from what is shown (always
    // when force). False when nothing was painted.
    bool Paint(HDC target, bool force);
    // One scene per device, each in its own part of the view (boxes).
    void Compose(int width, int height, Scene scenes[3], RECT boxes[3]) const;
    void Render(HDC dc, const Scene& scene);
    // Answers the session's centre request (Centre everywhere, Aurxconf
    // centre, Ctrl+Alt+R in another Aurivex program) as every program does:
    // this view then shows what games get. read: read first, since the
    // view has not read for a while.
    void FollowCentre(bool read);
    std::string Describe() const;
    DeviceFrame Frame(int device) const;
    HFONT Font(int height, bool bold);
    void DropCaches();
    double Now() const;

    HWND hwnd_ = nullptr;
    aurx::win32::UniqueModule module_;
    AurxGetHMDData getHMD_ = nullptr;
    AurxGetControllersData getControllers_ = nullptr;
    AurxSetCentering setCentering_ = nullptr;
    bool active_ = false;
    float scale_ = 1.0f;
    HMDData hmd_ = {};
    ControllerData first_ = {}, second_ = {};
    int32_t hmdResult_ = AURX_NO_DEVICE, controllersResult_ = AURX_NO_DEVICE;
    AngleHistory history_[3];
    double readAt_ = 0;  // when the latest reading was taken
    Scene scenes_[3];    // what the back buffer holds, when shown_
    Scene next_[3];
    RECT boxes_[3] = {};
    int stillFrames_ = 0;  // frames in a row that painted nothing new
    bool shown_ = false;
    aurx::centre::Listener centre_;
    aurx::win32::BitmapDc back_;
    struct CachedFont {
        int height;
        bool bold;
        aurx::win32::UniqueFont font;
    };
    CachedFont fonts_[16] = {};
    // One-pixel pens and brushes by colour: made once, not for every shape
    // of every frame (under Wine that cost more than the drawing).
    struct CachedObject {
        COLORREF color;
        aurx::win32::UniqueGdiObject object;
    };
    HGDIOBJ Cached(std::vector<CachedObject>& cache, COLORREF color, bool brush);
    std::vector<CachedObject> pens_, brushes_;
    int fontCount_ = 0;
    double nextFrame_ = 0;
};

}  // namespace aurx::window
