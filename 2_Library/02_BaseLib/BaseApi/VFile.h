// The file object behind IBaseApi::CreateFile: a name and the platform's stream, owned and
// closed on destruction.
#ifndef BASEAPI_VFILE_H
#define BASEAPI_VFILE_H

#include <stdint.h>
#include <stdio.h>

#include "BaseApi/IVFile.h"
#include "BaseApi/VString.h"

class VFile : public IVFile {
 public:
  VFile() = default;
  ~VFile() override;
  VFile(const VFile&) = delete;
  VFile& operator=(const VFile&) = delete;

  bool IsOpen() override { return _handle != nullptr; }
  int Open(const char* filename, uint32_t mode) override;
  int Read(void* buf, uint32_t size) override;
  int Write(const void* buf, uint32_t size) override;
  int Close() override;
  int64_t Seek(int64_t offset, uint32_t mode) override;
  int64_t SeekToEnd() override { return Seek(0, VSEEK_END); }
  int64_t SeekToBegin() override { return Seek(0, VSEEK_BEGIN); }
  int Flush() override;
  int64_t GetPosition() const override;
  const char* GetFileName() const override { return _filename; }
  int64_t GetLength() override;
  int GetStatus(VFILE_STATUS& status) const override;
  int WriteCrypto(const void* buf, const char* cryptoSign) override;
  int ReadCrypto(void* buf, const char* cryptoSign, uint32_t size) override;

 private:
  VString _filename;
  FILE* _handle = nullptr;
};

#endif
