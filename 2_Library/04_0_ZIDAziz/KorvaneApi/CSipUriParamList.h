// The other parameters of a URI in insertion order, each name at most once (putting an equal
// one replaces it). Made by IKorvaneFactory::CreateSipUriParamList; used on the thread that
// pumps the SIP stack.
#ifndef KORVANEAPI_CSIPURIPARAMLIST_H
#define KORVANEAPI_CSIPURIPARAMLIST_H

#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "KorvaneApi/ISipUriParam.h"
#include "KorvaneApi/ISipUriParamList.h"

class CSipUriParamList : public ISipUriParamList {
 public:
  CSipUriParamList() = default;
  ~CSipUriParamList() override = default;

  // With a null buffer nothing is written and the length is returned.
  int Encode(char* buffer) override;
  bool FindElement(const char* name, ISipUriParam** param) override;
  bool FindElement(int param, ISipUriParam** value) override;
  bool HasElement(const char* name, const char* value) override;
  void put_UriParam(ISipUriParam* param) override;
  void put_UriParam(int param, const char* value) override;
  int GetParamCount() override;
  ISipUriParam* get_UriParam(unsigned int index) override;
  void RemoveParam(const char* name) override;
  void RemoveParam(int param) override;
  void RemoveParam(unsigned int index) override;

  // For a reader: param at the end with no search; SettleNamesakes, once the reading is done,
  // leaves what put_UriParam of each in turn would have left. OfList answers the library's own
  // list behind an interface (null for another class's).
  void Append(ISipUriParam* param) { m_params.PushBack(VRefPtr<ISipUriParam>(param)); }
  void SettleNamesakes();
  static CSipUriParamList* OfList(ISipUriParamList* list);

 private:
  // Hands found out with a reference when out is given.
  static bool HandOut(ISipUriParam* found, ISipUriParam** out);

  Vector<VRefPtr<ISipUriParam>> m_params;
};

#endif
