// A named shared area holding a list of numbered records. Made by IBaseApi::CreateShareStream;
// one thread at a time. This platform has no shared memory: Create always fails and an area
// can only be attached from a caller's buffer with SetShareStream.
#ifndef BASEAPI_IVSHARESTREAM_H
#define BASEAPI_IVSHARESTREAM_H

#include "BaseApi/IRef.h"
#include "BaseApi/Vector.h"

class IVStream;

class IVShareStream : public IRef {
 public:
  virtual bool IsOwner() = 0;
  virtual const char* GetShareName() = 0;
  virtual int GetMaxStreamLen() = 0;
  // The attached area, or null.
  virtual unsigned char* GetShareStream() = 0;
  // Detaches, then attaches area of len bytes (which must already hold the area's header).
  virtual void SetShareStream(unsigned char* area, int len) = 0;
  virtual bool Create(const char* name, bool owner, int maxLen) = 0;
  virtual void Close() = 0;
  // Number of valid records.
  virtual int GetCount() = 0;
  // Appends the id of every valid record, in area order.
  virtual void GetIDs(Vector<int>& ids) = 0;
  // Data and length of the valid record with that id, or null.
  virtual unsigned char* GetData(int id, int& len) = 0;
  virtual int Write(IVStream* stream) = 0;
  // Appends a record; its id, or 0 when it does not fit.
  virtual int Write(const unsigned char* data, int len) = 0;
  // Marks the record deleted; its length, or 0 when there is none.
  virtual int Delete(int id) = 0;
  // Removes the deleted records from the area.
  virtual void Collect() = 0;
};

#endif
