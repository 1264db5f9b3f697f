// Non-fatal checks of the base library: a failed check writes "<ASSERT> exp:..." with the
// source position to the Android log (error priority, tag "ZIDAZIZ") and execution goes on.
// Any thread.
#ifndef BASEAPI_VASSERT_H
#define BASEAPI_VASSERT_H

// Writes one assertion line for the expression text at file(line). Cold: every failed-check
// branch is laid out away from the code around it (checks sit inside the hot inline helpers).
__attribute__((cold)) void V_AssertLine(const char* exp, const char* file, int line);

// Checks cond; the line names the given text (for checks whose text is fixed elsewhere).
#define V_ASSERT_EXP(cond, text) ((cond) ? (void)0 : V_AssertLine((text), __FILE__, __LINE__))
// Checks cond; the line names the expression as written.
#define V_ASSERT(cond) V_ASSERT_EXP(cond, #cond)

#endif
