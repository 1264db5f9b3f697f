// The entry point of network discovery (slot 18 of g_zidAziz): the long-lived services, each
// made on first use and kept until the library goes. Any thread may fetch them; each service
// then belongs to the Stack thread.
#ifndef NETUTILAPI_INETUTILFACTORY_H
#define NETUTILAPI_INETUTILFACTORY_H

class INetUtility;
class IDhcpInformer;
class IDhcp6Informer;
class IDnsClient;
class IDnsResolver;

class INetUtilFactory {
 public:
  virtual INetUtility* GetNetUtility() = 0;
  virtual IDhcpInformer* GetDhcpInformer() = 0;
  virtual IDhcp6Informer* GetDhcp6Informer() = 0;
  virtual IDnsClient* GetDnsClient() = 0;
  virtual IDnsResolver* GetDnsResolver() = 0;
  virtual ~INetUtilFactory() = default;

  static INetUtilFactory* GetNetUtilFactory();
};

#endif
