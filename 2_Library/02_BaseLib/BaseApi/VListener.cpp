#include "BaseApi/VListener.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"

VListener::VListener() : m_id(IBaseApi::GetBaseFactory()->GetListenerManager()->Add(this)) {}

VListener::VListener(const VListener&) : VListener() {}

VListener::~VListener() { IBaseApi::GetBaseFactory()->GetListenerManager()->Remove(m_id); }
