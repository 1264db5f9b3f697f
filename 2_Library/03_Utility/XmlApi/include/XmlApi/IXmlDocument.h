// A whole XML document: declaration (version, encoding), one root element, the writer's layout
// flags, text and file reading and writing, and node selectors. Made by
// IXmlFactory::CreateDocument; a document and its tree belong to one thread (the IMS thread).
#ifndef XMLAPI_IXMLDOCUMENT_H
#define XMLAPI_IXMLDOCUMENT_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IXmlElement;

class IXmlDocument : public IRef {
 public:
  // Second-phase set-up, run by the factory; harmless when called again.
  virtual bool PreCreate() = 0;
  // Layout of the writer: CR LF after each tag, four spaces of indent per level.
  virtual bool IsCRLF() = 0;
  virtual void SetCRLF(bool crlf) = 0;
  virtual bool IsIndent() = 0;
  virtual void SetIndent(bool indent) = 0;
  // Texts of the declaration; the pointers stay valid until the field changes.
  virtual const char* GetVersion() const = 0;
  virtual void SetVersion(const char* version) = 0;
  virtual const char* GetEncoding() const = 0;
  virtual void SetEncoding(const char* encoding) = 0;
  // Borrowed; null for an empty document.
  virtual IXmlElement* GetRootElement() const = 0;
  // The document takes a reference to root and releases the previous one.
  virtual void SetRootElement(IXmlElement* root) = 0;

  // Node selectors: "/" steps from the root down, each name[:prefix] with up to two predicates
  // ([n] or [@name=value]), an optional "@name" step, and "?xmlns(p=name)" bindings.
  // The element addressed (borrowed) or null; attributeName receives the "@" step's name.
  virtual IXmlElement* SearchElement(VString& selector, VString& attributeName) = 0;
  // Inserts element where the last step says under the element the other steps address; the
  // parent takes its own reference. element on success, else null.
  virtual IXmlElement* AddElement(VString& selector, IXmlElement* element) = 0;

  // 0, -1 (bad path, unreadable content, write failure) or the file layer's error code.
  virtual int Load(const char* path) = 0;
  virtual int Save(const char* path) = 0;
  // Replaces out with the declaration and the root's text.
  virtual bool Encode(VString& out) const = 0;
  // Reads an optional declaration and the root element; a document declared "EUC-KR" is
  // converted to UTF-8 first, one nested deeper than 256 levels is refused. On failure the
  // previous root stays.
  virtual bool Decode(VString text) = 0;
};

#endif
