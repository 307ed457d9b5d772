/*
 * Checks the SAX reader from outside: documents go in as bytes or files, and the events that come
 * out are compared with an expected list. Recorder serves as both content and error handler and
 * turns each event into one line of text, so order, joining and missing events all show up in a
 * single vector comparison. Most tests go through Parse, which sets up a fresh reader; the others
 * build their own to switch options, to look attributes up by name or to read files. The
 * conversion helpers produce the same document in several encodings, so one expected list serves
 * nearly all of them.
 */
#include "platform/sax/SaxReader.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "platform/testing/TestDeviceRoot.h"
#include "platform/text/CodePage.h"

namespace plat::sax {
namespace {

std::string U8(std::u16string_view w) { return WideToUtf8(w); }

// Writes every event as one line, so a test compares the whole stream.
class Recorder : public ContentHandler, public ErrorHandler {
 public:
  std::vector<std::string> events;
  const Locator* locator = nullptr;
  // Counted from 0, so 1 stops at the second element; -1 matches no start and lets the parse run
  // on.
  int abortAtStart = -1;  // element start number that answers false
  int starts = 0;
  bool terminated = true;  // every view handed out ended in a NUL

  void SetDocumentLocator(const Locator* l) override { locator = l; }
  bool StartDocument() override { return Log("startDocument"); }
  bool EndDocument() override { return Log("endDocument"); }
  bool StartElement(std::u16string_view uri, std::u16string_view local, std::u16string_view qname,
                    const Attributes& attrs) override {
    Check(uri), Check(local), Check(qname);
    std::string line = "start {" + U8(uri) + "}" + U8(local) + " " + U8(qname);
    for (int i = 0; i < attrs.Length(); ++i) {
      std::u16string_view n, v;
      EXPECT_TRUE(attrs.QName(i, &n) && attrs.Value(i, &v));
      Check(n), Check(v);
      line += " " + U8(n) + "=" + U8(v);
    }
    // One past the last index has to answer false: the default IndexOf loop ends on that answer
    // alone.
    std::u16string_view none;
    EXPECT_FALSE(attrs.QName(attrs.Length(), &none));
    Log(line);
    // The line is logged before the answer is given, so the element that aborts is still the last
    // entry in events.
    return starts++ != abortAtStart;
  }
  bool EndElement(std::u16string_view uri, std::u16string_view local, std::u16string_view qname) override {
    Check(uri), Check(local), Check(qname);
    return Log("end {" + U8(uri) + "}" + U8(local));
  }
  bool Characters(std::u16string_view text) override {
    Check(text);
    return Log("text " + U8(text));
  }
  bool FatalError(std::u16string_view message, const Locator& where) override {
    Log("fatal " + std::to_string(where.LineNumber()) + ":" + std::to_string(where.ColumnNumber()));
    return false;
  }

 private:
  bool Log(std::string line) {
    events.push_back(std::move(line));
    return true;
  }
  // Reads the unit just past the view, which is legal only because the reader promises a NUL
  // there. The promise covers empty views too, so an empty uri must still point at a readable
  // unit.
  void Check(std::u16string_view v) {
    if (v.data()[v.size()] != 0) terminated = false;
  }
};

// Runs one document through a new reader with rec in both roles. A null limits keeps the reader's
// defaults.
Result Parse(Recorder* rec, const std::string& bytes, const Limits* limits = nullptr) {
  auto reader = SaxReader::Create();
  reader->SetContentHandler(rec);
  reader->SetErrorHandler(rec);
  if (limits) reader->SetLimits(*limits);
  return reader->ParseBytes(bytes.data(), bytes.size());
}

TEST(SaxReader, ResolvesPrefixesAndKeepsDeclarations) {
  Recorder rec;
  ASSERT_EQ(Parse(&rec,
                  "<r:root xmlns:r='urn:r' xmlns='urn:d' a='1'>"
                  "<child><x:y/></child>"
                  "<inner xmlns='' r:b='2'><r:leaf xml:lang='ja'/></inner>"
                  "</r:root>"),
            Result::kOk);
  EXPECT_TRUE(rec.terminated);
  // The xmlns='' on inner cancels the default namespace for unprefixed names, so inner has an
  // empty URI, while r:leaf inside it still resolves through the r prefix declared on the root.
  // Declarations stay in the attribute list in document order.
  std::vector<std::string> want = {
      "startDocument",
      "start {urn:r}root r:root xmlns:r=urn:r xmlns=urn:d a=1",
      "start {urn:d}child child",
      "start {}y x:y",  // undeclared prefix: no namespace, left to the caller
      "end {}y",
      "end {urn:d}child",
      "start {}inner inner xmlns= r:b=2",
      "start {urn:r}leaf r:leaf xml:lang=ja",
      "end {urn:r}leaf",
      "end {}inner",
      "end {urn:r}root",
      "endDocument",
  };
  EXPECT_EQ(rec.events, want);
}

TEST(SaxReader, JoinsTextAroundEntitiesAndSections) {
  Recorder rec;
  ASSERT_EQ(Parse(&rec, "<!DOCTYPE t [<!ENTITY co 'Corp'>]><t>A &amp; B\n &co; <![CDATA[<C>]]>&#x65E5;<b/>tail</t>"),
            Result::kOk);
  // Plain text, two entities, a CDATA section and a character reference arrive as one call; only
  // the start of b ends the run, so "tail" is a second one.
  std::vector<std::string> want = {"startDocument", "start {}t t", "text A & B\n Corp <C>日",
                                   "start {}b b", "end {}b", "text tail", "end {}t", "endDocument"};
  EXPECT_EQ(rec.events, want);
}

// Asked to, the reader leaves out runs of layout blanks (a blank from an
// entity included) but keeps any run with text in it, blanks and all; and
// tells which elements carry a namespace declaration.
TEST(SaxReader, BlankRunsAreLeftOutOnRequest) {
  // Four runs lie in here: the layout before b, the layout before c, " x " inside c, and the
  // single blank that &#32; yields before d. The attribute xmlnsx begins like a declaration but is
  // none, so d must answer false.
  const std::string doc = "<t xmlns:a='urn:a'>\n  <b x='1'/> \n\t<c> x </c>&#32;<d xmlnsx='no'/></t>";
  for (bool skip : {false, true}) {
    struct : Recorder {
      bool StartElement(std::u16string_view uri, std::u16string_view local, std::u16string_view qname,
                        const Attributes& attrs) override {
        declares.push_back(attrs.HasDeclarations());
        return Recorder::StartElement(uri, local, qname, attrs);
      }
      std::vector<bool> declares;
    } rec;
    auto reader = SaxReader::Create();
    reader->SetContentHandler(&rec);
    reader->SetSkipBlankText(skip);
    ASSERT_EQ(reader->ParseBytes(doc.data(), doc.size()), Result::kOk);
    std::vector<std::string> texts;
    for (const auto& e : rec.events)
      if (e.rfind("text ", 0) == 0) texts.push_back(e);
    // Each entry is "text " followed by the run itself, so the last one, with two blanks, stands
    // for a run of one blank.
    const std::vector<std::string> all = {"text \n  ", "text  \n\t", "text  x ", "text  "};
    EXPECT_EQ(texts, skip ? std::vector<std::string>{"text  x "} : all) << skip;
    EXPECT_EQ(rec.declares, (std::vector<bool>{true, false, false, false})) << skip;
  }
}

std::string Iconv(const std::string& utf8, const char* to) {
  iconv_t cd = iconv_open(to, "UTF-8");
  // Four output bytes for each input byte, plus a little room, is ample for the encodings used
  // here. iconv lowers ol to the space left over, so size minus ol is the length written.
  std::string out(utf8.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t il = utf8.size(), ol = out.size();
  char* o = out.data();
  EXPECT_NE(iconv(cd, &in, &il, &o, &ol), static_cast<size_t>(-1));
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

// Names longer than the first buffer, ASCII to the end or not, arrive whole.
TEST(SaxReader, LongNamesArriveWhole) {
  // Lengths 127 and 128 lie on either side of a power of two and 300 is well beyond it. The last
  // name turns non-ASCII only after 127 ASCII letters, so a conversion that begins on an ASCII
  // path has to change over late in the name.
  for (const std::string& name : {std::string(127, 'a'), std::string(128, 'b'), std::string(300, 'c'),
                                  std::string(127, 'd') + "é" + std::string(40, 'd')}) {
    Recorder rec;
    ASSERT_EQ(Parse(&rec, "<" + name + " " + name + "='v'/>"), Result::kOk);
    // Entry 0 is startDocument, so the element start is entry 1.
    EXPECT_EQ(rec.events[1], "start {}" + name + " " + name + " " + name + "=v");
  }
}

// Looking an attribute up by name matches whole names only, ASCII or not.
TEST(SaxReader, FindsAttributesByWholeName) {
  struct : ContentHandler {
    bool StartElement(std::u16string_view, std::u16string_view, std::u16string_view,
                      const Attributes& attrs) override {
      for (std::u16string_view name : {u"url", u"urlx", u"ur", u"名", u"x:y", u"y", u""})
        found.push_back(attrs.IndexOf(name));
      return true;
    }
    std::vector<int> found;
  } rec;
  auto reader = SaxReader::Create();
  reader->SetContentHandler(&rec);
  const std::string doc = "<a xmlns:x='urn:x' url='1' urlx='2' 名='3' x:y='4'/>";
  ASSERT_EQ(reader->ParseBytes(doc.data(), doc.size()), Result::kOk);
  // The xmlns:x declaration takes index 0, so url is 1 and urlx 2. "ur" is only a prefix of a
  // name, "y" is a local name without its prefix, and the empty name matches nothing: all three
  // give -1.
  EXPECT_EQ(rec.found, (std::vector<int>{1, 2, -1, 3, 4, -1, -1}));
}

TEST(SaxReader, ReadsEachSupportedEncoding) {
  const std::u16string body = u"<t a='表'>日本語\uE000</t>";  // U+E000: a carrier pictogram row
  struct Case {
    const char* name;
    // The two UTF-16 cases put the mark in as UTF-8 and let iconv turn it into the right byte
    // order, since the encoders named with LE or BE write no mark of their own. The windows-31j
    // case has blanks around the equals sign, which XML allows.
    std::string bytes;
  } cases[] = {
      {"utf-8", "<?xml version='1.0'?>" + U8(body)},
      {"utf-8 bom", "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>" + U8(body)},
      {"utf-16le", Iconv("\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-16'?>" + U8(body), "UTF-16LE")},
      {"utf-16be", Iconv("\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-16'?>" + U8(body), "UTF-16BE")},
      // A byte-order mark wins over a declaration that names something else.
      {"utf-16 declared sjis", Iconv("\xEF\xBB\xBF<?xml version='1.0' encoding='Shift_JIS'?>" + U8(body), "UTF-16LE")},
      {"shift_jis", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>" + WideToSjis(body)},
      {"windows-31j", "<?xml version='1.0' encoding = 'windows-31j' ?>" + WideToSjis(body)},
      {"euc-jp", "<?xml version='1.0' encoding='EUC-JP'?>" + Iconv(U8(u"<t a='表'>日本語</t>"), "EUC-JP")},
  };
  for (const auto& c : cases) {
    Recorder rec;
    EXPECT_EQ(Parse(&rec, c.bytes), Result::kOk) << c.name;
    // The EUC-JP document is built without U+E000, so its expected text lacks it as well.
    std::string text = std::string(c.name) == "euc-jp" ? "text 日本語" : "text " + U8(u"日本語\uE000");
    std::vector<std::string> want = {"startDocument", "start {}t t a=表", text, "end {}t", "endDocument"};
    EXPECT_EQ(rec.events, want) << c.name;
  }
}

TEST(SaxReader, BadInputReportsFatalErrorWithPosition) {
  Limits small;
  small.maxDepth = 8;
  small.maxTextUnits = 64;
  // Nine open elements against a limit of eight: eight tags of three characters fill columns 1 to
  // 24, so the ninth is reported at column 25.
  std::string deep;
  for (int i = 0; i < 9; ++i) deep += "<d>";
  struct Case {
    const char* name;
    std::string bytes;
    Result result;
    std::string fatal;
  } cases[] = {
      {"empty", "", Result::kNotWellFormed, "fatal 1:1"},
      {"mismatched", "<a>\n  <b></a>", Result::kNotWellFormed, "fatal 2:8"},
      {"cut off", "<a><b>text", Result::kNotWellFormed, "fatal 1:11"},
      {"bad shift_jis", "<?xml version='1.0' encoding='Shift_JIS'?>\n<a>\x82</a>", Result::kNotWellFormed,
       "fatal 2:4"},
      {"bad euc-jp", "<?xml version='1.0' encoding='EUC-JP'?>\n<a>\xA4\x01</a>", Result::kNotWellFormed,
       "fatal 2:4"},
      {"too deep", deep, Result::kLimitExceeded, "fatal 1:25"},
      {"text too long", "<a>" + std::string(65, 'x') + "</a>", Result::kLimitExceeded, ""},
  };
  for (const auto& c : cases) {
    Recorder rec;
    EXPECT_EQ(Parse(&rec, c.bytes, &small), c.result) << c.name;
    ASSERT_FALSE(rec.events.empty()) << c.name;
    if (!c.fatal.empty()) {
      EXPECT_EQ(rec.events.back(), c.fatal) << c.name;
    }
    // The fatal error must be the last event, which also holds for the case whose position is left
    // open.
    EXPECT_EQ(rec.events.back().rfind("fatal", 0), 0u) << c.name;
    for (const auto& e : rec.events) EXPECT_NE(e, "endDocument") << c.name;
  }
}

TEST(SaxReader, EntityAmplificationIsRefused) {
  std::string doc = "<!DOCTYPE l [<!ENTITY a 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'>";
  const char* prev = "a";
  std::string names[] = {"b", "c", "d", "e", "f", "g", "h"};
  for (const auto& n : names) {
    doc += "<!ENTITY " + n + " '";
    for (int i = 0; i < 10; ++i) doc += std::string("&") + prev + ";";
    doc += "'>";
    // The pointer stays good for the next round because names outlives the loop and n refers to
    // the array's own strings.
    prev = n.c_str();
  }
  doc += "]><l>&h;</l>";  // 64 * 10^7 characters if expanded
  Recorder rec;
  Limits roomy;
  // 2^30 is 1,073,741,824 units, more than the 640,000,000 the full expansion would give, so a
  // kLimitExceeded from the text limit cannot stand in for expat's refusal.
  roomy.maxTextUnits = 1u << 30;  // let expat's own guard decide
  EXPECT_EQ(Parse(&rec, doc, &roomy), Result::kNotWellFormed);
}

TEST(SaxReader, NeverReadsExternalEntities) {
  plat::test::TestDeviceRoot root;
  plat::test::WriteHostFile(root.host() + "/secret.txt", "SECRET");
  std::string ent = "file://" + root.host() + "/secret.txt";
  Recorder rec;
  Result r = Parse(&rec, "<!DOCTYPE t [<!ENTITY x SYSTEM '" + ent + "'>]><t>a&x;b</t>");
  // An external entity that is not loaded is skipped, not treated as an error, so the parse
  // succeeds and only the content is missing.
  EXPECT_EQ(r, Result::kOk);
  for (const auto& e : rec.events) EXPECT_EQ(e.find("SECRET"), std::string::npos) << e;

  Recorder dtd;
  // With an external DTD that was not read, an undeclared entity is no well-formedness error, so
  // &x; is passed over here too.
  EXPECT_EQ(Parse(&dtd, "<!DOCTYPE t SYSTEM '" + ent + "'><t>&x;</t>"), Result::kOk);
  for (const auto& e : dtd.events) EXPECT_EQ(e.find("SECRET"), std::string::npos) << e;
}

TEST(SaxReader, HandlerAnsweringFalseStopsTheParse) {
  Recorder rec;
  rec.abortAtStart = 1;
  EXPECT_EQ(Parse(&rec, "<a><b/><c/>text</a>"), Result::kAborted);
  // No end, text, endDocument or fatal line follows the refused start.
  std::vector<std::string> want = {"startDocument", "start {}a a", "start {}b b"};
  EXPECT_EQ(rec.events, want);
}

TEST(SaxReader, ParsesFilesByDevicePath) {
  plat::test::TestDeviceRoot root;
  plat::test::WriteHostFile(root.host() + "/feed.xml", "<a>x</a>");
  auto reader = SaxReader::Create();
  Recorder rec;
  reader->SetContentHandler(&rec);
  reader->SetErrorHandler(&rec);
  EXPECT_EQ(reader->ParseFile(u"/feed.xml"), Result::kOk);
  // startDocument, start, text, end and endDocument.
  EXPECT_EQ(rec.events.size(), 5u);
  rec.events.clear();
  EXPECT_EQ(reader->ParseFile(u"\\missing.xml"), Result::kNotFound);
  EXPECT_EQ(reader->ParseFile(u"\\..\\x.xml"), Result::kInvalidArgument);
  // A null pointer is refused even with size 0, whereas the "empty" case above passes a real
  // pointer with size 0 and gets kNotWellFormed.
  EXPECT_EQ(reader->ParseBytes(nullptr, 0), Result::kInvalidArgument);
}

}  // namespace
}  // namespace plat::sax
