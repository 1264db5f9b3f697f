// Capability discovery against sipp: sipp answers our query with its own tags, and queries us.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CdEngine.h"
#include "SipApi/IOutDialogFactory.h"
#include "SippRun.h"
#include "Referer/RefererTestUtil.h"

namespace {

class SippListener : public TsCdListener {
 public:
  void OnSendCapability(const char*, const char*, const char* contact, Vector<VString> caps,
                        int status, void*) override {
    if (status < 200) return;
    this->status = status;
    this->contact = contact;
    for (uint32_t i = 0; i < caps.Size(); ++i) this->caps.push_back(static_cast<const char*>(caps[i]));
  }
  void OnRequestCapability(const char* from, const char*, const char*, Vector<VString>) override {
    queriedBy = from;
  }
  void OnCapabilityChanged() override {}
  int status = 0;
  std::string contact, queriedBy;
  std::vector<std::string> caps;
};

class CdEngineSippInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qxtest::HaveProgram("sipp")) << "sipp is needed";
    ASSERT_TRUE(_stack.Start());
    ASSERT_TRUE(IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager()->Start());
    ASSERT_TRUE(TsCdEngineFactory::GetCdEngineApi()->Start(&listener));
    Vector<VString> caps;
    caps.PushBack("+g.3gpp.icsi-ref=\"urn:urn-7:3gpp-service.ims.icsi.mmtel\"");
    ASSERT_TRUE(TsCdEngineFactory::GetCdEngineApi()->AddCapabilities(caps));
  }
  void TearDown() override {
    TsCdEngineFactory::GetCdEngineApi()->RemoveAllCapabilities();
    IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager()->Stop();
    _stack.Stop();
  }
  refertest::LoopbackStack _stack;
  SippListener listener;
};

TEST_F(CdEngineSippInteropTest, SippAnswersOurQueryWithItsServiceTags) {
  int port = qxtest::FreeLoopbackPort(true);
  std::string target = "sip:sipp@127.0.0.1:" + std::to_string(port);
  int status = siptest::RunSipp("../../06_IMSEngine/CdEngine", "cd_uas", port, 0, [&] {
    EXPECT_TRUE(TsCdEngineFactory::GetCdEngineApi()->SendCapability(
        "sip:alice@example.com", "", target.c_str(), nullptr, nullptr));
  }, [&] {});
  EXPECT_EQ(status, 0);
  for (int i = 0; i < 500 && listener.status == 0; ++i) siptest::PumpOnce();
  EXPECT_EQ(listener.status, 200);
  EXPECT_EQ(listener.contact, "sip:sipp@127.0.0.1:" + std::to_string(port));
  std::vector<std::string> expected = {
      "+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mmtel\"",
      "+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mcptt\"", "video"};
  EXPECT_EQ(listener.caps, expected);
}

TEST_F(CdEngineSippInteropTest, SippsQueryIsAnsweredWithOurServiceTag) {
  int port = qxtest::FreeLoopbackPort(true);
  int status = siptest::RunSipp("../../06_IMSEngine/CdEngine", "cd_uac", port, _stack.port, nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(listener.queriedBy, "sip:bob@example.com");
}

}  // namespace
