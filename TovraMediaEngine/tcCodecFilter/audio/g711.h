// ITU-T G.711 sample conversions (A-law on 13-bit, µ-law on 14-bit magnitudes, segment form),
// used by the G.711 codec filters. Free functions, any thread. Each law is looked up in tables
// built at compile time from the segment form.
#ifndef QX_G711_H
#define QX_G711_H

#include <stdint.h>

uint8_t linear2alaw(int pcm);
uint8_t linear2ulaw(int pcm);
int16_t alaw2linear(uint8_t a);
int16_t ulaw2linear(uint8_t u);
uint8_t alaw2ulaw(uint8_t a);
uint8_t ulaw2alaw(uint8_t u);

// A frame at a time: pcm holds count host-order 16-bit samples, at any alignment.
void linear2alawFrame(const void* pcm, uint8_t* out, unsigned count);
void linear2ulawFrame(const void* pcm, uint8_t* out, unsigned count);
void alaw2linearFrame(const uint8_t* in, void* pcm, unsigned count);
void ulaw2linearFrame(const uint8_t* in, void* pcm, unsigned count);

#endif
