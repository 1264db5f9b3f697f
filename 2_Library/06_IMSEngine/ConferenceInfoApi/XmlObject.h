// The element-to-callback binder: owns the tree of XmlNode below "Root".
#ifndef CONFERENCEINFOAPI_XMLOBJECT_H
#define CONFERENCEINFOAPI_XMLOBJECT_H

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "ConferenceInfoApi/IXmlObject.h"

class XmlObject : public IXmlObject {
 public:
  typedef bool (*Callback)(IXmlElement* element, IRef* context);

  class XmlNode : public IRef {
   public:
    XmlNode();
    const char* GetName() const { return _name.GetConstData(); }
    void Set(const char* name, Callback callback, IRef* context);
    void AddChild(XmlNode* child);
    XmlNode* GetChild(int index);
    int Size() const { return static_cast<int>(_children.Size()); }
    XmlNode* FindNode(const char* name);
    bool DoFunc(IXmlElement* element);
    void ToString(int level);

   private:
    VString _name;
    Callback _callback;
    IRef* _context;
    Vector<VRefPtr<XmlNode> > _children;
  };

  XmlObject();
  ~XmlObject() override;

  int AddParserObject(const char* parentName, const char* name, Callback callback,
                      IRef* context) override;
  bool DoXmlParse(const char* text) override;

 private:
  static void Walk(XmlNode* node, IXmlElement* element);

  VRefPtr<XmlNode> _root;
};

#endif
