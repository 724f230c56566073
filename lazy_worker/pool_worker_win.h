// A driver's worker: one loop run on a thread-pool thread from the first
// read call until the library is unloaded.
//
// Why a pool callback and not a thread of ours: the unload runs in
// DLL_PROCESS_DETACH, under the loader lock, and must wait until the loop
// has stopped. Waiting there for our own thread to exit deadlocks, because
// an exiting thread needs the loader lock for its DLL_THREAD_DETACH
// notifications; and with the static runtime a thread's exit path would run
// code of the DLL after it has been unmapped. A pool callback returns to
// the pool and its thread lives on, so nothing needs the loader lock, and
// the pool sets the done event only once the callback has left our code.
// At process termination (DllMain's lpReserved not null) the system has
// ended every other thread already: there nothing is waited for.
#pragma once
#include <windows.h>

namespace aurx::lazy {

class PoolWorker {
public:
    using Loop = void (*)(void* context);

    // Trivially destroyed: a driver's global, closed by its own unload.
    PoolWorker() = default;
    PoolWorker(const PoolWorker&) = delete;
    PoolWorker& operator=(const PoolWorker&) = delete;

    // Runs loop(context) on a pool thread; returns once it runs, or false
    // when it could not be started. Once per worker.
    bool Start(Loop loop, void* context);
    bool Started() const { return running_; }
    // Returns once the loop has returned (the caller has told it to), or
    // its thread has ended; at once when it never started. For
    // DLL_PROCESS_DETACH with lpReserved null.
    void Wait() const;
    // Closes the handles, after Wait (or at process exit, without it).
    void Close();

private:
    static VOID CALLBACK Callback(PTP_CALLBACK_INSTANCE instance, PVOID self);

    Loop loop_ = nullptr;
    void* context_ = nullptr;
    bool running_ = false;
    HANDLE started_ = nullptr;  // set by the callback as it begins
    HANDLE done_ = nullptr;     // set by the pool once the callback has returned
    HANDLE worker_ = nullptr;   // the pool thread running the callback
};

}  // namespace aurx::lazy
