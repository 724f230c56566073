#include "pool_worker_win.h"

#include <initializer_list>

namespace aurx::lazy {

VOID CALLBACK PoolWorker::Callback(PTP_CALLBACK_INSTANCE instance, PVOID self)
{
    auto* w = static_cast<PoolWorker*>(self);
    SetEventWhenCallbackReturns(instance, w->done_);
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &w->worker_, SYNCHRONIZE, FALSE, 0);
    SetEvent(w->started_);
    w->loop_(w->context_);
}

bool PoolWorker::Start(Loop loop, void* context)
{
    if (started_)
        return false;
    loop_ = loop;
    context_ = context;
    started_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!started_ || !done_)
        return false;
    TP_CALLBACK_ENVIRON environment;
    InitializeThreadpoolEnvironment(&environment);
    SetThreadpoolCallbackRunsLong(&environment);  // it runs until unload
    running_ = TrySubmitThreadpoolCallback(Callback, this, &environment) != FALSE;
    DestroyThreadpoolEnvironment(&environment);
    if (running_)
        WaitForSingleObject(started_, INFINITE);
    return running_;
}

// The worker's handle too: should a loader ever run the detach after the
// system has ended the worker, its handle is signalled and we do not hang.
void PoolWorker::Wait() const
{
    if (!running_)
        return;
    const HANDLE handles[2] = {done_, worker_};
    WaitForMultipleObjects(worker_ ? 2 : 1, handles, FALSE, INFINITE);
}

void PoolWorker::Close()
{
    for (HANDLE* h : {&started_, &done_, &worker_}) {
        if (*h)
            CloseHandle(*h);
        *h = nullptr;
    }
}

}  // namespace aurx::lazy
