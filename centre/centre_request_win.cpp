#include "centre_request_win.h"

namespace aurx::centre {

namespace {

// Local\: one block per logon session, as the hot key reaches one desktop.
const wchar_t* const kBlockName = L"Local\\Aurivex.Centre";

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
    // Opening again restarts at the present count, dropping any unanswered request.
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
    // A Listener in the calling program counts too.
    return block.Existed() ? RequestResult::Sent : RequestResult::NoListener;
}

}  // namespace aurx::centre
