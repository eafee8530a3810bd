// Stopping the main thread from a console control handler. Windows runs each handler on a new
// thread while the main thread goes on, unlike a signal, which takes the thread it interrupts.
#include "platform/windows/main_thread.h"

#include <windows.h>

namespace qel::windows {

namespace {

SRWLOCK work_lock = SRWLOCK_INIT;
HANDLE main_thread = nullptr;
DWORD main_thread_id = 0;

} // namespace

void remember_main_thread()
{
    if (main_thread)
        return;
    main_thread_id = ::GetCurrentThreadId();
    main_thread = ::OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, main_thread_id);
}

void stop_main_thread()
{
    if (!main_thread || ::GetCurrentThreadId() == main_thread_id)
        return;
    // Never released: the main thread is not to start another guarded step.
    ::AcquireSRWLockExclusive(&work_lock);
    ::SuspendThread(main_thread);
    // The suspension may still be on its way; asking for the thread's context waits for it.
    CONTEXT context {};
    context.ContextFlags = CONTEXT_CONTROL;
    ::GetThreadContext(main_thread, &context);
}

WorkGuard::WorkGuard() { ::AcquireSRWLockExclusive(&work_lock); }

WorkGuard::~WorkGuard() { ::ReleaseSRWLockExclusive(&work_lock); }

} // namespace qel::windows
