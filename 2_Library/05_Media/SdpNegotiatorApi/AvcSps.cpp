#include "AvcSps.h"

#include <string.h>

#include "BaseApi/VLog.h"

#define SPS_LOG(call, ...) V_LOG(call, "", 1, 0xFFFFFFFFu, __VA_ARGS__)

ABitReader::ABitReader(const unsigned char* data, unsigned size)
    : m_data(data), m_size(data == nullptr ? 0 : size), m_reservoir(0), m_numBitsLeft(0),
      m_failed(false) {}

void ABitReader::fillReservoir() {
  m_reservoir = 0;
  unsigned taken = 0;
  while (m_size > 0 && taken < 4) {
    m_reservoir = (m_reservoir << 8) | *m_data;
    ++m_data;
    --m_size;
    ++taken;
  }
  m_numBitsLeft = 8 * taken;
  m_reservoir = taken == 4 ? m_reservoir : (taken == 0 ? 0 : m_reservoir << (32 - 8 * taken));
}

uint32_t ABitReader::getBits(unsigned n) {
  if (n > 32) n = 32;
  uint32_t result = 0;
  while (n > 0) {
    if (m_numBitsLeft == 0) fillReservoir();
    if (m_numBitsLeft == 0) {
      // Past the end: the missing bits read as 0.
      m_failed = true;
      return n == 32 ? 0 : result << n;
    }
    unsigned m = n < m_numBitsLeft ? n : m_numBitsLeft;
    uint32_t top = m == 32 ? m_reservoir : m_reservoir >> (32 - m);
    result = m == 32 ? top : (result << m) | top;
    m_reservoir = m == 32 ? 0 : m_reservoir << m;
    m_numBitsLeft -= m;
    n -= m;
  }
  return result;
}

void ABitReader::skipBits(unsigned n) {
  while (n > 32 && !m_failed) {
    getBits(32);
    n -= 32;
  }
  if (n > 0) getBits(n);
}

void ABitReader::putBits(uint32_t value, unsigned n) {
  if (n == 0 || n > 32 - m_numBitsLeft) return;  // no room in the reservoir
  m_reservoir = (n == 32 ? 0 : m_reservoir >> n) | (value << (32 - n));
  m_numBitsLeft += n;
}

unsigned ABitReader::numBitsLeft() const { return 8 * m_size + m_numBitsLeft; }

const unsigned char* ABitReader::data() const { return m_data - m_numBitsLeft / 8; }

unsigned parseUE(ABitReader* reader) {
  unsigned zeros = 0;
  while (reader->getBits(1) == 0) {
    if (reader->failed()) return 0;
    if (++zeros > 31) {
      reader->fail();
      return 0;
    }
  }
  uint32_t x = reader->getBits(zeros);
  return x + ((1u << zeros) - 1);
}

namespace {

// se(v) has the ue(v) length; only its sign matters to the scaling lists.
int parseSE(ABitReader* reader) {
  unsigned k = parseUE(reader);
  return (k & 1u) != 0 ? static_cast<int>((k + 1) / 2) : -static_cast<int>(k / 2);
}

void SkipScalingList(ABitReader* reader, int size) {
  int last = 8;
  int next = 8;
  for (int j = 0; j < size && !reader->failed(); ++j) {
    if (next != 0) {
      // delta_scale lies in -128..127; any other value is a malformed list, and would
      // overflow the sum.
      int delta = parseSE(reader);
      if (delta < -128 || delta > 127) {
        reader->fail();
        return;
      }
      next = (last + delta + 256) % 256;
    }
    last = next == 0 ? last : next;
  }
}

}  // namespace

bool FindAVCDimensions(unsigned char* sps, unsigned size, unsigned* width, unsigned* height) {
  if (sps == nullptr || size < 2 || width == nullptr || height == nullptr) return false;
  // The syntax is read from the payload with its emulation prevention bytes taken out.
  unsigned char rbsp[256];
  unsigned n = 0;
  unsigned zeros = 0;
  for (unsigned i = 1; i < size && n < sizeof rbsp; ++i) {
    if (zeros >= 2 && sps[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = sps[i] == 0 ? zeros + 1 : 0;
    rbsp[n++] = sps[i];
  }
  ABitReader br(rbsp, n);
  unsigned profile = br.getBits(8);
  SPS_LOG(DBG, "profile=%u", profile);
  br.skipBits(16);
  parseUE(&br);  // seq_parameter_set_id
  unsigned chroma = 1;
  if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 ||
      profile == 83 || profile == 86) {
    chroma = parseUE(&br);
    if (chroma == 3) br.skipBits(1);
    parseUE(&br);
    parseUE(&br);
    br.skipBits(1);
    if (br.getBits(1) != 0) {
      for (int i = 0; i < (chroma != 3 ? 8 : 12) && !br.failed(); ++i) {
        if (br.getBits(1) != 0) SkipScalingList(&br, i < 6 ? 16 : 64);
      }
    }
  }
  parseUE(&br);  // log2_max_frame_num_minus4
  unsigned pocType = parseUE(&br);
  SPS_LOG(DBG, "pic_order_cnt_type=%u", pocType);
  if (pocType == 0) {
    parseUE(&br);
  } else if (pocType == 1) {
    br.skipBits(1);
    parseUE(&br);
    parseUE(&br);
    unsigned cycle = parseUE(&br);
    for (unsigned i = 0; i < cycle && !br.failed(); ++i) parseUE(&br);
  }
  parseUE(&br);  // max_num_ref_frames
  br.skipBits(1);
  unsigned w = parseUE(&br);
  unsigned h = parseUE(&br);
  unsigned frameMbsOnly = br.getBits(1);
  uint64_t outW = (static_cast<uint64_t>(w) + 1) * 16;
  uint64_t outH = (static_cast<uint64_t>(h) + 1) * (2 - frameMbsOnly) * 16;
  if (frameMbsOnly == 0) br.skipBits(1);
  br.skipBits(1);
  if (br.getBits(1) != 0) {
    uint64_t left = parseUE(&br);
    uint64_t right = parseUE(&br);
    uint64_t top = parseUE(&br);
    uint64_t bottom = parseUE(&br);
    uint64_t unitX = chroma == 0 || chroma == 3 ? 1 : 2;
    uint64_t unitY = chroma == 1 ? 2 * (2 - frameMbsOnly) : (2 - frameMbsOnly);
    uint64_t cutX = unitX * (left + right);
    uint64_t cutY = unitY * (top + bottom);
    if (cutX >= outW || cutY >= outH) return false;
    outW -= cutX;
    outH -= cutY;
  }
  if (br.failed() || outW > 0xFFFFFFFFu || outH > 0xFFFFFFFFu) {
    SPS_LOG(WARN, "H.264 parameter set cut short");
    return false;
  }
  *width = static_cast<unsigned>(outW);
  *height = static_cast<unsigned>(outH);
  return true;
}
