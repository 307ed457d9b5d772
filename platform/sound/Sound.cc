// PlaySoundW: requests recorded, nothing played.
#include "platform/sound/Sound.h"

#include <mutex>

namespace plat {
namespace {

struct Record {
  std::mutex mu;
  std::vector<PlayedSound> played;
};

Record& R() {
  static Record* r = new Record;
  return *r;
}

}  // namespace

int PlaySoundW(const char16_t* sound, HMODULE, uint32_t flags) {
  PlayedSound entry{std::u16string(), flags};
  // A name is read at most to a path's length; memory images are not text.
  if (sound && !(flags & SND_MEMORY))
    for (size_t i = 0; i < 1024 && sound[i]; ++i) entry.name.push_back(sound[i]);
  std::lock_guard<std::mutex> lock(R().mu);
  R().played.push_back(std::move(entry));
  return 1;
}

std::vector<PlayedSound> PlayedSounds() {
  std::lock_guard<std::mutex> lock(R().mu);
  return R().played;
}

void ClearPlayedSounds() {
  std::lock_guard<std::mutex> lock(R().mu);
  R().played.clear();
}

}  // namespace plat
