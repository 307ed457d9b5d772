// The two signature texts of an account and the choice of the one added to
// new mail. The page edits the caller's texts and choice, and writes them
// back only when its sheet ends with OK. UI thread only.
#pragma once
#include <string>
#include <vector>

#include "quillo/foundation/NXComAreaSelectEdit.h"
#include "quillo/foundation/NXScrollPage.h"

// A signature field: copy and paste from the edit menu, tap-and-hold for
// that menu, taps ignored while an area is being selected.
class NXSignatureView : public NXComAreaSelectEdit {
 public:
  // Enter starts a new line of the text: it does not step the area
  // selection, which would swallow the typing that follows.
  bool Advance() override { return IsActive() && NXComAreaSelectEdit::Advance(); }

 protected:
  void OnLButtonDown(plat::UINT flags, plat::POINT pt);
  void OnEditCopy();
  void OnEditPaste();
  DECLARE_MESSAGE_MAP()
};

class NXSetAccountSignPage : public NXScrollPage {
 public:
  static constexpr plat::UINT kTemplateId = 118;
  static constexpr int kFirstViewId = 1063;
  static constexpr int kSecondViewId = 1064;
  static constexpr int kFirstChoiceId = 1083;
  static constexpr int kSecondChoiceId = 1085;
  static constexpr int kMaxChars = 4096;

  // `texts` holds the first and the second text (a missing one is empty);
  // `choice` 0 the first, 1 the second.
  NXSetAccountSignPage(std::vector<std::u16string>* texts, int* choice);

  NXSignatureView m_firstView;
  NXSignatureView m_secondView;

  plat::BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 protected:
  void DoDataExchange(plat::CDataExchange* pDX) override;

 private:
  std::vector<std::u16string>* m_texts;
  int* m_choice;
};
