#include "sappend.h"

#include "KorvanePut.h"

#include <stdio.h>
#include <string.h>

int sappend(char* at, uint32_t number) { return korvane::PutNumber(at, 0, number); }
