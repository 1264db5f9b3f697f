// The ordered parameter list of a header value; while it parses it offers every parameter to
// the owning header (IParamArrayEvent) and keeps the rest. Made by IKorvaneFactory::
// CreateSipParamList; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPPARAMLIST_H
#define KORVANEAPI_CSIPPARAMLIST_H

#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "KorvaneApi/ISipParam.h"
#include "KorvaneApi/ISipParamList.h"
#include "CSipParser.h"
#include "KorvaneText.h"

namespace korvane {
class Cursor;

// A parameter value at [p, end) that the parser reads whole when a "," stands behind it: a
// quoted string, a token, a bracketed IPv6 reference or a run of IPv6 bytes after a token
// that a ":" ends (a value of other bytes is read whole only before a ";" or the line's end).
bool ValueEndsBeforeComma(const char* p, const char* end);
// The same for the value of the list's last parameter; true for an empty list.
bool LastParamEndsBeforeComma(ISipParamList* list);

}  // namespace korvane

class CSipParamList : public ISipParamList {
 public:
  CSipParamList() = default;
  ~CSipParamList() override = default;

  // With a null buffer nothing is written and the length is returned.
  int Encode(char* buffer) override;
  // The same at a cursor. Inline, in SipValueText.h.
  void WriteTo(korvane::Cursor& out) const;
  int Encode(VString& text) override;
  bool Parse(ISipParser* parser, IParamArrayEvent* event, int context) override;
  // Parse's reading into list, which is made (a new list in place of the held one) only when
  // a parameter is left to it: a header whose event takes every parameter keeps no list.
  // Always true.
  static bool ParseKept(ISipParser* parser, IParamArrayEvent* event, int context,
                        VRefPtr<ISipParamList>& list);
  // What ParseKept reads with the library's parser, read over without objects, for a header
  // whose event takes the parameters named taken (a lower-case name of the parameter table,
  // matched as the table matches a token) and no other: take(value, valueEnd) for each of
  // them (value null without "="), as the event would take it. The text from the first
  // parameter on goes to text when any other parameter is among them (text is emptied
  // otherwise); MakeKept makes the list of it. Inline: one loop per header kind.
  template <size_t N, class Take>
  static void SkipKept(CSipParser* own, const char (&taken)[N], VString& text, Take take) {
    const char* start = own->Position();
    bool other = false;
    for (;;) {
      const char* name = nullptr;
      const char* nameEnd = nullptr;
      const char* value = nullptr;
      const char* valueEnd = nullptr;
      if (!own->SkipParam(&name, &nameEnd, &value, &valueEnd)) break;
      bool named = nameEnd - name == static_cast<ptrdiff_t>(N - 1);
      for (size_t i = 0; named && i + 1 < N; ++i) named = (name[i] | 0x20) == taken[i];
      if (named) {
        take(value, valueEnd);
      } else {
        other = true;
      }
      if (!own->Separator(';')) break;
    }
    if (other) {
      korvane::SetText(text, start, own->Position());
    } else if (!text.IsEmpty()) {
      text.Clear();
    }
  }
  // The list ParseKept makes of the text SkipKept kept (the parameters of table number taken
  // left out), read by a parser of its own; text is emptied.
  static void MakeKept(VString& text, int taken, VRefPtr<ISipParamList>& list);
  // A parser of the factory's over a copy of kept text (the copy in held); text is emptied.
  // False when none could be made.
  static bool ReadKept(VString& text, VString& held, VRefPtr<ISipParser>& parser);
  bool FindElement(char const* name, ISipParam** param) override;
  ISipParam* FindElement(char const* name) override;
  bool HasElement(char const* name, char const* value) override;
  void put_Param(ISipParam* param) override;
  void put_Param(int param, char const* value) override;
  void put_Param(char const* name, char const* value) override;
  unsigned int get_ParamCount() override;
  ISipParam* get_Param(unsigned int index) override;
  void remove_Param(char const* name) override;
  void remove_Param(ISipParam* param) override;
  void remove_Param(unsigned int index) override;

 private:
  // Index of the first element whose name and value equal those of param, or -1.
  int IndexOfSame(ISipParam* param);
  static bool SameParam(ISipParam* a, ISipParam* b);
  // What put_Param of each parameter in turn would leave, after a read that appended them.
  void SettleNamesakes();

  // The reading loop of Parse and ParseKept: keep(param) for each parameter the event leaves.
  template <class Keep>
  static void ReadParams(ISipParser* parser, IParamArrayEvent* event, int context, Keep keep);

  Vector<VRefPtr<ISipParam>> m_params;
};

#endif
