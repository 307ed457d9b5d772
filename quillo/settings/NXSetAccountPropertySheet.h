// The sheet of one account: the main, detail and action pages, captioned by
// message 20082 and titled "設定：<account name>". UI thread only.
#pragma once
#include <string>

#include "quillo/foundation/NXSinglePropertySheet.h"

class NXSetAccountPropertySheet : public NXTitledPropertySheet {
 public:
  NXSetAccountPropertySheet(plat::UINT captionId, const std::u16string& accountName, plat::CWnd* parent = nullptr,
                            plat::UINT firstPage = 0);
};
