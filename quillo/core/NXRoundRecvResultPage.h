// The round receive's result: one line per account (at most ten) with its
// name and what its receive gave; two columns in landscape.
#pragma once
#include <memory>
#include <vector>

#include "quillo/core/TransferRuns.h"
#include "quillo/foundation/NXScrollPage.h"
#include "quillo/foundation/NXStaticLine.h"

// A name and a result side by side; the name gives way (ellipsis) so the
// result always shows whole.
class NXStaticResult : public plat::CWnd {
 public:
  void SetTexts(const char16_t* name, const char16_t* result);
  void Relayout();

 protected:
  void OnSize(plat::UINT type, int cx, int cy);
  void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  std::unique_ptr<NXStaticLine> m_name;
  std::unique_ptr<NXStaticLine> m_result;
  plat::SIZE m_nameSize{};
  plat::SIZE m_resultSize{};
};

class NXRoundRecvResultPage : public NXScrollPage {
 public:
  NXRoundRecvResultPage();

  std::vector<NXRoundRecvResult> m_results;

  plat::BOOL OnInitDialog() override;

 protected:
  void DoDataExchange(plat::CDataExchange* pDX) override;
  void OnSize(plat::UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  static constexpr int kLines = 10;
  NXStaticResult m_lines[kLines];
  int m_portrait = -1;
  bool m_layoutPending = false;
};
