#include "CSipTag.h"
#include "KorvaneText.h"
#include "KorvaneStage.h"
#include "KorvanePut.h"
#include "SipValueText.h"

#include "BaseApi/IVMD5.h"
#include "KorvaneLog.h"
#include "sappend.h"

int CSipTag::Encode(char* buffer) {
  korvane::Cursor out(buffer);
  WriteTo(out);
  return out.Finish();
}

bool CSipTag::IsEqual(ISipTag* other) {
  if (!other) return false;
  return other->GetTag() == _tag;
}

bool CSipTag::IsEmpty() { return _tag.IsEmpty(); }

void CSipTag::MD5Update(IVMD5* md5) {
  if (md5) md5->Update(_tag.GetConstData());
}

void CSipTag::put_Tag(VString tag) {
  // A tag is set once, to a text that is not empty; both are only checked.
  K_ASSERT(_tag.IsEmpty());
  korvane::ShareText(_tag, tag);
  K_ASSERT(!_tag.IsEmpty());
}

VString CSipTag::GetTag() const { return _tag; }
