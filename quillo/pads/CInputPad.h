// The one way into the input pads: the face-mark pad, the pictogram pad and
// the web pictogram pad, each run modally and sending every choice at once
// to a target window (WM_NX_PADINPUT). Exported by name from the program.
// UI thread only.
#pragma once
#include "platform/framework/String.h"
#include "platform/framework/Wnd.h"

class __attribute__((visibility("default"))) CInputPad {
 public:
  enum e_pad_type : int {
    e_pad_facemark = 1,     // the template pad on "FaceMark.pad" beside the program
    e_pad_picturechar = 2,  // the pictogram pad
    e_pad_webpictchar = 6,  // the web pictogram pad
  };

  CInputPad();
  CInputPad(const CInputPad& other);
  ~CInputPad();
  CInputPad& operator=(const CInputPad& other);

  // Runs the pad of that type with `target` (may be null: nothing is sent)
  // receiving the choices. TRUE when the pad ended with OK and the input
  // string was set; the pads of this program end as cancelled, so FALSE.
  // Other types: FALSE, nothing shown.
  int CreateInputPad(e_pad_type type, plat::CWnd* target);
  plat::CString GetInputString();
  // The input string in the device's code page, cut at a character boundary
  // to fit `size` bytes with its NUL; the bytes copied. Size below 1 (or no
  // buffer): nothing copied, 0.
  int GetInputString(char* buffer, int size);

 private:
  int CreateTemplateInputPad(plat::CWnd* target, const char16_t* path);
  // The program file's folder with its trailing backslash; empty when unknown.
  plat::CString GetModulePath();

  plat::CString m_input;
};
