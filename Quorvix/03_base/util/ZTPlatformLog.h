// Failure lines of the platform functions: the fixed text naming the call, then the system's
// text for the error number, both through ZT_log_out. Internal to the runtime.
#ifndef ZT_PLATFORM_LOG_H
#define ZT_PLATFORM_LOG_H

void ZTPalLogFailure(const char* fixedText, int errnum);

// One line to the system log under the runtime's tag at this Android priority.
void ZTLogOutAt(int priority, const char* text);

#endif
