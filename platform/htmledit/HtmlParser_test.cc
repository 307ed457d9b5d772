// The HTML reader and writer: the decorated-mail subset round-trips to one
// canonical text, hostile input is read safely, pictures resolve only to the
// message's files, and the length limit cuts at a paragraph end.
#include "platform/htmledit/HtmlParser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/htmledit/HtmlWriter.h"
#include "platform/htmledit/NXHtmlFileList.h"
#include "platform/text/CodePage.h"

namespace scrivlet {
namespace {

// Stops before the ">" of the body tag, so what Body returns starts with ">" for a plain page or
// with " bgcolor=" for a coloured one.
const std::u16string kHead = u"<html><head>" + std::u16string(kMetaTag) + u"</head><body";

std::string Utf8(std::u16string_view s) { return plat::WideToUtf8(s); }

// Reads, writes, reads the writing again and writes that: the two documents
// must be the same and the two writings identical. Answers the first writing.
std::u16string RoundTrip(std::u16string_view html, const ParseOptions& options = {}) {
  // The same options serve both reads, so a length limit or a resolver acts on the written text
  // just as it did on the input.
  ParseResult first = ParseHtml(html, options);
  std::u16string written = WriteHtml(first.document);
  ParseResult second = ParseHtml(written, options);
  EXPECT_TRUE(second.document.SameAs(first.document)) << Utf8(html) << "\n-> " << Utf8(written);
  // Compared as UTF-8 so that a failure prints readable text. Both checks are EXPECTs, so the
  // first writing is still returned and the caller can compare it as well.
  EXPECT_EQ(Utf8(written), Utf8(WriteHtml(second.document)));
  return written;
}

// The writing less the fixed head: from the rest of the body tag up to
// "</body></html>".
std::string Body(const std::u16string& written) {
  std::u16string_view w = written;
  EXPECT_EQ(0u, w.find(kHead));
  EXPECT_TRUE(w.ends_with(u"</body></html>"));
  // A failed EXPECT above does not leave the function, and removing more than a view holds is
  // undefined, so both cuts are capped at the size that is left. 14 is the length of
  // "</body></html>", 7 + 7.
  w.remove_prefix(std::min(w.size(), kHead.size()));
  w.remove_suffix(std::min<size_t>(w.size(), 14));
  return Utf8(w);
}

// Every row is checked twice: RoundTrip proves that the writing is stable, and the comparison with
// body proves that it is the expected form.
TEST(HtmlParserTest, EachTagOfTheSubsetRoundTripsToItsCanonicalForm) {
  struct Case {
    const char16_t* html;
    const char* body;
  };
  // Relative font sizes count from the default 3 and are clamped: +2 gives 5, -5 gives -2 and so
  // 1, and 9 becomes 7. Size 3 and black are the defaults and leave no font tag, while the bad
  // values "x" and "#12" are ignored. Neighbours of equal format merge, so
  // <b>b</b><strong>s</strong> is one run "bs", and crossed tags split into runs that each carry
  // their own tags. A link with a refused scheme or a relative address keeps only its text.
  const Case cases[] = {
      {u"plain", "><div>plain</div>"},
      {u"<p>a</p><p align=\"right\">b</p><div align=CENTER>c</div><p align=left>d",
       "><div>a</div>\r\n<div align=\"right\">b</div>\r\n<div align=\"center\">c</div>\r\n<div>d</div>"},
      {u"<center>c<p>inherits</p></center>after",
       "><div align=\"center\">c</div>\r\n<div align=\"center\">inherits</div>\r\n<div>after</div>"},
      {u"a<br>b<br><br>c<br/>", "><div>a<br>b<br><br>c</div>"},
      {u"<div>a<br></div><div><br></div><p></p><div>b<br><br></div>",
       "><div>a</div>\r\n<div><br></div>\r\n<div>b<br><br></div>"},
      {u"<font size=\"5\" color=\"#FF0000\">big</font>", "><div><font size=\"5\" color=\"#ff0000\">big</font></div>"},
      {u"<font size=+2 color=red>x</font><font size=-5>y</font><font size=3 color=black>z</font>"
       u"<font size=9 color=00ff00>g</font><font color=\"Navy\" size=\"x\">n</font><font color=\"#12\">o</font>",
       "><div><font size=\"5\" color=\"#ff0000\">x</font><font size=\"1\">y</font>z"
       "<font size=\"7\" color=\"#00ff00\">g</font><font color=\"#000080\">n</font>o</div>"},
      {u"<b>b</b><strong>s</strong><i>i</i><em>e</em><u>u</u><s>s</s><strike>k</strike><blink>l</blink>",
       "><div><b>bs</b><i>ie</i><u>u</u><s>sk</s><blink>l</blink></div>"},
      {u"<a href=\"http://x.jp/?a=1&amp;b\"><font size=6><blink><u><b><i>all</i></b></u></blink></font> plain</a>",
       "><div><a href=\"http://x.jp/?a=1&amp;b\"><font size=\"6\"><b><i><u><blink>all</blink></u></i></b></font>"
       " plain</a></div>"},
      {u"<b>x<i>y</b>z</i>", "><div><b>x</b><b><i>y</i></b><i>z</i></div>"},
      {u"<marquee>m</marquee><marquee behavior=alternate><font color=red>w</font></marquee>",
       "><div><marquee>m</marquee></div>\r\n<div><marquee behavior=\"alternate\"><font color=\"#ff0000\">w</font>"
       "</marquee></div>"},
      {u"a<hr>b<hr size=3>", "><div>a</div>\r\n<hr>\r\n<div>b</div>\r\n<hr>"},
      {u"<img src=\"cid:p1\" width=10 height=20>text<img>", "><div><img src=\"cid:p1\">text</div>"},
      {u"<a href=\"image:1\"><img src=\"cid:x\"></a>", "><div><a href=\"image:1\"><img src=\"cid:x\"></a></div>"},
      {u"<body bgcolor=\"#FFCCCC\">x</body>", " bgcolor=\"#ffcccc\"><div>x</div>"},
      {u"&lt;&amp;&gt;&quot;&nbsp;&copy;&#x3042;&#12354;&#128512;&AMP;&hellip;&eacute",
       "><div>&lt;&amp;&gt;&quot;&nbsp;©ああ😀&amp;…é</div>"},
      {u"  a \r\n\t b  <b> c </b> <br> d", "><div>a b <b>c</b><br>d</div>"},
      {u"<pre>\n a  b\n\tc</pre>", "><div>&nbsp;a &nbsp;b<br>&nbsp;c</div>"},
      {u"<span style=\"color:red\">s</span><table><tr><td>t1</td><td>t2</td></tr></table>x",
       "><div>s</div>\r\n<div>t1t2</div>\r\n<div>x</div>"},
      {u"<html><head><title>T</title><meta charset=x><style>p{}</style>junk</head><body>b</body></html>",
       "><div>b</div>"},
      {u"<a href=\"mailto:a@b\">m</a> <a href=\"tel:0120\">t</a> <a href=\" HTTPS://s \">s</a>"
       u" <a href=\"javascript:alert(1)\">j</a> <a href=\"ftp://f\">f</a> <a href=\"/rel\">r</a> <a name=n>n</a>",
       "><div><a href=\"mailto:a@b\">m</a> <a href=\"tel:0120\">t</a> <a href=\"HTTPS://s\">s</a> j f r n</div>"},
      {u"\uE63E\uE000 絵文字", "><div>\uE63E\uE000 絵文字</div>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.body, Body(RoundTrip(c.html))) << Utf8(c.html);
}

// Binary mode keeps the CR LF between paragraphs as it is in the file. A file that cannot be
// opened reads as an empty string, not as an error, so callers have to notice that themselves.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(HtmlParserTest, MailsRoundTripToTheExpectedFiles) {
  for (const char* name : {"decorated_mail", "other_program"}) {
    std::string dir = HTMLEDIT_TESTDATA;
    std::u16string html = plat::Utf8ToWide(ReadFile(dir + "/" + name + ".html"));
    // Catches a missing input file, which would otherwise be tested as an empty page. A missing
    // expected file needs no such check, since the writing always holds at least the head and so
    // differs from an empty text.
    ASSERT_FALSE(html.empty()) << name;
    std::string written = Utf8(RoundTrip(html));
    std::string expected = ReadFile(dir + "/" + name + ".expected.html");
    if (written != expected) {
      std::string actual = ::testing::TempDir() + name + ".actual.html";
      // The stream is a temporary, so the file is flushed and closed at the end of this statement,
      // before the failure names it. ADD_FAILURE does not stop the test, so the other mail is
      // still compared.
      std::ofstream(actual, std::ios::binary) << written;
      ADD_FAILURE() << name << ": written text differs; see " << actual;
    }
  }
}

// Each input carries the word "keep" where a reader should show it, and puts words such as
// "inner", "deeper" and "still" inside elements whose content must vanish. A reader that drops too
// much loses the first, and one that drops too little lets the others through.
TEST(HtmlParserTest, HostileInputIsReadSafelyAndItsTextSurvives) {
  std::u16string deepFonts;
  // A reader that called itself once per open element would need ten thousand nested calls here,
  // so depth must not cost stack.
  for (int i = 0; i < 10000; ++i) deepFonts += u"<font size=+1>";
  deepFonts += u"keep";
  for (int i = 0; i < 10000; ++i) deepFonts += u"</font>";
  std::u16string deepBlocks;
  // These blocks are never closed, so the end of the input has to end all 20000 open elements.
  for (int i = 0; i < 10000; ++i) deepBlocks += u"<div align=right><blockquote>";
  deepBlocks += u"keep";
  // About a million characters (1 << 20 = 1048576). It is made of "x" alone, so it cannot contain
  // any of the words searched for below, even where it survives as text.
  const std::u16string huge(1 << 20, u'x');

  // In the unfinished inputs "keep" stands before the open comment, tag, script or reference,
  // because everything after that point may be swallowed. In the nested iframe and object rows one
  // end tag closes only the inner element, so "still" remains hidden until the outer one ends.
  const std::u16string cases[] = {
      u"<script>alert(1)</script>keep<script src=x></script>",
      u"<SCRIPT>document.write('<b>')</SCRIPT >keep",
      u"<style>body{background:url(javascript:x)}</style>keep",
      u"<iframe src=\"http://x\">inner<iframe>deeper</iframe>still</iframe>keep",
      u"<object data=x><object>in</object>still<param name=a></object>keep<applet>app</applet>",
      u"<img src=\"cid:a\" onerror=\"alert(1)\"><p onclick=\"x()\" style=\"x\">keep</p>",
      u"<a href=\"javascript:alert(1)\">keep</a>",
      u"<a href=\" jAvAsCrIpT:alert(1)\">keep</a><a href=\"vbscript:x\">keep</a><a href=\"data:text/html,x\">keep</a>",
      u"<body onload=\"alert(1)\"><div>keep</div>",
      deepFonts,
      deepBlocks,
      u"<font color=\"" + huge + u"\">keep</font>",
      u"<a href=\"http://" + huge + u"\">keep</a>",
      u"<img src=\"" + huge + u"\">keep",
      u"keep<!-- never closed <b>x",
      u"keep<b class=\"x",
      u"keep<script>never closed",
      u"keep<iframe><iframe></iframe>",
      u"keep<" + huge,
      u"keep&" + huge + u";",
      u"keep&#" + std::u16string(1000, u'9') + u";",
  };
  for (const std::u16string& html : cases) {
    ParseResult r = ParseHtml(html);
    std::u16string text = r.document.PlainText();
    // Only the first 80 characters are printed, which keeps the huge inputs out of the failure
    // message.
    EXPECT_NE(std::u16string::npos, text.find(u"keep")) << Utf8(html.substr(0, 80));
    std::string written = Utf8(WriteHtml(r.document));
    // The search below is case sensitive, so the writing is lowered first. The cast to unsigned
    // char is needed because tolower is undefined for negative values, and UTF-8 bytes above 127
    // are negative where char is signed.
    for (char& c : written) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The whole writing is searched, fixed head included, so a word that occurs in the META tag
    // cannot be added to this list.
    for (const char* bad : {"script", "javascript", "vbscript", "data:", "iframe", "object", "applet", "alert",
                            "onload", "onerror", "onclick", "style", "inner", "deeper", "still"})
      EXPECT_EQ(std::string::npos, written.find(bad)) << bad << " in " << written.substr(0, 200);
  }
}

// Each HTML reads as its plain text.
struct TextCase {
  // Views with a length, not pointers: some cases contain NUL characters, and a pointer would end
  // the text at the first one. The sv suffix on the literals keeps the full length.
  std::u16string_view html;
  std::u16string_view text;
};
// PlainText joins paragraphs and line breaks with CR LF, so cases with several blocks have to
// spell that out.
void ExpectPlainTexts(std::initializer_list<TextCase> cases) {
  for (const TextCase& c : cases)
    EXPECT_EQ(Utf8(c.text), Utf8(ParseHtml(c.html).document.PlainText())) << Utf8(c.html);
}

TEST(HtmlParserTest, ReferencesOfBadFormsStayTextAndNulsReadAsHtmlReadsThem) {
  using namespace std::literals;
  // An unknown name or a reference without digits stays as typed. Zero, a surrogate, a value above
  // 0x10FFFF and one too big for 32 bits each give a single U+FFFD. "<" followed by a space is
  // text, while "</ x>" disappears. Spaces written as references collapse like typed ones: the two
  // before x vanish and the two after it become one. A NUL in running text is dropped, so "a\0b"
  // reads as "ab".
  ExpectPlainTexts({
      {u"a&b &unknown; &#; &#x; &"sv, u"a&b &unknown; &#; &#x; &"sv},
      {u"&#0;&#xD800;&#x110000;&#99999999999;"sv, u"\uFFFD\uFFFD\uFFFD\uFFFD"sv},
      {u"&lt&gt;x"sv, u"<>x"sv},
      {u"< b>1 << 2 </ x>3"sv, u"< b>1 << 2 3"sv},
      {u"&#32;&#32;x&#x20;&#x20;y"sv, u"x y"sv},
      {u"a\0b<font color=\"r\0ed\">c"sv, u"abc"sv},
  });
  // In a value a NUL is U+FFFD, as html5lib reads it: "r\0ed" names no colour,
  // and a link keeps what follows it.
  ParseResult red = ParseHtml(u"<font color=\"r\0ed\">c</font><font color=\"red\">d"sv);
  // at() throws when there is no paragraph, which fails the test cleanly where [] would be
  // undefined.
  const auto& items = red.document.paragraphs.at(0).items;
  // Had both values named the same colour, the two runs would have merged into one. The ASSERT
  // also guards items[1] below.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_NE(items[0].format.GetColorRef(), items[1].format.GetColorRef());
  EXPECT_EQ(Body(RoundTrip(u"<a href=\"http://example.jp/a\0b\">x</a>y"sv)),
            "><div><a href=\"http://example.jp/a\uFFFDb\">x</a>y</div>");
}

// Newsletters: references 128 to 159 mean Windows-1252 characters, and text
// hidden with display:none (a preheader, a tracking picture) is not shown.
TEST(HtmlParserTest, NewsletterReferencesAndHiddenTextReadAsTheSenderMeantThem) {
  using namespace std::literals;
  // 153 is U+2122 and 128 the euro sign in Windows-1252, while 129 has no character there and
  // stays U+0081. The declaration is matched by its whole property name, in any case and with
  // spaces or !important around it, so "xdisplay:none" hides nothing. Hiding covers nested
  // elements too: "z" after the inner </span> is still hidden.
  ExpectPlainTexts({
      {u"Quillo&#153; &#128;5 &#x93;q&#x94; &#129;"sv, u"Quillo\u2122 \u20AC5 \u201Cq\u201D \u0081"sv},
      {u"<div style=\"display:none;max-height:0\">preheader</div>本文"sv, u"本文"sv},
      {u"<span style='color:red; DISPLAY : None !important'>x<span>y</span>z</span>見える"sv, u"見える"sv},
      // A hidden cell or item whose end tag is left out ends at the next one.
      {u"<table><tr><td style=\"display: none\">隠す<td>a</td></tr></table>"sv, u"a"sv},
      {u"<ul><li style=\"display:none\">隠す<li>b</ul>"sv, u"b"sv},
      {u"<table><tr><td style=\"display:none\"><div>隠す</div>隠す</tr><tr><td>c</table>"sv, u"c"sv},
      {u"a<img src=\"t.gif\" style=\"display:none\">b<div style=\"display:block\">c</div>"sv, u"ab\r\nc"sv},
      {u"<div style=\"xdisplay:none\">shown</div>"sv, u"shown"sv},
  });
}

TEST(HtmlParserTest, PicturesResolveOnlyToTheMessagesOwnFiles) {
  NXHtmlFileList inline_, attachments;
  inline_.push_back(u"cid:a", u"a.jpg", u"a.jpg", u"\\T\\a.jpg");
  attachments.push_back(u"cid:att", u"att.gif", u"att.gif", u"\\T\\att.gif");
  std::vector<std::u16string> asked;
  ParseOptions options;
  // The options hold plain pointers to the two lists, so the lists must outlive the call to
  // ParseHtml.
  options.messageFiles = {&inline_, &attachments};
  options.insertedPictures = {u"\\My Documents\\mine.jpg"};
  // A careless page: known references give their file, anything else itself.
  options.resolvePicture = [&](std::u16string_view ref) {
    // Records each reference as the reader passes it on, to be matched below with the source of
    // the picture at the same position.
    asked.emplace_back(ref);
    for (const NXHtmlFileList* list : {&inline_, &attachments})
      if (auto it = list->find(ref); it != list->end()) return it->GetPath();
    // Handing an unknown reference back unchanged makes it look like a path, so the test passes
    // only if the reader itself refuses paths that belong to neither list nor insertedPictures.
    return std::u16string(ref);
  };
  ParseResult r = ParseHtml(
      u"<img src=\"cid:A\"><img src=\"CID:att\"><img src=\"http://evil/x.jpg\"><img src=\"file:///etc/passwd\">"
      u"<img src=\"\\Windows\\secret.jpg\"><img src=\" \\My Documents\\mine.jpg \"><img src=\"cid:missing\">",
      options);
  ASSERT_EQ(1u, r.document.paragraphs.size());
  const auto& items = r.document.paragraphs[0].items;
  // "cid:A" and "CID:att" are found although their case differs from the lists. The web address,
  // the file URL, the Windows path and the missing id end with an empty path, and the inserted
  // picture is accepted after the spaces around it are trimmed.
  const char16_t* paths[] = {u"\\T\\a.jpg", u"\\T\\att.gif", u"", u"", u"", u"\\My Documents\\mine.jpg", u""};
  ASSERT_EQ(std::size(paths), items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    // A refused picture remains in the document as a picture item with empty text, so the items
    // still line up with the seven tags.
    EXPECT_EQ(ItemKind::kPicture, items[i].kind);
    EXPECT_EQ(Utf8(paths[i]), Utf8(items[i].text)) << i;
    EXPECT_EQ(Utf8(asked[i]), Utf8(items[i].source));
  }
  // One question per picture, including those refused afterwards.
  EXPECT_EQ(7u, asked.size());

  // Without a resolver nothing resolves; the writer asks for each picture's
  // reference.
  ParseResult plain = ParseHtml(u"<img src=cid:a><img src=cid:b>");
  for (const Item& item : plain.document.paragraphs[0].items) EXPECT_TRUE(item.text.empty());
  int n = 0;
  WriteOptions write;
  // The counter shows that the writer asks once per picture and in document order: a second call
  // for the first picture would turn new1 into new2. Appending the source shows that the original
  // reference is kept even when nothing was resolved.
  write.pictureReference = [&](const Item& p) { return u"cid:new" + std::u16string(1, u'0' + n++) + p.source; };
  EXPECT_EQ("><div><img src=\"cid:new0cid:a\"><img src=\"cid:new1cid:b\"></div>",
            Body(WriteHtml(plain.document, write)));
}

TEST(HtmlParserTest, PositionsCountAsTheRichEditAndTheLimitCutsAtAParagraphEnd) {
  const char16_t* html = u"<div>12345</div><div>ab<br>c<img src=x></div><hr><div>tail</div>";
  Document d = ParseHtml(html).document;
  // 5 + 1 + (2 + 1 + 1 + 1) + 1 + 1 + 1 + 4
  EXPECT_EQ(18u, d.Length());
  // The plain text is longer than Length: each of the four breaks is CR LF here but counts as one
  // position, so 22 characters stand for 18 positions. The picture and the rule are one U+FFFC
  // each.
  EXPECT_EQ(u"12345\r\nab\r\nc\uFFFC\r\n\uFFFC\r\ntail", d.PlainText());

  struct Case {
    size_t limit;
    size_t paragraphs;
    size_t length;
    bool truncated;
  };
  // The paragraphs end at positions 5, 11, 13 and 18. Limit 17 cannot take "tail", so it falls
  // back to 13; limit 12 falls back to 11, because the break and the rule need 13; limit 10 falls
  // back to 5. Limit 3 is shorter than the first paragraph, which is then cut itself, as no
  // earlier end exists.
  const Case cases[] = {{18, 4, 18, false}, {17, 3, 13, true}, {12, 2, 11, true},
                        {11, 2, 11, true},  {10, 1, 5, true},  {3, 1, 3, true}};
  for (const Case& c : cases) {
    ParseOptions options;
    options.maxLength = c.limit;
    ParseResult r = ParseHtml(html, options);
    EXPECT_EQ(c.paragraphs, r.document.paragraphs.size()) << c.limit;
    EXPECT_EQ(c.length, r.document.Length()) << c.limit;
    EXPECT_EQ(c.truncated, r.truncated) << c.limit;
  }
  // A cut inside the first paragraph never splits a surrogate pair.
  ParseOptions options;
  // The emoji takes two UTF-16 units, so position 2 lies in its middle and only "a" is kept.
  options.maxLength = 2;
  EXPECT_EQ(u"a", ParseHtml(u"a\U0001F600b", options).document.PlainText());
}

TEST(HtmlParserTest, WriterProtectsSpacesAnEditorLeftAndEmptyParagraphs) {
  // Built by hand, because the reader would have collapsed these spaces and such a document could
  // not come from ParseHtml.
  Document d;
  Paragraph p;
  p.attribute = kScrolling;
  p.items.push_back(Item(u" two  spaces ", NXCharFormat()));
  p.items.push_back(Item(ItemKind::kLineBreak));
  d.paragraphs.push_back(std::move(p));
  d.paragraphs.emplace_back();  // an empty line
  std::u16string written = WriteHtml(d);
  // The leading space, the second of the pair and the trailing one become &nbsp;, while the single
  // spaces between words stay. The line break at the end is written twice, as a reader drops the
  // last one, and the empty paragraph gets a <br> of its own.
  EXPECT_EQ("><div><marquee>&nbsp;two &nbsp;spaces&nbsp;<br><br></marquee></div>\r\n<div><br></div>", Body(written));
  Document again = ParseHtml(written).document;
  ASSERT_EQ(2u, again.paragraphs.size());
  // The first CR LF is the line break and the second separates the paragraphs. The protected
  // spaces come back as U+00A0, so this document differs from d, and stability is checked on the
  // written text instead.
  EXPECT_EQ(u"\u00A0two \u00A0spaces\u00A0\r\n\r\n", again.PlainText());
  EXPECT_EQ(written, WriteHtml(again));
}

}  // namespace
}  // namespace scrivlet
