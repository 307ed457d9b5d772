// Rule.cls: UTF-16LE without byte-order mark, one rule per line,
// "name\tfield\tkeyword\tfolder\ttype\r\n" with the numbers in signed
// decimal. Older files have four fields (no type). Data.ini is the oldest
// form, a settings file with "count" and "%dname", "%dfield", "%dkeyword",
// "%dfolderid" keys, converted once.
#include "corvane/store/NXClassificationParam.h"

#include <cstdio>

#include "corvane/store/AccountErrorCodes.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountFolderTree_private.h"
#include "corvane/store/NXFileUtil.h"
#include "corvane/store/NXProfileManipulator.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/sync/NamedMutex.h"

namespace {

using Rule = NXClassificationParam::Rule;

// Limits applied by Write alone. Neither the reader nor the conversion of Data.ini cuts, so a
// longer text is read back whole and is cut the next time the list is written.
constexpr size_t kNameChars = 10;
constexpr size_t kFieldChars = 9;
constexpr size_t kKeywordChars = 128;

std::u16string RulePath(const std::u16string& folder) { return folder + u"\\Rule.cls"; }

// The first `limit` characters without the control characters among them:
// TAB, CR and LF would break the line's fields.
std::u16string Clean(const std::u16string& text, size_t limit) {
  // The cut comes before the filter, so a dropped character still uses up the limit: with a limit
  // of 10, one TAB among the first ten characters leaves nine.
  std::u16string out;
  for (char16_t c : text.substr(0, limit))
    if (c >= 0x20) out.push_back(c);
  return out;
}

std::u16string Decimal(int32_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// Numbers from 0x80000000 up are written as negative: 0xFFFFFFFF becomes "-1", which ParseNumber
// turns back into 0xFFFFFFFF. The texts are joined as they come, so callers must pass them through
// Clean first.
std::u16string FormatLine(const std::u16string& name, const std::u16string& field, const std::u16string& keyword,
                          uint32_t folderId, uint32_t type) {
  return name + u"\t" + field + u"\t" + keyword + u"\t" + Decimal(static_cast<int32_t>(folderId)) + u"\t" +
         Decimal(static_cast<int32_t>(type)) + u"\r\n";
}

bool ReadUnits(std::FILE* file, std::u16string* units) {
  std::string bytes;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) bytes.append(buf, n);
  // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart. On
  // an error nothing is added to *units.
  if (std::ferror(file)) return false;
  *units += NXGU_Utf16LeUnits(bytes);
  return true;
}

// Signed decimal as the C library reads it (leading blanks, a sign, digits;
// saturating), as an unsigned word.
uint32_t ParseNumber(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || (s[i] >= 0x09 && s[i] <= 0x0D))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  int64_t v = 0;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
    v = v * 10 + (s[i] - u'0');
    // Clamping after every digit keeps v far from overflowing however long the number is. The
    // bound is one above the largest positive value so that "-2147483648" still fits; without a
    // sign, the last clamp below brings "4294967295" down to 0x7FFFFFFF.
    if (v > 0x80000000LL) v = 0x80000000LL;
  }
  if (negative) v = -v;
  if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
  return static_cast<uint32_t>(static_cast<int32_t>(v));
}

// Parses one line (with its line end, if any). CRVN_SUCCESS, or the code that
// stops reading; *old is set for a four-field line.
uint32_t ParseLine(std::u16string_view line, Rule* rule, bool* old) {
  const bool has_crlf = line.size() >= 2 && line.substr(line.size() - 2) == u"\r\n";
  size_t tabs[3];
  size_t from = 0;
  // Finds the first three TABs, which end the name, the field and the keyword. A line with fewer,
  // an empty one included, is a format error.
  for (size_t& t : tabs) {
    t = line.find(u'\t', from);
    if (t == std::u16string_view::npos) return CRVN_ERR_CLS_FORMAT;
    from = t + 1;
  }
  rule->name = std::u16string(line.substr(0, tabs[0]));
  rule->field = std::u16string(line.substr(tabs[0] + 1, tabs[1] - tabs[0] - 1));
  rule->keyword = std::u16string(line.substr(tabs[1] + 1, tabs[2] - tabs[1] - 1));
  std::u16string_view rest = line.substr(tabs[2] + 1);
  const size_t fourth = rest.find(u'\t');
  // A fourth TAB tells the current form from the older one. The line end is still part of `rest`,
  // but ParseNumber stops at the first character that is no digit, so "5\t1\r\n" gives folder 5
  // and type 1.
  if (fourth != std::u16string_view::npos) {
    if (!has_crlf) return CRVN_ERR_CLS_NO_LINE_END;
    rule->folderId = ParseNumber(rest.substr(0, fourth));
    rule->type = ParseNumber(rest.substr(fourth + 1));
    rule->flags = 0;
    *old = false;
  } else {
    if (!has_crlf) return CRVN_ERR_CLS_FORMAT;
    rule->folderId = ParseNumber(rest);
    rule->type = 0;
    rule->flags = NXClassificationParamInterface::kFlagOldLine;
    *old = true;
  }
  return CRVN_SUCCESS;
}

// Turns the file helper's codes into those of the rule list; a code without a case passes through
// unchanged. Write asks for a missing file to be an error, while Read deals with that case before
// it calls this.
uint32_t MapPreOpen(uint32_t code, bool noFileIsError) {
  switch (code) {
    case CRVN_INT_REPLACE_BAK_DELETE: return CRVN_ERR_CLS_BAK_DELETE;
    case CRVN_INT_REPLACE_BAK_RESTORE: return CRVN_ERR_CLS_BAK_RESTORE;
    case CRVN_INT_REPLACE_TMP_DELETE: return CRVN_ERR_CLS_TMP_DELETE;
    case CRVN_INT_REPLACE_TMP_MOVE: return CRVN_ERR_CLS_TMP_MOVE;
    case CRVN_INT_REPLACE_NO_FILE: return noFileIsError ? CRVN_ERR_CLS_NO_FILE : code;
    default: return code;
  }
}

uint32_t MapCommit(uint32_t code) {
  switch (code) {
    case CRVN_INT_REPLACE_BAK_MOVE: return CRVN_ERR_CLS_BAK_MOVE;
    case CRVN_INT_REPLACE_BAK_DELETE: return CRVN_ERR_CLS_BAK_DELETE;
    case CRVN_INT_REPLACE_TMP_MOVE: return CRVN_ERR_CLS_TMP_MOVE;
    default: return code;
  }
}

std::u16string IndexKey(uint32_t i, const char16_t* suffix) {
  const std::string s = std::to_string(i);
  return std::u16string(s.begin(), s.end()) + suffix;
}

}  // namespace

// ---------------------------------------------------------------------------
// NXClassificationParam

NXClassificationParam::NXClassificationParam(std::u16string folder)
    : folder_(std::move(folder)), mutex_(std::make_unique<plat::NamedMutex>(u"NXClassificationParam Mutex")) {}

// Defined here because the header only forward-declares plat::NamedMutex, and unique_ptr needs the
// complete type to delete it.
NXClassificationParam::~NXClassificationParam() = default;

// Holds the mutex from the check for an interrupted replacement to the last parsed line, so that
// no Write can swap the file in between. ConvertDataIni takes no lock of its own and relies on
// this one.
bool NXClassificationParam::Read(std::vector<Rule>* rules) {
  if (!rules) {
    SetCorvaneError(CRVN_ERR_CLS_NULL_ARGUMENT);
    return false;
  }
  plat::NamedMutexLock lock(*mutex_);
  const std::u16string path = RulePath(folder_);
  const uint32_t pre = NXGU_PreOpenFile(path, path + u"_tmp");
  if (pre == CRVN_INT_REPLACE_NO_FILE) {
    // The conversion sets a code of its own, but it is replaced here: callers see the same code
    // whether Data.ini is missing or malformed. After a successful conversion Rule.cls exists and
    // is opened below like any other.
    if (!NXClassificationParamSet::ConvertDataIni(folder_)) {
      SetCorvaneError(CRVN_ERR_CLS_NO_RULES);
      return false;
    }
  } else if (pre != CRVN_SUCCESS) {
    SetCorvaneError(MapPreOpen(pre, false));
    return false;
  }
  std::FILE* file = plat::WFopen(path, u"rb");
  if (!file) {
    SetCorvaneError(CRVN_ERR_CLS_OPEN);
    return false;
  }
  // Failures before this point leave the caller's list as it was; later ones leave it empty or
  // with the rules parsed so far.
  rules->clear();
  std::u16string units;
  const bool read = ReadUnits(file, &units);
  std::fclose(file);
  if (!read) {
    SetCorvaneError(CRVN_ERR_CLS_READ);
    return false;
  }
  // Lines of any length: the writer's longest line must read back.
  uint32_t failure = CRVN_SUCCESS;
  bool saw_old = false;
  size_t pos = 0;
  while (pos < units.size()) {
    size_t lf = units.find(u'\n', pos);
    // The LF stays in the piece because ParseLine checks for the full line end. Text after the
    // last LF is handed over as a line without one and fails there. An empty file never enters the
    // loop and reads as an empty list.
    const size_t end = lf == std::u16string::npos ? units.size() : lf + 1;
    Rule rule;
    bool old = false;
    const uint32_t code = ParseLine(std::u16string_view(units).substr(pos, end - pos), &rule, &old);
    if (code != CRVN_SUCCESS) {
      failure = code;
      break;
    }
    // An older line doesn't stop the loop, so the caller gets the whole list and can write it back
    // in the current form. The error is reported only after the loop, which lets a malformed line
    // further down take precedence.
    saw_old = saw_old || old;
    rules->push_back(std::move(rule));
    pos = end;
  }
  if (failure != CRVN_SUCCESS) {
    SetCorvaneError(failure);
    return false;
  }
  if (saw_old) {
    SetCorvaneError(CRVN_ERR_CLS_OLD_LINE);
    return false;
  }
  if (rules->size() > NXClassificationParamInterface::kMaxRules) {
    SetCorvaneError(CRVN_ERR_CLS_TOO_MANY);
    return false;
  }
  return true;
}

// Writes the whole list to Rule.cls_tmp and then swaps it in, so a failure while writing leaves
// Rule.cls untouched. The file must already exist, made by CreateRuleFile or by a Read that
// converted Data.ini, or the call fails. The rules' flags are not stored.
bool NXClassificationParam::Write(const std::vector<Rule>& rules) {
  if (rules.size() > NXClassificationParamInterface::kMaxRules) {
    SetCorvaneError(CRVN_ERR_CLS_TOO_MANY);
    return false;
  }
  plat::NamedMutexLock lock(*mutex_);
  const std::u16string path = RulePath(folder_);
  const std::u16string tmp = path + u"_tmp";
  const uint32_t pre = NXGU_PreOpenFile(path, tmp);
  if (pre != CRVN_SUCCESS) {
    SetCorvaneError(MapPreOpen(pre, true));
    return false;
  }
  std::FILE* file = plat::WFopen(tmp, u"wb");
  if (!file) {
    SetCorvaneError(plat::GetLastError() == plat::ERROR_DISK_FULL ? CRVN_ERR_CLS_DISK_FULL : CRVN_ERR_CLS_OPEN);
    return false;
  }
  std::u16string text;
  for (const Rule& r : rules)
    text += FormatLine(Clean(r.name, kNameChars), Clean(r.field, kFieldChars), Clean(r.keyword, kKeywordChars),
                       r.folderId, r.type);
  const std::string bytes = NXGU_Utf16LeBytes(text);
  uint32_t failure = CRVN_SUCCESS;
  // Without the flush, a short text could sit in the stream's buffer and a full disk would show
  // only in fclose, where it is reported as a plain write error.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0)
    failure = plat::GetLastError() == plat::ERROR_DISK_FULL ? CRVN_ERR_CLS_DISK_FULL : CRVN_ERR_CLS_WRITE;
  // The stream is closed even after a failed write, and the first failure is the one reported. The
  // temporary file is deleted only once it is closed.
  if (std::fclose(file) != 0 && failure == CRVN_SUCCESS) failure = CRVN_ERR_CLS_WRITE;
  if (failure != CRVN_SUCCESS) {
    plat::DeleteFile(tmp);
    SetCorvaneError(failure);
    return false;
  }
  // When the commit fails the temporary file is not deleted here: after a swap that stopped
  // halfway it may be the only copy of the list, and the next Read can complete the move.
  const uint32_t commit = NXGU_CommitFile(path, tmp);
  if (commit != CRVN_SUCCESS) {
    SetCorvaneError(MapCommit(commit));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// NXClassificationParamSet

NXClassificationParamSet& NXClassificationParamSet::Instance() {
  static NXClassificationParamSet set;
  return set;
}

NXClassificationParamSet::NXClassificationParamSet()
    : mutex_(std::make_unique<plat::NamedMutex>(u"NXClassificationParamSet Mutex")) {}

NXClassificationParamSet::~NXClassificationParamSet() = default;

// Each call must be matched by one Release, and the pointer stays valid until the last of them.
// Folders are compared as plain strings, so two spellings of one path get separate objects; their
// file access is still serialized by the named mutex they share.
NXClassificationParam* NXClassificationParamSet::Acquire(const std::u16string& folder) {
  plat::NamedMutexLock lock(*mutex_);
  auto [it, inserted] = map_.try_emplace(folder);
  if (!inserted) {
    ++it->second.count;
    return it->second.param.get();
  }
  it->second.param = std::make_unique<NXClassificationParam>(folder);
  it->second.count = 1;
  return it->second.param.get();
}

// Searches by address and never dereferences `param`, so a pointer that is no longer in the table
// just yields the error. When the count falls from 1 to 0 the entry is erased and the object
// deleted with it.
bool NXClassificationParamSet::Release(NXClassificationParam* param) {
  plat::NamedMutexLock lock(*mutex_);
  for (auto it = map_.begin(); it != map_.end(); ++it) {
    if (it->second.param.get() != param) continue;
    if (--it->second.count < 1) map_.erase(it);
    return true;
  }
  SetCorvaneError(CRVN_ERR_CLS_NOT_HELD);
  return false;
}

bool NXClassificationParamSet::IsOpen(const std::u16string& folder) {
  plat::NamedMutexLock lock(*mutex_);
  return map_.count(folder) != 0;
}

// Opening with "wb" also empties a Rule.cls that already exists. The resulting file of zero bytes
// is a valid list without rules.
bool NXClassificationParamSet::CreateRuleFile(const std::u16string& folder) {
  std::FILE* file = plat::WFopen(RulePath(folder), u"wb");
  if (!file || std::fclose(file) != 0) {
    SetCorvaneError(CRVN_ERR_CLS_CREATE);
    return false;
  }
  return true;
}

bool NXClassificationParamSet::DeleteRuleFiles(const std::u16string& folder) {
  const uint32_t code = NXClearFolder(
      folder, {CRVN_ERR_CLS_DELETE_LIST, CRVN_ERR_CLS_DELETE_FILE, CRVN_ERR_CLS_DELETE_SUBDIR});
  if (code != CRVN_SUCCESS) {
    SetCorvaneError(code);
    return false;
  }
  return true;
}

bool NXClassificationParamSet::ConvertDataIni(const std::u16string& folder) {
  const std::u16string ini = folder + u"\\Data.ini";
  const uint32_t pre = NXGU_PreOpenFile(ini, ini + u"_tmp");
  // Results that concern only the removal of a leftover backup or temporary file don't stop the
  // conversion; every other failure is reported as a missing file.
  if (pre != CRVN_SUCCESS && pre != CRVN_INT_REPLACE_BAK_DELETE && pre != CRVN_INT_REPLACE_TMP_DELETE) {
    SetCorvaneError(CRVN_ERR_CLS_NO_FILE);
    return false;
  }
  NXProfileManipulator profile(ini);
  // The default doubles as the mark for a missing key, which keeps it apart from a count of 0.
  // That count is valid and produces an empty Rule.cls.
  uint32_t count = 0xFFFFFFFF;
  if (!profile.GetProfileUInt(u"count", 0xFFFFFFFF, &count)) return false;
  if (count == 0xFFFFFFFF) {
    SetCorvaneError(CRVN_ERR_CLS_FORMAT);
    return false;
  }

  // The rules are written under a name of their own and moved into place
  // only when complete: a conversion cut short leaves no partial Rule.cls
  // (which would stop the conversion from ever running again).
  const std::u16string rule = RulePath(folder);
  const std::u16string part = rule + u"_conv";
  std::FILE* file = plat::WFopen(part, u"wb");
  if (!file) {
    SetCorvaneError(CRVN_ERR_CLS_OPEN);
    return false;
  }
  uint32_t failure = CRVN_SUCCESS;
  using Item = NXProfileManipulator::ProfileItem;
  std::u16string text;
  for (uint32_t i = 0; i < count && failure == CRVN_SUCCESS; ++i) {
    std::vector<Item> items{{IndexKey(i, u"name"), u"", 0, 0, Item::kText},
                            {IndexKey(i, u"field"), u"", 0, 0, Item::kText},
                            {IndexKey(i, u"keyword"), u"", 0, 0, Item::kText},
                            {IndexKey(i, u"folderid"), u"", 0xFFFFFFFF, 0, Item::kNumber}};
    if (!profile.ReadItems(&items)) {
      failure = GetCorvaneError();
      break;
    }
    // Missing keys come back as the defaults given above, so an empty text or a folder id of
    // 0xFFFFFFFF means an incomplete rule. One such rule rejects the whole file. Data.ini has no
    // type key, so complete rules are stored with type 1.
    if (items[0].text.empty() || items[1].text.empty() || items[2].text.empty() || items[3].number == 0xFFFFFFFF) {
      failure = CRVN_ERR_CLS_FORMAT;
      break;
    }
    // Not cut, but without control characters, which would break the line.
    text += FormatLine(Clean(items[0].text, std::u16string::npos), Clean(items[1].text, std::u16string::npos),
                       Clean(items[2].text, std::u16string::npos), items[3].number, 1);
  }
  if (failure == CRVN_SUCCESS) {
    const std::string bytes = NXGU_Utf16LeBytes(text);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) failure = CRVN_ERR_CLS_WRITE;
  }
  if (std::fclose(file) != 0 && failure == CRVN_SUCCESS) failure = CRVN_ERR_CLS_WRITE;
  if (failure == CRVN_SUCCESS && !NXGU_MoveFileRetry(part, rule)) failure = CRVN_ERR_CLS_OPEN;
  if (failure != CRVN_SUCCESS) {
    plat::DeleteFile(part);
    SetCorvaneError(failure);
    return false;
  }
  // Deleted last, when the rules are already in place. If it stays behind nothing is lost, since
  // Read turns to Data.ini only when Rule.cls is missing.
  plat::DeleteFile(ini);
  return true;
}

// ---------------------------------------------------------------------------
// NXClassificationParamInterface

NXClassificationParamInterface::NXClassificationParamInterface(NXClassificationParam* param) : param_(param) {}

// A handle owns one count of the shared list and gives it back here; the list itself goes with its
// last handle.
NXClassificationParamInterface::~NXClassificationParamInterface() {
  if (param_) NXClassificationParamSet::Instance().Release(param_);
}

bool NXClassificationParamInterface::GetAttributes(std::vector<Attributes>* rules) {
  return param_ && param_->Read(rules);
}

bool NXClassificationParamInterface::SetAttributes(const std::vector<Attributes>& rules) {
  return param_ && param_->Write(rules);
}

// The error word is not kept per handle, so it should be read right after the call that failed. A
// handle without a list fails its calls without setting the word, and reports success here.
uint32_t NXClassificationParamInterface::GetErrorInfo() const { return param_ ? GetCorvaneError() : CRVN_SUCCESS; }
