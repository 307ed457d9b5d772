// Named mutexes that lock across every process sharing the device root, as the
// store's files are shared by every program that loads the library.
// Recursive within a thread; waits have no time-out; a holder that dies
// releases the lock. Objects are thread-safe; one name is one lock in a process.
#pragma once
#include <memory>
#include <string_view>

namespace plat {

class NamedMutex {
 public:
  // Opens (creating when needed) the mutex of that name. AlreadyExisted()
  // tells whether some handle, in any process, had it open before.
  explicit NamedMutex(std::u16string_view name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  bool AlreadyExisted() const { return already_existed_; }
  // False only when the lock file cannot be used (last error set).
  bool Lock();
  void Unlock();

  struct Shared;  // per name and process; defined in the .cc

 private:
  std::shared_ptr<Shared> shared_;
  bool already_existed_ = false;
};

// Holds a NamedMutex for one scope.
class NamedMutexLock {
 public:
  explicit NamedMutexLock(NamedMutex& mutex) : mutex_(mutex), locked_(mutex.Lock()) {}
  ~NamedMutexLock() {
    if (locked_) mutex_.Unlock();
  }
  NamedMutexLock(const NamedMutexLock&) = delete;
  NamedMutexLock& operator=(const NamedMutexLock&) = delete;
  bool locked() const { return locked_; }

 private:
  NamedMutex& mutex_;
  bool locked_;
};

}  // namespace plat
