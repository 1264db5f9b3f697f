// The participant list of a conference as a resource-lists document (RFC 4826, RFC 5364
// copy control), read through its own element binder.
#ifndef CONFERENCEINFOAPI_RESOURCELISTS_H
#define CONFERENCEINFOAPI_RESOURCELISTS_H

#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "ConferenceInfoApi/IResourceLists.h"
#include "XmlObject.h"

class ResourceLists : public IResourceLists {
 public:
  struct Resource {
    VString uri;
    VString copyControl;
    bool anonymize = false;
  };

  ResourceLists();
  ~ResourceLists() override;

  int Add(const char* uri, const char* copyControl, bool anonymize) override;
  int Remove(const char* uri) override;
  int Remove(int index) override;
  int Get(VString& uri, VString& copyControl, bool& anonymize, int index) override;
  int Size() override;
  int Clear() override;
  int Encode(VString& text) override;
  bool Decode(const char* text) override;

  static bool UpdateEntryInfo(IXmlElement* element, IRef* context);

 private:
  Vector<Resource> _resources;
  VRefPtr<XmlObject> _binder;
};

#endif
