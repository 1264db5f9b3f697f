// Raw bytes of one outgoing message with the address they go to; the SIP message library fills
// one per request or response and the transport sends its bytes. Made by
// IBaseApi::CreateSimplePacket; belongs to the pumping thread.
#ifndef BASEAPI_IVSIMPLEPACKET_H
#define BASEAPI_IVSIMPLEPACKET_H

#include "BaseApi/IRef.h"

class IVSockAddr;

class IVSimplePacket : public IRef {
 public:
  virtual unsigned int get_DataLength() const = 0;
  // Null before data was put; one zero byte follows the data, so text reads as a C string.
  virtual const unsigned char* get_Data() const = 0;
  // Copies the bytes; false (no data, length 0) when the copy cannot be had.
  virtual bool put_Data(unsigned char* data, unsigned int length) = 0;
  // Borrowed: no reference is added.
  virtual IVSockAddr* get_SockAddr() const = 0;
  // Keeps a reference to the address (null clears it).
  virtual void put_SockAddr(IVSockAddr* addr) = 0;
  // The bytes in hexadecimal to the log, 16 to a line.
  virtual void Dump() const = 0;
};

#endif
