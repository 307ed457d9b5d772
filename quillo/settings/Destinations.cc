/*
 * Matches account ids and names to Connection Manager destinations by walking a list requested
 * anew for each lookup, copying ids field by field between the two GUID types.
 */
#include "quillo/settings/Destinations.h"

#include <cstring>

std::vector<plat::CONNMGR_DESTINATION_INFO> ListDestinations() { return plat::ConnMgrListDestinations(); }

NXGuid ToAccountGuid(const plat::GUID& id) {
  NXGuid out;
  out.Data1 = id.data1;
  out.Data2 = id.data2;
  out.Data3 = id.data3;
  std::memcpy(out.Data4, id.data4, sizeof out.Data4);
  return out;
}

plat::GUID ToPlatformGuid(const NXGuid& id) {
  plat::GUID out;
  out.data1 = id.Data1;
  out.data2 = id.Data2;
  out.data3 = id.Data3;
  std::memcpy(out.data4, id.Data4, sizeof out.data4);
  return out;
}

void GetDefaultDestination(NXGuid* id) {
  *id = NXGuid{};
  // The result can be ignored: a failed search leaves the id untouched, so the zeros set above
  // remain.
  FindDestinationByName(kCarrierDestinationName, id);
}

std::u16string DestinationNameOf(const NXGuid& id) {
  bool carrierExists = false;
  for (const plat::CONNMGR_DESTINATION_INFO& d : ListDestinations()) {
    if (ToAccountGuid(d.guid) == id) return d.szDescription;
    // Only noted here, not returned, because a later entry may still match the id and takes
    // precedence over this fallback.
    if (std::u16string_view(d.szDescription) == kCarrierDestinationName) carrierExists = true;
  }
  return carrierExists ? kCarrierDestinationName : u"";
}

bool FindDestinationByName(std::u16string_view name, NXGuid* id) {
  for (const plat::CONNMGR_DESTINATION_INFO& d : ListDestinations()) {
    if (std::u16string_view(d.szDescription) == name) {
      *id = ToAccountGuid(d.guid);
      return true;
    }
  }
  return false;
}
