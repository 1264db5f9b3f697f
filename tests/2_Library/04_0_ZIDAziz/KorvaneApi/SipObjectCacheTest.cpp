#include <gtest/gtest.h>

#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipObjectCache.h"
#include "KorvaneApi/ISipToken.h"
#include "KorvaneApi/ISipTransport.h"
#include "KorvaneApi/IUriScheme.h"
#include "KorvaneTestUtil.h"

namespace {

VRefPtr<ISipObjectCache> NewCache() {
  VRefPtr<ISipObjectCache> cache;
  EXPECT_TRUE(IKorvaneFactory::GetKorvaneFactory()->CreateSipObjectCache(&cache));
  return cache;
}

template <class T>
VRefPtr<T> Adopt(void* object) {
  return VRefPtr<T>(static_cast<T*>(object), true);
}

TEST(SipObjectCacheTest, EachCallMakesANewValueSetFromTheText) {
  VRefPtr<ISipObjectCache> cache = NewCache();
  void* raw = nullptr;
  ASSERT_TRUE(cache->CreateSipHeader("Via", &raw));
  VRefPtr<ISipHeader> via = Adopt<ISipHeader>(raw);
  EXPECT_EQ(via->c_enum(), 62);
  EXPECT_EQ(via->GetRefCnt(), 1);
  ASSERT_TRUE(cache->CreateSipHeader("Via", &raw));
  VRefPtr<ISipHeader> again = Adopt<ISipHeader>(raw);
  EXPECT_NE(again.Get(), via.Get());
  EXPECT_EQ(again->c_enum(), 62);

  ASSERT_TRUE(cache->CreateSipMethod("INVITE", &raw));
  EXPECT_EQ(Adopt<ISipMethod>(raw)->c_enum(), ISipMethod::INVITE);
  ASSERT_TRUE(cache->CreateSipToken("udp", &raw));
  EXPECT_STREQ(Adopt<ISipToken>(raw)->c_str(), "udp");
  ASSERT_TRUE(cache->CreateSipTransport("TCP", &raw));
  EXPECT_EQ(Adopt<ISipTransport>(raw)->c_enum(), 0);
}

TEST(SipObjectCacheTest, UriSchemeFollowsTheFactory) {
  VRefPtr<ISipObjectCache> cache = NewCache();
  IUriScheme* probe = nullptr;
  bool factoryMakes = IKorvaneFactory::GetKorvaneFactory()->CreateUriScheme(&probe);
  if (probe) probe->Release();
  void* raw = reinterpret_cast<void*>(0x10);
  EXPECT_EQ(cache->CreateUriScheme("sips", &raw), factoryMakes);
  if (!factoryMakes) {
    EXPECT_EQ(raw, nullptr);
    return;
  }
  VRefPtr<IUriScheme> scheme = Adopt<IUriScheme>(raw);
  EXPECT_STREQ(scheme->c_str(), "sips");
}

TEST(SipObjectCacheTest, ANullOutParameterIsRefused) {
  VRefPtr<ISipObjectCache> cache = NewCache();
  EXPECT_FALSE(cache->CreateSipMethod("BYE", nullptr));
  EXPECT_FALSE(cache->CreateSipHeader("To", nullptr));
  EXPECT_FALSE(cache->CreateSipToken("x", nullptr));
  EXPECT_FALSE(cache->CreateUriScheme("sip", nullptr));
  EXPECT_FALSE(cache->CreateSipTransport("udp", nullptr));
}

}  // namespace
