// The factory's services: one object each, the same at every call and through the exported
// entry.
#include <gtest/gtest.h>

#include "NetUtilApi/IDhcp6Informer.h"
#include "NetUtilApi/IDhcpInformer.h"
#include "NetUtilApi/IDnsClient.h"
#include "NetUtilApi/IDnsResolver.h"
#include "NetUtilApi/INetUtilFactory.h"
#include "NetUtilApi/INetUtility.h"
#include "NetUtilFactory.h"

namespace {

TEST(NetUtilFactoryTest, EachGetterGivesItsOneObject) {
  INetUtilFactory* f = INetUtilFactory::GetNetUtilFactory();
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(f, INetUtilFactory::GetNetUtilFactory());
  EXPECT_EQ(static_cast<INetUtilFactory*>(NetUtilFactory::Get()), f);
  struct {
    const void* first;
    const void* second;
  } const services[] = {
      {f->GetNetUtility(), f->GetNetUtility()},
      {f->GetDhcpInformer(), f->GetDhcpInformer()},
      {f->GetDhcp6Informer(), f->GetDhcp6Informer()},
      {f->GetDnsClient(), f->GetDnsClient()},
      {f->GetDnsResolver(), f->GetDnsResolver()},
  };
  for (const auto& s : services) {
    EXPECT_NE(nullptr, s.first);
    EXPECT_EQ(s.first, s.second);
  }
}

}  // namespace
