// The glyph strips as drawn at build time: every pictogram has a picture of
// its meaning, every cell holds one, and the named ones look as they should.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "corvane/mime/PictogramTags.h"
#include "platform/framework/WinApp.h"
#include "platform/images/Image.h"
#include "platform/windows/Windows.h"
#include "quillo/pads/GlyphTestSupport.h"
#include "quillo/pads/NXPictureCharSet.h"
#include "corvane/mime/PictogramPictures.h"
#include "quillo/pads/PictureCharCodes.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

// Equal counts and a picture found for each tag mean that a tag added without a picture fails here
// under its own name. Comparing the two null tests demands exactly one of emoji and word: both
// set, or both null, make the sides equal and fail.
TEST(PictogramPictures, EveryTagHasOnePictureAndEveryPictogramATag) {
  EXPECT_EQ(kTagPictureCount, static_cast<int>(PictogramTagCount));
  for (size_t i = 0; i < PictogramTagCount; ++i) {
    const PictogramPicture* picture = FindTagPicture(PictogramTagTable[i].tag);
    ASSERT_NE(picture, nullptr) << PictogramTagTable[i].tag;
    EXPECT_NE(picture->emoji == nullptr, picture->word == nullptr) << PictogramTagTable[i].tag;
  }
  // The other direction: each pad code becomes two Shift_JIS bytes, lead byte in the high half,
  // and that pair must have a tag.
  for (int i = 0; i < kPictureCharCount; ++i) {
    const uint16_t sjis = PictogramSjisCode(kPictureCharCodes[i]);
    EXPECT_NE(FindPictogramTag(uint8_t(sjis >> 8), uint8_t(sjis)), nullptr) << std::hex << kPictureCharCodes[i];
  }
  // A lead byte covers 188 codes, with trail bytes 0x40 to 0xFC leaving out 0x7F. For 0xE63E the
  // offset from 0xE000 is 1598, or 8 * 188 + 94: lead 0xF0 + 8 = 0xF8, trail 0x40 + 94 = 0x9E,
  // plus one for the skipped 0x7F, so 0xF89F.
  struct Case {
    uint16_t code, sjis;
  } cases[] = {{0xE000, 0xF040}, {0xE03E, 0xF07E}, {0xE03F, 0xF080}, {0xE0BB, 0xF0FC},
               {0xE0BC, 0xF140}, {0xE63E, 0xF89F}, {0xE6D1, 0xF975}, {0xE757, 0xF9FC}};
  for (const Case& c : cases) EXPECT_EQ(PictogramSjisCode(c.code), c.sjis) << std::hex << c.code;
}

class GlyphStripTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
  }

  static Image Glyph(NXPictureCharSet& set, int index) { return quillo_test::DrawnGlyph(set, index, false); }
  // Counts pixels that are not pure white, so pale edge pixels are ink too. This relies on the
  // white ground that DrawnGlyph paints first.
  static int Inked(const Image& glyph) {
    int n = 0;
    for (int y = 0; y < glyph.height; ++y)
      for (int x = 0; x < glyph.width; ++x) n += glyph.At(x, y) != 0xFFFFFF;
    return n;
  }
};

TEST_F(GlyphStripTest, EveryCellHoldsAPictureUnlikeItsNeighbours) {
  for (auto kind : {NXPictureCharSet::Kind::kPictograms, NXPictureCharSet::Kind::kWebPictograms}) {
    for (int size : {13, 24, 32}) {
      NXPictureCharSet set(kind);
      ASSERT_TRUE(set.Load(size));
      std::vector<Image> glyphs;
      for (int i = 0; i < set.glyphCount(); ++i) glyphs.push_back(Glyph(set, i));
      std::set<std::vector<uint8_t>> distinct;
      for (int i = 0; i < set.glyphCount(); ++i) {
        const std::string where = "glyph " + std::to_string(i) + " at " + std::to_string(size);
        // A tenth of the cell at least (the thinnest, "!", takes a sixth): a
        // picture, not an empty cell or a dot.
        EXPECT_GT(Inked(glyphs[i]), size * size / 10) << where;
        // Neighbours are taken in rows of twelve: glyph 12 starts a row, so it is held against 0
        // above it but not against 11.
        if (i % 12 > 0) {
          EXPECT_NE(glyphs[i].pixels, glyphs[i - 1].pixels) << where;
        }
        if (i >= 12) {
          EXPECT_NE(glyphs[i].pixels, glyphs[i - 12].pixels) << where;
        }
        distinct.insert(glyphs[i].pixels);
      }
      // Catches equal pictures that lie apart, which the neighbour checks miss.
      EXPECT_EQ(static_cast<int>(distinct.size()), set.glyphCount()) << "no two glyphs alike at " << size;
    }
  }
}

// The heart, the sun and the telephone of both sets, and the heart small,
// side by side.
TEST_F(GlyphStripTest, NamedPictogramsLookLikeWhatTheyAre) {
  struct Named {
    uint16_t code;
    int size;
  } named[] = {{0xE000, 32}, {0xE008, 32}, {0xE002, 32}, {0xE68D, 32},
               {0xE63E, 32}, {0xE687, 32}, {0xE000, 13}, {0xE63E, 13}};
  // Eight cells of 34 pixels, each a 32-pixel glyph with a margin of one, so glyphs start at x =
  // 1, 35 and so on to 239. Another entry in named needs a wider row, or the copy below runs past
  // its end.
  Image row = MakeImage(8 * 34, 34, 32);
  int x = 1;
  for (const Named& n : named) {
    // A negative index means the code is not in the web set.
    const bool web = GetWebPictureCharIndex(n.code) >= 0;
    NXPictureCharSet set(web ? NXPictureCharSet::Kind::kWebPictograms : NXPictureCharSet::Kind::kPictograms);
    ASSERT_TRUE(set.Load(n.size));
    const Image glyph = Glyph(set, set.GetIndex(n.code));
    for (int y = 0; y < glyph.height; ++y)
      std::copy(glyph.row(y), glyph.row(y) + glyph.width * 4, row.row(1 + y) + x * 4);
    x += 34;
  }
  std::string why;
  EXPECT_TRUE(test::TestDriver::MatchesReference(row, QUILLO_TESTDATA "/named_pictograms.png", &why)) << why;
}

}  // namespace
