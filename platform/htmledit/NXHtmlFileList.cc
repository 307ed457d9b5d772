/*
 * Looks up a message's files by reference or by path. Both lookups walk the list from the front
 * and compare without case, so the first match wins and an end iterator means none. References are
 * compared without their "cid:" scheme, paths as a whole.
 */
#include "platform/htmledit/NXHtmlFileList.h"

#include <algorithm>
#include <utility>

#include "platform/text/CaseFold.h"

namespace {

// Takes off one scheme only, so "cid:cid:a" becomes "cid:a". The result is a view into the
// argument and must not outlive it.
std::u16string_view WithoutCidScheme(std::u16string_view reference) {
  return NXHtmlFileList::isCid(reference) ? reference.substr(4) : reference;
}

// A template so that the const and non-const find share one search.
template <typename It>
It FindCid(It first, It last, std::u16string_view cid) {
  std::u16string_view id = WithoutCidScheme(cid);
  return std::find_if(first, last,
                      [&](const NXHtmlFile& f) { return plat::EqualNoCase(WithoutCidScheme(f.GetCid()), id); });
}

template <typename It>
It FindPath(It first, It last, std::u16string_view path) {
  return std::find_if(first, last, [&](const NXHtmlFile& f) { return plat::EqualNoCase(f.GetPath(), path); });
}

}  // namespace

NXHtmlFile::NXHtmlFile(std::u16string cid, std::u16string dispositionName, std::u16string saveName,
                       std::u16string path)
    : m_cid(std::move(cid)),
      m_dispositionName(std::move(dispositionName)),
      m_saveName(std::move(saveName)),
      m_path(std::move(path)) {}

NXHtmlFileList::iterator NXHtmlFileList::find(std::u16string_view cid) {
  return FindCid(m_files.begin(), m_files.end(), cid);
}
NXHtmlFileList::const_iterator NXHtmlFileList::find(std::u16string_view cid) const {
  return FindCid(m_files.begin(), m_files.end(), cid);
}
NXHtmlFileList::iterator NXHtmlFileList::findByPath(std::u16string_view path) {
  return FindPath(m_files.begin(), m_files.end(), path);
}
NXHtmlFileList::const_iterator NXHtmlFileList::findByPath(std::u16string_view path) const {
  return FindPath(m_files.begin(), m_files.end(), path);
}

bool NXHtmlFileList::isCid(std::u16string_view reference) {
  return reference.size() >= 4 && plat::EqualNoCase(reference.substr(0, 4), u"cid:");
}

// Duplicates are not checked: a second entry with the same reference is stored, but find keeps
// returning the earlier one.
void NXHtmlFileList::push_back(std::u16string cid, std::u16string dispositionName, std::u16string saveName,
                               std::u16string path) {
  m_files.emplace_back(std::move(cid), std::move(dispositionName), std::move(saveName), std::move(path));
}
