// The framework's root class and its runtime class records: a class that
// declares a record can be asked IsKindOf, and one made with
// DECLARE_DYNCREATE can be created from its record. Records are constant
// data; everything here is thread-safe.
#pragma once
#include <cstddef>

namespace plat {

class CObject;

struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  const CRuntimeClass* m_pBaseClass;
  CObject* (*m_pfnCreateObject)();  // null unless DECLARE_DYNCREATE

  // True for this class and every class derived from it.
  bool IsDerivedFrom(const CRuntimeClass* base) const;
  // A new object of the class, or null when it has no creator.
  CObject* CreateObject() const;
};

class CObject {
 public:
  static const CRuntimeClass classCObject;
  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  bool IsKindOf(const CRuntimeClass* cls) const;

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

}  // namespace plat

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                     \
 public:                                                \
  static const ::plat::CRuntimeClass class##class_name; \
  const ::plat::CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static ::plat::CObject* CreateObject();

#define IMPLEMENT_RUNTIMECLASS_(class_name, base_name, creator)                                             \
  const ::plat::CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), \
                                                               RUNTIME_CLASS(base_name), creator};           \
  const ::plat::CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_name) IMPLEMENT_RUNTIMECLASS_(class_name, base_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_name)                         \
  ::plat::CObject* class_name::CreateObject() { return new class_name; } \
  IMPLEMENT_RUNTIMECLASS_(class_name, base_name, &class_name::CreateObject)
