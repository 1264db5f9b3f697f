#include "QH_System.h"

// The Java side starts nothing on request in this system; the hook only answers success.
QX_C_API int native_ExecuteApp(const char* intentAction, const char* arg) {
  return 0;
}
