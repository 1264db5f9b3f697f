// Picture size of an H.264 sequence parameter set (ITU-T H.264 7.3.2.1.1), read from the
// bytes a peer signals in sprop-parameter-sets. The input is outside data: every read is
// bounded by the buffer.
#ifndef SDPNEGOTIATORAPI_AVCSPS_H
#define SDPNEGOTIATORAPI_AVCSPS_H

#include <stdint.h>

// Reads a byte buffer most significant bit first. Bits asked for past the end read as 0 and
// mark the reader as failed.
class ABitReader {
 public:
  ABitReader(const unsigned char* data, unsigned size);

  uint32_t getBits(unsigned n);
  void skipBits(unsigned n);
  // Pushes n bits (at most the room left in the reservoir) back in front of the next ones.
  void putBits(uint32_t value, unsigned n);
  unsigned numBitsLeft() const;
  const unsigned char* data() const;
  bool failed() const { return m_failed; }
  // A code that cannot be read ends the reading too.
  void fail() { m_failed = true; }

 private:
  void fillReservoir();

  const unsigned char* m_data;
  unsigned m_size;
  uint32_t m_reservoir;
  unsigned m_numBitsLeft;
  bool m_failed;
};

// One ue(v) Exp-Golomb value; a code longer than 32 bits or cut short gives 0 and leaves the
// reader failed.
unsigned parseUE(ABitReader* reader);

// Width and height of a sequence parameter set (NAL header byte first, emulation prevention
// bytes still in); false, sizes untouched, when it is cut short or not a parameter set.
bool FindAVCDimensions(unsigned char* sps, unsigned size, unsigned* width, unsigned* height);

#endif
