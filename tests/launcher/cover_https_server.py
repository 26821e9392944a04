"""A cover source for the launcher's tests: HTTPS on 127.0.0.1:443 with a certificate made by the test.

Usage: cover_https_server.py CERT KEY READY_FILE
/SLUS-00001.png  a 256x256 PNG header padded to 4 KiB
/SLUS-00003.png  an HTML page
/SLUS-00004.png  9 MiB with its size announced
/SLUS-00005.png  9 MiB without a Content-Length (the size is only seen while reading)
anything else    404
"""
import http.server
import ssl
import struct
import sys

PNG = b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + b"IHDR" + struct.pack(">II", 256, 256)
PNG += bytes(4096 - len(PNG))
HUGE = 9 * 1024 * 1024


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/SLUS-00001.png":
            self.answer(PNG, "image/png")
        elif self.path == "/SLUS-00003.png":
            self.answer(b"<html><body>" + b" " * 4000 + b"</body></html>", "text/html")
        elif self.path == "/SLUS-00004.png":
            self.send_response(200)
            self.send_header("Content-Length", str(HUGE))
            self.end_headers()
            self.stream()
        elif self.path == "/SLUS-00005.png":
            self.send_response(200)
            self.end_headers()
            self.stream()
        else:
            self.send_error(404)

    def answer(self, body, kind):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def stream(self):
        block = PNG + bytes(65536 - len(PNG))
        try:
            for _ in range(HUGE // 65536):
                self.wfile.write(block)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass


def main():
    cert, key, ready = sys.argv[1:4]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 443), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(ready, "w") as f:
        f.write("ready\n")
    server.serve_forever()


main()
