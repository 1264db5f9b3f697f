// Writers of the library build their text by advancing a write position by what these
// return. Any thread; the caller provides the room.
#ifndef KORVANEAPI_SAPPEND_H
#define KORVANEAPI_SAPPEND_H

#include <stdint.h>

// Copies text and a NUL to at; the characters copied (0 for null, nothing written then).
int sappend(char* at, const char* text);
// Writes the number in decimal with a NUL; the characters written.
int sappend(char* at, uint32_t number);

#endif
