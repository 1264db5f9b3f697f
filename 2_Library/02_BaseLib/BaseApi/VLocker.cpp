/*
 * Passes Lock and Unlock to the platform mutex, returning its results unchanged.
 */
#include "VLocker.h"

#include "QH_System.h"

VLocker::VLocker() { QH_SysMutexInit(&m_mutex); }

VLocker::~VLocker() { QH_SysMutexUninit(&m_mutex); }

int VLocker::Lock() { return QH_SysMutexLock(&m_mutex); }

int VLocker::Unlock() { return QH_SysMutexUnlock(&m_mutex); }
