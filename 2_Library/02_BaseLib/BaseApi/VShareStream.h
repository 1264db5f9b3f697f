// The shared record area behind IVShareStream. Every walk over the area is bounded by the
// length it was attached with as well as by the size the area states, so a damaged header or
// record length cannot lead outside the buffer. One thread at a time.
#ifndef BASEAPI_VSHARESTREAM_H
#define BASEAPI_VSHARESTREAM_H

#include <stdint.h>

#include "BaseApi/IVShareStream.h"
#include "BaseApi/VString.h"

class VShareStream : public IVShareStream {
 public:
  VShareStream();
  ~VShareStream() override;
  VShareStream(const VShareStream&) = delete;
  VShareStream& operator=(const VShareStream&) = delete;

  bool IsOwner() override { return m_owner; }
  const char* GetShareName() override { return m_shareName; }
  int GetMaxStreamLen() override { return m_maxStreamLen; }
  unsigned char* GetShareStream() override { return m_area; }
  void SetShareStream(unsigned char* area, int len) override;
  bool Create(const char* name, bool owner, int maxLen) override;
  void Close() override;
  int GetCount() override;
  void GetIDs(Vector<int>& ids) override;
  unsigned char* GetData(int id, int& len) override;
  int Write(IVStream* stream) override;
  int Write(const unsigned char* data, int len) override;
  int Delete(int id) override;
  void Collect() override;

 private:
  // One record as the walk finds it.
  struct Record {
    uint32_t offset;
    int32_t length;
    int32_t id;
    uint8_t flag;
  };
  // Bytes of the area that may be read: the stated size cut to the attached length; 0 when
  // not even the header fits.
  uint32_t Bound() const;
  // Visits the records in area order until visit returns false. Returns the end of the last
  // record visited, or 0 when the walk met a record that does not fit the area.
  template <class Visit>
  uint32_t Walk(Visit visit);

  VString m_shareName;
  bool m_owner;
  unsigned char* m_area;
  int32_t m_maxStreamLen;
  int32_t m_recordCounter;
};

#endif
