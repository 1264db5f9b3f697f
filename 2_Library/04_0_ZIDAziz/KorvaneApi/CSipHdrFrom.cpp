#include "CSipHdrFrom.h"

#include "BaseApi/IVMD5.h"
#include "BaseApi/RefObjImpl.h"
#include "BaseApi/VNew.h"
#include "CSipHdrTo.h"
#include "KorvaneLog.h"

bool CSipHdrFrom::CreateInstance(CSipHdrFrom** from) {
  if (!from) return false;
  *from = V_NEW(VRefObject<CSipHdrFrom>);
  if (!*from) {
    K_LOG(ERR, "Out of Memory");
    return false;
  }
  return true;
}

bool CSipHdrFrom::CreateToObject(CSipHdrTo** to) {
  if (!CSipHdrTo::CreateInstance(to)) return false;
  (*to)->put_NameAddress(m_nameAddress.Get());
  (*to)->put_Tag(TagObject());
  return true;
}

bool CSipHdrFrom::MD5Update(IVMD5* md5) {
  bool fed = m_nameAddress && m_nameAddress->MD5Update(md5);
  // What the tag object feeds, without making one.
  if (m_tag) {
    m_tag->MD5Update(md5);
  } else if (md5 && !m_tagText.IsEmpty()) {
    md5->Update(m_tagText.GetConstData());
  }
  return fed;
}
