// The messaging engine of the IMS service API: sends instant messages as SIP MESSAGE requests
// outside any dialog and hands received ones up. One engine per process from
// TsMessageEngineFactory; started and stopped by the service manager; IMS pumping thread only.
#ifndef MESSAGEENGINE_TSMESSAGEENGINEAPI_H
#define MESSAGEENGINE_TSMESSAGEENGINEAPI_H

#include "BaseApi/VListener.h"

// Kept by identifier, so one that is gone is skipped.
class TsMessageListener : public VListener {
 public:
  // Every response to a sent MESSAGE (provisional ones too, 408 time-out, 700 not sent).
  virtual void OnSendMessage(int code, void* userData) = 0;
  // A received MESSAGE, already answered 200.
  virtual void OnReceiveMessage(const char* from, const char* text) = 0;
};

class TsMessageEngineApi {
 public:
  // Both always true.
  virtual bool Start() = 0;
  virtual bool Stop() = 0;
  virtual bool IsStarted() = 0;
  virtual void SetMessageListener(TsMessageListener* listener) = 0;
  // 0 handed to the stack, -1 building or sending failed, -2 empty recipient or text.
  virtual int SendMessageIce(const char* recipient, const char* text, void* userData) = 0;
  virtual ~TsMessageEngineApi() = default;
};

class TsMessageEngineFactory {
 public:
  // The one engine, made on first use.
  static TsMessageEngineApi* GetMessageEngineApi();
};

#endif
