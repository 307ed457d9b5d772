/*
 * Checks the number, puts a "tel:" command into registry values of the current user and then sets
 * a named event. The event comes last, so that a program woken by it does not read the values
 * before they are written.
 */
#include "corvane/store/Dialing.h"

#include "platform/errors/LastError.h"
#include "platform/notify/NamedEvents.h"
#include "platform/registry/Registry.h"

namespace {
constexpr char16_t kPhoneLibKey[] = u"Software\\VARKEN\\VkPhoneLib";

// The number ends up in a command line of another program: only what a
// dial string holds may pass.
bool IsDialString(const std::u16string& number) {
  for (char16_t c : number)
    if (!((c >= u'0' && c <= u'9') || c == u'+' || c == u'*' || c == u'#' || c == u'-')) return false;
  return true;
}
}  // namespace

int ExecDialing(int mode, const std::u16string& number) {
  if (!IsDialString(number)) return -1;
  static const char16_t* const kPrefixes[] = {u"", u"184", u"186", u"B", u"B184", u"B186"};
  std::u16string command = u"tel:";
  // The range check keeps the index inside the six prefixes; mode 4 with the number 117 gives
  // "tel:B184117".
  if (mode >= 0 && mode <= 5) command += std::u16string(kPrefixes[mode]) + number;
  if (plat::RegCreateKey(plat::HKEY_CURRENT_USER, kPhoneLibKey) != plat::ERROR_SUCCESS) return -1;
  plat::RegSetString(plat::HKEY_CURRENT_USER, kPhoneLibKey, u"vkcprog_cmd", u"-url");
  plat::RegSetString(plat::HKEY_CURRENT_USER, kPhoneLibKey, u"vkcprog_opt", command);
  plat::SetNamedEvent(u"vkcprog_telto");
  return 0;
}
