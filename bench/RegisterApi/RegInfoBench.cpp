// The reg-event watcher on one reginfo NOTIFY body (RFC 3680) of about 64 KB per iteration, in
// milliseconds, for the three shapes a notifier can make costly: one registration of empty
// contacts, empty registrations, and one contact of unknown parameters. Each must stay below
// 10 ms.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "RegInfoWatcher.h"
#include "RegisterFactory.h"
#include "SipCommon/SipCommonFactory.h"

namespace {

void Quiet() {
  IBaseApi::GetBaseFactory()->GetLogger()->SetOutput(V_LOG_OUTPUT_LISTENER);
  IVMemAlloc_Get()->SetLogLevel(0);
}

// count copies of format (its %d the copy's number) between head and tail.
std::string Body(const char* head, const char* format, int count, const char* tail) {
  std::string text = std::string("<?xml version=\"1.0\"?>\n<reginfo xmlns=\"urn:ietf:params:xml:ns:"
                                 "reginfo\" version=\"1\" state=\"full\">\n") + head;
  char element[128];
  for (int i = 0; i < count; ++i) {
    snprintf(element, sizeof element, format, i);
    text += element;
  }
  return text + tail + "</reginfo>\n";
}

void ReadBody(benchmark::State& state, const std::string& text) {
  Quiet();
  VRefPtr<RegInfoWatcher> watcher;
  VRefPtr<ISipHeaders> headers;
  VRefPtr<ISipContents> contents;
  SipCommonFactory* common = SipCommonFactory::GetSipCommonFactory();
  if (!RegisterFactory::CreateRegInfoWatcher(&watcher) || !common->CreateSipHeaders(&headers) ||
      !common->CreateSipContents(&contents)) {
    state.SkipWithError("no watcher");
    return;
  }
  headers->AddHeader("Event", "reg");
  headers->AddHeader("Subscription-State", "active;expires=3600");
  contents->SetContentType("application", "reginfo+xml");
  contents->SetContent(VString(text.data(), static_cast<int>(text.size())));
  for (auto _ : state) {
    watcher->OnNotify(nullptr, headers.Get(), contents.Get());
    if (!watcher->Document()) {
      state.SkipWithError("the body was not read");
      return;
    }
  }
  state.SetLabel(std::to_string(text.size()) + " bytes");
}

void BM_EmptyContacts(benchmark::State& state) {
  ReadBody(state, Body("<registration aor=\"sip:alice@example.com\" id=\"a\" state=\"active\">\n",
                       "<contact id=\"%05d\" state=\"x\"/>\n", 1997, "</registration>\n"));
}

void BM_EmptyRegistrations(benchmark::State& state) {
  ReadBody(state, Body("", "<registration aor=\"\" id=\"%04d\" state=\"\"/>", 1600, ""));
}

void BM_UnknownParameters(benchmark::State& state) {
  ReadBody(state, Body("<registration aor=\"sip:alice@example.com\" id=\"a\" state=\"active\">\n"
                       "<contact id=\"c\" state=\"active\" event=\"registered\">"
                       "<uri>sip:alice@192.0.2.1</uri>\n",
                       "<unknown-param name=\"p%05d\">v</unknown-param>\n", 1300,
                       "</contact></registration>\n"));
}

}  // namespace

BENCHMARK(BM_EmptyContacts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyRegistrations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnknownParameters)->Unit(benchmark::kMillisecond);
