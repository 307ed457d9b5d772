// A UTF-16LE text file read line by line (the template pad's file): lines
// end with CR LF, a last line without it is not read, and a line keeps at
// most 127 units. UI thread only, as any CFile.
#pragma once
#include "platform/framework/File.h"
#include "platform/framework/String.h"

class NXLineFile : public plat::CFile {
 public:
  static constexpr int kMaxLine = 127;

  // The next line without its CR LF; false at the end of the file.
  bool ReadLine(plat::CString& line);
};
