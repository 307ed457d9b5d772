// Framework exceptions: thrown as pointers, freed by the catcher with
// Delete(). TRY / CATCH / AND_CATCH / END_CATCH and CATCH_ALL /
// AND_CATCH_ALL / END_CATCH_ALL; CATCH_ALL also catches what is not a
// framework exception (a failed allocation arrives as a CMemoryException),
// so a guard round foreign code holds whatever that code throws.
#pragma once
#include "platform/framework/Object.h"
#include "platform/windows/WinTypes.h"

namespace plat {

class CException : public CObject {
  DECLARE_DYNAMIC(CException)
 public:
  CException() = default;
  void Delete() { delete this; }
  // The reason as text (cut at capacity - 1, terminated); FALSE when none.
  virtual BOOL GetErrorMessage(char16_t* buffer, UINT capacity, UINT* helpContext = nullptr) const;
};

class CMemoryException : public CException {
  DECLARE_DYNAMIC(CMemoryException)
};
class CNotSupportedException : public CException {
  DECLARE_DYNAMIC(CNotSupportedException)
};
class CResourceException : public CException {
  DECLARE_DYNAMIC(CResourceException)
};
// A failed data exchange (the user was told already).
class CUserException : public CException {
  DECLARE_DYNAMIC(CUserException)
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowResourceException();
[[noreturn]] void AfxThrowUserException();
// Inside a catch (...): the exception being handled as a framework exception
// (a new one for a foreign exception); the caller Deletes it.
CException* AfxCurrentException_();

}  // namespace plat

#define TRY try
#define CATCH(class_name, e) catch (class_name * e)
#define AND_CATCH(class_name, e) catch (class_name * e)
#define END_CATCH
#define CATCH_ALL(e) \
  catch (...) {      \
    ::plat::CException* e = ::plat::AfxCurrentException_();
#define AND_CATCH_ALL(e) CATCH_ALL(e)
#define END_CATCH_ALL }
#define THROW(e) throw e
#define THROW_LAST() throw
