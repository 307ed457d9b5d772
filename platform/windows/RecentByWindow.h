// A thread's last few answers about windows (the window's object, state or
// procedure), kept so that a repeated question needs no lock. Each answer
// carries the generation it was found under; whoever changes what the
// answers come from moves that generation on, and the next question is
// asked again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/windows/WinTypes.h"

namespace plat {

// Tag tells the caches of different answers apart; Slots is a power of two.
template <typename Tag, typename Value, size_t Slots>
class RecentByWindow {
  static_assert(Slots > 0 && (Slots & (Slots - 1)) == 0);

 public:
  // The answer kept for hwnd under generation, or false.
  static bool Find(HWND hwnd, uint64_t generation, Value* value) {
    const Slot& s = SlotOf(hwnd);
    if (!hwnd || s.hwnd != hwnd || s.generation != generation) return false;
    *value = s.value;
    return true;
  }
  static void Keep(HWND hwnd, Value value, uint64_t generation) { SlotOf(hwnd) = Slot{hwnd, value, generation}; }

 private:
  struct Slot {
    HWND hwnd = nullptr;
    Value value{};
    uint64_t generation = 0;
  };
  static Slot& SlotOf(HWND hwnd) {
    thread_local std::array<Slot, Slots> slots{};
    const auto h = reinterpret_cast<uintptr_t>(hwnd);
    return slots[(h ^ (h >> 3) ^ (h >> 7)) & (Slots - 1)];
  }
};

}  // namespace plat
