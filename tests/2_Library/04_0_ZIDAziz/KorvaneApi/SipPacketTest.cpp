#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSimplePacket.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "FakeSipID.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipPacket.h"
#include "KorvaneApi/ISipPacketList.h"
#include "CSipPacket.h"
#include "KorvaneTestUtil.h"

namespace {

using korvanetest::FakeSipID;

VRefPtr<ISipPacket> NewPacket() {
  VRefPtr<ISipPacket> packet;
  EXPECT_TRUE(IKorvaneFactory::GetKorvaneFactory()->CreateSipPacket(&packet));
  return packet;
}

VRefPtr<ISipPacketList> NewList() {
  VRefPtr<ISipPacketList> list;
  EXPECT_TRUE(IKorvaneFactory::GetKorvaneFactory()->CreateSipPacketList(&list));
  return list;
}

VRefPtr<IVSockAddr> Address(const char* text, unsigned short port) {
  VRefPtr<IVSockAddr> addr;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateSockAddr(&addr, 4));
  addr->SetAddress(VString(text));
  addr->SetPort(port);
  return addr;
}

class SipPacketTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

TEST_F(SipPacketTest, NewPacketHasNoTransportNoCompressionAndHandsOutNothing) {
  VRefPtr<ISipPacket> packet = NewPacket();
  int transport = 99;
  packet->get_Transport(&transport);
  EXPECT_EQ(transport, -1);
  bool compressed = true;
  EXPECT_TRUE(packet->get_Compression(&compressed));
  EXPECT_FALSE(compressed);
  VRefPtr<IVSimplePacket> bytes;
  VRefPtr<IVSockAddr> connection;
  VRefPtr<ISipID> id;
  VRefPtr<ISipMessage> message;
  EXPECT_FALSE(packet->get_TovraPacket(&bytes));
  EXPECT_FALSE(packet->get_Connection(&connection));
  EXPECT_FALSE(packet->get_SipID(&id));
  EXPECT_FALSE(packet->get_SipMessage(&message));
  EXPECT_TRUE(bytes.IsNull() && connection.IsNull() && id.IsNull() && message.IsNull());
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty()) << korvanetest::Dump();
}

TEST_F(SipPacketTest, StoredValuesComeBackWithAReferenceEach) {
  VRefPtr<ISipPacket> packet = NewPacket();
  VRefPtr<IVSockAddr> addr = Address("127.0.0.1", 5060);
  VRefPtr<IVSimplePacket> bytes;
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateSimplePacket(&bytes));
  VRefPtr<ISipID> id = FakeSipID(1);
  EXPECT_TRUE(packet->put_Transport(0));
  EXPECT_TRUE(packet->put_Connection(addr.Get()));
  EXPECT_TRUE(packet->put_TovraPacket(bytes.Get()));
  EXPECT_TRUE(packet->put_SipID(id.Get()));
  EXPECT_TRUE(packet->put_Compression(true));
  EXPECT_EQ(addr->GetRefCnt(), 2);
  EXPECT_EQ(bytes->GetRefCnt(), 2);
  EXPECT_EQ(id->GetRefCnt(), 2);

  int transport = -1;
  packet->get_Transport(&transport);
  EXPECT_EQ(transport, 0);
  bool compressed = false;
  packet->get_Compression(&compressed);
  EXPECT_TRUE(compressed);
  VRefPtr<IVSockAddr> gotAddr;
  ASSERT_TRUE(packet->get_Connection(&gotAddr));
  EXPECT_EQ(gotAddr.Get(), addr.Get());
  EXPECT_EQ(addr->GetRefCnt(), 3);
  VRefPtr<IVSimplePacket> gotBytes;
  ASSERT_TRUE(packet->get_TovraPacket(&gotBytes));
  EXPECT_EQ(gotBytes.Get(), bytes.Get());
  VRefPtr<ISipID> gotId;
  ASSERT_TRUE(packet->get_SipID(&gotId));
  EXPECT_EQ(gotId.Get(), id.Get());

  // Null clears a field and releases what it held.
  EXPECT_TRUE(packet->put_Connection(nullptr));
  EXPECT_EQ(addr->GetRefCnt(), 2);
  VRefPtr<IVSockAddr> none;
  EXPECT_FALSE(packet->get_Connection(&none));
}

TEST_F(SipPacketTest, ReplacingAFieldReleasesTheOldObject) {
  VRefPtr<ISipPacket> packet = NewPacket();
  VRefPtr<ISipID> first = FakeSipID(1);
  VRefPtr<ISipID> second = FakeSipID(2);
  packet->put_SipID(first.Get());
  packet->put_SipID(second.Get());
  EXPECT_EQ(first->GetRefCnt(), 1);
  EXPECT_EQ(second->GetRefCnt(), 2);
  packet->put_SipID(second.Get());
  EXPECT_EQ(second->GetRefCnt(), 2);
}

TEST_F(SipPacketTest, DestroyingAPacketReleasesEveryField) {
  VRefPtr<IVSockAddr> addr = Address("127.0.0.1", 5060);
  VRefPtr<IVSimplePacket> bytes;
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateSimplePacket(&bytes));
  VRefPtr<ISipID> id = FakeSipID(1);
  {
    VRefPtr<ISipPacket> packet = NewPacket();
    packet->put_Connection(addr.Get());
    packet->put_TovraPacket(bytes.Get());
    packet->put_SipID(id.Get());
  }
  EXPECT_EQ(addr->GetRefCnt(), 1);
  EXPECT_EQ(bytes->GetRefCnt(), 1);
  EXPECT_EQ(id->GetRefCnt(), 1);
}

TEST_F(SipPacketTest, GetReleasesWhatTheOutParameterHeldAndRefusesANullOne) {
  VRefPtr<ISipPacket> packet = NewPacket();
  VRefPtr<IVSockAddr> stored = Address("127.0.0.1", 5060);
  packet->put_Connection(stored.Get());
  VRefPtr<IVSockAddr> old = Address("127.0.0.2", 5061);
  IVSockAddr* slot = old.Get();
  slot->AddRef();
  EXPECT_EQ(old->GetRefCnt(), 2);
  ASSERT_TRUE(packet->get_Connection(&slot));
  EXPECT_EQ(old->GetRefCnt(), 1);
  EXPECT_EQ(slot, stored.Get());
  slot->Release();

  // An empty field also clears what the slot held.
  VRefPtr<ISipPacket> empty = NewPacket();
  slot = old.Get();
  slot->AddRef();
  EXPECT_FALSE(empty->get_Connection(&slot));
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(old->GetRefCnt(), 1);

  qxplatform::LogCaptureClear();
  EXPECT_FALSE(packet->get_Connection(nullptr));
  EXPECT_FALSE(packet->get_SipID(nullptr));
  EXPECT_EQ(korvanetest::LinesWithTag("ZIDAZIZ").size(), 2u) << korvanetest::Dump();
  EXPECT_TRUE(qxplatform::LogCaptureContains("ZIDAZIZ", "<ASSERT> exp:ppRef != NULL"));
}

TEST_F(SipPacketTest, IdentityComparisonsGoThroughTheIdentities) {
  VRefPtr<ISipPacket> a = NewPacket();
  VRefPtr<ISipPacket> b = NewPacket();
  VRefPtr<ISipPacket> none = NewPacket();
  a->put_SipID(FakeSipID(7, 3).Get());
  b->put_SipID(FakeSipID(7).Get());
  EXPECT_TRUE(a->IsIsomorphic(b.Get()));
  EXPECT_TRUE(a->IsIsomorphic(FakeSipID(7).Get()));
  EXPECT_FALSE(a->IsIsomorphic(FakeSipID(8).Get()));
  EXPECT_TRUE(a->IsTriggeredBy(FakeSipID(3).Get()));
  EXPECT_FALSE(a->IsTriggeredBy(FakeSipID(7).Get()));
  // A missing identity on either side matches nothing.
  EXPECT_FALSE(a->IsIsomorphic(none.Get()));
  EXPECT_FALSE(none->IsIsomorphic(a.Get()));
  EXPECT_FALSE(none->IsIsomorphic(FakeSipID(0).Get()));
  EXPECT_FALSE(none->IsTriggeredBy(FakeSipID(0).Get()));
  EXPECT_FALSE(a->IsIsomorphic(static_cast<ISipPacket*>(nullptr)));
  EXPECT_FALSE(a->IsIsomorphic(static_cast<ISipID*>(nullptr)));
  EXPECT_FALSE(a->IsTriggeredBy(nullptr));
}

// ---- the packet list ----

TEST_F(SipPacketTest, ListKeepsPacketsOnceEachInInsertionOrder) {
  VRefPtr<ISipPacketList> list = NewList();
  EXPECT_TRUE(list->IsEmpty());
  unsigned int count = 9;
  EXPECT_TRUE(list->get_Count(&count));
  EXPECT_EQ(count, 0u);
  VRefPtr<ISipPacket> first = NewPacket();
  VRefPtr<ISipPacket> twin = NewPacket();  // same (empty) content, another object
  EXPECT_TRUE(list->put_SipPacket(first.Get()));
  EXPECT_FALSE(list->put_SipPacket(first.Get()));
  list->get_Count(&count);
  EXPECT_EQ(count, 1u);
  EXPECT_TRUE(list->put_SipPacket(twin.Get()));
  list->get_Count(&count);
  EXPECT_EQ(count, 2u);
  EXPECT_FALSE(list->IsEmpty());
  EXPECT_EQ(first->GetRefCnt(), 2);
  EXPECT_FALSE(list->put_SipPacket(nullptr));
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty()) << korvanetest::Dump();
}

TEST_F(SipPacketTest, GetSipPacketGivesTheOldestWithoutRemovingIt) {
  VRefPtr<ISipPacketList> list = NewList();
  VRefPtr<ISipPacket> oldest = NewPacket();
  VRefPtr<ISipPacket> newer = NewPacket();
  list->put_SipPacket(oldest.Get());
  list->put_SipPacket(newer.Get());
  for (int i = 0; i < 2; ++i) {
    ISipPacket* got = nullptr;
    ASSERT_TRUE(list->get_SipPacket(&got));
    EXPECT_EQ(got, oldest.Get());
    got->Release();
  }
  EXPECT_EQ(oldest->GetRefCnt(), 2);
  ISipPacket* got = nullptr;
  EXPECT_FALSE(NewList()->get_SipPacket(&got));
  EXPECT_EQ(got, nullptr);
  EXPECT_FALSE(list->get_SipPacket(nullptr));
}

TEST_F(SipPacketTest, RemoveTakesOutThatVeryPacketAndReleasesIt) {
  VRefPtr<ISipPacketList> list = NewList();
  VRefPtr<ISipPacket> a = NewPacket();
  VRefPtr<ISipPacket> b = NewPacket();
  VRefPtr<ISipPacket> stranger = NewPacket();
  list->put_SipPacket(a.Get());
  list->put_SipPacket(b.Get());
  EXPECT_FALSE(list->RemoveSipPacket(stranger.Get()));
  unsigned int count = 0;
  list->get_Count(&count);
  EXPECT_EQ(count, 2u);
  EXPECT_TRUE(list->RemoveSipPacket(a.Get()));
  EXPECT_EQ(a->GetRefCnt(), 1);
  EXPECT_FALSE(list->RemoveSipPacket(a.Get()));
  ISipPacket* got = nullptr;
  ASSERT_TRUE(list->get_SipPacket(&got));
  EXPECT_EQ(got, b.Get());
  got->Release();
}

TEST_F(SipPacketTest, DrainingSendsPacketsInTheOrderTheyWereQueued) {
  VRefPtr<ISipPacketList> list = NewList();
  std::vector<VRefPtr<ISipPacket>> queued;
  for (int i = 0; i < 5; ++i) {
    queued.push_back(NewPacket());
    queued.back()->put_Transport(i);
    list->put_SipPacket(queued.back().Get());
  }
  unsigned int count = 0;
  list->get_Count(&count);
  std::vector<int> sent;
  for (unsigned int i = 0; i < count; ++i) {
    VRefPtr<ISipPacket> next;
    ASSERT_TRUE(list->get_SipPacket(&next));
    EXPECT_TRUE(list->RemoveSipPacket(next.Get()));
    int transport = -1;
    next->get_Transport(&transport);
    sent.push_back(transport);
  }
  EXPECT_EQ(sent, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(list->IsEmpty());
  for (const auto& p : queued) EXPECT_EQ(p->GetRefCnt(), 1);
}

TEST_F(SipPacketTest, DestroyingAListReleasesThePacketsItHeld) {
  VRefPtr<ISipPacket> a = NewPacket();
  {
    VRefPtr<ISipPacketList> list = NewList();
    list->put_SipPacket(a.Get());
    EXPECT_EQ(a->GetRefCnt(), 2);
  }
  EXPECT_EQ(a->GetRefCnt(), 1);
}

TEST_F(SipPacketTest, ListStaysConsistentUnderConcurrentPutsAndRemoves) {
  VRefPtr<ISipPacketList> list = NewList();
  const int kThreads = 4;
  const int kRounds = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&list]() {
      for (int i = 0; i < kRounds; ++i) {
        ISipPacket* packet = nullptr;
        if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipPacket(&packet)) return;
        list->put_SipPacket(packet);
        unsigned int count = 0;
        list->get_Count(&count);
        list->RemoveSipPacket(packet);
        packet->Release();
      }
    });
  }
  for (auto& th : threads) th.join();
  unsigned int count = 1;
  list->get_Count(&count);
  EXPECT_EQ(count, 0u);
}

}  // namespace

// The written message's bytes share one block with their object: bytes put later that the
// block cannot hold get a block of their own, and bytes that fit go back into it; every form
// reads back exactly, with the zero byte behind.
TEST(SipPacketBytesTest, BytesPutLaterReadBackWhetherTheyFitTheFirstRoomOrNot) {
  const char first[] = "INVITE sip:b@example.com SIP/2.0\r\n";
  VRefPtr<IVSockAddr> to = Address("192.0.2.7", 5062);
  VRefPtr<IVSimplePacket> bytes;
  bytes.Attach(CSipPacketBytes::Make(first, sizeof first - 1, to.Get()));
  ASSERT_FALSE(bytes.IsNull());
  EXPECT_EQ(bytes->get_SockAddr(), to.Get());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->get_Data())), first);
  const std::string longer(300, 'x');
  const std::string cases[] = {"ACK", longer, "", "SIP/2.0 200 OK\r\n", longer + "y"};
  for (const std::string& text : cases) {
    // Exactly the text's bytes, so a read past them is seen by the address checker.
    std::unique_ptr<unsigned char[]> data(new unsigned char[text.size()]);
    memcpy(data.get(), text.data(), text.size());
    ASSERT_TRUE(bytes->put_Data(data.get(), static_cast<unsigned int>(text.size()))) << text;
    ASSERT_EQ(bytes->get_DataLength(), text.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->get_Data()), text.size()), text);
    EXPECT_EQ(bytes->get_Data()[text.size()], 0);
  }
  // Its own bytes again, from inside them: "yy" becomes the whole text.
  const unsigned char* own = bytes->get_Data();
  ASSERT_TRUE(bytes->put_Data(const_cast<unsigned char*>(own) + 299, 2));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->get_Data())), "xy");
  EXPECT_FALSE(bytes->put_Data(nullptr, 4));
  EXPECT_EQ(bytes->get_DataLength(), 0u);
}

// A written packet and its bytes share one block, yet each lives as long as it is held: the
// bytes outlast the packet, the packet outlasts bytes it no longer holds, in either order.
TEST(SipPacketBytesTest, WrittenPacketAndItsBytesEachLiveAsLongAsTheyAreHeld) {
  const char text[] = "SIP/2.0 200 OK\r\n";
  VRefPtr<IVSockAddr> to = Address("192.0.2.9", 5080);
  for (bool packetFirst : {true, false}) {
    SCOPED_TRACE(packetFirst ? "packet released first" : "bytes released first");
    VRefPtr<ISipPacket> packet;
    packet.Attach(CSipPacket::MakeWritten(text, sizeof text - 1, to.Get()));
    ASSERT_FALSE(packet.IsNull());
    VRefPtr<IVSimplePacket> bytes;
    ASSERT_TRUE(packet->get_TovraPacket(&bytes));
    EXPECT_EQ(bytes->get_SockAddr(), to.Get());
    if (packetFirst) {
      packet = nullptr;
    } else {
      // Other bytes put in: the first ones go once their last holder lets them go.
      VRefPtr<IVSimplePacket> other;
      other.Attach(CSipPacketBytes::Make("ACK", 3, nullptr));
      packet->put_TovraPacket(other.Get());
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->get_Data())), text);
    EXPECT_EQ(bytes->get_SockAddr()->GetPort(), 5080);
    bytes = nullptr;
    if (!packetFirst) {
      ASSERT_TRUE(packet->get_TovraPacket(&bytes));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->get_Data())), "ACK");
      packet->put_Transport(1);
      int transport = -1;
      packet->get_Transport(&transport);
      EXPECT_EQ(transport, 1);
    }
  }
}
