// What a transceiver received in the last 32 s: the identity of every request and response,
// with the highest status code of a response, so repeats are recognised and absorbed. Made by
// SipFactory::CreateInputHistory; owned by its transceiver; stack thread only.
#ifndef SIPAPI_SIPINPUTHISTORY_H
#define SIPAPI_SIPINPUTHISTORY_H

#include <stdint.h>

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VResource.h"
#include "SipHistoryTimer.h"
#include "SipIdIndex.h"

class ISipID;

class SipInputHistory : public SipHistoryTimer {
 public:
  // Results of AddInputRequest and AddInputResponse.
  enum { INPUT_NEW = 0, INPUT_REPEAT = 1, INPUT_BAD = 2 };
  struct XNode {
    uint64_t expireTime;
    ISipID* id;  // one reference held
    int32_t code;
    XNode* next;
    XNode* prev;
    uint32_t indexKey;
    XNode* indexPrev;
    XNode* indexNext;
  };

  SipInputHistory();
  ~SipInputHistory() override;
  SipInputHistory(const SipInputHistory&) = delete;
  SipInputHistory& operator=(const SipInputHistory&) = delete;

  int AddInputRequest(ISipID* pID);
  // 0 new (pass it on), 1 seen already, 2 bad argument. A provisional code is replaced by a
  // higher one, which then counts as new.
  int AddInputResponse(ISipID* pID, int code);
  // The request is not remembered: a repeat of it counts as new.
  void Forget(ISipID* pID);
  int OnTimer(IVTimer* timer) override;

  int32_t GetCount() const { return _list.Count(); }

 private:
  void Free(XNode* node);

  SipCallList<XNode> _list;
  VResource _resource;
};

#endif
