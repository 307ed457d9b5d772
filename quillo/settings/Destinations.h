// The network destinations an account may name, as the Connection Manager
// lists them, looked up by id or by description. UI thread.
#pragma once
#include <string>
#include <vector>

#include "corvane/store/NXAccountInfoInterface.h"
#include "platform/connmgr/ConnMgr.h"

// The carrier's own destination, which new accounts use.
inline constexpr char16_t kCarrierDestinationName[] = u"センタ名称設定";

// Every destination in the Connection Manager's order.
std::vector<plat::CONNMGR_DESTINATION_INFO> ListDestinations();
// The id of the first destination named "センタ名称設定"; all zero when none.
void GetDefaultDestination(NXGuid* id);
// The description of the first destination with this id; when none has it,
// "センタ名称設定" if that destination exists, else empty.
std::u16string DestinationNameOf(const NXGuid& id);
// The id of the first destination with exactly this description; false
// when none has it.
bool FindDestinationByName(std::u16string_view name, NXGuid* id);

NXGuid ToAccountGuid(const plat::GUID& id);
plat::GUID ToPlatformGuid(const NXGuid& id);
