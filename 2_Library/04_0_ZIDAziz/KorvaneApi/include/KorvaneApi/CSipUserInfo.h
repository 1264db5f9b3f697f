// The user information of a SIP URI as read by CSipParseUtil::ParseUserInfo: a plain record in
// a debug-heap block, owned by whoever received it (free it with V_DELETE). Any thread.
#ifndef KORVANEAPI_CSIPUSERINFO_H
#define KORVANEAPI_CSIPUSERINFO_H

#include "BaseApi/VString.h"

class CSipUserInfo {
 public:
  CSipUserInfo(const VString& userText, const VString& passwordText)
      : user(userText), password(passwordText) {}

  // As written: escapes are not decoded.
  VString user;
  // The text between the first ":" and the "@"; empty when there is none.
  VString password;
};

#endif
