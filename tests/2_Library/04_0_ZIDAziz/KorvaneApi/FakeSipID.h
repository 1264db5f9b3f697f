// A stand-in identity for tests of the objects that only compare identities: two fakes are
// isomorphic when their numbers match, and one is triggered by the number it was told.
#ifndef QX_TESTS_KORVANEAPI_FAKESIPID_H
#define QX_TESTS_KORVANEAPI_FAKESIPID_H

#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/ISipID.h"

namespace korvanetest {

class FakeSipIDImpl : public ISipID {
 public:
  int number = 0;
  int triggeredBy = -1;

  static int NumberOf(ISipID* id) {
    FakeSipIDImpl* fake = dynamic_cast<FakeSipIDImpl*>(id);
    return fake ? fake->number : -1;
  }
  bool IsIsomorphic(ISipID* other) override { return other && NumberOf(other) == number; }
  bool IsTriggeredBy(ISipID* other) override { return other && NumberOf(other) == triggeredBy; }
  bool IsStoppedBy(ISipID*) override { return false; }
  bool IsSameCall(ISipID*) override { return false; }
  bool IsSameCallWithReverseTag(ISipID*) override { return false; }
  void put_MessageType(int) override {}
  bool put_CallID(ISipCallID*) override { return false; }
  bool put_CompartmentID(IVMD5*) override { return false; }
  bool put_RequestID(IVMD5*) override { return false; }
  bool put_ServerTag(ISipTag*) override { return false; }
  bool put_ClientTag(ISipTag*) override { return false; }
  bool put_Method(ISipMethod*) override { return false; }
  void get_MessageType(int*) override {}
  bool get_CallID(ISipCallID**) override { return false; }
  bool get_RequestID(IVMD5**) override { return false; }
  bool get_Method(int*) override { return false; }
  bool get_CompartmentID(IVMD5**) override { return false; }
  bool put_LocalTag(ISipTag*) override { return false; }
  bool get_LocalTag(ISipTag**) override { return false; }
  void put_Branch(const VString&) override {}
};

inline VRefPtr<ISipID> FakeSipID(int number, int triggeredBy = -1) {
  VRefObject<FakeSipIDImpl>* id = V_NEW(VRefObject<FakeSipIDImpl>);
  id->number = number;
  id->triggeredBy = triggeredBy;
  return VRefPtr<ISipID>(id, true);
}

}  // namespace korvanetest

#endif
