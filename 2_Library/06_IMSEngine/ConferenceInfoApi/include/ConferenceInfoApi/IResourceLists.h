// The participants of a conference as a resource-lists document (RFC 4826) with copy-control
// attributes (RFC 5364): entries in insertion order, duplicates allowed. Made by
// IConferenceInfoFactory; IMS pumping thread.
#ifndef CONFERENCEINFOAPI_IRESOURCELISTS_H
#define CONFERENCEINFOAPI_IRESOURCELISTS_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IResourceLists : public IRef {
 public:
  // 1 added, 0 for a null URI.
  virtual int Add(const char* uri, const char* copyControl, bool anonymize) = 0;
  // The first entry of that URI; 1 removed, 0 none.
  virtual int Remove(const char* uri) = 0;
  virtual int Remove(int index) = 0;
  virtual int Get(VString& uri, VString& copyControl, bool& anonymize, int index) = 0;
  virtual int Size() = 0;
  // The number of entries it had.
  virtual int Clear() = 0;
  // Appends the document to text; 0 (text untouched) for an empty list.
  virtual int Encode(VString& text) = 0;
  // Empties the list, then reads the entries of the document.
  virtual bool Decode(const char* text) = 0;
};

#endif
