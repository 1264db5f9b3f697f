#include <gtest/gtest.h>
#include <stdint.h>

#include <string>

#include "KorvaneApi/IAuthenticateChallenge.h"
#include "KorvaneApi/IContentType.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IRefList.h"
#include "KorvaneApi/IRouteInfo.h"
#include "KorvaneApi/ISipAllow.h"
#include "KorvaneApi/ISipAuthParam.h"
#include "KorvaneApi/ISipAuthScheme.h"
#include "KorvaneApi/ISipAuthenticate.h"
#include "KorvaneApi/ISipAuthorization.h"
#include "KorvaneApi/ISipCallID.h"
#include "KorvaneApi/ISipCallInfo.h"
#include "KorvaneApi/ISipContact.h"
#include "KorvaneApi/ISipContactList.h"
#include "KorvaneApi/ISipContent.h"
#include "KorvaneApi/ISipCredential.h"
#include "KorvaneApi/ISipCustomHeaderList.h"
#include "KorvaneApi/ISipDate.h"
#include "KorvaneApi/ISipEvent.h"
#include "KorvaneApi/ISipFromTo.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipID.h"
#include "KorvaneApi/ISipMaxForwards.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipMultipartContent.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/ISipObjectCache.h"
#include "KorvaneApi/ISipOptionTags.h"
#include "KorvaneApi/ISipPacket.h"
#include "KorvaneApi/ISipPacketList.h"
#include "KorvaneApi/ISipParam.h"
#include "KorvaneApi/ISipParamList.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipRecordRouteList.h"
#include "KorvaneApi/ISipReferTo.h"
#include "KorvaneApi/ISipRoute.h"
#include "KorvaneApi/ISipRouteList.h"
#include "KorvaneApi/ISipStatusCode.h"
#include "KorvaneApi/ISipTag.h"
#include "KorvaneApi/ISipToken.h"
#include "KorvaneApi/ISipTransport.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneApi/ISipUriHeader.h"
#include "KorvaneApi/ISipUriParam.h"
#include "KorvaneApi/ISipUriParamList.h"
#include "KorvaneApi/ISipVia.h"
#include "KorvaneApi/ISipViaList.h"
#include "KorvaneApi/ISipWarning.h"
#include "KorvaneApi/IUriScheme.h"
#include "KorvaneCreate.h"
#include "KorvaneTestUtil.h"

namespace {

using korvanetest::LoggedBy;

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

void SetConfig(int branchLength, bool dot, int tagLength, const char* boundary) {
  VKorvaneConfig config;
  config.viaBranchLength = branchLength;
  config.viaBranchDot = dot;
  config.localTagLength = tagLength;
  config.multipartBoundary = boundary;
  Factory()->SetConfig(&config);
}

class KorvaneFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
  // The factory is one object for the process: give the next test the defaults back.
  void TearDown() override { SetConfig(8, true, 8, "++"); }
};

TEST_F(KorvaneFactoryTest, GetKorvaneFactoryReturnsTheSameObjectEveryTime) {
  IKorvaneFactory* first = IKorvaneFactory::GetKorvaneFactory();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(IKorvaneFactory::GetKorvaneFactory(), first);
}

TEST_F(KorvaneFactoryTest, ConfigHoldsTheDefaultsBeforeAnySetting) {
  VKorvaneConfig* config = Factory()->GetConfig();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->viaBranchLength, 8);
  EXPECT_TRUE(config->viaBranchDot);
  EXPECT_EQ(config->localTagLength, 8);
  EXPECT_STREQ(config->multipartBoundary.GetConstData(), "++");
}

TEST_F(KorvaneFactoryTest, SetConfigTakesNonZeroLengthsNonEmptyBoundaryAndAlwaysTheDot) {
  struct Case {
    int branchLength;
    bool dot;
    int tagLength;
    const char* boundary;
    int wantBranchLength;
    bool wantDot;
    int wantTagLength;
    const char* wantBoundary;
  };
  const Case cases[] = {
      {0, false, 0, "", 8, false, 8, "++"},   {16, true, 12, "abc", 16, true, 12, "abc"},
      {-4, true, 0, "", -4, true, 8, "++"},   {0, true, -1, "x y", 8, true, -1, "x y"},
      {23, false, 0, "", 23, false, 8, "++"},  {24, false, 0, "", 8, false, 8, "++"},
      {30, false, 0, "", 8, false, 8, "++"},
  };
  for (const Case& c : cases) {
    SetConfig(8, true, 8, "++");
    SetConfig(c.branchLength, c.dot, c.tagLength, c.boundary);
    VKorvaneConfig* config = Factory()->GetConfig();
    SCOPED_TRACE(std::string("boundary \"") + c.boundary + "\"");
    EXPECT_EQ(config->viaBranchLength, c.wantBranchLength);
    EXPECT_EQ(config->viaBranchDot, c.wantDot);
    EXPECT_EQ(config->localTagLength, c.wantTagLength);
    EXPECT_STREQ(config->multipartBoundary.GetConstData(), c.wantBoundary);
  }
}

// A branch holds at most 22 digits after the cookie and dot (length 23): a longer length is
// refused where it is set, with a line, and the length held before stays.
TEST_F(KorvaneFactoryTest, SetConfigRefusesABranchLengthLongerThanABranchHoldsWithALine) {
  for (int length : {24, 32, 64}) {
    SCOPED_TRACE(length);
    SetConfig(16, true, 8, "++");
    qxplatform::LogCaptureClear();
    SetConfig(length, true, 8, "++");
    EXPECT_EQ(Factory()->GetConfig()->viaBranchLength, 16);
    EXPECT_EQ(LoggedBy("Via Branch Length " + std::to_string(length) +
                           " is longer than the longest, 23: 16 kept.",
                       "SetConfig"),
              1)
        << korvanetest::Dump();
  }
}

TEST_F(KorvaneFactoryTest, SetConfigKeepsAnEarlierSettingForZeroValues) {
  SetConfig(10, true, 6, "first");
  SetConfig(0, true, 0, "");
  VKorvaneConfig* config = Factory()->GetConfig();
  EXPECT_EQ(config->viaBranchLength, 10);
  EXPECT_EQ(config->localTagLength, 6);
  EXPECT_STREQ(config->multipartBoundary.GetConstData(), "first");
}

TEST_F(KorvaneFactoryTest, SetConfigLogsEachValueItTakes) {
  SetConfig(12, true, 10, "bnd");
  EXPECT_EQ(LoggedBy("Via Branch Length is 12.", "SetConfig"), 1) << korvanetest::Dump();
  EXPECT_EQ(LoggedBy("Local Tag Length is 10.", "SetConfig"), 1);
  EXPECT_EQ(LoggedBy("Multipart Body Boundary is bnd.", "SetConfig"), 1);
  qxplatform::LogCaptureClear();
  SetConfig(0, false, 0, "");
  EXPECT_TRUE(korvanetest::LinesWithTag("TsZIDAZIZ").empty()) << korvanetest::Dump();
}

TEST_F(KorvaneFactoryTest, SetConfigWithNullRecordLogsBadParamAndChangesNothing) {
  SetConfig(10, false, 6, "keep");
  qxplatform::LogCaptureClear();
  Factory()->SetConfig(nullptr);
  EXPECT_EQ(LoggedBy("<Bad Param> (config)", "SetConfig"), 1) << korvanetest::Dump();
  VKorvaneConfig* config = Factory()->GetConfig();
  EXPECT_EQ(config->viaBranchLength, 10);
  EXPECT_FALSE(config->viaBranchDot);
  EXPECT_EQ(config->localTagLength, 6);
  EXPECT_STREQ(config->multipartBoundary.GetConstData(), "keep");
}

TEST_F(KorvaneFactoryTest, GetConfigIsTheFactorysOwnRecordSoLaterSettingsShow) {
  VKorvaneConfig* config = Factory()->GetConfig();
  SetConfig(4, false, 0, "");
  EXPECT_EQ(Factory()->GetConfig(), config);
  EXPECT_EQ(config->viaBranchLength, 4);
  EXPECT_FALSE(config->viaBranchDot);
}

// ---- the create operations ----

// What a create operation did with an out-parameter preset to a value it must not read.
struct Made {
  bool result;
  bool presetKept;
  IRef* object;
};

template <class I>
I* Preset() {
  return reinterpret_cast<I*>(static_cast<uintptr_t>(0x10));
}

template <class I, bool (IKorvaneFactory::*Op)(I**)>
bool CallWithNull() {
  return (Factory()->*Op)(nullptr);
}

template <class I, bool (IKorvaneFactory::*Op)(I**)>
Made CallWithPreset() {
  I* out = Preset<I>();
  bool result = (Factory()->*Op)(&out);
  if (out == Preset<I>()) return {result, true, nullptr};
  return {result, false, out};
}

struct CreateCase {
  const char* name;
  bool built;
  bool (*withNull)();
  Made (*withPreset)();
};

#define CREATE_CASE(Op, Interface, built)                                                      \
  {                                                                                            \
#Op, built, &CallWithNull < Interface, &IKorvaneFactory::Op>, &CallWithPreset < Interface, \
        &IKorvaneFactory::Op>                                                                  \
  }

// In slot order. Kinds whose class is in this build are marked true.
const CreateCase kCreateCases[] = {
    CREATE_CASE(CreateSipParser, ISipParser, true),
    CREATE_CASE(CreateSipMessage, ISipMessage, true),
    CREATE_CASE(CreateSipTag, ISipTag, true),
    CREATE_CASE(CreateSipID, ISipID, true),
    CREATE_CASE(CreateSipPacket, ISipPacket, true),
    CREATE_CASE(CreateSipPacketList, ISipPacketList, true),
    CREATE_CASE(CreateSipUri, ISipUri, true),
    CREATE_CASE(CreateSipContent, ISipContent, true),
    CREATE_CASE(CreateSipMultipartContent, ISipMultipartContent, true),
    CREATE_CASE(CreateSipFromTo, ISipFromTo, true),
    CREATE_CASE(CreateSipParam, ISipParam, true),
    CREATE_CASE(CreateSipAuthParam, ISipAuthParam, true),
    CREATE_CASE(CreateSipStatusCode, ISipStatusCode, true),
    CREATE_CASE(CreateSipDate, ISipDate, true),
    CREATE_CASE(CreateSipUriHeader, ISipUriHeader, true),
    CREATE_CASE(CreateSipUriParam, ISipUriParam, true),
    CREATE_CASE(CreateSipUriParamList, ISipUriParamList, true),
    CREATE_CASE(CreateContentType, IContentType, true),
    CREATE_CASE(CreateSipMethod, ISipMethod, true),
    CREATE_CASE(CreateSipHeader, ISipHeader, true),
    CREATE_CASE(CreateSipToken, ISipToken, true),
    CREATE_CASE(CreateUriScheme, IUriScheme, true),
    CREATE_CASE(CreateSipAuthScheme, ISipAuthScheme, true),
    CREATE_CASE(CreateSipTransport, ISipTransport, true),
    CREATE_CASE(CreateContentTypeList, IContentTypeList, true),
    CREATE_CASE(CreateSipTokenList, ISipTokenList, true),
    CREATE_CASE(CreateSipAuthorization, ISipAuthorization, true),
    CREATE_CASE(CreateSipAuthenticate, ISipAuthenticate, true),
    CREATE_CASE(CreateSipAuthenticateList, ISipAuthenticateList, true),
    CREATE_CASE(CreateAuthenticateChallenge, IAuthenticateChallenge, true),
    CREATE_CASE(CreateSipEvent, ISipEvent, true),
    CREATE_CASE(CreateSipCredential, ISipCredential, true),
    CREATE_CASE(CreateSipParamList, ISipParamList, true),
    CREATE_CASE(CreateSipContactList, ISipContactList, true),
    CREATE_CASE(CreateSipObjectCache, ISipObjectCache, true),
    CREATE_CASE(CreateSipCallInfo, ISipCallInfo, true),
    CREATE_CASE(CreateSipRouteList, ISipRouteList, true),
    CREATE_CASE(CreateSipRecordRouteList, ISipRecordRouteList, true),
    CREATE_CASE(CreateRouteInfo, IRouteInfo, true),
    CREATE_CASE(CreateSipViaList, ISipViaList, true),
    CREATE_CASE(CreateSipCustomHeaderList, ISipCustomHeaderList, true),
    CREATE_CASE(CreateSipVia, ISipVia, true),
    CREATE_CASE(CreateSipCallID, ISipCallID, true),
    CREATE_CASE(CreateSipContact, ISipContact, true),
    CREATE_CASE(CreateSipSupported, ISipSupported, true),
    CREATE_CASE(CreateSipUnsupported, ISipUnsupported, true),
    CREATE_CASE(CreateSipWarning, ISipWarning, true),
    CREATE_CASE(CreateSipWarningList, ISipWarningList, true),
    CREATE_CASE(CreateSipAllow, ISipAllow, true),
    CREATE_CASE(CreateSipRequire, ISipRequire, true),
    CREATE_CASE(CreateSipProxyRequire, ISipProxyRequire, true),
    CREATE_CASE(CreateSipRoute, ISipRoute, true),
    CREATE_CASE(CreateSipReferTo, ISipReferTo, true),
    CREATE_CASE(CreateSipMaxForwards, ISipMaxForwards, true),
    CREATE_CASE(CreateSipNameAddress, ISipNameAddress, true),
};

TEST_F(KorvaneFactoryTest, TheFactoryHasFiftyFiveCreateOperations) {
  EXPECT_EQ(sizeof kCreateCases / sizeof kCreateCases[0], 55u);
}

TEST_F(KorvaneFactoryTest, EveryCreateOperationRefusesANullOutParameterWithTheBadParamLine) {
  for (const CreateCase& c : kCreateCases) {
    qxplatform::LogCaptureClear();
    EXPECT_FALSE(c.withNull()) << c.name;
    EXPECT_EQ(LoggedBy("<Bad Param> (instance != NULL), param:0(0x0), ret:0(0x0)", c.name), 1)
        << c.name << "\n"
        << korvanetest::Dump();
    EXPECT_EQ(korvanetest::LinesWithTag("TsZIDAZIZ").size(), 1u) << c.name;
  }
}

TEST_F(KorvaneFactoryTest, BuiltKindsGiveANewObjectHoldingOneReference) {
  int built = 0;
  for (const CreateCase& c : kCreateCases) {
    if (!c.built) continue;
    ++built;
    qxplatform::LogCaptureClear();
    Made made = c.withPreset();
    EXPECT_TRUE(made.result) << c.name;
    ASSERT_FALSE(made.presetKept) << c.name;
    ASSERT_NE(made.object, nullptr) << c.name;
    EXPECT_EQ(made.object->GetRefCnt(), 1) << c.name;
    EXPECT_EQ(made.object->Release(), 0) << c.name;
    EXPECT_TRUE(korvanetest::LinesWithTag("TsZIDAZIZ").empty()) << c.name;
  }
  EXPECT_EQ(built, 55);
}

TEST_F(KorvaneFactoryTest, KindsWithoutTheirClassYetFailCleanlyWithANullOutParameter) {
  for (const CreateCase& c : kCreateCases) {
    if (c.built) continue;
    qxplatform::LogCaptureClear();
    Made made = c.withPreset();
    EXPECT_FALSE(made.result) << c.name;
    EXPECT_FALSE(made.presetKept) << c.name;
    EXPECT_EQ(made.object, nullptr) << c.name;
    EXPECT_EQ(LoggedBy("Not Implemented!\n", c.name), 1) << c.name << "\n" << korvanetest::Dump();
  }
}

TEST_F(KorvaneFactoryTest, CreateOverwritesAFullHolderWithoutReleasingWhatItHeld) {
  ISipTag* first = nullptr;
  ASSERT_TRUE(Factory()->CreateSipTag(&first));
  ISipTag* holder = first;
  ASSERT_TRUE(Factory()->CreateSipTag(&holder));
  EXPECT_NE(holder, first);
  EXPECT_EQ(first->GetRefCnt(), 1);
  EXPECT_EQ(holder->Release(), 0);
  EXPECT_EQ(first->Release(), 0);
}

TEST_F(KorvaneFactoryTest, ObjectsLiveOnInVRefPtrHoldersAfterCreation) {
  VRefPtr<ISipHeader> header;
  ASSERT_TRUE(Factory()->CreateSipHeader(&header));
  header->put_Name("v");
  EXPECT_EQ(header->c_enum(), ISipHeader::VIA);
  VRefPtr<ISipHeader> second = header;
  EXPECT_EQ(header->GetRefCnt(), 2);
}

// ---- the create bodies, on classes of the test's own ----

class IFake : public IRef {
 public:
  virtual int Value() = 0;
};

class CFakeTwoStep : public IFake {
 public:
  static int s_destroyed;
  static bool s_preCreateResult;
  ~CFakeTwoStep() override { ++s_destroyed; }
  bool PreCreate() {
    m_value = 7;
    return s_preCreateResult;
  }
  int Value() override { return m_value; }

 private:
  int m_value = 0;
};
int CFakeTwoStep::s_destroyed = 0;
bool CFakeTwoStep::s_preCreateResult = true;

// A class too large for any block of the debug heap: its creation always runs out of memory.
class CFakeHuge : public IFake {
 public:
  bool PreCreate() { return true; }
  int Value() override { return m_bytes[0]; }

 private:
  char m_bytes[0x7FFFFFF0];
};

bool MakeTwoStep(IFake** instance) { KORVANE_CREATE_TWO_STEP(CFakeTwoStep, instance); }
bool MakeHugeTwoStep(IFake** instance) { KORVANE_CREATE_TWO_STEP(CFakeHuge, instance); }
bool MakeHuge(IFake** instance) { KORVANE_CREATE(CFakeHuge, instance); }

TEST_F(KorvaneFactoryTest, TwoStepCreationRunsPreCreateAndHandsTheObjectOut) {
  CFakeTwoStep::s_preCreateResult = true;
  CFakeTwoStep::s_destroyed = 0;
  IFake* made = nullptr;
  ASSERT_TRUE(MakeTwoStep(&made));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Value(), 7);
  EXPECT_EQ(made->GetRefCnt(), 1);
  EXPECT_EQ(made->Release(), 0);
  EXPECT_EQ(CFakeTwoStep::s_destroyed, 1);
}

TEST_F(KorvaneFactoryTest, TwoStepCreationDestroysTheObjectAtOnceWhenPreCreateFails) {
  CFakeTwoStep::s_preCreateResult = false;
  CFakeTwoStep::s_destroyed = 0;
  IFake* made = Preset<IFake>();
  EXPECT_FALSE(MakeTwoStep(&made));
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(CFakeTwoStep::s_destroyed, 1);
  EXPECT_EQ(LoggedBy("PreCreate() Fail", "MakeTwoStep"), 1) << korvanetest::Dump();
  CFakeTwoStep::s_preCreateResult = true;
}

TEST_F(KorvaneFactoryTest, TwoStepCreationRefusesANullOutParameter) {
  EXPECT_FALSE(MakeTwoStep(nullptr));
  EXPECT_EQ(LoggedBy("<Bad Param> (instance != NULL), param:0(0x0), ret:0(0x0)", "MakeTwoStep"), 1);
}

TEST_F(KorvaneFactoryTest, RunningOutOfMemoryGivesANullObjectAndTheFailureLine) {
  IFake* made = Preset<IFake>();
  EXPECT_FALSE(MakeHuge(&made));
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(LoggedBy("Out of Memory", "MakeHuge"), 1) << korvanetest::Dump();

  made = Preset<IFake>();
  EXPECT_FALSE(MakeHugeTwoStep(&made));
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(LoggedBy("Alloc Fail", "MakeHugeTwoStep"), 1) << korvanetest::Dump();
}

}  // namespace
