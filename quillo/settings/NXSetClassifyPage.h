// One classification rule: its name, the header it looks at, the keyword,
// the mail it applies to and the destination folder. Given the header
// values of a shown mail, the keyword follows the chosen header until the
// user edits it. The rule is written only when the sheet ends with OK.
// UI thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/framework/ListBoxCtrls.h"
#include "platform/framework/String.h"
#include "quillo/core/DataLayer.h"
#include "quillo/foundation/NXComEdit.h"
#include "quillo/foundation/NXScrollPage.h"
#include "quillo/foundation/NXStaticLine.h"

namespace plat {
class CWnd;
}

class NXSetClassifyPage : public NXScrollPage {
 public:
  static constexpr plat::UINT kTemplateId = 119;
  static constexpr int kNameId = 1047;
  static constexpr int kHeaderId = 1027;
  static constexpr int kKeywordId = 1050;
  static constexpr int kTargetId = 1132;
  static constexpr int kFolderLineId = 1131;
  static constexpr int kFolderButtonId = 1120;
  static constexpr int kMaxNameChars = 10;
  static constexpr int kMaxKeywordChars = 128;

  // Header values in the order To, From, Cc, subject, X-ML-name (or null);
  // `otherNames` the names of the other rules.
  NXSetClassifyPage(NXClassifyRule* rule, const std::vector<std::u16string>* headerValues,
                    const std::vector<std::u16string>* otherNames);

  NXComEdit m_nameEdit;
  plat::CComboBox m_headerCombo;
  NXComEdit m_keywordEdit;
  plat::CComboBox m_targetCombo;
  NXStaticLine m_folderLine;

  plat::CString m_name;
  plat::CString m_keyword;
  plat::CString m_headerField;
  int m_keywordFilling = 0;
  int m_headerIndex = 0;  // From, To, Cc, 件名, X-ML-name
  uint32_t m_folderId = 0;

  plat::BOOL OnInitDialog() override;
  plat::BOOL OnKillActive() override;
  void OnOK() override;
  void OnCancel() override;

 protected:
  void DoDataExchange(plat::CDataExchange* pDX) override;
  void OnHeaderCloseUp();
  void OnChooseFolder();
  DECLARE_MESSAGE_MAP()

 private:
  void FillKeyword();
  void ShowFolder();

  NXClassifyRule* m_rule;
  const std::vector<std::u16string>* m_headerValues;
  const std::vector<std::u16string>* m_otherNames;
};

// A new rule from a shown mail (header values To, From, Cc, subject,
// X-ML-name), added to the current account's rules after OK. True when
// added.
bool RunRuleFromMailSheet(plat::CWnd* parent, const std::vector<std::u16string>& headerValues);
