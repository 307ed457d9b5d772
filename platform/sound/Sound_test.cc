// PlaySoundW records each request and plays nothing.
#include "platform/sound/Sound.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

// The record is one list for the whole process, so it is emptied first; requests left by an
// earlier test would break the count of three.
TEST(SoundTest, RequestsAreRecordedInOrder) {
  ClearPlayedSounds();
  EXPECT_EQ(PlaySoundW(u"\\Windows\\msgbox.wav", nullptr, SND_ASYNC), 1);
  // Read as text, these six bytes would be two characters and a terminator, so the empty name
  // checked below shows that SND_MEMORY kept them from being read.
  static const unsigned char kWave[] = {'R', 'I', 'F', 'F', 0, 0};
  EXPECT_EQ(PlaySoundW(reinterpret_cast<const char16_t*>(kWave), nullptr, SND_MEMORY | SND_ASYNC), 1);
  EXPECT_EQ(PlaySoundW(nullptr, nullptr, 0), 1);
  auto played = PlayedSounds();
  ASSERT_EQ(played.size(), 3u);
  EXPECT_EQ(played[0].name, u"\\Windows\\msgbox.wav");
  EXPECT_EQ(played[0].flags, SND_ASYNC);
  EXPECT_TRUE(played[1].name.empty());
  EXPECT_TRUE(played[2].name.empty());
  ClearPlayedSounds();
  EXPECT_TRUE(PlayedSounds().empty());
}

}  // namespace
}  // namespace plat
