#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVMessageChannel.h"
#include "BaseTestUtil.h"
#include "VMessageChannel.h"

namespace {

bool Logged(const std::string& text) { return qxplatform::LogCaptureContains("TsZIDAZIZ", text); }

struct Delivery {
  std::string name;
  std::string messageId;
  uint32_t value;
};

class Recorder : public IVMessageChannelListener {
 public:
  Recorder(std::string name, std::vector<Delivery>* log) : m_name(std::move(name)), m_log(log) {}
  void OnChannelMessage(VString messageId, uint32_t value) override {
    m_log->push_back({m_name, messageId.GetConstData(), value});
    if (action) action();
  }
  std::function<void()> action;

 private:
  std::string m_name;
  std::vector<Delivery>* m_log;
};

std::vector<std::string> Names(const std::vector<Delivery>& log) {
  std::vector<std::string> out;
  for (const Delivery& d : log) out.push_back(d.name);
  return out;
}

class MessageChannelTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }

  std::vector<Delivery> m_log;
  VMessageChannel m_channel;
};

TEST_F(MessageChannelTest, ListenerAddedTwiceIsCalledOnce) {
  Recorder a("A", &m_log);
  EXPECT_TRUE(m_channel.AddListener(&a));
  EXPECT_TRUE(m_channel.AddListener(&a));
  m_channel.SendMessage("state", 1);
  ASSERT_EQ(m_log.size(), 1u);
  EXPECT_EQ(m_log[0].messageId, "state");
  EXPECT_EQ(m_log[0].value, 1u);
  EXPECT_TRUE(m_channel.RemoveListener(&a));
  EXPECT_FALSE(m_channel.RemoveListener(&a));
  EXPECT_FALSE(m_channel.AddListener(nullptr));
  EXPECT_FALSE(m_channel.RemoveListener(nullptr));
}

TEST_F(MessageChannelTest, MessageReachesTheLastRegisteredFirst) {
  Recorder a("A", &m_log), b("B", &m_log), c("C", &m_log);
  m_channel.AddListener(&a);
  m_channel.AddListener(&b);
  m_channel.AddListener(&c);
  m_channel.SendMessage("m", 5);
  EXPECT_EQ(Names(m_log), (std::vector<std::string>{"C", "B", "A"}));
}

TEST_F(MessageChannelTest, DestroyedListenerIsDroppedWithOneErrorLine) {
  Recorder a("A", &m_log);
  auto gone = std::make_unique<Recorder>("gone", &m_log);
  m_channel.AddListener(&a);
  m_channel.AddListener(gone.get());
  gone.reset();
  m_channel.SendMessage("m", 1);
  EXPECT_EQ(Names(m_log), (std::vector<std::string>{"A"}));
  std::string line = basetest::Format("%p, Listener(1) is NULL", static_cast<void*>(&m_channel));
  EXPECT_TRUE(Logged(line)) << qxplatform::LogCaptureDump();
  qxplatform::LogCaptureClear();
  m_channel.SendMessage("m", 2);
  EXPECT_FALSE(Logged("is NULL"));
  EXPECT_EQ(Names(m_log), (std::vector<std::string>{"A", "A"}));
}

TEST_F(MessageChannelTest, LastValueIsKeptPerIdentifier) {
  uint32_t value = 42;
  EXPECT_FALSE(m_channel.GetLastMessage("never", value));
  EXPECT_EQ(value, 42u);
  EXPECT_TRUE(Logged("GetLastMessage messageId=never does not exist"));
  // No listener is needed for the value to be kept.
  m_channel.SendMessage("level", 7);
  m_channel.SendMessage("other", 1);
  m_channel.SendMessage("level", 9);
  EXPECT_TRUE(m_channel.GetLastMessage("level", value));
  EXPECT_EQ(value, 9u);
  EXPECT_TRUE(m_channel.GetLastMessage("other", value));
  EXPECT_EQ(value, 1u);
  EXPECT_FALSE(m_channel.GetLastMessage("LEVEL", value));  // identifiers are case-sensitive
}

TEST_F(MessageChannelTest, ListenerReadingTheLastValueSeesThePreviousOne) {
  Recorder a("A", &m_log);
  uint32_t seen = 0;
  bool found = true;
  a.action = [&] { found = m_channel.GetLastMessage("v", seen); };
  m_channel.AddListener(&a);
  m_channel.SendMessage("v", 3);
  EXPECT_FALSE(found);
  m_channel.SendMessage("v", 4);
  EXPECT_TRUE(found);
  EXPECT_EQ(seen, 3u);
}

TEST_F(MessageChannelTest, ChangesDuringTheWalkNeitherSkipNorRepeat) {
  Recorder a("A", &m_log), b("B", &m_log), c("C", &m_log), late("late", &m_log);
  m_channel.AddListener(&a);
  m_channel.AddListener(&b);
  m_channel.AddListener(&c);
  // C removes itself and registers another; B removes A, which is then not called.
  c.action = [&] {
    m_channel.RemoveListener(&c);
    m_channel.AddListener(&late);
  };
  m_channel.SendMessage("m", 1);
  EXPECT_EQ(Names(m_log), (std::vector<std::string>{"C", "B", "A"}));
  m_log.clear();
  b.action = [&] { m_channel.RemoveListener(&a); };
  m_channel.SendMessage("m", 2);
  EXPECT_EQ(Names(m_log), (std::vector<std::string>{"late", "B"}));
}

TEST_F(MessageChannelTest, FactoryHandsOutOneChannel) {
  IVMessageChannel* channel = IBaseApi::GetBaseFactory()->GetMessageChannel();
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel, IBaseApi::GetBaseFactory()->GetMessageChannel());
  Recorder a("A", &m_log);
  EXPECT_TRUE(channel->AddListener(&a));
  channel->SendMessage("factory-channel", 11);
  EXPECT_TRUE(channel->RemoveListener(&a));
  uint32_t value = 0;
  EXPECT_TRUE(channel->GetLastMessage("factory-channel", value));
  EXPECT_EQ(value, 11u);
  EXPECT_EQ(Names(m_log), (std::vector<std::string>{"A"}));
}

}  // namespace
