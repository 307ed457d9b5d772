// Pictograms as Unicode text and back: emoji in received text show as the
// carrier's pictograms, and every pictogram written as its emoji reads back
// as a pictogram of the same emoji.
#include "corvane/mime/PictogramEmoji.h"

#include <gtest/gtest.h>

#include <string>

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/JapaneseCharset.h"
#include "platform/text/CodePage.h"

namespace {

std::string Sjis(uint16_t code) { return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}; }

TEST(PictogramEmoji, ReceivedEmojiTakeTheCarriersPictogramBeforeAPlainForm) {
  struct Case {
    std::u16string received;
    std::string shown;  // Shift_JIS
  } cases[] = {
      {u"\u2600 \u2665 \U0001F381 \U0001F4F1",
       Sjis(0xF89F) + " " + Sjis(0xF8EE) + " " + Sjis(0xF8E6) + " " + Sjis(0xF8E9)},
      {u"\u2600\uFE0F", Sjis(0xF89F)},                      // with the emoji selector
      {u"1\uFE0F\u20E3 #\u20E3 12", Sjis(0xF987) + " " + Sjis(0xF985) + " 12"},  // keycaps; digits stay
      {u"Brand\u2122", "Brand" + Sjis(0xF9D7)},            // before the plain form "(TM)"
      {u"\u2B50", Sjis(0xF044)},                            // none in the mapping: the tag pictogram
      {u"\U0001F984 caf\u00E9", "\x81\xAC cafe"},           // no pictogram: geta, best fit
      {u"\u65E5\u672C \u2606", "\x93\xFA\x96\x7B \x81\x99"},  // the code page's own ☆ stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::WideToUtf8(c.received));
    EXPECT_EQ(ReceivedWideToSjis(c.received), c.shown);
  }

  // Through a whole mail, subject and body.
  std::string raw =
      "From: a@example.jp\r\nTo: b@example.jp\r\nSubject: =?UTF-8?B?5pm044KM4piA77iP?=\r\n"
      "Date: Mon, 14 Dec 2026 19:00:00 +0900\r\nContent-Type: text/plain; charset=utf-8\r\n"
      "Content-Transfer-Encoding: 8bit\r\n\r\n\xE2\x99\xA5 \xF0\x9F\x8E\x81\r\n";
  Email mail;
  ASSERT_TRUE(EmlCompose().Decode(&mail, &raw));
  EXPECT_EQ(plat::WideToUtf8(PictogramsAsUnicode(mail.subject)), "晴れ\u2600");
  EXPECT_EQ(plat::WideToUtf8(PictogramsAsUnicode(mail.textBody)), "\u2665 \U0001F381");
  EXPECT_NE(mail.subject, u"晴れ\u2600");  // a pictogram, not the emoji
}

// Every pictogram with an emoji goes out as it and comes back as a
// pictogram of the same emoji; private-use codes that are no pictogram and
// plain text stay as they are.
TEST(PictogramEmoji, EveryPictogramRoundTripsThroughItsUnicodeText) {
  int written = 0;
  for (char16_t unit = 0xE000; unit <= 0xE757; ++unit) {
    std::u16string text;
    if (!AppendPictogramText(unit, text)) {
      EXPECT_EQ(PictogramsAsUnicode(std::u16string(1, unit)), std::u16string(1, unit));
      continue;
    }
    ++written;
    ASSERT_FALSE(text.empty());
    EXPECT_FALSE(IsPictogramUnit(text[0]));
    std::u16string back;
    ConvertStringToWide(ReceivedWideToSjis(text), back);
    // A word stays a word; an emoji comes back as a pictogram drawn alike.
    if (back.size() == 1 && IsPictogramUnit(back[0])) {
      EXPECT_EQ(PictogramsAsUnicode(back), text) << std::hex << int(unit);
    } else {
      EXPECT_EQ(back.find(u'\u3013'), std::u16string::npos) << std::hex << int(unit);
    }
  }
  EXPECT_GE(written, 244 + 163);
  EXPECT_EQ(PictogramsAsUnicode(u"abc 日本 \uE758"), u"abc 日本 \uE758");
}

}  // namespace
