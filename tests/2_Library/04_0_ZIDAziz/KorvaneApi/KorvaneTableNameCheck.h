// A parameter given a name of its table by number holds the table's fixed text: the same
// bytes a parsed parameter of that name holds, no block of its own, copied before any change.
#ifndef QX_TESTS_KORVANEAPI_KORVANETABLENAMECHECK_H
#define QX_TESTS_KORVANEAPI_KORVANETABLENAMECHECK_H

#include <gtest/gtest.h>

#include "BaseApi/VNew.h"
#include "BaseApi/VString.h"

namespace korvanetest {

// first is named "ttl" (outside the table), second was parsed from upper; nameByNumber gives
// first the table's name.
template <class Param, class NameByNumber>
void ExpectTableNameShared(Param* first, Param* second, const char* name, const char* upper,
                           NameByNumber nameByNumber) {
  VString kept = first->GetName();
  int before = 0;
  IVMemAlloc_Get()->GetHeapSize(&before, nullptr);
  nameByNumber(first);
  int after = 0;
  IVMemAlloc_Get()->GetHeapSize(&after, nullptr);
  EXPECT_EQ(before, after) << name << ": the name takes no block";
  EXPECT_STREQ(kept.GetConstData(), "ttl") << name;
  VString held = first->GetName();
  EXPECT_EQ(held.GetConstData(), second->GetName().GetConstData()) << name;
  held.MakeUpper();
  EXPECT_STREQ(held.GetConstData(), upper) << name;
  EXPECT_STREQ(first->GetName().GetConstData(), name) << name;
}

}  // namespace korvanetest

#endif
