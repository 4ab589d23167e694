// Threads, priorities, the main-thread object and the recursive lock.
#include "GPBlockPool.h"
#include "GPInit.h"
#include "GPLock.h"
#include "GPThread.h"
#include "support/timeFactor.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(ThreadPriority, FromLevel) {
  // Levels 3 and 4 both give time-critical, and 8, 9, negative or large levels give normal.
  const int expected[][2] = {
      {0, THREAD_PRIORITY_NORMAL},        {1, THREAD_PRIORITY_HIGHEST},       {2, THREAD_PRIORITY_LOWEST},
      {3, THREAD_PRIORITY_TIME_CRITICAL}, {4, THREAD_PRIORITY_TIME_CRITICAL}, {5, THREAD_PRIORITY_IDLE},
      {6, THREAD_PRIORITY_BELOW_NORMAL},  {7, THREAD_PRIORITY_BELOW_NORMAL},  {8, THREAD_PRIORITY_NORMAL},
      {9, THREAD_PRIORITY_NORMAL},        {-1, THREAD_PRIORITY_NORMAL},       {1000, THREAD_PRIORITY_NORMAL}};
  for (const auto& e : expected) EXPECT_EQ(ThreadPriority(e[0]).value(), e[1]) << "level " << e[0];
  EXPECT_EQ(ThreadPriority().value(), THREAD_PRIORITY_NORMAL);
}

// Records what its body saw.
class ProbeThread : public Thread {
 public:
  void run() override {
    ranOn = GetCurrentThreadId();
    seenPriority = GetThreadPriority(GetCurrentThread());
    // The gate lets a test hold the body while it changes the thread's priority.
    if (gate) WaitForSingleObject(gate, INFINITE);
    ++runs;
  }
  DWORD ranOn = 0;
  int seenPriority = -999;
  HANDLE gate = nullptr;
  // Atomic because the thread writes it and the test reads it.
  std::atomic<int> runs{0};
};

TEST(Thread, ConstructedIdle) {
  ProbeThread t;
  EXPECT_EQ(t.reserved, 0);
  EXPECT_EQ(t.priority().value(), THREAD_PRIORITY_NORMAL);
  EXPECT_EQ(t.handle(), nullptr);
  EXPECT_EQ(t.handleHolder().id(), 0u);
  EXPECT_FALSE(t.deleteWhenDone());
  EXPECT_FALSE(t.closeHandle());
  // With no handle, wait returns at once instead of blocking.
  t.wait();  // no handle: returns at once
}

TEST(Thread, RunsItsBodyOnItsOwnThreadAtThePriority) {
  for (int level : {0, 1, 2, 3, 5, 6}) {
    ProbeThread t;
    ASSERT_TRUE(t.start(ThreadPriority(level)));
    ASSERT_NE(t.handle(), nullptr);
    t.wait();
    EXPECT_EQ(t.runs, 1);
    EXPECT_EQ(t.ranOn, t.handleHolder().id());
    EXPECT_NE(t.ranOn, GetCurrentThreadId());
    EXPECT_EQ(t.seenPriority, ThreadPriority(level).value()) << "level " << level;
    DWORD code = 99;
    GetExitCodeThread(t.handle(), &code);
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(t.closeHandle());
    // Closing the handle does not empty the holder; clear does that before the next round reuses
    // the name.
    t.handleHolder().clear();
  }
}

TEST(Thread, SuspendedStartWaitsForResume) {
  ProbeThread t;
  // The last argument true starts the thread suspended. The 50 ms wait times out and the body has
  // not run.
  ASSERT_TRUE(t.start(ThreadPriority(0), 64 * 1024, true));
  EXPECT_EQ(WaitForSingleObject(t.handle(), 50), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(t.runs, 0);
  ResumeThread(t.handle());
  t.wait();
  EXPECT_EQ(t.runs, 1);
  t.closeHandle();
}

TEST(Thread, PriorityChangedWhileRunning) {
  ProbeThread t;
  t.gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(t.start(ThreadPriority(0)));
  // The body is held at the gate, so GetThreadPriority reads the new value from a running thread.
  t.setPriority(ThreadPriority(ThreadPriority::LEVEL_LOWEST));
  EXPECT_EQ(GetThreadPriority(t.handle()), THREAD_PRIORITY_LOWEST);
  EXPECT_EQ(t.priority().value(), THREAD_PRIORITY_LOWEST);
  SetEvent(t.gate);
  t.wait();
  t.closeHandle();
  CloseHandle(t.gate);
}

class SelfDeletingThread : public Thread {
 public:
  // Set before start, so the thread deletes the object once run returns.
  explicit SelfDeletingThread(HANDLE done) : m_done(done) { setDeleteWhenDone(true); }
  ~SelfDeletingThread() override { SetEvent(m_done); }
  void run() override {}

 private:
  HANDLE m_done;
};

TEST(Thread, DeleteWhenDoneCleansUpItself) {
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Thread* t = new SelfDeletingThread(done);
  ASSERT_TRUE(t->start(ThreadPriority(0)));
  // The object is gone once the event fires; nothing of it may be touched here.
  EXPECT_EQ(WaitForSingleObject(done, testScaledMs(10000)), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(done);
}

TEST(Thread, NullObjectEndsWithMinusOne) {
  ThreadHandle holder;
  // Started with no object, the thread ends with exit code -1.
  ASSERT_TRUE(holder.start(nullptr, ThreadPriority(0), 0, false));
  holder.wait();
  DWORD code = 0;
  GetExitCodeThread(holder.handle(), &code);
  EXPECT_EQ(code, static_cast<DWORD>(-1));
  EXPECT_TRUE(holder.closeHandle());
}

TEST(Thread, PseudoHandleOfAnotherThreadIsNotHandedOut) {
  ThreadHandle holder;
  // GetCurrentThread is a pseudo handle that names whichever thread uses it. With an id of another
  // thread, handle() gives null and closeHandle refuses.
  holder.set(GetCurrentThread(), GetCurrentThreadId() + 4);
  EXPECT_EQ(holder.handle(), nullptr);
  EXPECT_FALSE(holder.closeHandle());
  holder.set(GetCurrentThread(), GetCurrentThreadId());
  EXPECT_EQ(holder.handle(), GetCurrentThread());
  holder.clear();
}

TEST(MainThread, MadeOnceWithARealHandle) {
  ASSERT_TRUE(gpInitMainThread());
  // The second call fails while the object exists.
  EXPECT_FALSE(gpInitMainThread());
  MainThread* main = gpMainThread();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->handleHolder().id(), GetCurrentThreadId());
  HANDLE h = main->handle();
  ASSERT_NE(h, nullptr);
  // A real handle, not the pseudo handle, so another thread can use it to name this one.
  EXPECT_NE(h, GetCurrentThread());
  // The real handle names this thread from any thread.
  DWORD seen = 0;
  std::thread([&] { seen = GetThreadId(h); }).join();
  EXPECT_EQ(seen, GetCurrentThreadId());
  gpExitMainThread();
  EXPECT_EQ(gpMainThread(), nullptr);
  EXPECT_TRUE(gpInitMainThread());
  gpExitMainThread();
}

TEST(RecursiveLock, NeedsTheLibrary) {
  RecursiveLock lock;
  // Without gpInit there is no global pool to take a record from, so create fails.
  EXPECT_FALSE(lock.create());
  EXPECT_FALSE(lock.isCreated());
  lock.destroy();
}

TEST(RecursiveLock, TakesItsRecordFromTheGlobalPoolAndGivesItBack) {
  ASSERT_TRUE(gpInit(GP_VERSION, GP_BUILD));
  LockedBlockPool* pool = gpGlobalPool();
  // Counts the blocks in use in the pool's first chunk before the locks are made.
  const int before = pool->chunkInUse(0);
  {
    RecursiveLock a, b;
    ASSERT_TRUE(a.create());
    ASSERT_TRUE(a.create());  // already made: no second record
    ASSERT_TRUE(b.create());
    EXPECT_EQ(pool->chunkInUse(0), before + 2);
    EXPECT_TRUE(a.section()->initialised);
    a.enter();
    a.enter();  // re-entrant on the owning thread
    a.leave();
    a.leave();
    a.destroy();
    b.destroy();
    EXPECT_FALSE(a.isCreated());
    EXPECT_EQ(pool->chunkInUse(0), before);
  }
  gpExit();
}

TEST(RecursiveLock, DestroyedAfterTheLibraryEndedOnlyForgetsItsRecord) {
  ASSERT_TRUE(gpInit(GP_VERSION, GP_BUILD));
  RecursiveLock late;
  ASSERT_TRUE(late.create());
  gpExit();
  ASSERT_TRUE(gpInit(GP_VERSION, GP_BUILD));
  const int inUse = gpGlobalPool()->chunkInUse(0);
  // Its record came from the earlier pool, so the new pool's count stays as it was.
  late.destroy();  // its record belonged to the pool of the first start-up
  EXPECT_FALSE(late.isCreated());
  EXPECT_EQ(gpGlobalPool()->chunkInUse(0), inUse);
  gpExit();
  // destroy again, now on a lock that has no record left.
  late.destroy();
}

TEST(RecursiveLock, ExcludesOtherThreads) {
  ASSERT_TRUE(gpInit(GP_VERSION, GP_BUILD));
  RecursiveLock lock;
  ASSERT_TRUE(lock.create());
  volatile long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      lock.enter();
      long value = counter;
      // Yielding every 256 rounds between the read and the write lets another thread run. Without
      // exclusion, lost increments would then show, since 4 threads times 20000 should give 80000.
      if ((i & 255) == 0) SwitchToThread();
      counter = value + 1;
      lock.leave();
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  lock.destroy();
  gpExit();
}

TEST(RecursiveLock, ManyLocksGrowTheGlobalPool) {
  ASSERT_TRUE(gpInit(GP_VERSION, GP_BUILD));
  std::vector<RecursiveLock> locks(200);
  for (RecursiveLock& l : locks) ASSERT_TRUE(l.create());
  // 200 locks need three chunks: 40 + 80 gives 120, too few, while 40 + 80 + 160 gives 280.
  // Destroying them all leaves only the first chunk.
  EXPECT_EQ(gpGlobalPool()->chunkCount(), 3);  // 40 + 80 + 160 blocks
  for (RecursiveLock& l : locks) l.destroy();
  EXPECT_EQ(gpGlobalPool()->chunkCount(), 1);
  gpExit();
}

}  // namespace

namespace {

// tryEnter never waits: it fails while another thread holds the lock, succeeds when it is free and
// re-enters on the owning thread.
TEST(RecursiveLock, TryEnterNeverWaits) {
  RecursiveLock never;
  // Never created: tryEnter returns false.
  EXPECT_FALSE(never.tryEnter());  // not created: refuses instead of touching a null record

  ASSERT_TRUE(gpInit(GP_VERSION, GP_BUILD));
  RecursiveLock lock;
  ASSERT_TRUE(lock.create());
  ASSERT_TRUE(lock.tryEnter());
  ASSERT_TRUE(lock.tryEnter());  // re-entrant
  // Two tryEnter and one leave: this thread still holds the lock once.
  lock.leave();

  HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  bool otherGot = true;
  std::thread other([&] {
    otherGot = lock.tryEnter();  // this thread still holds it once
    SetEvent(held);
  });
  // The other thread has tried by now; the join only collects it.
  WaitForSingleObject(held, INFINITE);
  other.join();
  EXPECT_FALSE(otherGot);
  // Releases the last hold, so the lock is free for the owner thread.
  lock.leave();

  // Free now: the other thread gets it, and while it holds it this thread's try fails at once.
  ResetEvent(held);
  std::thread owner([&] {
    otherGot = lock.tryEnter();
    SetEvent(held);
    WaitForSingleObject(release, INFINITE);
    if (otherGot) lock.leave();
  });
  WaitForSingleObject(held, INFINITE);
  EXPECT_TRUE(otherGot);
  // The owner holds the lock, so this try fails at once instead of waiting.
  EXPECT_FALSE(lock.tryEnter());
  SetEvent(release);
  owner.join();
  // The owner left after release was set, so the lock is free again.
  EXPECT_TRUE(lock.tryEnter());
  lock.leave();
  CloseHandle(held);
  CloseHandle(release);
  lock.destroy();
  gpExit();
}

}  // namespace
