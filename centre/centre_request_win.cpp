#include "centre_request_win.h"

namespace aurx::centre {

namespace {

// Local\: one block per logon session, as the hot key reaches one desktop.
const wchar_t* const kBlockName = L"Local\\Aurivex.Centre";

}  // namespace

SessionBlock::~SessionBlock()
{
    if (block_)
        UnmapViewOfFile(block_);
    if (mapping_)
        CloseHandle(mapping_);
}

DWORD SessionBlock::Open()
{
    if (block_)
        return ERROR_SUCCESS;
    HANDLE mapping =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(RequestBlock), kBlockName);
    if (!mapping)
        return GetLastError();
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    void* view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(RequestBlock));
    if (!view) {
        const DWORD error = GetLastError();
        CloseHandle(mapping);
        return error;
    }
    mapping_ = mapping;
    block_ = static_cast<RequestBlock*>(view);
    existed_ = existed;
    return ERROR_SUCCESS;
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

}  // namespace aurx::centre
