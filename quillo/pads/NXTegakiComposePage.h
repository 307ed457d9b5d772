// The handwritten compose page: To and subject fields above the canvas, the
// pen, eraser, colour and width tools, one undo and redo step, a picture
// file to draw on, and addresses picked from the contacts. When the window
// stores the message the page writes the canvas as a JPEG file in
// "\Application Data\Volatile\" and makes it the record's first handwritten
// image; after the store it deletes the file again. UI thread only.
#pragma once
#include <string>

#include "platform/framework/String.h"
#include "platform/time/Time.h"
#include "quillo/pads/NXBasePictureCanvasPage.h"

// The canvas page's commands.
inline constexpr plat::UINT ID_NX_SAVETEGAKIIMAGE = 40051;
inline constexpr plat::UINT ID_NX_LOADPICTURE = 40052;
inline constexpr plat::UINT ID_NX_ERASER = 40159;
inline constexpr plat::UINT ID_NX_CLEARCANVAS = 40179;
inline constexpr plat::UINT ID_NX_UNDOCANVAS = 40180;
inline constexpr plat::UINT ID_NX_REDOCANVAS = 40181;
inline constexpr plat::UINT ID_NX_PEN = 40190;
inline constexpr plat::UINT ID_NX_PENCOLOR = 40191;
inline constexpr plat::UINT ID_NX_PENWIDTH2 = 40192;
inline constexpr plat::UINT ID_NX_PENWIDTH5 = 40193;
inline constexpr plat::UINT ID_NX_PENWIDTH10 = 40194;
inline constexpr plat::UINT kCanvasCmdReplaceAddress = 40152;
inline constexpr plat::UINT kCanvasCmdAreaSelect = 40124;
inline constexpr plat::UINT kCanvasCmdDeleteChar = 40092;

inline constexpr plat::UINT kTegakiMenuBar = 182;
inline constexpr plat::UINT kTegakiPopupMenu = 141;

// Texts of the handwritten page.
inline constexpr uint32_t kTegakiTooManyAddresses = 20112;   // "%s": the limit
inline constexpr uint32_t kNoAddressInField = 20068;
inline constexpr uint32_t kBadAddressText = 20155;
inline constexpr uint32_t kLoadOverDrawingQuestion = 20169;
inline constexpr uint32_t kClearCanvasQuestion = 20170;
inline constexpr uint32_t kPictureUnreadable = 20174;
inline constexpr uint32_t kNoMemoryToRotate = 20175;
inline constexpr uint32_t kAreaSelectBegin = 20027;
inline constexpr uint32_t kAreaSelectEnd = 20028;

inline constexpr char16_t kHandwrittenNotice[] = u"このメッセージには「手書きメール」が添付されています。";
inline constexpr char16_t kVolatileFolder[] = u"\\Application Data\\Volatile\\";
// Turning a picture needs more than this much free physical memory.
inline constexpr uint64_t kRotateMemoryFloor = 0x300000;
inline constexpr size_t kMaxToAddresses = 64;

class NXTegakiComposePage : public NXBasePictureCanvasPage {
 public:
  explicit NXTegakiComposePage(NXComposeData* data);
  ~NXTegakiComposePage() override;

  plat::BOOL OnActivatePage() override;
  plat::BOOL OnDeactivatePage() override;
  void LoadPopupMenu() override;
  plat::BOOL SaveTegakiImage() override;
  plat::BOOL CommitPage(plat::BOOL active, NXToolPage* toolPage) override;
  plat::BOOL StoreFields(plat::BOOL check) override;
  void FocusFirstField(plat::BOOL focus) override;
  void SetValidateOnExchange(plat::BOOL validate) override { m_validateOnExchange = validate != plat::FALSE; }
  void SetPenStateDisplay(CStateDisplayTegakiBar* bar, NXTegakiPenState* pen) override;
  void DeleteTempImage() override;
  void FocusFromToolButtons() override;
  void EnforceLimits() override;

  plat::BOOL OnInitDialog() override;
  plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
  void DoDataExchange(plat::CDataExchange* dx) override;

  // The file the last save wrote; empty when there is none to delete.
  const std::u16string& PicturePath() const { return m_picturePath; }
  // The Volatile path a save at this local time is named after.
  static std::u16string PictureNameFor(const plat::SYSTEMTIME& t);
  // Empty when the To field is fine, else what is wrong with it.
  plat::CString CheckAddressField();

 protected:
  void OnPen();
  void OnEraser();
  void OnPenColour();
  void OnPenWidth(plat::UINT id);
  void OnClear();
  void OnUndo();
  void OnRedo();
  void OnLoadPicture();
  void OnSendFromPage();
  void OnAddAddress();
  void OnReplaceAddress();
  void OnAreaSelect();
  void OnCut();
  void OnPaste();
  void OnDeleteChar();
  void OnUpdatePen(plat::CCmdUI* ui);
  void OnUpdateEraser(plat::CCmdUI* ui);
  void OnUpdatePenWidth(plat::CCmdUI* ui);
  void OnUpdateUndo(plat::CCmdUI* ui);
  void OnUpdateRedo(plat::CCmdUI* ui);
  void OnUpdateAddAddress(plat::CCmdUI* ui);
  void OnUpdateAreaSelect(plat::CCmdUI* ui);
  void OnUpdatePaste(plat::CCmdUI* ui);
  void OnUpdateDeleteChar(plat::CCmdUI* ui);
  void OnPaint();
  void OnTimer(plat::UINT_PTR id);
  plat::LRESULT OnFieldWarning(plat::WPARAM, plat::LPARAM);
  void OnToFieldKillFocus();
  DECLARE_MESSAGE_MAP()

 private:
  void RefreshBar();
  // The rotation dialog for a picture just loaded; the angle chosen turns
  // it when memory allows.
  void OfferRotation(const std::u16string& path);
  bool ToFieldHasRoom();

  // Checked unless an orderly close stores what there is.
  bool m_validateOnExchange = true;
  std::u16string m_picturePath;
  plat::CString m_pendingWarning;
  CStateDisplayTegakiBar* m_bar = nullptr;
  NXTegakiPenState* m_pen = nullptr;
  bool m_waitCursor = false;
  plat::HCURSOR m_oldCursor = nullptr;
};
