#include "CSipHdrTo.h"

#include "BaseApi/RefObjImpl.h"
#include "BaseApi/VNew.h"
#include "CSipHdrFrom.h"
#include "KorvaneLog.h"

bool CSipHdrTo::CreateInstance(CSipHdrTo** to) {
  if (!to) return false;
  *to = V_NEW(VRefObject<CSipHdrTo>);
  if (!*to) {
    K_LOG(ERR, "Out of Memory");
    return false;
  }
  return true;
}

bool CSipHdrTo::CreateFromObject(CSipHdrFrom** from) {
  if (!CSipHdrFrom::CreateInstance(from)) return false;
  (*from)->put_NameAddress(m_nameAddress.Get());
  (*from)->put_Tag(TagObject());
  return true;
}

bool CSipHdrTo::MD5Update(IVMD5* md5) { return m_nameAddress && m_nameAddress->MD5Update(md5); }
