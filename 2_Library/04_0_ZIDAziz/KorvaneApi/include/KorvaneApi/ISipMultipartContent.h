// A multipart/mixed body: an ordered list of bodies and a boundary, written as one MIME
// body and read back into its bodies. Made by IKorvaneFactory::CreateSipMultipartContent;
// used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPMULTIPARTCONTENT_H
#define KORVANEAPI_ISIPMULTIPARTCONTENT_H

#include "BaseApi/VString.h"
#include "KorvaneApi/ISipContent.h"

class ISipMultipartContent : public ISipContent {
 public:
  virtual void Insert(ISipContent* body) = 0;
  virtual void Erase(unsigned int index) = 0;
  virtual unsigned int GetContentCount() = 0;
  // Borrowed; null for an index not below the count.
  virtual ISipContent* GetContent(unsigned int index) = 0;
  // Without the leading "--"; valid while the object lives.
  virtual const VString& GetBoundary() = 0;
  virtual bool SetBoundary(const char* boundary) = 0;
  // Replaces the bodies with those read from a multipart text; the number now held.
  virtual unsigned int SplitContents(const char* data, unsigned int length) = 0;
};

#endif
