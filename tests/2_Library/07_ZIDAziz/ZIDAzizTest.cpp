#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include "AuthApi/IAuthFactory.h"
#include "BaseApi/IBaseApi.h"
#include "CdEngine/TsCdEngineApi.h"
#include "BaseApi/VNew.h"
#include "HttpApi/IHttpFactory.h"
#include "HttpExtApi/IHttpExtFactory.h"
#include "NetUtilApi/INetUtilFactory.h"
#include "RegisterApi/IRegisterFactory.h"
#include "SdpApi/ISdp.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipApi/IOutDialogFactory.h"
#include "SipApi/IPublisherFactory.h"
#include "SipApi/IRefererFactory.h"
#include "SipApi/ICrlfRefresher.h"
#include "SipApi/IGruu.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISubscriberFactory.h"
#include "TlsApi/ITlsFactory.h"
#include "XmlApi/IXmlFactory.h"
#include "ConferenceInfoApi/IConferenceInfoFactory.h"
#include "ZIDAziz/ZIDAziz.h"

namespace {

// The table as its 20 raw slots, in order.
const void* Slot(int index) {
  const void* slots[kZIDAzizEntries];
  static_assert(sizeof slots == sizeof g_zidAziz, "one slot per entry");
  memcpy(slots, &g_zidAziz, sizeof slots);
  return slots[index];
}

TEST(ZIDAzizTest, FilledEntriesYieldTheirSingletonsAtTheirPlace) {
  ASSERT_NE(g_zidAziz.getBaseFactory, nullptr);
  EXPECT_EQ(g_zidAziz.getBaseFactory(), IBaseApi::GetBaseFactory());
  ASSERT_NE(g_zidAziz.getAuthFactory, nullptr);
  EXPECT_EQ(g_zidAziz.getAuthFactory(), IAuthFactory::GetAuthFactory());
  ASSERT_NE(g_zidAziz.getXmlFactory, nullptr);
  EXPECT_EQ(g_zidAziz.getXmlFactory(), IXmlFactory::GetXmlFactory());
  ASSERT_NE(g_zidAziz.getTlsFactory, nullptr);
  EXPECT_EQ(g_zidAziz.getTlsFactory(), ITlsFactory::GetTlsFactory());
  ASSERT_NE(g_zidAziz.getMemAlloc, nullptr);
  EXPECT_EQ(g_zidAziz.getMemAlloc(), IVMemAlloc_Get());
  ASSERT_NE(g_zidAziz.getSipFactory, nullptr);
  EXPECT_EQ(g_zidAziz.getSipFactory(), ISipFactory::GetSipFactory());
  ASSERT_NE(g_zidAziz.getHttpFactory, nullptr);
  EXPECT_EQ(g_zidAziz.getHttpFactory(), IHttpFactory::GetHttpFactory());
  ASSERT_NE(g_zidAziz.getHttpExtFactory, nullptr);
  EXPECT_EQ(g_zidAziz.getHttpExtFactory(), IHttpExtFactory::GetHttpExtFactory());

  EXPECT_EQ(reinterpret_cast<const void*>(&g_zidAziz.getBaseFactory),
            reinterpret_cast<const void*>(&g_zidAziz));
  struct {
    int index;
    const void* getter;
  } const placed[] = {
      {0, reinterpret_cast<const void*>(&IBaseApi::GetBaseFactory)},
      {1, reinterpret_cast<const void*>(&IAuthFactory::GetAuthFactory)},
      {2, reinterpret_cast<const void*>(&IHttpFactory::GetHttpFactory)},
      {3, reinterpret_cast<const void*>(&IHttpExtFactory::GetHttpExtFactory)},
      {4, reinterpret_cast<const void*>(&IXmlFactory::GetXmlFactory)},
      {5, reinterpret_cast<const void*>(&ISdpFactory::GetSdpFactory)},
      {6, reinterpret_cast<const void*>(&ISipFactory::GetSipFactory)},
      {7, reinterpret_cast<const void*>(&IInviteSessionFactory::GetInviteSessionFactory)},
      {8, reinterpret_cast<const void*>(&IOutDialogFactory::GetOutDialogFactory)},
      {9, reinterpret_cast<const void*>(&ISubscriberFactory::GetSubscriberFactory)},
      {10, reinterpret_cast<const void*>(&IPublisherFactory::GetPublisherFactory)},
      {11, reinterpret_cast<const void*>(&IRegisterFactory::GetRegisterFactory)},
      {16, reinterpret_cast<const void*>(&TsCdEngineFactory::GetCdEngineApi)},
      {17, reinterpret_cast<const void*>(&IRefererFactory::GetRefererFactory)},
      {18, reinterpret_cast<const void*>(&INetUtilFactory::GetNetUtilFactory)},
      {19, reinterpret_cast<const void*>(&ICrlfRefresherFactory::GetCrlfRefresherFactory)},
      {12, reinterpret_cast<const void*>(&IVMemAlloc_Get)},
      {13, reinterpret_cast<const void*>(&IGruuFactory::GetGruuFactory)},
      {14, reinterpret_cast<const void*>(&ITlsFactory::GetTlsFactory)},
      {15, reinterpret_cast<const void*>(&IConferenceInfoFactory::GetConferenceInfoFactory)},
  };
  for (const auto& p : placed) EXPECT_EQ(Slot(p.index), p.getter) << "entry " << p.index;
}

TEST(ZIDAzizTest, EveryEntryIsFilled) {
  for (int index = 0; index < kZIDAzizEntries; ++index) {
    EXPECT_NE(Slot(index), nullptr) << "entry " << index;
  }
}

}  // namespace
