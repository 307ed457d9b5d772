/*
 * Runs one of the pads modally and keeps its result as text. CreateInputPad picks the pad, and the
 * two GetInputString forms read m_input afterwards, as wide text or as code page bytes. m_input is
 * replaced only when a pad ends with IDOK, so after a cancelled or failed run it still holds the
 * earlier string.
 */
#include "quillo/pads/CInputPad.h"

#include <memory>
#include <string>

#include "platform/framework/WinApp.h"
#include "platform/resources/Resources.h"
#include "platform/text/CodePage.h"
#include "platform/windows/Session.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/pads/CPictureCharPad.h"
#include "quillo/pads/CTemplateDlg.h"

using namespace plat;

namespace {

constexpr uint32_t kTemplateUnreadable = 20209;
constexpr UINT kProgramTitle = 57344;

// Falls back on the string resource when there is no application object.
std::u16string ApplicationTitle() {
  if (CWinApp* app = AfxGetApp()) return std::u16string(app->m_pszAppName.GetString());
  char16_t title[128];
  const int length = LoadStringW(nullptr, kProgramTitle, title, 128);
  return std::u16string(title, static_cast<size_t>(length));
}

}  // namespace

CInputPad::CInputPad() = default;
CInputPad::CInputPad(const CInputPad& other) = default;
CInputPad::~CInputPad() = default;
CInputPad& CInputPad::operator=(const CInputPad& other) = default;

int CInputPad::CreateInputPad(e_pad_type type, CWnd* target) {
  const CString folder = GetModulePath();
  switch (type) {
    // If the folder is unknown, this is the bare file name.
    case e_pad_facemark: return CreateTemplateInputPad(target, (folder + u"FaceMark.pad").GetString());
    case e_pad_picturechar:
    case e_pad_webpictchar: {
      std::unique_ptr<CPictCharPadBase> pad;
      if (type == e_pad_picturechar) pad = std::make_unique<CPictureCharPad>();
      else pad = std::make_unique<CWebPictCharPad>();
      // Must come before DoModal, which returns only once the pad has closed.
      pad->SetTarget(target);
      if (pad->DoModal() != IDOK) return FALSE;
      const char16_t code = pad->GetCurrentCode();
      // A code of 0 means an empty string, and the call still returns TRUE.
      m_input = code ? CString(&code, 1) : CString();
      return TRUE;
    }
    default: return FALSE;
  }
}

int CInputPad::CreateTemplateInputPad(CWnd* target, const char16_t* path) {
  CTemplateDlg dialog;
  if (!dialog.LoadTemplateFile(path)) {
    ShowMessageBox(nullptr, LoadResourceText(kTemplateUnreadable), ApplicationTitle(), MB_OK);
    return FALSE;
  }
  dialog.SetTarget(target);
  if (dialog.DoModal() != IDOK) return FALSE;
  m_input = dialog.GetSelectedText();
  return TRUE;
}

CString CInputPad::GetModulePath() {
  char16_t path[261] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, 261);
  // A path too long for the buffer is cut and reported as 261, so that length counts as unknown
  // too.
  if (length == 0 || length > 260) return CString();
  const std::u16string_view full(path, length);
  const size_t slash = full.rfind(u'\\');
  if (slash == std::u16string_view::npos) return CString();
  return CString(path, static_cast<int>(slash + 1));
}

CString CInputPad::GetInputString() { return m_input; }

int CInputPad::GetInputString(char* buffer, int size) {
  if (!buffer || size < 1) return 0;
  const std::u16string_view wide(m_input.GetString(), static_cast<size_t>(m_input.GetLength()));
  std::string bytes;
  if (!wide.empty()) {
    // The first call only measures. The length is passed explicitly, so no NUL is counted.
    const int needed = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    if (needed > 0) {
      bytes.resize(static_cast<size_t>(needed));
      WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), needed, nullptr,
                          nullptr);
    }
  }
  // Whole characters only: a double-byte one that does not fit is left out.
  size_t kept = 0;
  while (kept < bytes.size()) {
    // Three double-byte characters with size 6 keep 4 bytes, as 4 + 2 exceeds the 5 left beside
    // the NUL. A lead byte at the very end counts as one byte.
    const size_t width = IsDBCSLeadByte(static_cast<uint8_t>(bytes[kept])) && kept + 1 < bytes.size() ? 2 : 1;
    if (kept + width > static_cast<size_t>(size - 1)) break;
    kept += width;
  }
  bytes.copy(buffer, kept);
  // copy adds no terminator; kept is at most size - 1, so this index is within the buffer.
  buffer[kept] = '\0';
  return static_cast<int>(kept);
}
