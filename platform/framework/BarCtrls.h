// Framework wrappers of the scroll-bar control and the progress bar:
// CScrollBar and CProgressCtrl.
#pragma once
#include "platform/framework/Wnd.h"

namespace plat {

struct SCROLLINFO;

class CScrollBar : public CWnd {
  DECLARE_DYNAMIC(CScrollBar)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetScrollPos() const;
  int SetScrollPos(int pos, BOOL redraw = TRUE);
  void GetScrollRange(int* minPos, int* maxPos) const;
  void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE);
  void ShowScrollBar(BOOL show = TRUE);
  BOOL EnableScrollBar(UINT arrows);
  BOOL SetScrollInfo(SCROLLINFO* info, BOOL redraw = TRUE);
  BOOL GetScrollInfo(SCROLLINFO* info, UINT mask) const;
  // The highest position the bar can take: max - page + 1 (or max).
  int GetScrollLimit() const;
};

class CProgressCtrl : public CWnd {
  DECLARE_DYNAMIC(CProgressCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void SetRange(short lower, short upper);
  void SetRange32(int lower, int upper);
  void GetRange(int& lower, int& upper) const;
  int GetPos() const;
  int SetPos(int pos);      // the previous position
  int OffsetPos(int delta);  // the previous position
  int SetStep(int step);    // the previous step
  int StepIt();             // the previous position
};

}  // namespace plat
