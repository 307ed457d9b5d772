/*
 * Implements COM-style access to contacts on top of a session that holds the contact store and a
 * logged-on flag. A thread calls CoInitializeEx, gets the application object from CoCreateInstance
 * and calls Logon; folders, collections and items obtained from it share its session by
 * shared_ptr, so they can outlive it. Lookups refresh the store and copy the matching card into a
 * new item, and edits stay in that copy until Save. Text filters are parsed into groups of
 * comparisons and tested card by card. Objects start with one reference and delete themselves when
 * Release reaches zero.
 */
#include "platform/contacts/Pim.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/contacts/ContactStore.h"
#include "platform/contacts/Pim_private.h"

namespace plat {

// ---- Strings ----
// A length word before the text, as callers of SysStringLen expect.
BSTR SysAllocString(const char16_t* text) {
  if (!text) return nullptr;
  size_t n = std::char_traits<char16_t>::length(text);
  // Two units hold the 32-bit byte length, n hold the text and one the terminator. For "Ann" that
  // is 6 units, with 6 stored as the length; the caller gets a pointer just past the length word.
  auto* block = new char16_t[n + 3];
  auto len = static_cast<uint32_t>(n * sizeof(char16_t));
  std::memcpy(block, &len, sizeof(len));
  std::copy_n(text, n + 1, block + 2);
  return block + 2;
}
void SysFreeString(BSTR text) {
  // The array began two units before the text, so only pointers that came from SysAllocString may
  // be passed here.
  if (text) delete[] (text - 2);
}
UINT SysStringLen(BSTR text) {
  if (!text) return 0;
  uint32_t len;
  std::memcpy(&len, text - 2, sizeof(len));
  return len / sizeof(char16_t);
}

namespace {

// Counts initializations per thread, so one thread's CoInitializeEx does not enable
// CoCreateInstance on another.
thread_local int t_comInits = 0;

// The caller owns the returned string and releases it with SysFreeString. An empty text still
// gives an allocated string of length 0, not null.
HRESULT GiveString(const std::u16string& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocString(text.c_str());
  return S_OK;
}

// The count starts at 1, so whoever creates the object already owns a reference and must not call
// AddRef for it. The count is a plain integer, so calls on one object from several threads need
// outside locking.
template <typename Base>
class RefCounted : public Base {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // Must stay virtual: Release deletes through this base, and the derived class's session pointer
  // has to be destroyed too.
  virtual ~RefCounted() = default;

 private:
  ULONG refs_ = 1;
};

// ---- Contacts ----
class ContactItem final : public IContact, public IItem {
 public:
  // Takes the card by value, so the item edits its own copy and a later store refresh does not
  // change it.
  ContactItem(std::shared_ptr<pim::Session> session, vcard::Card card, bool isNew)
      : session_(std::move(session)), card_(std::move(card)), new_(isNew) {}

  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    // IUnknown and IContact give the same pointer, while IItem is a second base at another
    // address. Each pointer therefore needs its own cast before it is stored in a void pointer.
    if (iid == IID_IUnknown || iid == IID_IContact) *out = static_cast<IContact*>(this);
    else if (iid == IID_IItem) *out = static_cast<IItem*>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT get_Oid(long* oid) override {
    // An unsaved item reports 0; the card's own oid shows only once Save has cleared new_.
    if (!oid) return E_POINTER;
    *oid = new_ ? 0 : static_cast<long>(card_.oid);
    return S_OK;
  }
  HRESULT get_FirstName(BSTR* out) override { return GiveString(card_.firstName, out); }
  HRESULT get_LastName(BSTR* out) override { return GiveString(card_.lastName, out); }
  HRESULT get_Email1Address(BSTR* out) override { return GiveString(Email(0), out); }
  HRESULT get_Email2Address(BSTR* out) override { return GiveString(Email(1), out); }
  HRESULT get_Email3Address(BSTR* out) override { return GiveString(Email(2), out); }
  HRESULT put_FirstName(const char16_t* text) override { return Put(&card_.firstName, text); }
  HRESULT put_LastName(const char16_t* text) override { return Put(&card_.lastName, text); }
  HRESULT put_Email1Address(const char16_t* text) override { return PutEmail(0, text); }
  HRESULT put_Email2Address(const char16_t* text) override { return PutEmail(1, text); }
  HRESULT put_Email3Address(const char16_t* text) override { return PutEmail(2, text); }
  HRESULT Save() override {
    if (!session_->loggedOn) return E_ACCESSDENIED;
    // The first successful Save adds the card and clears new_, so later calls update it instead of
    // adding a duplicate. If Add fails, new_ stays set and Save can be tried again.
    if (new_) {
      if (!session_->store.Add(&card_)) return E_FAIL;
      new_ = false;
      return S_OK;
    }
    return session_->store.Update(card_) ? S_OK : E_FAIL;
  }

  // The returned array and its strings belong to this item. They stay valid until the next
  // GetProps call or the item's destruction, so the caller must copy what it wants to keep and
  // must not free them.
  HRESULT GetProps(const CEPROPID* ids, ULONG, WORD count, CEPROPVAL** values, ULONG* size, void*) override {
    if (!values || (count && !ids)) return E_POINTER;
    props_.assign(count, CEPROPVAL{});
    // Sized in full before the loop, because growing the vector later could move short strings and
    // leave the stored lpwstr pointers dangling.
    texts_.assign(count, std::u16string());
    for (WORD i = 0; i < count; ++i) {
      props_[i].propid = ids[i];
      std::optional<std::u16string> v = pim::PropertyOf(card_, ids[i]);
      // An unknown id and an empty value look the same to the caller: the entry is flagged, and
      // the call as a whole still succeeds.
      if (!v || v->empty()) {
        props_[i].wFlags = CEDB_PROPNOTFOUND;
        continue;
      }
      texts_[i] = *v;
      props_[i].val.lpwstr = texts_[i].c_str();
      // Length in bytes including the terminator, so "Ann" gives (3 + 1) * 2 = 8; larger sizes are
      // capped to fit the 16-bit field.
      props_[i].wLenData = static_cast<WORD>(std::min<size_t>(0xFFFF, (texts_[i].size() + 1) * 2));
    }
    *values = props_.data();
    if (size) *size = static_cast<ULONG>(props_.size() * sizeof(CEPROPVAL));
    return S_OK;
  }

 private:
  ~ContactItem() = default;
  std::u16string Email(size_t i) const { return i < card_.emails.size() ? card_.emails[i] : std::u16string(); }
  static HRESULT Put(std::u16string* field, const char16_t* text) {
    *field = text ? text : u"";
    return S_OK;
  }
  // Grows the list to reach slot i, then trims empty entries from the end. Setting slot 2 on an
  // empty list gives two blanks and the address; clearing it again empties the list. A blank
  // before a used slot stays, so later addresses keep their positions.
  HRESULT PutEmail(size_t i, const char16_t* text) {
    auto& mails = card_.emails;
    if (mails.size() <= i) mails.resize(i + 1);
    mails[i] = text ? text : u"";
    while (!mails.empty() && mails.back().empty()) mails.pop_back();
    return S_OK;
  }

  ULONG refs_ = 1;
  std::shared_ptr<pim::Session> session_;
  vcard::Card card_;
  bool new_;
  std::vector<CEPROPVAL> props_;
  std::vector<std::u16string> texts_;
};

// The caller owns the single reference of the new item.
IDispatch* NewItem(const std::shared_ptr<pim::Session>& session, const vcard::Card& card, bool isNew = false) {
  return static_cast<IContact*>(new ContactItem(session, card, isNew));
}

class Items final : public RefCounted<IPOutlookItemCollection> {
 public:
  explicit Items(std::shared_ptr<pim::Session> session) : session_(std::move(session)) {}
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = iid == IID_IUnknown ? this : nullptr;
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  HRESULT get_Count(int* count) override {
    if (!count) return E_POINTER;
    if (HRESULT hr = Ready(); FAILED(hr)) return hr;
    *count = static_cast<int>(session_->store.cards().size());
    return S_OK;
  }
  HRESULT Item(int index, IDispatch** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (HRESULT hr = Ready(); FAILED(hr)) return hr;
    const auto& cards = session_->store.cards();
    // Indexes start at 1, so 1 is cards[0] and 0 is rejected. Each call refreshes first, so an
    // index may name a different card if the store has changed in between.
    if (index < 1 || static_cast<size_t>(index) > cards.size()) return E_INVALIDARG;
    *item = NewItem(session_, cards[static_cast<size_t>(index - 1)]);
    return S_OK;
  }
  HRESULT Find(const char16_t* restriction, IDispatch** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (!restriction) return E_INVALIDARG;
    auto filter = pim::Restriction::Parse(restriction);
    if (!filter) return E_INVALIDARG;
    if (HRESULT hr = Ready(); FAILED(hr)) return hr;
    for (const auto& card : session_->store.cards()) {
      if (filter->Matches(card)) {
        *item = NewItem(session_, card);
        return S_OK;
      }
    }
    // S_FALSE counts as success for FAILED and SUCCEEDED, so callers must check for this code or
    // for a null item.
    return S_FALSE;
  }

 private:
  // Runs before each access to the cards, so a collection obtained earlier stops working after
  // Logoff and works again after the next Logon.
  HRESULT Ready() {
    if (!session_->loggedOn) return E_ACCESSDENIED;
    return session_->store.Refresh() ? S_OK : E_FAIL;
  }
  std::shared_ptr<pim::Session> session_;
};

class ContactsFolder final : public RefCounted<IFolder> {
 public:
  explicit ContactsFolder(std::shared_ptr<pim::Session> session) : session_(std::move(session)) {}
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = iid == IID_IUnknown ? this : nullptr;
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  HRESULT get_Items(IPOutlookItemCollection** items) override {
    if (!items) return E_POINTER;
    *items = new Items(session_);
    return S_OK;
  }

 private:
  std::shared_ptr<pim::Session> session_;
};

}  // namespace

namespace pim {

class App final : public RefCounted<IPOutlookApp> {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = (iid == IID_IUnknown || iid == IID_IPOutlookApp) ? this : nullptr;
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  HRESULT Logon(HWND) override {
    // The flag is set only after the store has loaded. It lives in the shared session, so Logon
    // and Logoff also affect folders and items already handed out.
    if (!session_->store.Refresh()) return E_FAIL;
    session_->loggedOn = true;
    return S_OK;
  }
  HRESULT Logoff() override {
    session_->loggedOn = false;
    return S_OK;
  }
  HRESULT GetDefaultFolder(int kind, IFolder** folder) override {
    if (!folder) return E_POINTER;
    *folder = nullptr;
    if (!session_->loggedOn) return E_ACCESSDENIED;
    if (kind != olFolderContacts) return E_INVALIDARG;
    *folder = new ContactsFolder(session_);
    return S_OK;
  }
  HRESULT GetItemFromOid(CEOID oid, IDispatch** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (!session_->loggedOn) return E_ACCESSDENIED;
    if (!session_->store.Refresh()) return E_FAIL;
    // Points into the store, so the card is copied into the item straight away, before another
    // refresh can happen.
    const vcard::Card* card = session_->store.Find(oid);
    if (!card) return E_FAIL;
    *item = NewItem(session_, *card);
    return S_OK;
  }
  HRESULT CreateItem(int kind, IDispatch** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (!session_->loggedOn) return E_ACCESSDENIED;
    if (kind != olContactItem) return E_INVALIDARG;
    *item = NewItem(session_, vcard::Card{}, true);
    return S_OK;
  }
  const std::shared_ptr<Session>& session() const { return session_; }

 private:
  std::shared_ptr<Session> session_ = std::make_shared<Session>();
};

namespace {
// Folds ASCII letters only; accented and other letters must match exactly.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }
}  // namespace

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return Lower(x) == Lower(y); });
}

// Without a formatted name, the last and first names are joined with no space: "Yamada" and "Taro"
// give "YamadaTaro".
std::u16string NameOf(const vcard::Card& card) {
  return card.formattedName.empty() ? card.lastName + card.firstName : card.formattedName;
}

// Returns nullopt for an id it does not handle and an empty string for a known property without a
// value.
std::optional<std::u16string> PropertyOf(const vcard::Card& card, CEPROPID id) {
  auto mail = [&](size_t i) { return i < card.emails.size() ? card.emails[i] : std::u16string(); };
  switch (id) {
    case PIMPR_DISPLAY_NAME: return card.formattedName;
    case PIMPR_FIRST_NAME: return card.firstName;
    case PIMPR_LAST_NAME: return card.lastName;
    case PIMPR_EMAIL1_ADDRESS: return mail(0);
    case PIMPR_EMAIL2_ADDRESS: return mail(1);
    case PIMPR_EMAIL3_ADDRESS: return mail(2);
    default: return std::nullopt;
  }
}

// ---- Restrictions ----
namespace {
struct Scanner {
  std::u16string_view s;
  size_t pos = 0;
  void Blanks() {
    while (pos < s.size() && (s[pos] == u' ' || s[pos] == u'\t')) ++pos;
  }
  // Skips blanks, then consumes the word if it comes next, ignoring case. On failure pos stays
  // after the blanks, so another word can be tried. A keyword must be followed by a blank or the
  // end, so "ORDER" is not read as OR.
  bool Eat(std::u16string_view word, bool keyword = false) {
    Blanks();
    if (s.size() - pos < word.size() || !EqualNoCase(s.substr(pos, word.size()), word)) return false;
    if (keyword && pos + word.size() < s.size() && s[pos + word.size()] != u' ' && s[pos + word.size()] != u'\t')
      return false;
    pos += word.size();
    return true;
  }
  bool Quoted(std::u16string* out) {
    Blanks();
    if (pos >= s.size() || s[pos] != u'"') return false;
    out->clear();
    for (++pos; pos < s.size(); ++pos) {
      if (s[pos] == u'"') {
        // A doubled quote stands for one quote character: "a""b" yields a"b. Text that ends before
        // the closing quote is rejected.
        if (pos + 1 < s.size() && s[pos + 1] == u'"') {
          *out += u'"';
          ++pos;
          continue;
        }
        ++pos;
        return true;
      }
      *out += s[pos];
    }
    return false;
  }
};

constexpr struct {
  std::u16string_view name;
  // Matches switches on these numbers and turns 3 to 5 into email slots 0 to 2, so the two must
  // change together.
  int field;
} kFields[] = {{u"FirstName", 0}, {u"LastName", 1}, {u"FileAs", 2}, {u"Email1Address", 3},
               {u"Email2Address", 4}, {u"Email3Address", 5}};
}  // namespace

// Builds an OR of AND groups, so AND binds tighter: [FirstName]="A" AND [LastName]="B" OR
// [FileAs]="C" becomes {{A, B}, {C}}. Empty text, an unknown field or a trailing AND or OR gives
// nullopt.
std::optional<Restriction> Restriction::Parse(std::u16string_view text) {
  if (text.size() > 4096) return std::nullopt;
  Scanner sc{text};
  Restriction r;
  r.any_.emplace_back();
  for (;;) {
    Compare c;
    if (!sc.Eat(u"[")) return std::nullopt;
    size_t close = text.find(u']', sc.pos);
    if (close == std::u16string_view::npos) return std::nullopt;
    // The name is taken exactly as written between the brackets, so inner blanks make it unknown.
    std::u16string_view name = text.substr(sc.pos, close - sc.pos);
    auto f = std::find_if(std::begin(kFields), std::end(kFields), [&](const auto& k) { return EqualNoCase(k.name, name); });
    if (f == std::end(kFields)) return std::nullopt;
    c.field = f->field;
    sc.pos = close + 1;
    if (sc.Eat(u"<>")) c.equal = false;
    else if (sc.Eat(u"=")) c.equal = true;
    else return std::nullopt;
    if (!sc.Quoted(&c.value)) return std::nullopt;
    r.any_.back().push_back(std::move(c));
    sc.Blanks();
    if (sc.pos == text.size()) return r;
    if (sc.Eat(u"OR", true)) r.any_.emplace_back();
    else if (!sc.Eat(u"AND", true)) return std::nullopt;
  }
}

bool Restriction::Matches(const vcard::Card& card) const {
  auto value = [&](int field) -> std::u16string {
    switch (field) {
      case 0: return card.firstName;
      case 1: return card.lastName;
      case 2: return NameOf(card);
      // A missing address compares as empty, so [Email1Address]<>"x" also matches a card without
      // any email.
      default: return size_t(field - 3) < card.emails.size() ? card.emails[size_t(field - 3)] : std::u16string();
    }
  };
  return std::any_of(any_.begin(), any_.end(), [&](const std::vector<Compare>& all) {
    return std::all_of(all.begin(), all.end(), [&](const Compare& c) { return EqualNoCase(value(c.field), c.value) == c.equal; });
  });
}

// Gives null for a null pointer or for an IPOutlookApp that is not this App class.
App* AsApp(IPOutlookApp* app) { return dynamic_cast<App*>(app); }

}  // namespace pim

// ---- COM ----
HRESULT CoInitializeEx(void*, DWORD) {
  ++t_comInits;
  // Nested calls return S_FALSE, which is still success, and each needs its own CoUninitialize.
  return t_comInits == 1 ? S_OK : S_FALSE;
}
void CoUninitialize() {
  if (t_comInits > 0) --t_comInits;
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (t_comInits == 0) return CO_E_NOTINITIALIZED;
  if (outer || !(clsid == CLSID_Application)) return REGDB_E_CLASSNOTREG;
  auto* app = new pim::App;
  // QueryInterface adds the caller's reference and Release drops the creation one. If the
  // interface is refused, Release brings the count to zero and destroys the object.
  HRESULT hr = app->QueryInterface(iid, out);
  app->Release();
  return hr;
}

// Either output may be null if the caller does not want it. The first card in store order with an
// equal address wins, ignoring ASCII case.
HRESULT FindMatchingContact(IPOutlookApp* app, const char16_t* text, DWORD flags, IItem** item, CEOID* oid) {
  if (item) *item = nullptr;
  if (oid) *oid = 0;
  pim::App* a = pim::AsApp(app);
  if (!a || !text) return E_INVALIDARG;
  if (!(flags & FMCF_FINDEMAIL)) return E_FAIL;
  const auto& session = a->session();
  if (!session->loggedOn) return E_ACCESSDENIED;
  if (!session->store.Refresh()) return E_FAIL;
  for (const auto& card : session->store.cards()) {
    bool match = std::any_of(card.emails.begin(), card.emails.end(), [&](const auto& m) { return pim::EqualNoCase(m, text); });
    if (!match) continue;
    if (oid) *oid = card.oid;
    if (item) {
      IDispatch* d = NewItem(session, card);
      // QueryInterface is needed to reach the IItem base, whose address differs from that of d. It
      // brings the count to 2, and the Release below leaves one reference for the caller.
      d->QueryInterface(IID_IItem, reinterpret_cast<void**>(item));
      d->Release();
    }
    return S_OK;
  }
  return E_FAIL;
}

}  // namespace plat
