"""A web server that answers badly on purpose, for the community client's tests.

The first path segment picks the behaviour; the rest of the path is ignored,
so a client whose base address ends in that segment meets it on every call:
  /nested/<levels>[/<hiding>[/<status>]]
                    an answer (status 200 unless given) opening that many
                    arrays; hiding "none" closes them again, "single" opens
                    them after ['"', (a double quote inside a single-quoted
                    string), "double" after ["'", "escaped" after
                    ["\"[", so that a counter that misreads either quote
                    kind or an escape sees almost no nesting
  /cut-length       Content-Length 1000, then 500 bytes and a closed connection
  /cut-chunked      a chunk announced as 1000 bytes, 500 sent, connection closed
  /trickle          Content-Length 100000, sent 20 bytes every 100 ms (a query
                    holding "q=fast" gets the empty catalogue at once)
  /headers/<count>[/same|/long|/status-like]
                    a 200 JSON answer with an empty catalogue and <count> extra
                    header lines: each of its own name, all of one name
                    ("same"), each with a value of 70000 bytes ("long"), or
                    each a copy of the status line ("status-like")
  /continue/<count> a "100 Continue" with <count> header lines of its own,
                    then the answer of /headers/<count>
  /redirect/<hops>/<count>
                    a redirect with <count> header lines to /redirect/<hops - 1>,
                    at 0 hops the answer of /headers/<count>
  /ok               a 200 JSON answer with an empty catalogue
The port goes to the file named by the only argument.
"""

import http.server
import os
import socketserver
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.rfile.read(length)
        self.do_GET()

    def do_GET(self):
        parts = self.path.split("?")[0].strip("/").split("/")
        kind = parts[0]
        if kind == "nested":
            levels = int(parts[1])
            opened = b"[" * levels
            bodies = {
                "none": opened + b"]" * levels,
                "single": b"{\"presets\":['\"'," + opened,
                "double": b"{\"presets\":[\"'\"," + opened,
                "escaped": b"{\"presets\":[\"\\\"[\"," + opened,
            }
            hiding = parts[2] if len(parts) > 2 and parts[2] in bodies else "none"
            status = int(parts[3]) if len(parts) > 3 and parts[3].isdigit() else 200
            self.answer(bodies[hiding], status)
        elif kind in ("cut-length", "cut-chunked"):
            # 1000 bytes promised, 500 sent, then the connection is closed.
            chunked = kind == "cut-chunked"
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Disposition", 'attachment; filename="Cut.tfunc"')
            self.send_header(*(("Transfer-Encoding", "chunked") if chunked else ("Content-Length", "1000")))
            self.end_headers()
            self.wfile.write((b"3e8\r\n" if chunked else b"") + b"x" * 500)
            self.wfile.flush()
            self.close_connection = True
        elif kind == "trickle" and "q=fast" not in self.path:
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "100000")
            self.end_headers()
            try:
                for _ in range(5000):
                    self.wfile.write(b" " * 20)
                    self.wfile.flush()
                    time.sleep(0.1)
            except OSError:
                pass
            self.close_connection = True
        elif kind == "headers":
            self.send_raw(self.headers_answer(int(parts[1]), parts[2] if len(parts) > 2 else ""))
        elif kind == "continue":
            count = int(parts[1])
            self.send_raw(b"HTTP/1.1 100 Continue\r\n" + self.extra_headers(count) + b"\r\n"
                          + self.headers_answer(count))
        elif kind == "redirect":
            hops, count = int(parts[1]), int(parts[2])
            if hops == 0:
                self.send_raw(self.headers_answer(count))
            else:
                rest = "/".join(["", "redirect", str(hops - 1)] + parts[2:])
                query = self.path.partition("?")[2]
                location = (rest + ("?" + query if query else "")).encode()
                self.send_raw(b"HTTP/1.1 302 Found\r\nLocation: " + location + b"\r\nContent-Length: 0\r\n"
                              + self.extra_headers(count) + b"\r\n", close=False)
        else:
            self.answer(b'{"presets": []}')

    @staticmethod
    def extra_headers(count, shape=""):
        lines = []
        for i in range(count):
            if shape == "status-like":
                lines.append(b"HTTP/1.1 200 OK: %d\r\n" % i)
                continue
            name = b"X-Extra" if shape == "same" else b"X-Extra-%d" % i
            lines.append(name + b": " + (b"v" * 70000 if shape == "long" else b"%d" % i) + b"\r\n")
        return b"".join(lines)

    def headers_answer(self, count, shape=""):
        body = b'{"presets": []}'
        return (b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                b"Content-Disposition: attachment; filename=\"Headers.tfunc\"\r\n"
                b"Content-Length: %d\r\n" % len(body) + self.extra_headers(count, shape) + b"\r\n" + body)

    def send_raw(self, data, close=True):
        try:
            self.wfile.write(data)
            self.wfile.flush()
        except OSError:
            pass  # the client stopped reading
        self.close_connection = close

    def answer(self, body, status=200):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(sys.argv[1] + ".tmp", sys.argv[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
