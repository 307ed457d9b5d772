/*
 * Moves selected settings between an Attributes record and CommonSetting.ini through one table
 * that ties a mask bit to a key, a default and a member. The constructor finds the folder in the
 * registry and makes sure the file is there; if either step fails, profile_ stays null and later
 * calls report open_error_. Get reads the selected keys in one ReadItems call, while Set writes
 * them one by one, so a failed Set can leave some of them written.
 */
#include "corvane/store/NXCommonSettingInterface.h"

#include <iterator>
#include <vector>

#include "corvane/store/AccountErrorCodes.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXProfileManipulator.h"
#include "corvane/store/RegistryValues.h"
#include "platform/files/Files.h"

namespace {

using A = NXCommonSettingInterface::Attributes;

// One of flag and number is set, the other null, which decides whether a key is handled as a bool
// or a number. Row order is the mask layout: mask0 = 0x5 selects bPeriodicRetrievingEnabledModule
// and uiTodayDispLinesTidewire.
struct Field {
  const char16_t* key;
  uint32_t def;
  bool A::*flag;
  uint32_t A::*number;
};

// Mask bit n selects kFields[n].
const Field kFields[] = {
    {u"bPeriodicRetrievingEnabledModule", 0, &A::bPeriodicRetrievingEnabledModule, nullptr},
    {u"uiPeriodicRetrievingMin", 15, nullptr, &A::uiPeriodicRetrievingMin},
    {u"uiTodayDispLinesTidewire", 3, nullptr, &A::uiTodayDispLinesTidewire},
    {u"bDispTodayRefresh1Line", 1, &A::bDispTodayRefresh1Line, nullptr},
    {u"bDispTodayRefresh3Line", 1, &A::bDispTodayRefresh3Line, nullptr},
    {u"uiDispTodayRefresh1LineSec", 4, nullptr, &A::uiDispTodayRefresh1LineSec},
    {u"uiDispTodayRefresh3LineSec", 12, nullptr, &A::uiDispTodayRefresh3LineSec},
};

}  // namespace

NXCommonSettingInterface::NXCommonSettingInterface(const std::u16string& key) {
  std::u16string folder;
  if (!GetRegistryValue(plat::HKEY_CURRENT_USER, key.empty() ? std::u16string(kNXProgramKey) : key,
                        u"SystemInfoPath", &folder)) {
    open_error_ = CRVN_ERR_COM_NO_PATH;
    SetCorvaneError(open_error_);
    return;
  }
  // Joined without a separator, so the registry value has to end in one.
  const std::u16string path = folder + u"CommonSetting.ini";
  if (!CheckComSettingIni(path)) {
    open_error_ = CRVN_ERR_COM_CREATE;
    SetCorvaneError(open_error_);
    return;
  }
  profile_ = std::make_unique<NXProfileManipulator>(path);
}

NXCommonSettingInterface::~NXCommonSettingInterface() = default;

bool NXCommonSettingInterface::CheckComSettingIni(const std::u16string& path) {
  // One look at the entry; the read that follows opens the file anyway.
  const uint32_t attributes = plat::GetFileAttributes(path);
  if (attributes != plat::INVALID_FILE_ATTRIBUTES && !(attributes & plat::FILE_ATTRIBUTE_DIRECTORY)) return true;
  return NXProfileManipulator(path).CreateProfileFile();
}

bool NXCommonSettingInterface::GetCommonSettingAttributes(Attributes* a) const {
  if (a->mask0 == 0 && a->mask1 == 0) {
    SetCorvaneError(CRVN_ERR_COM_GET_NO_MASK);
    return false;
  }
  if (!profile_) {
    SetCorvaneError(open_error_);
    a->mask0 = a->mask1 = 0;
    return false;
  }
  // One pass over the file for all the masked keys: the settings sheets
  // ask for several at a time.
  using Item = NXProfileManipulator::ProfileItem;
  std::vector<Item> items;
  // Runs parallel to items, as unselected bits leave no gap: mask0 = 0x6 puts rows 1 and 2 at
  // indexes 0 and 1.
  std::vector<const Field*> fields;
  for (size_t bit = 0; bit < std::size(kFields); ++bit) {
    if (!((a->mask0 >> bit) & 1u)) continue;
    const Field& f = kFields[bit];
    items.push_back(f.flag ? Item{f.key, u"", 0, static_cast<uint8_t>(f.def), Item::kFlag}
                           : Item{f.key, u"", f.def, 0, Item::kNumber});
    fields.push_back(&f);
  }
  // Bits set only in mask1 or above bit 6 select nothing, and the call succeeds without a read.
  // After a failed read the members keep their old values.
  const bool ok = items.empty() || profile_->ReadItems(&items);
  for (size_t i = 0; ok && i < items.size(); ++i) {
    if (fields[i]->flag) a->*fields[i]->flag = items[i].flag != 0;
    else a->*fields[i]->number = items[i].number;
  }
  a->mask0 = a->mask1 = 0;
  return ok;
}

bool NXCommonSettingInterface::SetCommonSettingAttributes(Attributes& a) {
  if (a.mask0 == 0 && a.mask1 == 0) {
    SetCorvaneError(CRVN_ERR_COM_SET_NO_MASK);
    return false;
  }
  if (!profile_) {
    a.mask0 = a.mask1 = 0;
    SetCorvaneError(open_error_);
    return false;
  }
  bool ok = true;
  for (size_t bit = 0; bit < std::size(kFields); ++bit) {
    if (!((a.mask0 >> bit) & 1u)) continue;
    const Field& f = kFields[bit];
    const bool wrote = f.flag ? profile_->WriteProfileBool(f.key, a.*f.flag ? 1 : 0)
                              : profile_->WriteProfileUInt(f.key, a.*f.number);
    // The write has already run by here, so one failed key doesn't stop the later ones.
    ok = ok && wrote;
  }
  a.mask0 = a.mask1 = 0;
  if (!ok && GetCorvaneError() != CRVN_ERR_PRF_NO_SPACE) SetCorvaneError(CRVN_ERR_COM_SET_FAILED);
  return ok;
}
