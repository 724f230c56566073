// The session's centre request on Windows: the block "Local\Aurivex.Centre"
// (see centre_request.h for the short API).
#pragma once
#include <windows.h>

#include "centre_request.h"
#include "shared_mapping.h"

namespace aurx::centre {

// Maps the session's block for the life of the object.
class SessionBlock {
public:
    // Opens the block, making it when no program has it yet. Returns the
    // error when Windows refuses, ERROR_SUCCESS otherwise.
    DWORD Open();
    RequestBlock* Get() const { return mapping_.As<RequestBlock>(); }
    // Whether another program had the block open when this one opened it.
    bool Existed() const { return mapping_.Existed(); }

private:
    aurx::win32::SharedMapping mapping_;
};

// A program that answers requests: Open at start, Pending on every pass.
class Listener {
public:
    // False (with the error in *error when given) when the block cannot be
    // mapped; Pending then stays false and the program centres only itself.
    bool Open(DWORD* error = nullptr);
    bool Pending() { return follower_.Pending(); }

private:
    SessionBlock block_;
    Follower follower_;
};

enum class RequestResult {
    Sent,        // raised, and at least one program has the block open
    NoListener,  // raised, but no program of the session listens
    Failed       // the block could not be mapped; *error says why
};
RequestResult RequestCentre(DWORD* error = nullptr);

}  // namespace aurx::centre
