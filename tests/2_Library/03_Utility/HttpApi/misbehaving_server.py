# A server of the HTTP client tests that answers by path, the way broken or strict servers do.
# Usage: misbehaving_server.py PORT. Listens on 127.0.0.1 only.
import hashlib
import re
import socket
import socketserver
import struct
import sys
import time

BODY = bytes(range(256)) * 40


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def digest_ok(method, head, header='Proxy-Authorization', realm='proxy'):
    # RFC 2617 qop=auth answer for alice / wonderland in the realm, nonce "abc123".
    m = re.search(r'(?im)^' + header + r': *Digest (.*)$', head)
    if not m:
        return False
    params = dict((k, v1 or v2) for k, v1, v2 in
                  re.findall(r'(\w+)=(?:"((?:[^"\\]|\\.)*)"|([^,\s]*))', m.group(1)))
    ha1 = md5('alice:' + realm + ':wonderland')
    ha2 = md5(method + ':' + params.get('uri', ''))
    want = md5(':'.join([ha1, 'abc123', params.get('nc', ''), params.get('cnonce', ''),
                         'auth', ha2]))
    return params.get('username') == 'alice' and params.get('response') == want


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        s = self.request
        data = b''
        while b'\r\n\r\n' not in data:
            chunk = s.recv(4096)
            if not chunk:
                return
            data += chunk
        head = data.decode('latin-1')
        method, path = head.split(' ')[0:2]
        if path == '/close-early':
            return
        if path == '/reset-upload':
            # Takes the head, then resets the connection under the upload.
            time.sleep(0.2)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
            s.close()
            return
        if path == '/silent':
            time.sleep(5)
            return
        if path == '/truncated':
            s.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n'
                      + BODY[:500])
            return
        if path == '/truncated-chunked':
            s.sendall(b'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n'
                      b'\r\n400\r\n' + BODY[:300])
            return
        if path in ('/until-close', '/until-reset'):
            s.sendall(b'HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n' + BODY)
            if path == '/until-reset':
                # A reset, not an orderly close: no FIN goes out before it.
                s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
                s.close()
            else:
                s.shutdown(socket.SHUT_WR)
            return
        if path == '/long-head':
            h = (b'HTTP/1.1 200 OK\r\nX-Long: ' + b'v' * 3000 +
                 b'\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello')
            for i in range(0, len(h), 1100):
                s.sendall(h[i:i + 1100])
                time.sleep(0.05)
            return
        if path in ('/basic-then-digest', '/basic-header-then-digest-header', '/md5-then-sha256'):
            # Basic offered first, Digest after it: in one header, or in a header each; or an
            # MD5 Digest with a SHA-256 one after it in the same header.
            if digest_ok(method, head, 'Authorization', 'www'):
                s.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: 9\r\nConnection: close\r\n\r\n'
                          b'digest ok')
                return
            basic = b'Basic realm="www, basic", charset="UTF-8"'
            digest = b'Digest realm="www", nonce="abc123", qop="auth", algorithm=MD5'
            if path == '/basic-then-digest':
                challenge = b'WWW-Authenticate: ' + basic + b', ' + digest + b'\r\n'
            elif path == '/md5-then-sha256':
                challenge = (b'WWW-Authenticate: ' + digest +
                             b', Digest realm="www", nonce="other", qop="auth", algorithm=SHA-256\r\n')
            else:
                challenge = b'WWW-Authenticate: ' + basic + b'\r\nWWW-Authenticate: ' + digest + b'\r\n'
            s.sendall(b'HTTP/1.1 401 Unauthorized\r\n' + challenge +
                      b'Content-Length: 0\r\nConnection: close\r\n\r\n')
            return
        if path == '/hints-apart':
            # An interim 103 in a read of its own, the final answer after it.
            s.sendall(b'HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n')
            time.sleep(0.2)
            s.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello')
            return
        if path == '/bad-chunked':
            # A 400 whose body comes chunked, after its head.
            s.sendall(b'HTTP/1.1 400 Bad Request\r\nTransfer-Encoding: chunked\r\n'
                      b'Connection: close\r\n\r\n')
            time.sleep(0.2)
            s.sendall(b'4\r\nbad \r\n7\r\nrequest\r\n0\r\n\r\n')
            return
        if path == '/proxy':
            if digest_ok(method, head):
                s.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n'
                          b'proxied ok')
            else:
                s.sendall(b'HTTP/1.1 407 Proxy Authentication Required\r\n'
                          b'Proxy-Authenticate: Digest realm="proxy", nonce="abc123", qop="auth"\r\n'
                          b'Content-Length: 0\r\nConnection: close\r\n\r\n')
            return


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


Server(('127.0.0.1', int(sys.argv[1])), Handler).serve_forever()
