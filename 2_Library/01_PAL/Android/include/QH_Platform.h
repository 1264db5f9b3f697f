// The QH_* platform layer of the IMS side: everything the base library needs of the operating
// system. Functions are plain C, exported unmangled; see each group's header for threads.
#ifndef QH_PLATFORM_H
#define QH_PLATFORM_H

#include "QH_File.h"
#include "QH_Memory.h"
#include "QH_Net.h"
#include "QH_Property.h"
#include "QH_System.h"
#include "QH_Text.h"
#include "QH_Thread.h"
#include "QH_Time.h"
#include "QH_Types.h"

#endif
