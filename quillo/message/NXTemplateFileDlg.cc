#include "quillo/message/NXTemplateFileDlg.h"

#include "quillo/core/NXComposeData.h"

using namespace plat;

NXTemplateFileDlg::NXTemplateFileDlg() : m_record(std::make_unique<NXComposeData>()) {}
NXTemplateFileDlg::~NXTemplateFileDlg() = default;
int NXTemplateFileDlg::Run(HWND, const std::u16string&, std::u16string*, bool save) {
  m_save = save;
  return 2;
}
void NXTemplateFileDlg::OnOK() { NXFileExplorerDlg::OnOK(); }
void NXTemplateFileDlg::OpenSelectedFolder() { NXFileExplorerDlg::OpenSelectedFolder(); }
bool NXTemplateFileDlg::IsValidTemplateName(std::u16string_view) { return true; }
bool NXTemplateFileDlg::TrimTemplate(NXComposeData*) { return false; }
bool NXTemplateFileDlg::HtmlFits(const std::u16string&) { return true; }
bool NXTemplateFileDlg::OpenTemplate(const std::u16string&) { return false; }
TemplateSaveResult SaveTemplateFile(NXComposeData*, const std::u16string&) { return TemplateSaveResult::kFailed; }
