// The IMS engine's side of a discovery run in the tests: what the discoverer reported.
#ifndef QX_TESTS_REGISTERENGINEPROVIDER_DISCOVERYHEARD_H
#define QX_TESTS_REGISTERENGINEPROVIDER_DISCOVERYHEARD_H

#include <vector>

#include "ImsProxyDiscoverer.h"

class DiscoveryHeard : public IImsProxyDiscoverEventListner {
 public:
  void OnProxyDiscovered() override { ++discovered; }
  void OnError(TS_IMS_EVENT error) override { errors.push_back(error); }
  int discovered = 0;
  std::vector<int> errors;
};

#endif
