/*
 * Gives the framework exceptions their runtime class data, a default message answer and throwing
 * helpers, and turns whatever a catch (...) holds into a CException pointer by rethrowing it and
 * sorting it by type.
 */
#include "platform/framework/Exceptions.h"

#include <new>

namespace plat {

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CResourceException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)

BOOL CException::GetErrorMessage(char16_t* buffer, UINT capacity, UINT* helpContext) const {
  if (helpContext) *helpContext = 0;
  if (buffer && capacity) buffer[0] = 0;
  return FALSE;
}

void AfxThrowMemoryException() { throw new CMemoryException; }
void AfxThrowNotSupportedException() { throw new CNotSupportedException; }
void AfxThrowResourceException() { throw new CResourceException; }
void AfxThrowUserException() { throw new CUserException; }

CException* AfxCurrentException_() {
  try {
    // Works only while an exception is being handled: with none, a bare throw ends the program
    // through std::terminate.
    throw;
  } catch (CException* e) {
    return e;
  } catch (const std::bad_alloc&) {
    return new CMemoryException;
  } catch (...) {
    return new CException;
  }
}

}  // namespace plat
