// Threads and the main-thread object.
#include "GPThread.h"
#include "GPSystemEntry.h"

#include <process.h>

#include <new>

// Levels 0 to 8 index the table and any other level gives normal: for example, 3 and 4 give
// time-critical, 6 and 7 below normal.
int ThreadPriority::fromLevel(int level) {
  static const int priorities[9] = {
      THREAD_PRIORITY_NORMAL,        THREAD_PRIORITY_HIGHEST,       THREAD_PRIORITY_LOWEST,
      THREAD_PRIORITY_TIME_CRITICAL, THREAD_PRIORITY_TIME_CRITICAL, THREAD_PRIORITY_IDLE,
      THREAD_PRIORITY_BELOW_NORMAL,  THREAD_PRIORITY_BELOW_NORMAL,  THREAD_PRIORITY_NORMAL};
  return level >= 0 && level <= 8 ? priorities[level] : THREAD_PRIORITY_NORMAL;
}

namespace {

// Start routine handed to _beginthreadex. A thread marked for deletion closes its handle and
// clears its holder before deleting itself, after run() returns.
GP_SYSTEM_ENTRY unsigned __stdcall threadEntry(void* argument) {
  Thread* thread = static_cast<Thread*>(argument);
  if (!thread) return static_cast<unsigned>(-1);
  thread->run();
  if (thread->deleteWhenDone()) {
    thread->closeHandle();
    thread->handleHolder().clear();
    delete thread;
  }
  return 0;
}

}  // namespace

// The thread is always created suspended, so its priority is set before it runs; it is resumed
// unless the caller asked for it suspended. On failure the handle and id are stored as zero.
bool ThreadHandle::start(Thread* thread, ThreadPriority priority, unsigned stackSize, bool suspended) {
  unsigned id = 0;
  uintptr_t made = _beginthreadex(nullptr, stackSize, threadEntry, thread, CREATE_SUSPENDED, &id);
  HANDLE handle = reinterpret_cast<HANDLE>(made);
  m_handle = handle;
  m_id = made ? id : 0;
  if (!handle) return false;
  setPriority(priority);
  // From here on the object may be deleted by its own thread: touch only the local handle.
  if (!suspended) ResumeThread(handle);
  return true;
}

HANDLE ThreadHandle::handle() const {
  // A GetCurrentThread pseudo-handle names whichever thread uses it, so it is given out only on
  // its own thread; elsewhere this returns null and the calls below do nothing.
  if (m_handle == GetCurrentThread() && m_id != GetCurrentThreadId()) return nullptr;
  return m_handle;
}

void ThreadHandle::setPriority(ThreadPriority priority) {
  if (HANDLE h = handle()) SetThreadPriority(h, priority.value());
}

void ThreadHandle::wait() {
  if (HANDLE h = handle()) WaitForSingleObject(h, INFINITE);
}

bool ThreadHandle::closeHandle() {
  HANDLE h = handle();
  if (!h) return false;
  return CloseHandle(h) != FALSE;
}

namespace {

MainThread* g_createdMainThread = nullptr;
MainThread* g_currentMainThread = nullptr;
bool g_mainThreadDone = false;

}  // namespace

// Duplicates the pseudo-handle into a real handle valid on any thread; if that fails, the holder
// stays empty.
MainThread::MainThread() {
  HANDLE real = nullptr;
  if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &real, 0, FALSE,
                      DUPLICATE_SAME_ACCESS))
    handleHolder().set(real, GetCurrentThreadId());
}

MainThread::~MainThread() {
  closeHandle();
  handleHolder().clear();
  g_currentMainThread = nullptr;
}

// A second call before gpExitMainThread returns false. If allocation fails, there is no
// main-thread object, yet the call still returns true.
bool gpInitMainThread() {
  if (g_mainThreadDone) return false;
  if (!g_currentMainThread) {
    MainThread* made = new (std::nothrow) MainThread;
    g_createdMainThread = made;
    g_currentMainThread = made;
  }
  g_mainThreadDone = true;
  return true;
}

// Deletes only an object this code created, then allows gpInitMainThread again.
void gpExitMainThread() {
  if (g_createdMainThread && g_createdMainThread == g_currentMainThread) {
    delete g_createdMainThread;
    g_createdMainThread = nullptr;
    g_currentMainThread = nullptr;
  }
  g_mainThreadDone = false;
}

MainThread* gpMainThread() { return g_currentMainThread; }

// With FALSE the sleep is not alertable, so queued APCs do not end it early.
void gpSleep(unsigned milliseconds) { SleepEx(milliseconds, FALSE); }
