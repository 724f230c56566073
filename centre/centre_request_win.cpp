#include "centre_request_win.h"

namespace aurx::centre {

namespace {

// Local\: one block per logon session, as the hot key reaches one desktop.
const wchar_t* const kBlockName = L"Local\\Aurivex.Centre";

bool KeyDown(int vk)
{
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

}  // namespace

DWORD SessionBlock::Open()
{
    if (mapping_)
        return ERROR_SUCCESS;
    return mapping_.Create(kBlockName, sizeof(RequestBlock));
}

bool Listener::Open(DWORD* error)
{
    const DWORD r = block_.Open();
    if (error)
        *error = r;
    if (r != ERROR_SUCCESS)
        return false;
    follower_ = Follower(block_.Get());
    return true;
}

RequestResult RequestCentre(DWORD* error)
{
    SessionBlock block;
    const DWORD r = block.Open();
    if (error)
        *error = r;
    if (r != ERROR_SUCCESS)
        return RequestResult::Failed;
    Raise(*block.Get());
    return block.Existed() ? RequestResult::Sent : RequestResult::NoListener;
}

KeyState CentreKey::Poll(DWORD minIntervalMs)
{
    const DWORD now = GetTickCount();
    if (polled_ && now - lastPoll_ < minIntervalMs)
        return down_ ? KeyState::Held : KeyState::Up;
    polled_ = true;
    lastPoll_ = now;
    // Each key is asked only while the ones before are down.
    const bool down = KeyDown(VK_CONTROL) && KeyDown(VK_MENU) && KeyDown('R');
    const bool pressed = down && !down_;
    down_ = down;
    if (pressed)
        RequestCentre();
    return pressed ? KeyState::Pressed : down ? KeyState::Held : KeyState::Up;
}

}  // namespace aurx::centre
