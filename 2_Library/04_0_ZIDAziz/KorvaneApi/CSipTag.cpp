#include "CSipTag.h"

#include "KorvaneLog.h"
#include "sappend.h"

int CSipTag::Encode(char* buffer) {
  int length = sappend(buffer, ";tag=");
  return length + sappend(buffer + length, _tag.GetConstData());
}

bool CSipTag::IsEqual(ISipTag* other) {
  if (!other) return false;
  return other->GetTag() == _tag;
}

bool CSipTag::IsEmpty() { return _tag.IsEmpty(); }

void CSipTag::MD5Update(IVMD5* md5) {
  // The digest object of the base library is not in this build yet.
  K_LOG(ERR, "Not Implemented!\n");
}

void CSipTag::put_Tag(VString tag) {
  // A tag is set once, to a text that is not empty; both are only checked.
  K_ASSERT(_tag.IsEmpty());
  _tag = tag;
  K_ASSERT(!_tag.IsEmpty());
}

VString CSipTag::GetTag() const { return _tag; }
