#include "ZTRefObj.h"

#include "ZTPlatform.h"

void ZTRefObj::increase() { ZT_atomic_inc(&m_refCount); }

void ZTRefObj::decrease() {
  if (ZT_atomic_dec(&m_refCount) == 0) delete this;
}
