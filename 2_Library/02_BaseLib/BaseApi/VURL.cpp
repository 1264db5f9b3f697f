#include "VURL.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool EndsWith(const VString& text, const char* tail) {
  int n = static_cast<int>(strlen(tail));
  int len = text.GetLength();
  return len >= n && strcmp(text.GetConstData() + len - n, tail) == 0;
}

// Index of the last "/" before position end, or -1.
int LastSlashBefore(const VString& text, int end) {
  const char* s = text.GetConstData();
  for (int i = end - 1; i >= 0; --i) {
    if (s[i] == '/') return i;
  }
  return -1;
}

// The path of a file component: the text before its first "?".
VString PathOfFile(const VString& file) {
  int q = file.Find('?');
  return q < 0 ? file : file.Left(q);
}

// The port digits as atoi reads them, kept within the range of an int.
int32_t ReadPort(const VString& digits) {
  long value = strtol(digits.GetConstData(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int32_t>(value);
}

// "/./" and "/../" segments of a path resolved against a relative reference.
void RemoveDotSegments(VString& path) {
  int at;
  while ((at = path.Find("/./")) >= 0) path = path.Left(at) + path.Mid(at + 2);
  while ((at = path.Find("/../")) >= 0) {
    int slash = LastSlashBefore(path, at);
    path = slash >= 0 ? path.Left(slash) + path.Mid(at + 3) : path.Mid(at + 3);
  }
  while (EndsWith(path, "/..")) {
    at = path.Find("/..");
    int slash = LastSlashBefore(path, at);
    path = slash >= 0 ? path.Left(slash + 1) : path.Left(at);
  }
  if (EndsWith(path, "/.")) path = path.Left(path.GetLength() - 1);
}

}  // namespace

void VURL::SetURL(const char* protocol, const char* host, unsigned int port, const char* file) {
  m_protocol = protocol ? protocol : "";
  m_host = host ? host : "";
  m_port = static_cast<int32_t>(port);
  VString given(file ? file : "");
  int hash = given.Find('#');
  m_file = hash < 0 ? given : given.Left(hash);
  m_ref = hash < 0 ? VString() : given.Mid(hash + 1);
  int question = given.ReverseFind('?');
  if (question >= 0) {
    m_query = given.Mid(question + 1);
    m_path = given.Left(question);
  } else {
    m_path = given;
  }
  if (!m_host.IsEmpty()) {
    m_authority = m_port == -1 ? m_host : VString::Format("%s:%d", m_host.GetConstData(), m_port);
  }
}

void VURL::SetURL(IVURL const* context, const char* text) {
  VString url(text ? text : "");
  const char* s = url.GetConstData();
  int limit = url.GetLength();
  while (limit > 0 && IsBlank(s[limit - 1])) --limit;
  int start = 0;
  while (start < limit && IsBlank(s[start])) ++start;
  if (limit - start >= 4 && strncasecmp(s + start, "url:", 4) == 0) start += 4;

  VString found;
  for (int i = start; i < limit; ++i) {
    if (s[i] == '/') break;
    if (s[i] == ':') {
      VString candidate = url.Mid(start, i - start);
      candidate.MakeLower();
      if (IsValidProtocol(candidate)) {
        found = candidate;
        start = i + 1;
      }
      break;
    }
  }
  m_protocol = found;
  if (m_protocol.IsEmpty()) {
    m_protocol = "http";
    url = VString("http://") + url.Mid(start, limit - start);
    start = 5;  // at the "//"
    limit = url.GetLength();
  }

  // The getters only read; the context may also be this object, so copy before assigning.
  IVURL* base = const_cast<IVURL*>(context);
  if (base) {
    const char* basePath = base->GetPath();
    bool underBase = basePath && basePath[0] == '/';
    if (found.IsEmpty() || underBase) {
      VString protocol(base->GetProtocol());
      VString authority(base->GetAuthority());
      VString userInfo(base->GetUserInfo());
      VString host(base->GetHost());
      VString file(base->GetFile());
      int32_t port = base->GetPort();
      m_protocol = protocol;
      m_authority = authority;
      m_userInfo = userInfo;
      m_host = host;
      m_port = port;
      m_file = file;
    }
  }
  if (!m_protocol.IsEmpty()) ParseURL(url, start, limit);
}

void VURL::ParseURL(const char* textIn, int start, int limit) {
  VString text(textIn ? textIn : "");
  if (limit > text.GetLength()) limit = text.GetLength();
  if (start < 0) start = 0;

  VString host = m_host;
  VString authority = m_authority;
  VString userInfo = m_userInfo;
  int32_t port = m_port;
  VString path = PathOfFile(m_file);
  VString query;
  bool queryOnly = false;
  bool relative = false;

  if (start < limit) {
    int question = text.Find('?');
    if (question >= 0 && question < limit) {
      queryOnly = question == start;
      query = text.Mid(question + 1, limit - question - 1);
      limit = question;
      text = text.Left(question);
    }
  }

  if (start <= limit - 2 && text[start] == '/' && text[start + 1] == '/') {
    start += 2;
    int end = text.Find('/', start);
    if (end < 0 || end > limit) end = limit;
    authority = text.Mid(start, end - start);
    host = authority;
    int at = authority.Find('@');
    if (at >= 0) {
      userInfo = authority.Left(at);
      host = authority.Mid(at + 1);
    }
    port = -1;
    int colon = host.Find(':');
    if (colon >= 0) {
      VString digits = host.Mid(colon + 1);
      if (!digits.IsEmpty()) port = ReadPort(digits);
      host = host.Left(colon);
    }
    start = end;
    if (!authority.IsEmpty()) path = "";
  }

  if (start < limit) {
    VString rest = text.Mid(start, limit - start);
    if (text[start] == '/') {
      path = rest;
    } else if (!path.IsEmpty()) {
      relative = true;
      int slash = path.ReverseFind('/');
      const char* separator = (slash < 0 && !authority.IsEmpty()) ? "/" : "";
      path = path.Left(slash + 1) + separator + rest;
    } else {
      path = (authority.IsEmpty() ? "" : "/") + rest;
    }
  } else if (queryOnly && !path.IsEmpty()) {
    int slash = path.ReverseFind('/');
    if (slash < 0) slash = 0;
    path = path.Left(slash) + "/";
  }

  if (relative) RemoveDotSegments(path);

  m_host = host;
  m_port = port;
  m_path = path;
  m_query = query;
  m_userInfo = userInfo;
  m_authority = authority;
  m_file = query.IsEmpty() ? path : path + "?" + query;
}

bool VURL::IsValidProtocol(const char* protocol) { return protocol && protocol[0] != 0; }
