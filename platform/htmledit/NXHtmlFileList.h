// The files of a message that an HTML body refers to: each picture or
// attachment written out for the message window, with the reference the body
// uses for it ("cid:..." or a Content-Location), the file name its
// Content-Disposition gives, the name it was saved under and its path.
// Plain values; not synchronised.
#pragma once
#include <cstddef>
#include <list>
#include <string>
#include <string_view>

#include "platform/htmledit/ScrivletApi.h"

class SCRIVLET_API NXHtmlFile {
 public:
  NXHtmlFile(std::u16string cid, std::u16string dispositionName, std::u16string saveName, std::u16string path);

  const std::u16string& GetPath() const { return m_path; }
  const std::u16string& GetCid() const { return m_cid; }

 private:
  std::u16string m_cid;
  std::u16string m_dispositionName;
  std::u16string m_saveName;
  std::u16string m_path;
};

class SCRIVLET_API NXHtmlFileList {
 public:
  using iterator = std::list<NXHtmlFile>::iterator;
  using const_iterator = std::list<NXHtmlFile>::const_iterator;

  iterator begin() { return m_files.begin(); }
  iterator end() { return m_files.end(); }
  const_iterator begin() const { return m_files.begin(); }
  const_iterator end() const { return m_files.end(); }

  // The entry whose reference matches cid, else end(). References are
  // written "cid:<id>" by some callers and as the bare id by others, so one
  // leading "cid:" is taken off both sides and the rest compared without case.
  iterator find(std::u16string_view cid);
  const_iterator find(std::u16string_view cid) const;
  // The entry with this path (compared without case, as the device's file
  // system does), else end().
  iterator findByPath(std::u16string_view path);
  const_iterator findByPath(std::u16string_view path) const;

  // True for a text that begins with "cid:" in any case.
  static bool isCid(std::u16string_view reference);

  void push_back(std::u16string cid, std::u16string dispositionName, std::u16string saveName,
                 std::u16string path);
  iterator erase(iterator it) { return m_files.erase(it); }
  void clear() { m_files.clear(); }
  size_t size() const { return m_files.size(); }

 private:
  std::list<NXHtmlFile> m_files;
};
