// A multipart/mixed body: an inner plain body (media type, boundary parameter, disposition,
// ID and, once built, the multipart text) and the ordered parts. Made in two steps by
// IKorvaneFactory::CreateSipMultipartContent (PreCreate); the SIP stack's thread.
#ifndef KORVANEAPI_CSIPMULTIPARTCONTENT_H
#define KORVANEAPI_CSIPMULTIPARTCONTENT_H

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "KorvaneApi/ISipMultipartContent.h"

class CSipMultipartContent : public ISipMultipartContent {
 public:
  CSipMultipartContent() = default;
  ~CSipMultipartContent() override = default;

  // The inner body of type multipart/mixed and the boundary from the settings ("++" without).
  bool PreCreate();

  int Encode(char* buffer) override;
  int Encode(VString& text) override;
  bool ParseContentType(ISipParser* parser) override;
  bool ParseContentLength(ISipParser* parser) override;
  bool ParseContentID(ISipParser* parser) override;
  bool IsValid() override;
  bool put_ContentType(const char* text) override;
  bool put_ContentType(int code) override;
  bool put_ContentType(IContentType* type) override;
  bool get_ContentType(IContentType** type) override;
  bool get_ContentType(int* code) override;
  bool put_ContentDisposition(VString text) override;
  VString get_ContentDisposition() override;
  bool put_ContentId(VString text) override;
  VString get_ContentId() override;
  bool get_Length(unsigned int* length) override;
  void put_Body(const VString& text) override;
  VString get_Body() override;
  bool get_Body(IVMD5** digest) override;

  void Insert(ISipContent* body) override;
  void Erase(unsigned int index) override;
  unsigned int GetContentCount() override;
  ISipContent* GetContent(unsigned int index) override;
  const VString& GetBoundary() override;
  bool SetBoundary(const char* boundary) override;
  unsigned int SplitContents(const char* data, unsigned int length) override;

 private:
  // Builds the multipart text into the inner body once, on first need.
  bool EncodeBody();

  VRefPtr<ISipContent> m_pContent;
  Vector<VRefPtr<ISipContent>> m_contents;
  bool m_bEncodePending = true;
  VString m_boundary;
};

#endif
