// Sounds: PlaySoundW as the program calls it. The phone has nothing to play
// here, so a sound is never played; every request is recorded (name and
// flags) for tests, and the call answers as a played sound would. An
// asynchronous request returns at once either way. Thread-safe.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/modules/Modules.h"

namespace plat {

inline constexpr uint32_t SND_SYNC = 0x0000;
inline constexpr uint32_t SND_ASYNC = 0x0001;
inline constexpr uint32_t SND_NODEFAULT = 0x0002;
inline constexpr uint32_t SND_MEMORY = 0x0004;
inline constexpr uint32_t SND_LOOP = 0x0008;
inline constexpr uint32_t SND_NOSTOP = 0x0010;
inline constexpr uint32_t SND_PURGE = 0x0040;
inline constexpr uint32_t SND_ALIAS = 0x00010000;
inline constexpr uint32_t SND_FILENAME = 0x00020000;

// TRUE (1) when the request was taken; a null sound stops the current one
// (recorded with an empty name). SND_MEMORY requests record no name.
int PlaySoundW(const char16_t* sound, HMODULE module, uint32_t flags);

struct PlayedSound {
  std::u16string name;
  uint32_t flags;
};
std::vector<PlayedSound> PlayedSounds();
void ClearPlayedSounds();

}  // namespace plat
