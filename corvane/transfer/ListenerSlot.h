// The registration rule of the transfer listeners: a layer holds at most one
// listener. Registering while none is held stores it; while one is held, any
// other non-null pointer is refused and a null pointer clears the slot. The
// listener stays owned by whoever registered it. Not thread-safe: register
// before the operation starts, on the thread that runs it.
#pragma once

template <typename Listener>
class ListenerSlot {
 public:
  // True when stored or cleared, false when refused.
  bool Register(Listener* listener) {
    if (!listener) {
      listener_ = nullptr;
      return true;
    }
    if (listener_) return false;
    listener_ = listener;
    return true;
  }
  Listener* get() const { return listener_; }
  explicit operator bool() const { return listener_ != nullptr; }

 private:
  Listener* listener_ = nullptr;
};
