// Opens and saves HTML mail templates (".ruz") through the program's file
// explorer. Saving checks the typed name; opening loads the chosen template
// into a record of its own, refuses one too large, trims its pictures and
// attachments to what a mail may carry, and shows it in the preview, where
// the user takes it. UI thread only; modal.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "quillo/foundation/NXFileExplorerDlg.h"

struct NXComposeData;

inline constexpr char16_t kTemplateFolder[] = u"\\My Documents\\テンプレート";
inline constexpr char16_t kTemplateExtension[] = u".ruz";
inline constexpr uint64_t kMaxTemplateFileBytes = 153600;
inline constexpr size_t kMaxTemplateHtmlBytes = 10240;  // in the device code page
inline constexpr uint64_t kMaxTemplatePictureBytes = 92160;
inline constexpr size_t kMaxTemplatePictures = 20;
inline constexpr size_t kMaxTemplateAttachments = 20;

// Messages.
inline constexpr plat::UINT kTemplateBadName = 20197;
inline constexpr plat::UINT kTemplateTooLarge = 20198;
inline constexpr plat::UINT kTemplateTrimmed = 20199;
inline constexpr plat::UINT kTemplateUnreadable = 20207;

class NXTemplateFileDlg : public NXFileExplorerDlg {
 public:
  NXTemplateFileDlg();
  ~NXTemplateFileDlg() override;

  // Runs the explorer in `startFolder` to open (save false) or save a
  // template. On OK *path is the chosen file (".ruz" appended to a saved
  // name that lacks it in any case) and the result is 1; else the
  // explorer's result. After opening, Record() holds the template.
  int Run(plat::HWND owner, const std::u16string& startFolder, std::u16string* path, bool save);
  NXComposeData* Record() { return m_record.get(); }

  // Save: a name with a forbidden character keeps the dialog open (20197).
  void OnOK() override;
  // Open: a chosen template is loaded, checked, trimmed and previewed.
  void OpenSelectedFolder() override;

  // The typed name without a trailing ".ruz" (any case) holds no control
  // character, 127 nor any of "*,./:;<=>?\^`{|}.
  static bool IsValidTemplateName(std::u16string_view name);
  // Keeps the GIF, JPEG and PNG pictures among the first 20 while their files
  // total at most 92160 bytes, and the first 20 attachments. True when
  // anything was removed.
  static bool TrimTemplate(NXComposeData* record);
  // The HTML text takes at most 10240 bytes in the device code page.
  static bool HtmlFits(const std::u16string& html);

 protected:
  // Loads, checks, trims and previews the file; true when the user took it.
  bool OpenTemplate(const std::u16string& path);

  bool m_save = false;
  std::unique_ptr<NXComposeData> m_record;
};

// How a template save ended.
enum class TemplateSaveResult {
  kSaved,
  kFailed,    // not written; shown by the data layer
  kTooLarge,  // over 153600 bytes; nothing written
};
// Writes the record as a template beside `path`, checks the size, and only
// then replaces the file at `path`. Whatever was at `path` stays unless the
// new template was saved.
TemplateSaveResult SaveTemplateFile(NXComposeData* record, const std::u16string& path);
