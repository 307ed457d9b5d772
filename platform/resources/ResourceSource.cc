// The resource source parser; see ResourceSource.h for the format. A
// tokenizer over the text and a recursive-descent reader of the statements.
#include "platform/resources/ResourceSource.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>

namespace plat::res {
namespace {

// Style and key names the sources may use, with the platform's numbers.
const std::map<std::string, uint32_t>& Names() {
  // Built on first use and shared afterwards. One table serves styles and keys alike, so Flags
  // accepts a name of any group in any place; the groups reuse numbers, as with ES_CENTER and
  // SS_CENTER.
  static const std::map<std::string, uint32_t> names = {
      // Window styles
      {"WS_OVERLAPPED", 0x00000000}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000},
      {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000}, {"WS_CLIPSIBLINGS", 0x04000000},
      {"WS_CLIPCHILDREN", 0x02000000}, {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000},
      {"WS_DLGFRAME", 0x00400000}, {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000},
      {"WS_SYSMENU", 0x00080000}, {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000},
      {"WS_TABSTOP", 0x00010000},
      // Extended window styles
      {"WS_EX_DLGMODALFRAME", 0x00000001}, {"WS_EX_TOPMOST", 0x00000008}, {"WS_EX_WINDOWEDGE", 0x00000100},
      {"WS_EX_CLIENTEDGE", 0x00000200}, {"WS_EX_CONTEXTHELP", 0x00000400}, {"WS_EX_STATICEDGE", 0x00020000},
      {"WS_EX_NOANIMATION", 0x04000000}, {"WS_EX_NODRAG", 0x40000000}, {"WS_EX_CAPTIONOKBTN", 0x80000000},
      // Dialog styles
      {"DS_ABSALIGN", 0x0001}, {"DS_SYSMODAL", 0x0002}, {"DS_3DLOOK", 0x0004}, {"DS_FIXEDSYS", 0x0008},
      {"DS_NOFAILCREATE", 0x0010}, {"DS_LOCALEDIT", 0x0020}, {"DS_SETFONT", 0x0040}, {"DS_MODALFRAME", 0x0080},
      {"DS_NOIDLEMSG", 0x0100}, {"DS_SETFOREGROUND", 0x0200}, {"DS_CONTROL", 0x0400}, {"DS_CENTER", 0x0800},
      {"DS_CENTERMOUSE", 0x1000}, {"DS_CONTEXTHELP", 0x2000},
      // Buttons
      {"BS_PUSHBUTTON", 0x0000}, {"BS_DEFPUSHBUTTON", 0x0001}, {"BS_CHECKBOX", 0x0002},
      {"BS_AUTOCHECKBOX", 0x0003}, {"BS_RADIOBUTTON", 0x0004}, {"BS_3STATE", 0x0005},
      {"BS_AUTO3STATE", 0x0006}, {"BS_GROUPBOX", 0x0007}, {"BS_AUTORADIOBUTTON", 0x0009},
      {"BS_OWNERDRAW", 0x000B}, {"BS_LEFTTEXT", 0x0020}, {"BS_LEFT", 0x0100}, {"BS_RIGHT", 0x0200},
      {"BS_CENTER", 0x0300}, {"BS_TOP", 0x0400}, {"BS_BOTTOM", 0x0800}, {"BS_VCENTER", 0x0C00},
      {"BS_PUSHLIKE", 0x1000}, {"BS_MULTILINE", 0x2000}, {"BS_NOTIFY", 0x4000}, {"BS_FLAT", 0x8000},
      // Edits
      {"ES_LEFT", 0x0000}, {"ES_CENTER", 0x0001}, {"ES_RIGHT", 0x0002}, {"ES_MULTILINE", 0x0004},
      {"ES_UPPERCASE", 0x0008}, {"ES_LOWERCASE", 0x0010}, {"ES_PASSWORD", 0x0020},
      {"ES_AUTOVSCROLL", 0x0040}, {"ES_AUTOHSCROLL", 0x0080}, {"ES_NOHIDESEL", 0x0100},
      {"ES_READONLY", 0x0800}, {"ES_WANTRETURN", 0x1000}, {"ES_NUMBER", 0x2000},
      // Statics
      {"SS_LEFT", 0x0000}, {"SS_CENTER", 0x0001}, {"SS_RIGHT", 0x0002}, {"SS_ICON", 0x0003},
      {"SS_BLACKRECT", 0x0004}, {"SS_LEFTNOWORDWRAP", 0x000C}, {"SS_BITMAP", 0x000E},
      {"SS_NOPREFIX", 0x0080}, {"SS_NOTIFY", 0x0100}, {"SS_CENTERIMAGE", 0x0200},
      // List boxes and combo boxes
      {"LBS_NOTIFY", 0x0001}, {"LBS_SORT", 0x0002}, {"LBS_OWNERDRAWFIXED", 0x0010},
      {"LBS_OWNERDRAWVARIABLE", 0x0020}, {"LBS_HASSTRINGS", 0x0040}, {"LBS_NOINTEGRALHEIGHT", 0x0100},
      {"LBS_DISABLENOSCROLL", 0x1000}, {"CBS_SIMPLE", 0x0001}, {"CBS_DROPDOWN", 0x0002},
      {"CBS_DROPDOWNLIST", 0x0003}, {"CBS_OWNERDRAWFIXED", 0x0010}, {"CBS_AUTOHSCROLL", 0x0040},
      {"CBS_SORT", 0x0100}, {"CBS_HASSTRINGS", 0x0200}, {"CBS_NOINTEGRALHEIGHT", 0x0400},
      // Scroll bars
      {"SBS_HORZ", 0x0000}, {"SBS_VERT", 0x0001},
      // Keys
      {"VK_BACK", 0x08}, {"VK_TAB", 0x09}, {"VK_RETURN", 0x0D}, {"VK_ESCAPE", 0x1B}, {"VK_SPACE", 0x20},
      {"VK_PRIOR", 0x21}, {"VK_NEXT", 0x22}, {"VK_END", 0x23}, {"VK_HOME", 0x24}, {"VK_LEFT", 0x25},
      {"VK_UP", 0x26}, {"VK_RIGHT", 0x27}, {"VK_DOWN", 0x28}, {"VK_INSERT", 0x2D}, {"VK_DELETE", 0x2E},
      {"VK_F1", 0x70}, {"VK_F2", 0x71}, {"VK_F3", 0x72}, {"VK_F4", 0x73},
  };
  return names;
}

enum class Tok { kEnd, kWord, kNumber, kString, kBar };

// The one token the parser looks at. Only the field that goes with kind has meaning; line is where
// the token starts.
struct Token {
  Tok kind = Tok::kEnd;
  std::string word;      // kWord
  int64_t number = 0;    // kNumber
  std::u16string text;   // kString
  int line = 1;
};

// Appends the code point as UTF-16.
void AppendUnit(std::u16string* s, uint32_t cp) {
  // Code points above U+FFFF become a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper
  // part 0x3D gives 0xD83D and its low ten bits 0x200 give 0xDE00.
  if (cp >= 0x10000) {
    cp -= 0x10000;
    s->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    s->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    s->push_back(static_cast<char16_t>(cp));
  }
}

// Holds one token of lookahead in tok_. The reading methods test that token, take its value and
// call Next, so on success tok_ is the first token not yet used. A false from them means an error
// is recorded, and it travels up to Run, which formats it. An instance is good for one Run, since
// position and results are not reset.
class Parser {
 public:
  Parser(std::string_view text, const FileReader& read) : text_(text), read_(read) {}

  bool Run(std::vector<Resource>* out, std::string* error) {
    if (text_.size() > kMaxSourceBytes) return Fail("the source is too large", error);
    // Loads the first token, which Statement expects to find in place. The result reaches out only
    // after the last statement has parsed.
    if (!Next()) return Fail(error);
    while (tok_.kind != Tok::kEnd) {
      if (!Statement()) return Fail(error);
    }
    *out = std::move(resources_);
    return true;
  }

 private:
  bool Fail(std::string* error) {
    *error = "line " + std::to_string(errLine_) + ": " + err_;
    return false;
  }
  bool Fail(const char* what, std::string* error) {
    err_ = what;
    errLine_ = 1;
    return Fail(error);
  }
  bool Error(const std::string& what) {
    // The first error wins. Callers can thus report a general message after a failed step, as the
    // bitmap branch does after Id, without hiding the precise one.
    if (err_.empty()) {
      err_ = what;
      errLine_ = tok_.line;
    }
    return false;
  }

  // ---- Tokens ----
  bool Next() {
    // Starting from a fresh token clears the old text, which String appends to, and leaves kind at
    // kEnd when the input runs out.
    tok_ = Token{};
    for (;;) {
      while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' ||
                                     text_[pos_] == '\n')) {
        if (text_[pos_] == '\n') ++line_;
        ++pos_;
      }
      // The comment stops before its newline, so the loop above still counts that line. A # inside
      // a string does not get here, as String reads it.
      if (pos_ < text_.size() && text_[pos_] == '#') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
        continue;
      }
      break;
    }
    tok_.line = line_;
    if (pos_ >= text_.size()) return true;
    char c = text_[pos_];
    if (c == '|') {
      ++pos_;
      tok_.kind = Tok::kBar;
      return true;
    }
    if (c == '"') return String();
    if (c == '-' || (c >= '0' && c <= '9')) return Number();
    if (c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      size_t start = pos_;
      // The cast matters: isalnum is undefined for negative char values other than EOF, which
      // bytes above 0x7F can be where char is signed.
      while (pos_ < text_.size() && (text_[pos_] == '_' || std::isalnum(static_cast<unsigned char>(text_[pos_]))))
        ++pos_;
      tok_.kind = Tok::kWord;
      tok_.word.assign(text_.substr(start, pos_ - start));
      return true;
    }
    return Error("unexpected character");
  }

  bool Number() {
    bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    // Only 0x switches the base; a leading zero does not mean octal, so 010 is ten.
    int base = 10;
    if (pos_ + 1 < text_.size() && text_[pos_] == '0' && (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
      base = 16;
      pos_ += 2;
    }
    int64_t v = 0;
    size_t digits = 0;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      int d = c >= '0' && c <= '9' ? c - '0' : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) break;
      v = v * base + d;
      // Tested after each digit, so v is at most 0xFFFFFFFF before the next step and the 64-bit
      // product cannot overflow. The limit lets through a full 32-bit style such as 0x80000000;
      // Int narrows it for other uses.
      if (v > 0xFFFFFFFFLL) return Error("number out of range");
      ++pos_;
      ++digits;
    }
    // Catches a lone minus sign and 0x with nothing after it.
    if (!digits) return Error("a number expected");
    // 12ab is refused as a whole instead of being split into a number and a word.
    if (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
      return Error("a number expected");
    tok_.kind = Tok::kNumber;
    tok_.number = negative ? -v : v;
    return true;
  }

  bool String() {
    ++pos_;
    for (;;) {
      // Strings stay on one line, so line_ needs no counting here; a line break in the text is
      // written as \n.
      if (pos_ >= text_.size() || text_[pos_] == '\n') return Error("unterminated string");
      unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        break;
      }
      if (c == '\\') {
        if (pos_ + 1 >= text_.size()) return Error("unterminated string");
        char e = text_[pos_ + 1];
        pos_ += 2;
        switch (e) {
          case '"': tok_.text.push_back(u'"'); break;
          case '\\': tok_.text.push_back(u'\\'); break;
          case 'n': tok_.text.push_back(u'\n'); break;
          case 'r': tok_.text.push_back(u'\r'); break;
          case 't': tok_.text.push_back(u'\t'); break;
          case 'u': {
            if (pos_ + 4 > text_.size()) return Error("bad \\u escape");
            uint32_t v = 0;
            for (int i = 0; i < 4; ++i) {
              char h = text_[pos_++];
              int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                                     : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
              if (d < 0) return Error("bad \\u escape");
              v = v * 16 + static_cast<uint32_t>(d);
            }
            tok_.text.push_back(static_cast<char16_t>(v));
            break;
          }
          default: return Error("unknown escape");
        }
        continue;
      }
      // UTF-8, strictly: no overlong forms, no surrogates, at most U+10FFFF.
      int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
      // The last continuation byte must lie inside the text. For plain ASCII the bound is one
      // larger, and the test cannot fail.
      if (extra < 0 || pos_ + static_cast<size_t>(extra) >= text_.size() + (extra ? 0 : 1))
        return Error("invalid UTF-8");
      // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
      // more bytes. E2 82 AC gives 2, then 0x82, then 0x20AC.
      uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
      for (int i = 1; i <= extra; ++i) {
        unsigned char k = static_cast<unsigned char>(text_[pos_ + static_cast<size_t>(i)]);
        if ((k & 0xC0) != 0x80) return Error("invalid UTF-8");
        cp = cp << 6 | (k & 0x3F);
      }
      // The least code point for each length; C0 80 decodes to 0, below 0x80, and is refused as
      // overlong.
      static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
      if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Error("invalid UTF-8");
      if (c < 0x20 && c != '\t') return Error("control character in a string");
      AppendUnit(&tok_.text, cp);
      pos_ += static_cast<size_t>(extra) + 1;
    }
    tok_.kind = Tok::kString;
    return true;
  }

  // ---- Pieces ----
  bool IsWord(const char* w) const { return tok_.kind == Tok::kWord && tok_.word == w; }
  bool Expect(const char* w) {
    if (!IsWord(w)) return Error(std::string("'") + w + "' expected");
    return Next();
  }
  // The token is consumed only when it fits the range, so a range error still points at the
  // number's own line.
  bool Int(int64_t lo, int64_t hi, int64_t* v) {
    if (tok_.kind != Tok::kNumber) return Error("a number expected");
    if (tok_.number < lo || tok_.number > hi) return Error("number out of range");
    *v = tok_.number;
    return Next();
  }
  // Zero is no valid id, and the upper limit lets Statement narrow an accelerator's command to 16
  // bits without loss.
  bool Id(uint32_t* id) {
    int64_t v;
    if (!Int(1, 65535, &v)) return false;
    *id = static_cast<uint32_t>(v);
    return true;
  }
  bool Coord(int16_t* v) {
    int64_t n;
    if (!Int(-32768, 32767, &n)) return false;
    *v = static_cast<int16_t>(n);
    return true;
  }
  // Moves the text out of tok_, which does no harm because Next replaces the token at once.
  bool Text(std::u16string* s) {
    if (tok_.kind != Tok::kString) return Error("a string expected");
    *s = std::move(tok_.text);
    return Next();
  }
  // number or name { '|' number or name }
  bool Flags(uint32_t* v) {
    *v = 0;
    // Values are combined with OR: WS_CHILD | WS_VISIBLE gives 0x50000000. The list ends at the
    // first token after a value that is no bar, and that token is left for the caller.
    for (;;) {
      if (tok_.kind == Tok::kNumber) {
        if (tok_.number < 0) return Error("a style cannot be negative");
        *v |= static_cast<uint32_t>(tok_.number);
      } else if (tok_.kind == Tok::kWord) {
        auto it = Names().find(tok_.word);
        if (it == Names().end()) return Error("unknown name " + tok_.word);
        *v |= it->second;
      } else {
        return Error("a style expected");
      }
      if (!Next()) return false;
      if (tok_.kind != Tok::kBar) return true;
      if (!Next()) return false;
    }
  }
  bool Add(uint32_t type, uint32_t id, std::vector<uint8_t> data, int line) {
    // Ids need to be unique within a type only, so a menu and a dialog may share one. The error is
    // set directly because tok_ has moved past the resource by now and Error could report a later
    // line.
    if (!seen_.insert({type, id}).second) {
      err_ = "resource " + std::to_string(id) + " given twice";
      errLine_ = line;
      return false;
    }
    resources_.push_back(Resource{type, id, std::move(data)});
    return true;
  }

  // ---- Statements ----
  bool Statement() {
    // Line and keyword are saved first, as the coming call to Next replaces tok_.
    int line = tok_.line;
    if (tok_.kind != Tok::kWord) return Error("a resource expected");
    std::string what = tok_.word;
    if (!Next()) return false;
    uint32_t id = 0;
    if (what == "string") {
      std::u16string s;
      return Id(&id) && Text(&s) && Add(kString, id, EncodeString(s), line);
    }
    if (what == "strings") {
      // No test for the end of the text is needed: kEnd is no number, so Id fails there and the
      // loop stops.
      while (!IsWord("end")) {
        std::u16string s;
        int l = tok_.line;
        if (!Id(&id) || !Text(&s) || !Add(kString, id, EncodeString(s), l)) return false;
      }
      return Next();
    }
    if (what == "bitmap" || what == "icon") {
      if (!Id(&id) || tok_.kind != Tok::kString) return Error("a file name expected");
      std::string file;
      for (char16_t c : tok_.text) {
        if (c >= 0x80 || c == 0) return Error("file names are ASCII");
        file.push_back(static_cast<char>(c));
      }
      std::vector<uint8_t> bytes;
      if (!read_ || !read_(file, &bytes)) return Error("cannot read " + file);
      if (bytes.size() > kMaxFileBytes) return Error(file + " is too large");
      static const uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
      // Compares the eight-byte PNG signature and nothing more; the file's bytes go into the
      // resource as they are.
      if (bytes.size() < 8 || !std::equal(kPng, kPng + 8, bytes.begin())) return Error(file + " is no PNG file");
      return Next() && Add(what == "bitmap" ? kBitmap : kGroupIcon, id, std::move(bytes), line);
    }
    if (what == "menu") {
      std::vector<MenuItem> items;
      return Id(&id) && MenuBody(&items, 1) && Add(kMenu, id, EncodeMenu(items), line);
    }
    if (what == "accelerators") {
      std::vector<Accel> accels;
      if (!Id(&id)) return false;
      while (!IsWord("end")) {
        Accel a;
        if (!Expect("key") || !AccelKey(&a)) return false;
        uint32_t command;
        if (!Id(&command)) return false;
        a.command = static_cast<uint16_t>(command);
        // Modifiers come after the command, in any order; a repeated one just sets its bit again.
        for (;;) {
          if (IsWord("shift")) a.flags |= kAccelShift;
          else if (IsWord("ctrl")) a.flags |= kAccelControl;
          else if (IsWord("alt")) a.flags |= kAccelAlt;
          else break;
          // A character key is matched as the character alone: a modifier
          // would be ignored and the plain key taken for the command.
          if (!(a.flags & kAccelVirtKey)) return Error("shift, ctrl and alt go with a virtual key");
          if (!Next()) return false;
        }
        accels.push_back(a);
      }
      return Next() && Add(kAccelerator, id, EncodeAccelerators(accels), line);
    }
    if (what == "dialog") {
      Dialog d;
      if (!Id(&id) || !Coord(&d.x) || !Coord(&d.y) || !Coord(&d.cx) || !Coord(&d.cy) || !DialogBody(&d)) return false;
      return Add(kDialog, id, EncodeDialog(d), line);
    }
    return Error("unknown resource kind " + what);
  }

  bool AccelKey(Accel* a) {
    if (tok_.kind == Tok::kString) {
      // Counts UTF-16 units, so a character above U+FFFF, being two units, is refused.
      if (tok_.text.size() != 1) return Error("one character expected");
      a->key = tok_.text[0];
      return Next();
    }
    uint32_t vk = 0;
    if (!Flags(&vk)) return false;
    // Flags takes any known name, so this range turns away such names as WS_GROUP, which is too
    // large, and BS_PUSHBUTTON, which is zero.
    if (vk == 0 || vk > 0xFF) return Error("a virtual key is 1 to 255");
    a->key = static_cast<uint16_t>(vk);
    a->flags |= kAccelVirtKey;
    return true;
  }

  bool ItemFlags(uint32_t* flags) {
    for (;;) {
      // Adds to the flags already there, so a popup keeps kMenuPopup, which EncodeMenu needs to
      // write its sub-menu.
      if (IsWord("grayed") || IsWord("disabled")) *flags |= kMenuGrayed;
      else if (IsWord("checked")) *flags |= kMenuChecked;
      else return true;
      if (!Next()) return false;
    }
  }

  bool MenuBody(std::vector<MenuItem>* items, int depth) {
    // The top menu is depth 1, so eight levels pass and a ninth is refused, which also bounds the
    // recursion.
    if (depth > kMaxMenuDepth) return Error("menus nest too deep");
    while (!IsWord("end")) {
      MenuItem m;
      if (IsWord("item")) {
        if (!Next() || !Id(&m.id) || !Text(&m.text) || !ItemFlags(&m.flags)) return false;
      } else if (IsWord("separator")) {
        // A separator keeps id 0 and an empty text.
        m.flags = kMenuSeparator;
        if (!Next()) return false;
      } else if (IsWord("popup")) {
        m.flags = kMenuPopup;
        if (!Next() || !Text(&m.text) || !ItemFlags(&m.flags) || !MenuBody(&m.items, depth + 1)) return false;
      } else {
        return Error("item, separator, popup or end expected");
      }
      items->push_back(std::move(m));
    }
    return Next();
  }

  // Dialog settings may be repeated, the last one winning. A style or exstyle right after a
  // control belongs to that control, because the inner loop takes it, so the dialog's own styles
  // have to come before the controls or after another setting.
  bool DialogBody(Dialog* d) {
    std::set<int32_t> ids;
    while (!IsWord("end")) {
      if (IsWord("style")) {
        if (!Next() || !Flags(&d->style)) return false;
      } else if (IsWord("exstyle")) {
        if (!Next() || !Flags(&d->exStyle)) return false;
      } else if (IsWord("caption")) {
        if (!Next() || !Text(&d->caption)) return false;
      } else if (IsWord("font")) {
        int64_t size;
        if (!Next() || !Int(1, 255, &size) || !Text(&d->faceName)) return false;
        d->pointSize = static_cast<uint16_t>(size);
        // Weight and italic are recognised only directly after the face name, in this order; left
        // out, they keep what the dialog already holds.
        if (IsWord("weight")) {
          int64_t w;
          if (!Next() || !Int(0, 1000, &w)) return false;
          d->weight = static_cast<uint16_t>(w);
        }
        if (IsWord("italic")) {
          d->italic = 1;
          if (!Next()) return false;
        }
      } else if (IsWord("control")) {
        DialogItem c;
        int64_t cid;
        const int line = tok_.line;
        if (!Next() || !Int(-1, 65535, &cid) || !Text(&c.className) || !Text(&c.text) || !Coord(&c.x) ||
            !Coord(&c.y) || !Coord(&c.cx) || !Coord(&c.cy))
          return false;
        c.id = static_cast<int32_t>(cid);
        if (c.className.empty()) return Error("a control needs a class");
        // Only positive ids must differ; 0 and -1 can be given to several controls.
        if (c.id > 0 && !ids.insert(c.id).second) {
          err_ = "control id " + std::to_string(c.id) + " given twice";
          errLine_ = line;
          return false;
        }
        for (;;) {
          if (IsWord("style")) {
            if (!Next() || !Flags(&c.style)) return false;
          } else if (IsWord("exstyle")) {
            if (!Next() || !Flags(&c.exStyle)) return false;
          } else {
            break;
          }
        }
        d->items.push_back(std::move(c));
      } else {
        return Error("style, exstyle, caption, font, control or end expected");
      }
    }
    return Next();
  }

  std::string_view text_;
  // A reference, so the reader passed in must outlive the Parser.
  const FileReader& read_;
  size_t pos_ = 0;
  int line_ = 1;
  Token tok_;
  std::string err_;
  int errLine_ = 0;
  std::vector<Resource> resources_;
  std::set<std::pair<uint32_t, uint32_t>> seen_;
};

}  // namespace

bool ParseResourceSource(std::string_view text, const FileReader& readFile, std::vector<Resource>* out,
                         std::string* error) {
  // Parsing into a separate list leaves out untouched on failure. On success the resources are
  // appended, so several sources can share one list; a pair repeated across them is not noticed
  // here, as seen_ belongs to one Parser, but BuildModuleData refuses it.
  std::vector<Resource> parsed;
  Parser p(text, readFile);
  if (!p.Run(&parsed, error)) return false;
  out->insert(out->end(), std::make_move_iterator(parsed.begin()), std::make_move_iterator(parsed.end()));
  return true;
}

}  // namespace plat::res
