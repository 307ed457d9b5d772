// Menus and dialog templates from resources: LoadMenuW, and the dialog
// template source that CreateDialogParamW and DialogBoxParamW ask. This file
// is compiled into every user of platform_resources, so the source is
// installed whichever resource calls a program makes.
#include <utility>

#include "platform/errors/LastError.h"
#include "platform/resources/ResourceModule_format.h"
#include "platform/resources/Resources.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Menu.h"

namespace plat {
namespace {

// Turns menu and dialog resources into the templates that the window layer builds from. Both paths
// find the entry, take its bytes and size through the same handle, decode them into the res types
// and carry the fields over. A missing resource keeps the last error of the look-up; one that does
// not decode sets ERROR_RESOURCE_DATA_NOT_FOUND.
std::vector<MenuTemplateItem> ToTemplate(const std::vector<res::MenuItem>& items) {
  std::vector<MenuTemplateItem> out;
  for (const res::MenuItem& m : items) {
    MenuTemplateItem t;
    t.flags = m.flags;
    t.id = m.id;
    t.text = m.text;
    // An item without children gets an empty list, which ends the recursion.
    t.items = ToTemplate(m.items);
    out.push_back(std::move(t));
  }
  return out;
}

bool DialogFromResources(HINSTANCE module, const char16_t* name, DialogTemplate* out) {
  const void* bytes = nullptr;
  HRSRC r = FindResourceW(module, name, RT_DIALOG);
  if (!r || !(bytes = LockResource(LoadResource(module, r)))) return false;
  res::Dialog d;
  // *out is written only after the decode succeeds, so a failed call leaves the caller's template
  // as it was.
  if (!res::DecodeDialog(static_cast<const uint8_t*>(bytes), SizeofResource(module, r), &d)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  *out = DialogTemplate{};
  out->style = d.style;
  out->exStyle = d.exStyle;
  out->x = d.x;
  out->y = d.y;
  out->cx = d.cx;
  out->cy = d.cy;
  out->caption = std::move(d.caption);
  out->pointSize = d.pointSize;
  out->weight = d.weight;
  out->italic = d.italic != 0;
  out->faceName = std::move(d.faceName);
  out->items.reserve(d.items.size());
  for (res::DialogItem& c : d.items) {
    DialogItemTemplate item;
    item.style = c.style;
    item.exStyle = c.exStyle;
    item.x = c.x;
    item.y = c.y;
    item.cx = c.cx;
    item.cy = c.cy;
    item.id = c.id;
    item.className = std::move(c.className);
    item.text = std::move(c.text);
    out->items.push_back(std::move(item));
  }
  return true;
}

// Exists for its initialiser alone, which runs during static initialisation; nothing reads the
// value.
[[maybe_unused]] const bool kInstalled = [] {
  SetDialogTemplateSource(DialogFromResources);
  return true;
}();

}  // namespace

HMENU LoadMenuW(HINSTANCE module, const char16_t* name) {
  HRSRC r = FindResourceW(module, name, RT_MENU);
  const void* bytes = r ? LockResource(LoadResource(module, r)) : nullptr;
  if (!bytes) return nullptr;
  std::vector<res::MenuItem> items;
  if (!res::DecodeMenu(static_cast<const uint8_t*>(bytes), SizeofResource(module, r), &items)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return CreateMenuFromTemplate(ToTemplate(items));
}

bool LoadDialogTemplate(HINSTANCE module, const char16_t* name, DialogTemplate* out) {
  // A null out gives false without touching the last error.
  return out && DialogFromResources(module, name, out);
}

}  // namespace plat
