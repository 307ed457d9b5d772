/*
 * Passes caption, parent and first page to the base, then installs a title carrying the account's
 * name.
 */
#include "quillo/settings/NXSetAccountPropertySheet.h"

NXSetAccountPropertySheet::NXSetAccountPropertySheet(plat::UINT captionId, const std::u16string& accountName,
                                                     plat::CWnd* parent, plat::UINT firstPage)
    : NXTitledPropertySheet(captionId, parent, firstPage) {
  InstallTitleHook(u"設定：" + accountName);
}
