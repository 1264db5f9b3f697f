// One open file of the IMS side, over the platform's buffered files, with plain reads and
// writes and the scrambled form behind a marker ("@enc01"). Made by IBaseApi::CreateFile;
// one thread at a time (no lock). Results are counts, positions or V_E_* codes.
#ifndef BASEAPI_IVFILE_H
#define BASEAPI_IVFILE_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "QH_Types.h"

class IVFile : public IRef {
 public:
  virtual bool IsOpen() = 0;
  // mode is VOF_READ, VOF_WRITE, VOF_RDWR or VOF_APPEND. An open file is closed once the new
  // one is open; a failed open leaves the object as it was.
  virtual int Open(const char* name, uint32_t mode) = 0;
  // Bytes read (1 or more), V_E_EOF at the end, or a code.
  virtual int Read(void* buffer, uint32_t size) = 0;
  virtual int Write(const void* data, uint32_t size) = 0;
  // 0, -1 when nothing is open, or the platform's code; the name is forgotten in any case, and
  // the handle too once the platform was asked (its stream is gone then, even on failure).
  virtual int Close() = 0;
  // origin is VSEEK_BEGIN, VSEEK_CURRENT or VSEEK_END; the new position or a code.
  virtual int64_t Seek(int64_t offset, uint32_t origin) = 0;
  virtual int64_t SeekToEnd() = 0;
  virtual int64_t SeekToBegin() = 0;
  virtual int Flush() = 0;
  virtual int64_t GetPosition() const = 0;
  virtual const char* GetFileName() const = 0;
  // The length; the position is left where it was.
  virtual int64_t GetLength() = 0;
  // Status of the file by its name, so only while open.
  virtual int GetStatus(VFILE_STATUS& status) const = 0;
  // Writes the marker followed by the scrambled text (up to its NUL) at the current position;
  // the bytes written or a code.
  virtual int WriteCrypto(const void* text, const char* cryptoSign) = 0;
  // Reads up to size bytes, skips the marker's length and unscrambles the rest into buffer
  // (no terminator added); the count read, or a code.
  virtual int ReadCrypto(void* buffer, const char* cryptoSign, uint32_t size) = 0;
};

#endif
