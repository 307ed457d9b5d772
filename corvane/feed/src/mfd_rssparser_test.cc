/*
 * Feeds whole documents to the feed reader and compares the resulting model, flattened by Dump
 * into lines of text, with lines written out here. Input comes in through three entry points,
 * ParseURL, ParseBytes and ParseMemory, and one test bypasses them to call the content callbacks
 * itself. Dump puts the channel lines first, then the version line, then the errors, and several
 * tests rely on that order. The fixture compares the library's allocation counters around each
 * test, so a test also fails when a document, URL, parser or error it made is not destroyed.
 */
#include "corvane/feed/src/mfd_rssparser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/feed/src/mfd_rssdocument.h"
#include "corvane/feed/src/mfd_rsshandler.h"
#include "corvane/feed/src/mfd_rssparser_private.h"
#include "corvane/feed/src/mfd_testing.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

using mfd_testing::Dump;
using mfd_testing::Lines;
using mfd_testing::ReadFile;
using mfd_testing::TestData;
using mfd_testing::U8;
using mfd_testing::W;
using Strings = std::vector<std::string>;

// Every test checks that the records it made were all freed again.
class FeedParse : public ::testing::Test {
 protected:
  // The counters are not reset between tests, so their values on entry are kept and TearDown
  // compares only the growth since then.
  void SetUp() override {
    mallocs_ = MFD_GetMallocCount();
    frees_ = MFD_GetFreeCount();
  }
  void TearDown() override {
    // Disarms allocation failure injection first, so that a test which stopped early with a
    // failure still armed does not pass it on to the next one.
    MFD_TestFailAllocation(0);
    EXPECT_EQ(MFD_GetMallocCount() - mallocs_, MFD_GetFreeCount() - frees_) << "library memory leaked";
  }

  // Parses bytes into a fresh document and answers its dump.
  Strings ParseBytes(const std::string& bytes, uint32_t* result) {
    // Each call gets its own document, so channels, errors and the version from one parse cannot
    // show up in the dump of another.
    MFD_RssDocument* doc = nullptr;
    // EXPECT is used because gtest's ASSERT macros return from the function without a value and so
    // compile only where the return type is void.
    EXPECT_EQ(MFD_RssDocument_Create(&doc), MFD_OK);
    *result = MFD_RssDocument_ParseBytes(doc, bytes.data(), bytes.size());
    // The dump has to be taken while the document lives. It holds std::string copies, so it stays
    // usable after the destroy below.
    Strings dump = Dump(doc);
    MFD_RssDocument_Destroy(&doc);
    // Destroy takes the address of the pointer so that it can null it, and this checks that it
    // did.
    EXPECT_EQ(doc, nullptr);
    return dump;
  }

  // Counter values at the start of the test, set in SetUp.
  int32_t mallocs_ = 0, frees_ = 0;
  // Supplies the device's file system for one test: a file written under host() is what a file URL
  // with the same path opens.
  plat::test::TestDeviceRoot root_;
};

// The dialects, each from a fixture of its own, read through the feed
// client's path: a file URL whose path names a device file.
TEST_F(FeedParse, EachDialectFillsTheModelFieldByField) {
  // The dump is the complete expected output in order, not a selection: a missing line, an extra
  // line or a swapped pair fails the comparison. Fields that come from extension modules, such as
  // channel.dc and channel.sy, are listed after the items, and the version line closes the list.
  // The two csd fixtures expect the same model and differ only in that last line, version=6
  // against version=5.
  struct Case {
    const char* file;
    Strings dump;
  } cases[] = {
    {"rss200.xml",
     {
         "channel#0",
         "channel.about=urn:weather",
         "channel.title=天気予報",
         "channel.description=毎朝の天気",
         "channel.link=http://example.jp/weather/",
         "channel.language=ja",
         "channel.copyright=Example 2026",
         "channel.managingEditor=editor@example.jp",
         "channel.webMaster=web@example.jp",
         "channel.pubDate=Mon, 14 Dec 2026 06:00:00 +0900",
         "channel.lastBuildDate=Mon, 14 Dec 2026 06:05:00 +0900",
         "channel.category=天気",
         "channel.categoryDomain=http://example.jp/cat",
         "channel.generator=gen 1.0",
         "channel.docs=http://example.jp/docs",
         "channel.cloudDomain=rpc.example.jp",
         "channel.cloudPort=80",
         "channel.cloudPath=/RPC2",
         "channel.cloudRegisterProcedure=notify",
         "channel.cloudProtocol=xml-rpc",
         "channel.ttl=30",
         "channel.rating=none",
         "channel.skipHour=1",
         "channel.skipHour=2",
         "channel.skipDay=Monday",
         "channel.image",
         "channel.image.title=ロゴ",
         "channel.image.url=http://example.jp/logo.png",
         "channel.image.link=http://example.jp/",
         "channel.image.width=88",
         "channel.image.height=31",
         "channel.image.description=Logo",
         "channel.textInput",
         "channel.textInput.title=検索",
         "channel.textInput.description=Search",
         "channel.textInput.name=q",
         "channel.textInput.link=http://example.jp/search",
         "item[0].title=晴れのち曇り",
         "item[0].description=東京は<b>晴れ</b>",
         "item[0].link=http://example.jp/weather/1",
         "item[0].author=forecaster@example.jp",
         "item[0].category=東京",
         "item[0].image",
         "item[0].image.url=http://example.jp/sun.png",
         "item[0].image.width=16",
         "item[0].image.height=16",
         "item[0].categoryDomain=http://example.jp/area",
         "item[0].comments=http://example.jp/weather/1#c",
         "item[0].enclosureUrl=http://example.jp/map.jpg",
         "item[0].enclosureLength=12345",
         "item[0].enclosureType=image/jpeg",
         "item[0].guid=w-1",
         "item[0].guidIsPermaLink=false",
         "item[0].pubDate=Mon, 14 Dec 2026 05:00:00 +0900",
         "item[0].source=Source",
         "item[0].sourceUrl=http://example.jp/src.xml",
         "item[0].cinst=inst-1",
         "item[1].title=二つ目",
         "item[1].description=Body",
         "item[1].link=http://example.jp/a?x=1&y=2",
         "version=4",
     }},
    {"rss091.xml",
     {
         "channel#0",
         "channel.title=地域ニュース",
         "channel.description=地元の話題",
         "channel.link=http://example.jp/local/",
         "channel.language=ja",
         "channel.copyright=Local 2026",
         "channel.managingEditor=desk@example.jp",
         "channel.webMaster=admin@example.jp",
         "channel.pubDate=Mon, 14 Dec 2026 07:00:00 +0900",
         "channel.lastBuildDate=Sun, 13 Dec 2026 20:30:00 +0900",
         "channel.docs=http://example.jp/rss091",
         "channel.rating=pics",
         "channel.skipHour=23",
         "channel.skipDay=Sunday",
         "channel.image",
         "channel.image.title=地域",
         "channel.image.url=http://example.jp/local.gif",
         "channel.image.link=http://example.jp/local/",
         "channel.image.width=88",
         "channel.image.height=31",
         "channel.image.description=Local logo",
         "channel.textInput",
         "channel.textInput.title=検索",
         "channel.textInput.description=Find",
         "channel.textInput.name=q",
         "channel.textInput.link=http://example.jp/find",
         "item[0].title=祭りの案内",
         "item[0].description=週末に祭り",
         "item[0].link=http://example.jp/local/1",
         "version=2",
     }},
    {"rss100.xml",
     {
         "channel#0",
         "channel.about=http://example.jp/news.rdf",
         "channel.title=ニュース速報",
         "channel.description=最新のニュース",
         "channel.link=http://example.jp/news/",
         "channel.image",
         "channel.image.title=ロゴ画像",
         "channel.image.url=http://example.jp/logo.png",
         "channel.image.link=http://example.jp/",
         "channel.textInput",
         "channel.textInput.title=サイト内検索",
         "channel.textInput.description=キーワード",
         "channel.textInput.name=q",
         "channel.textInput.link=http://example.jp/search",
         "item[0].title=記事その一",
         "item[0].description=本文その一",
         "item[0].link=http://example.jp/news/1",
         "item[0].template=t1",
         "item[0].dc.subject=経済",
         "item[0].dc.date=2026-12-14",
         "item[1].title=記事その二",
         "item[1].link=http://example.jp/news/2",
         "channel.dc.creator=編集部",
         "channel.dc.date=2026-12-14T09:00:00+09:00",
         "channel.sy.updatePeriod=hourly",
         "channel.sy.updateFrequency=2",
         "channel.sy.updateBase=2000-01-01T12:00+00:00",
         "channel.template=news",
         "version=3",
     }},
    {"rss090.xml",
     {
         "channel#0",
         "channel.title=古いフィード",
         "channel.description=Old style",
         "channel.link=http://example.jp/old/",
         "channel.image",
         "channel.image.title=Logo",
         "channel.image.url=http://example.jp/old.gif",
         "channel.image.link=http://example.jp/old/",
         "channel.textInput",
         "channel.textInput.title=Search",
         "channel.textInput.description=Find it",
         "channel.textInput.name=q",
         "channel.textInput.link=http://example.jp/old/s",
         "item[0].title=最初",
         "item[0].link=http://example.jp/old/1",
         "item[1].title=次",
         "item[1].link=http://example.jp/old/2",
         "version=1",
     }},
    {"csd20.xml",
     {
         "channel#0",
         "channel.about=http://example.jp/portal.csd",
         "channel.title=ポータル",
         "channel.description=チャンネル一覧",
         "channel.link=http://example.jp/portal/",
         "channel.image",
         "channel.image.url=http://example.jp/portal.png",
         "item[0].title=ニュース",
         "item[0].description=国内外のニュース",
         "item[0].link=http://example.jp/news.rdf",
         "item[0].dc.type=text",
         "item[0].cs.accessKey=1",
         "item[0].cs.image=http://example.jp/news.png",
         "item[0].className=news",
         "item[1].title=天気",
         "item[1].link=http://example.jp/weather.rss",
         "item[1].cs.accessKey=2",
         "item[1].cs.image=http://example.jp/weather.png",
         "item[1].className=weather",
         "channel.dc.creator=運営",
         "channel.dc.date=2026-12-14",
         "channel.sy.updatePeriod=daily",
         "channel.count=2",
         "channel.menuChannel=2",
         "channel.menuOn=1",
         "channel.style=grid",
         "channel.backgroundImg=http://example.jp/bg.png",
         "channel.template=portal",
         "channel.touch=enabled",
         "version=6",
     }},
    {"csd10.xml",
     {
         "channel#0",
         "channel.about=http://example.jp/portal.csd",
         "channel.title=ポータル",
         "channel.description=チャンネル一覧",
         "channel.link=http://example.jp/portal/",
         "channel.image",
         "channel.image.url=http://example.jp/portal.png",
         "item[0].title=ニュース",
         "item[0].description=国内外のニュース",
         "item[0].link=http://example.jp/news.rdf",
         "item[0].dc.type=text",
         "item[0].cs.accessKey=1",
         "item[0].cs.image=http://example.jp/news.png",
         "item[0].className=news",
         "item[1].title=天気",
         "item[1].link=http://example.jp/weather.rss",
         "item[1].cs.accessKey=2",
         "item[1].cs.image=http://example.jp/weather.png",
         "item[1].className=weather",
         "channel.dc.creator=運営",
         "channel.dc.date=2026-12-14",
         "channel.sy.updatePeriod=daily",
         "channel.count=2",
         "channel.menuChannel=2",
         "channel.menuOn=1",
         "channel.style=grid",
         "channel.backgroundImg=http://example.jp/bg.png",
         "channel.template=portal",
         "channel.touch=enabled",
         "version=5",
     }},
  };
  for (const auto& c : cases) {
    plat::test::WriteHostFile(root_.host() + "/" + c.file, ReadFile(TestData(c.file)));
    // Url and document are made anew in each round, so the dump of one fixture holds nothing from
    // the one before.
    MFD_Url* url = nullptr;
    ASSERT_EQ(MFD_Url_Create(&url), MFD_OK);
    ASSERT_EQ(MFD_Url_Parse(url, W(std::string("file:///") + c.file).c_str()), MFD_OK);
    MFD_RssDocument* doc = nullptr;
    ASSERT_EQ(MFD_RssDocument_Create(&doc), MFD_OK);
    // From here on the checks are EXPECT, so a mismatch still reaches the two Destroy calls and is
    // not followed by a misleading leak report from TearDown.
    EXPECT_EQ(MFD_RssDocument_ParseURL(doc, url), MFD_OK) << c.file;
    EXPECT_EQ(Dump(doc), c.dump) << c.file;
    MFD_RssDocument_Destroy(&doc);
    MFD_Url_Destroy(&url);
  }
}

TEST_F(FeedParse, EncodedFixturesGiveTheSameModelAsUtf8) {
  // Each row pairs a fixture with its UTF-8 twin. The twins are fixtures whose models are spelled
  // out in EachDialectFillsTheModelFieldByField, so equality here ties the other encodings to
  // those lists as well.
  struct Case {
    const char* encoded;
    const char* utf8;
  } cases[] = {
      {"rss200.utf16le.xml", "rss200.xml"},
      {"csd20.utf16be.xml", "csd20.xml"},
      {"rss100.sjis.xml", "rss100.xml"},
      {"rss091.eucjp.xml", "rss091.xml"},
  };
  for (const auto& c : cases) {
    uint32_t r1 = 99, r2 = 99;
    // The expected value is itself a parse result, so a new field in the fixtures needs no change
    // in this test.
    Strings want = ParseBytes(ReadFile(TestData(c.utf8)), &r1);
    Strings got = ParseBytes(ReadFile(TestData(c.encoded)), &r2);
    EXPECT_EQ(r1, MFD_OK);
    EXPECT_EQ(r2, MFD_OK) << c.encoded;
    EXPECT_EQ(got, want) << c.encoded;
    // Equality alone would also hold if both parses produced next to nothing, for example just a
    // version line. Asking for more than ten lines rules that out.
    EXPECT_GT(got.size(), 10u) << c.encoded;
  }
}

// Namespace declaration to be spliced into a root tag. The single quotes let it sit inside a C
// string without escapes.
constexpr char kRdf[] = "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'";

TEST_F(FeedParse, VersionDetection) {
  const std::string rdf = kRdf;
  struct Case {
    const char* name;
    std::string doc;
    uint32_t result;
    // An element that has a namespace gives two error lines, one with its qualified name and one
    // with the namespace; an element without one gives a single line.
    Strings tail;  // version line and errors
  } cases[] = {
      {"rss 2.0, empty", "<rss version='2.0'/>", MFD_OK, {"version=4"}},
      {"rss 0.91", "<rss version='0.91'><channel/></rss>", MFD_OK, {"version=2"}},
      {"rss other version", "<rss version='1.0'>\n<channel/></rss>", MFD_ERR_NOMEMORY,
       {"version=7", "error=2:1:defaultStartElement: version error (no namespace): channel"}},
      {"rdf, rss 1.0 by first child", "<rdf:RDF " + rdf + " xmlns='http://purl.org/rss/1.0/'><channel/></rdf:RDF>",
       MFD_OK, {"version=3"}},
      {"rdf, rss 1.0 prefixed child", "<rdf:RDF " + rdf + "><r:channel xmlns:r='http://purl.org/rss/1.0/'/></rdf:RDF>",
       MFD_OK, {"version=3"}},
      {"rdf, rss 0.9", "<rdf:RDF " + rdf + " xmlns='http://my.netscape.com/rdf/simple/0.9/'><channel/></rdf:RDF>",
       MFD_OK, {"version=1"}},
      {"rdf in another namespace", "<rdf:RDF xmlns:rdf='urn:x'/>", MFD_ERR_NOMEMORY,
       {"version=0", "error=1:1:defaultStartElement: version error: rdf:RDF",
        "error=1:1:defaultStartElement: version error: urn:x"}},
      {"csd 2.0", "<csd xmlns='http://corvane.invalid/ns/channelset/2.0/'/>", MFD_OK, {"version=6"}},
      {"csd 1.0", "<csd xmlns='http://corvane.invalid/ns/channelset/1.0/'/>", MFD_OK, {"version=5"}},
      {"csd elsewhere", "<csd xmlns='urn:other'/>", MFD_ERR_NOMEMORY,
       {"version=0", "error=1:1:defaultStartElement: version error: csd",
        "error=1:1:defaultStartElement: version error: urn:other"}},
      {"prefixed csd", "<c:csd xmlns:c='http://corvane.invalid/ns/channelset/2.0/'/>", MFD_ERR_NOMEMORY,
       {"version=0", "error=1:1:defaultStartElement: version error: c:csd",
        "error=1:1:defaultStartElement: version error: http://corvane.invalid/ns/channelset/2.0/"}},
      {"unknown root", "<feed/>", MFD_ERR_NOMEMORY,
       {"version=0", "error=1:1:defaultStartElement: version error (no namespace): feed"}},
      {"RSS case matters", "<RSS version='2.0'/>", MFD_ERR_NOMEMORY,
       {"version=0", "error=1:1:defaultStartElement: version error (no namespace): RSS"}},
  };
  for (const auto& c : cases) {
    uint32_t r = 99;
    Strings dump = ParseBytes(c.doc, &r);
    EXPECT_EQ(r, c.result) << c.name;
    // Cuts the dump at its first line starting with "version=", which drops the model lines and
    // keeps the version and every error after it. rfind with position 0 can match only at the
    // start of the line. Without such a line the tail is empty and the comparison fails, since
    // every row expects one.
    Strings tail(std::find_if(dump.begin(), dump.end(), [](const std::string& l) { return l.rfind("version=", 0) == 0; }),
                 dump.end());
    EXPECT_EQ(tail, c.tail) << c.name;
  }
}

// Documents from the network: every one fails cleanly or parses, with the
// position of the problem where the reader knows it.
TEST_F(FeedParse, HostileInput) {
  // Builds nested entities. Entity a is 40 characters long and each of the eight entities b to i
  // refers ten times to the one before, so &i; would expand to 40 * 10^8, or 4,000,000,000
  // characters, from a document of less than a kilobyte. The parse has to give up instead of
  // expanding it.
  std::string amplify = "<!DOCTYPE rss [<!ENTITY a '0123456789012345678901234567890123456789'>";
  std::string prev = "a";
  for (const char* n : {"b", "c", "d", "e", "f", "g", "h", "i"}) {
    amplify += std::string("<!ENTITY ") + n + " '";
    for (int i = 0; i < 10; ++i) amplify += "&" + prev + ";";
    amplify += "'>";
    // Moves on only once the entity is complete, so that each one refers to its predecessor and
    // never to itself.
    prev = n;
  }
  amplify += "]><rss version='2.0'><channel><title>&i;</title></channel></rss>";
  // The 5000 nested elements are never closed, so this document cannot succeed. What counts is
  // that the reader comes back with an error however deep the nesting goes.
  std::string deep = "<rss version='2.0'><channel>";
  for (int i = 0; i < 5000; ++i) deep += "<x>";
  // A real, readable file for the external entity and external DTD rows to point at. Its content
  // is a marker word that the loop below looks for in every dump.
  std::string secret = root_.host() + "/secret.txt";
  plat::test::WriteHostFile(secret, "SECRET");

  struct Case {
    const char* name;
    std::string doc;
    uint32_t result;
    // Unlike the tail in VersionDetection this is a subset, so a dump may hold further lines. In
    // the row with "Hourly", a word MFD_RssSyndication_SetUpdatePeriod does not accept because of
    // its capital, the parse still succeeds and the frequency that follows is kept. An external
    // entity contributes nothing to the text, so a&x;b becomes ab.
    Strings want;  // lines that must be in the dump
  } cases[] = {
      {"not well-formed", "<rss version='2.0'>\n<channel></item></rss>", MFD_ERR_NOMEMORY,
       {"version=4", "error=2:12:fatalError: mismatched tag"}},
      {"truncated", "<rss version='2.0'><channel><title>cut", MFD_ERR_NOMEMORY,
       {"version=4", "error=1:39:fatalError: no element found"}},
      {"empty", "", MFD_ERR_NOMEMORY, {"version=0", "error=1:1:fatalError: no element found"}},
      {"only a declaration", "<?xml version='1.0'?>", MFD_ERR_NOMEMORY, {"version=0"}},
      {"unknown root", "<html><body/></html>", MFD_ERR_NOMEMORY,
       {"error=1:1:defaultStartElement: version error (no namespace): html",
        "error=1:7:defaultStartElement: version error (no namespace): body"}},
      {"wrong version", "<rss version='3.0'><channel/></rss>", MFD_ERR_NOMEMORY,
       {"channel#0", "version=7", "error=1:20:defaultStartElement: version error (no namespace): channel"}},
      {"undeclared prefix", "<rss version='2.0'><channel><x:y>t</x:y><title>T</title></channel></rss>",
       MFD_ERR_NOMEMORY,
       {"channel#0", "error=1:29:startElement (namespace error): no namespace matched",
        "error=1:35:endElement (namespace error): element name has unknown namespace prefix.",
        "error=1:49:endElement (parse error): title", "error=1:57:endElement (parse error): channel",
        "error=1:67:endElement (parse error): rss"}},
      {"bad day and period words",
       "<rdf:RDF " + std::string(kRdf) + " xmlns='http://purl.org/rss/1.0/' "
       "xmlns:sy='http://purl.org/rss/1.0/modules/syndication/'><channel><sy:updatePeriod>Hourly</sy:updatePeriod>"
       "<sy:updateFrequency>3</sy:updateFrequency></channel></rdf:RDF>",
       MFD_OK, {"channel.sy.updateFrequency=3"}},
      {"text split around entities", "<rss version='2.0'><channel><title>A &amp; B&#x3042;<![CDATA[<C>]]></title></channel></rss>",
       MFD_OK, {"channel.title=A & Bあ<C>"}},
      {"entity amplification", amplify, MFD_ERR_NOMEMORY, {"version=4"}},
      {"external entity", "<!DOCTYPE rss [<!ENTITY x SYSTEM 'file://" + secret + "'>]>"
       "<rss version='2.0'><channel><title>a&x;b</title></channel></rss>",
       MFD_OK, {"channel.title=ab"}},
      {"external dtd", "<!DOCTYPE rss SYSTEM 'file://" + secret + "'><rss version='2.0'><channel/></rss>", MFD_OK,
       {"channel#0"}},
      {"very deep nesting", deep, MFD_ERR_NOMEMORY, {"version=4"}},
      {"bad shift_jis", "<?xml version='1.0' encoding='Shift_JIS'?>\n<rss version='2.0'>\x81</rss>", MFD_ERR_NOMEMORY,
       {"version=0", "error=2:20:fatalError: invalid character for the declared encoding"}},
  };
  for (const auto& c : cases) {
    uint32_t r = 99;
    Strings dump = ParseBytes(c.doc, &r);
    EXPECT_EQ(r, c.result) << c.name;
    // Searches the whole dump for each line, so the order of the wanted lines does not matter.
    for (const auto& line : c.want) {
      EXPECT_NE(std::find(dump.begin(), dump.end(), line), dump.end()) << c.name << ": no " << line;
    }
    // Runs over all dumps, errors included, so the content of the file must not surface in a
    // message either.
    for (const auto& line : dump) EXPECT_EQ(line.find("SECRET"), std::string::npos) << c.name;
    // A failing result has to come with at least one recorded error. This is the only check on
    // errors for rows such as the lone declaration, the amplification and the deep nesting, whose
    // wanted lines name none.
    if (c.result != MFD_OK) {
      EXPECT_FALSE(Lines(dump, "error=").empty()) << c.name;
    }
  }
}

// Documents that once sent RSS 1.0 and version detection back and forth
// until the stack ran out (kept as fuzz seeds too). An attribute that only
// looks like a declaration is an ordinary one; where the parser's scoping
// and the reader's namespaces still disagree, the element is a version error.
TEST_F(FeedParse, DialectSwitchEndsOnEveryInput) {
  // All rows expect version=3, also the failing ones: the dialect is settled first, and only a
  // later element is refused. A regression here would more likely show as a crash or a hang than
  // as a failed comparison.
  struct Case {
    const char* file;
    uint32_t result;
    Strings want;
  } cases[] = {
      {"loop_xmlns0_channel.xml", MFD_OK, {"version=3", "channel.title=tttt"}},
      {"loop_xmlns0_root.xml", MFD_OK, {"version=3"}},
      {"loop_xmlns_inside_name.xml", MFD_OK, {"version=3"}},
      {"loop_kept_default_declaration.xml", MFD_ERR_NOMEMORY,
       {"version=3", "error=1:178:defaultStartElement: version error: item",
        "error=1:178:defaultStartElement: version error: http://purl.org/rss/1.0/",
        "error=1:185:endElement (parse error): item"}},
      {"loop_kept_prefix_declaration.xml", MFD_ERR_NOMEMORY,
       {"version=3", "error=1:184:defaultStartElement: version error: a:item"}},
  };
  for (const auto& c : cases) {
    uint32_t r = 99;
    // The inputs are read from the fuzz seed directory, so removing or renaming a seed there
    // breaks this test.
    Strings dump = ParseBytes(ReadFile(TestData(std::string("fuzz_feed_parser/") + c.file)), &r);
    EXPECT_EQ(r, c.result) << c.file;
    for (const auto& line : c.want) {
      EXPECT_NE(std::find(dump.begin(), dump.end(), line), dump.end()) << c.file << ": no " << line;
    }
  }
}

TEST_F(FeedParse, FailedReadsAddNoChannel) {
  MFD_RssDocument* doc = nullptr;
  ASSERT_EQ(MFD_RssDocument_Create(&doc), MFD_OK);
  MFD_Url* url = nullptr;
  ASSERT_EQ(MFD_Url_Create(&url), MFD_OK);
  // Nothing in this test writes that file to the device root, so the URL is valid but opening it
  // fails.
  ASSERT_EQ(MFD_Url_Parse(url, u"file:///Application Data/Tidewire/Tmp/recv.rss"), MFD_OK);
  EXPECT_EQ(MFD_RssDocument_ParseURL(doc, url), MFD_ERR_NOMEMORY);
  // A null URL is refused and also recorded as an error in the document, just like the null text
  // in the next call.
  EXPECT_EQ(MFD_RssDocument_ParseURL(doc, nullptr), MFD_ERR_PARAM);
  EXPECT_EQ(MFD_RssDocument_ParseMemory(doc, nullptr), MFD_ERR_INVALID);
  // With no document there is nowhere to record the failure, so four failing calls leave only
  // three error lines.
  EXPECT_EQ(MFD_RssDocument_ParseURL(nullptr, url), MFD_ERR_PARAM);
  // The position is -1:-1 because these failures happen outside the text of a document. No
  // "channel#0" line is expected, since none of the calls got as far as making a channel.
  Strings want = {"version=0", "error=-1:-1:fatalError: the file was not found", "error=-1:-1:invalid url path: ",
                  "error=-1:-1:ParseMemory: invalid data"};
  EXPECT_EQ(Dump(doc), want);

  // The errors come back oldest first; the list goes when the last is taken.
  MFD_RssError* error = nullptr;
  // Starts at 1 because want[0] is the version line; the entries 1 to 3 are the errors in the
  // order they were raised.
  for (size_t i = 1; i < want.size(); ++i) {
    ASSERT_EQ(MFD_RssDocument_PopError(doc, &error), MFD_OK);
    const MFD_WCHAR* message = nullptr;
    EXPECT_EQ(MFD_RssError_GetMessage(error, &message), MFD_OK);
    // Rebuilds the dump line from the message, so the popped errors are checked against the same
    // list as the dump.
    EXPECT_EQ(want[i], "error=-1:-1:" + U8(message));
  }
  // The list itself has to be gone, not merely empty, after the last pop.
  EXPECT_EQ(doc->errors, nullptr);
  EXPECT_EQ(MFD_RssDocument_PopError(doc, &error), MFD_ERR_EMPTY);
  MFD_RssError_Destroy(&error);
  MFD_Url_Destroy(&url);
  MFD_RssDocument_Destroy(&doc);
}

TEST_F(FeedParse, MemoryInputForms) {
  // ParseMemory is given no length, so every form below ends in a zero terminator, and the reader
  // has to work out the unit size and byte order from the text itself.
  const std::u16string wide = u"<rss version='2.0'><channel><title>日本</title></channel></rss>";
  std::u16string bom = u"\uFEFF" + wide;
  std::u16string swapped;  // big-endian units, as read on this machine
  // Swaps the two bytes of each unit. The shift is done in int and the cast cuts the result to 16
  // bits: U+65E5 becomes 0x65E565 and then 0xE565. A zero terminator is the same in either order.
  for (char16_t c : wide) swapped.push_back(static_cast<char16_t>((c >> 8) | (c << 8)));
  // U+FFFE is the byte order mark U+FEFF with its bytes swapped, which marks the units after it as
  // big-endian.
  std::u16string swappedBom = u"\uFFFE" + swapped;
  // Made from the same wide text, so all the forms that parse must give the same title.
  std::string utf8 = "<?xml version='1.0' encoding='UTF-8'?>" + plat::WideToUtf8(wide);
  struct Case {
    const char* name;
    // A void pointer because the forms differ in unit size. It points into the strings above,
    // which have to outlive the loop.
    const void* text;
    uint32_t result;
  } cases[] = {
      {"utf-16le, no mark", wide.c_str(), MFD_OK},
      {"utf-16le with mark", bom.c_str(), MFD_OK},
      {"utf-16be, no mark", swapped.c_str(), MFD_OK},
      {"utf-16be with mark", swappedBom.c_str(), MFD_OK},
      {"8-bit", utf8.c_str(), MFD_OK},
      {"empty", u"", MFD_ERR_NOMEMORY},
  };
  for (const auto& c : cases) {
    MFD_RssDocument* doc = nullptr;
    ASSERT_EQ(MFD_RssDocument_Create(&doc), MFD_OK);
    EXPECT_EQ(MFD_RssDocument_ParseMemory(doc, c.text), c.result) << c.name;
    if (c.result == MFD_OK) {
      EXPECT_EQ(Lines(Dump(doc), "channel.title"), Strings{"channel.title=日本"}) << c.name;
    } else {
      // Empty text must fail before a channel is added to the document.
      EXPECT_EQ(doc->channels, nullptr) << c.name;
    }
    MFD_RssDocument_Destroy(&doc);
  }
}

// Drives the RSS 2.0 callbacks directly, as a reader that splits text into
// several chunks would.
TEST_F(FeedParse, TextChunksAreJoinedAndBlankChunksDropped) {
  MFD_RssDocument* doc = nullptr;
  ASSERT_EQ(MFD_RssDocument_Create(&doc), MFD_OK);
  MFD_RssParser* p = nullptr;
  ASSERT_EQ(MFD_RssParser_Create(&p, doc), MFD_OK);
  // Both calls take 4, the number the dumps show for RSS 2.0. The parser's version and the
  // installed callbacks have to agree, since no root element is examined here to choose them.
  ASSERT_EQ(MFD_RssParser_SelectVersion(p, 4), MFD_OK);
  ASSERT_EQ(MFD_RssHandler_Install(p->handler, 4), MFD_OK);
  MFD_ContentCallbacks* cb = p->handler->content;
  // Stands for an element without attributes; the start helper passes it for every element.
  MFD_AttributesCell none{nullptr};
  // The helpers pass an empty namespace and the same name in both name positions, as for an
  // unprefixed element. They capture cb and p by reference, so they may be called only until the
  // parser is destroyed.
  auto start = [&](const MFD_WCHAR* name) { cb->startElement(u"", 0, name, 0, name, 0, &none, p); };
  auto end = [&](const MFD_WCHAR* name) { cb->endElement(u"", 0, name, 0, name, 0, p); };
  auto text = [&](const MFD_WCHAR* chunk) {
    // The count is in UTF-16 units and leaves out the terminator.
    cb->characters(chunk, 0, static_cast<int32_t>(std::char_traits<char16_t>::length(chunk)), p);
  };
  cb->startDocument(p);
  start(u"rss");
  start(u"channel");
  start(u"title");
  // Three chunks for one title. The blanks in "Tom " and " Jerry" stand next to other characters
  // in their chunk and are kept, which gives "Tom & Jerry".
  text(u"Tom ");
  text(u"&");
  text(u" Jerry");
  end(u"title");
  start(u"description");
  text(u"one");
  // This chunk is nothing but white space and is dropped whole, so the description becomes
  // "onetwo" with no gap.
  text(u" \r\n\t");
  text(u"two");
  end(u"description");
  end(u"channel");
  end(u"rss");
  cb->endDocument(p);
  // The parser was created on the document and goes first. The dump is taken afterwards, which
  // shows that the model belongs to the document and not to the parser.
  MFD_RssParser_Destroy(&p);
  Strings want = {"channel#0", "channel.title=Tom & Jerry", "channel.description=onetwo", "version=4"};
  EXPECT_EQ(Dump(doc), want);
  MFD_RssDocument_Destroy(&doc);
}

// Every allocation of a parse fails in turn: the parse must fail or degrade
// cleanly, and the counters must balance each time.
TEST_F(FeedParse, EveryAllocationFailureIsSurvived) {
  std::string bytes = ReadFile(TestData("rss200.xml"));
  uint32_t result = 99;
  // A run without injected failures shows that the fixture parses, so an error in the loop below
  // stems from the injected failure.
  Strings clean = ParseBytes(bytes, &result);
  ASSERT_EQ(result, MFD_OK);
  // Declared outside the loop because the checks after it need the round at which it stopped.
  int n = 1;
  for (; n < 5000; ++n) {
    // Taken anew in each round, so a leak is reported for the very allocation that caused it and
    // not only as a total in TearDown.
    int32_t m0 = MFD_GetMallocCount(), f0 = MFD_GetFreeCount();
    // Armed before Create, so the allocations of the document itself are counted and fail in their
    // turn too.
    MFD_TestFailAllocation(n);
    MFD_RssDocument* doc = nullptr;
    uint32_t r = MFD_RssDocument_Create(&doc);
    // In the earliest rounds Create may be what fails, and then there is no document to parse or
    // destroy.
    if (r == MFD_OK) {
      r = MFD_RssDocument_ParseBytes(doc, bytes.data(), bytes.size());
      // Success is allowed as well, because the reader may lose a single value and carry on. The
      // model is therefore not compared here.
      EXPECT_TRUE(r == MFD_OK || r == MFD_ERR_NOMEMORY) << n;
      MFD_RssDocument_Destroy(&doc);
    }
    // Disarms the injection and tells from the answer whether it was used up: 0 means that
    // allocation n was reached and failed. If a parse made three allocations, rounds 1 to 3 would
    // fire and round 4 would end the loop.
    bool fired = MFD_TestFailAllocation(0) == 0;
    // Placed before the break, so the last round, in which nothing failed, is checked for leaks
    // too.
    ASSERT_EQ(MFD_GetMallocCount() - m0, MFD_GetFreeCount() - f0) << "leak when allocation " << n << " failed";
    if (!fired) break;
  }
  // Makes sure the loop ended because the allocations ran out and not because it hit its own
  // limit.
  EXPECT_LT(n, 5000);
  // Rounds 1 to 100 at least must have fired. If injection stopped working, the loop would break
  // in round 1 and the test would otherwise pass without testing anything.
  EXPECT_GT(n, 100);
}

}  // namespace
