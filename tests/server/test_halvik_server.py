"""Rules of the stand-in community web service, against a server in this process."""

import http.client
import io
import json
import os
import subprocess
import sys
import tempfile
import threading
import tracemalloc
import time
import hashlib
import select
import signal
import sqlite3
import socket
import struct
import unittest
import unittest.mock
import urllib.parse
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER_DIR = os.path.join(HERE, "..", "..", "server")
sys.path.insert(0, SERVER_DIR)

import halvik_server  # noqa: E402


def running(pid):
    """True while the process exists and has not ended (a zombie has)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def damage_tables(db, path, tables):
    """Overwrites the root pages of the tables (and their indexes) in the file
    at `path`, open as `db`, so that reading them fails inside SQLite.
    Returns the pages as they were, by number."""
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)")  # every page in the file itself
    page_size = db.execute("PRAGMA page_size").fetchone()[0]
    pages = [r[0] for r in db.execute("SELECT rootpage FROM sqlite_master WHERE tbl_name IN (%s) AND rootpage > 0"
                                      % ",".join("?" * len(tables)), tables)]
    kept = {}
    with open(path, "r+b") as f:
        for page in pages:
            f.seek((page - 1) * page_size)
            kept[page] = f.read(page_size)
            f.seek((page - 1) * page_size)
            f.write(b"\xff" * page_size)
    return kept


class Waits:
    def wait_for(self, condition, what):
        deadline = time.time() + 30
        while not condition():
            self.assertLess(time.time(), deadline, what)
            time.sleep(0.02)


class ServiceTest(Waits, unittest.TestCase):
    admin = True
    listing_workers = 0

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="qvx-service-")
        self.db = os.path.join(self.folder.name, "service.sqlite")
        self.store = halvik_server.Store(self.db)
        self.server = halvik_server.Server(0, self.store, admin=self.admin, listing_workers=self.listing_workers)
        self.base = "http://127.0.0.1:%d" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05})
        self.thread.start()

    def tearDown(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()
        self.store.db.close()
        self.folder.cleanup()

    # ---- helpers -----------------------------------------------------------------
    def call(self, path, body=None, token=None, method=None, raw=None, headers=None):
        """(status, parsed JSON or raw bytes, response headers)."""
        data = raw if raw is not None else (json.dumps(body).encode() if body is not None else None)
        request = urllib.request.Request(self.base + path, data=data, method=method)
        if body is not None:
            request.add_header("Content-Type", "application/json")
        if token:
            request.add_header("Authorization", "Bearer " + token)
        for k, v in (headers or {}).items():
            request.add_header(k, v)
        try:
            with urllib.request.urlopen(request, timeout=10) as answer:
                status, payload, head = answer.status, answer.read(), answer.headers
        except urllib.error.HTTPError as error:
            status, payload, head = error.code, error.read(), error.headers
        try:
            return status, json.loads(payload.decode()), head
        except ValueError:
            return status, payload, head

    def assert_a_damaged_catalogue_is_answered_with_a_500_until_mended(self, listing):
        """Damaged pages of the catalogue make a listing fail inside SQLite.
        `listing` gives (status, slugs or the error answer)."""
        for slug, created in (("a", "2024-01-01T00:00:00Z"), ("b", "2024-02-01T00:00:00Z")):
            self.store.add_preset("Preset " + slug, "", [], "halvik", "curve", slug + ".tfunc", slug.encode(), slug=slug,
                                  created_at=created)
        kept = damage_tables(self.store.db, self.db, ["presets"])
        page_size = self.store.db.execute("PRAGMA page_size").fetchone()[0]
        status, answer = listing()
        self.assertEqual(status, 500, answer)
        self.assertIsInstance(answer.get("error"), str)

        with open(self.db, "r+b") as f:
            for page, data in kept.items():
                f.seek((page - 1) * page_size)
                f.write(data)
        # A change made through SQLite has every connection read the file afresh.
        self.store.add_preset("Preset c", "", [], "halvik", "curve", "c.tfunc", b"c", slug="c",
                              created_at="2030-01-01T00:00:00Z")
        self.assertEqual(listing(), (200, ["c", "b", "a"]))

    def sign_in(self, handle="moss"):
        _, started, _ = self.call("/api/auth/device", {"clientName": "Quorvex · PC"})
        self.assertIsNone(self.store.decide_device(started["userCode"], True, handle))
        _, tokens, _ = self.call("/api/auth/device/poll", {"deviceCode": started["deviceCode"]})
        return tokens

    def wait_for_download_count(self, slug, count):
        """The service counts a download once its side of the answer is done,
        which may be just after the client has read it."""
        deadline = time.time() + 10
        while self.store.download_count(slug) < count and time.time() < deadline:
            time.sleep(0.01)

    def seed(self, presets):
        status, answer, _ = self.call("/admin/presets", {"presets": presets})
        self.assertEqual(status, 200, answer)

    def upload(self, token, content=b"bytes", title="My Curve", tags='["dark", "fuzz"]', kind="curve"):
        boundary = "b0undary"
        parts = []
        for name, value in (("title", title), ("description", "d"), ("tags", tags), ("type", kind)):
            parts.append(("--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n%s\r\n" % (boundary, name, value)).encode())
        parts.append(("--%s\r\nContent-Disposition: form-data; name=\"file\"; filename=\"My Curve.tfunc\"\r\n"
                      "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n" % boundary).encode())
        parts.append(content + ("\r\n--%s--\r\n" % boundary).encode())
        return self.call("/api/upload", token=token, method="POST", raw=b"".join(parts),
                         headers={"Content-Type": "multipart/form-data; boundary=" + boundary})


class DeviceSignIn(ServiceTest):
    def test_code_is_pending_until_approved_and_hands_out_tokens_once(self):
        status, started, _ = self.call("/api/auth/device", {"clientName": "PC", "installationId": "id"})
        self.assertEqual(status, 200)
        self.assertEqual(len(started["userCode"]), 8)
        self.assertEqual(started["verificationUrl"], self.base + "/device")
        self.assertGreaterEqual(started["intervalSeconds"], 2)
        poll = lambda: self.call("/api/auth/device/poll", {"deviceCode": started["deviceCode"]})[1]
        self.assertEqual(poll(), {"status": "pending"})
        status, _, _ = self.call("/admin/device/approve", {"userCode": started["userCode"].lower(), "handle": "moss"})
        self.assertEqual(status, 200)
        approved = poll()
        self.assertEqual(approved["status"], "approved")
        self.assertTrue(approved["accessToken"] and approved["refreshToken"])
        self.assertGreater(approved["accessExpiresIn"], 60)
        self.assertEqual(poll()["status"], "expired", "a code signs in once")

    def test_denied_unknown_and_malformed(self):
        _, started, _ = self.call("/api/auth/device", {"clientName": "PC"})
        self.call("/admin/device/deny", {"userCode": started["userCode"]})
        self.assertEqual(self.call("/api/auth/device/poll", {"deviceCode": started["deviceCode"]})[1]["status"], "denied")
        self.assertEqual(self.call("/api/auth/device/poll", {"deviceCode": "nope"})[0], 400)
        status, answer, _ = self.call("/api/auth/device", raw=b"not json", method="POST")
        self.assertEqual((status, "error" in answer), (400, True))
        self.assertEqual(self.call("/api/auth/device", {"installationId": "x"})[0], 400)

    def test_device_page_approves_a_code(self):
        _, started, _ = self.call("/api/auth/device", {"clientName": "PC"})
        status, page, _ = self.call("/device?code=" + started["userCode"])
        self.assertEqual(status, 200)
        self.assertIn(started["userCode"].encode(), page)
        form = ("code=%s&handle=pat&action=approve" % started["userCode"]).encode()
        status, page, _ = self.call("/device", raw=form, method="POST")
        self.assertIn(b"Approved", page)
        approved = self.call("/api/auth/device/poll", {"deviceCode": started["deviceCode"]})[1]
        self.assertEqual(self.call("/api/me", token=approved["accessToken"])[1], {"handle": "pat"})

    def test_command_line_approves_a_code(self):
        _, started, _ = self.call("/api/auth/device", {"clientName": "PC"})
        script = os.path.join(SERVER_DIR, "halvik_server.py")
        done = subprocess.run([sys.executable, script, "--db", self.db, "approve", started["userCode"], "--handle", "cli"],
                              capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        again = subprocess.run([sys.executable, script, "--db", self.db, "approve", started["userCode"]],
                               capture_output=True, text=True, timeout=30)
        self.assertNotEqual(again.returncode, 0)
        self.assertEqual(self.call("/api/auth/device/poll", {"deviceCode": started["deviceCode"]})[1]["status"], "approved")


class Tokens(ServiceTest):
    def test_refresh_rotates_and_spends_the_old_token(self):
        tokens = self.sign_in()
        status, fresh, _ = self.call("/api/auth/refresh", {"refreshToken": tokens["refreshToken"]})
        self.assertEqual(status, 200)
        self.assertNotEqual(fresh["refreshToken"], tokens["refreshToken"])
        self.assertEqual(self.call("/api/me", token=fresh["accessToken"])[1], {"handle": "moss"})
        status, answer, _ = self.call("/api/auth/refresh", {"refreshToken": tokens["refreshToken"]})
        self.assertEqual(status, 401)
        self.assertIn("error", answer)

    def test_expired_tokens_answer_401(self):
        tokens = self.sign_in()
        self.call("/admin/tokens/expire", {"kind": "access"})
        status, answer, _ = self.call("/api/me", token=tokens["accessToken"])
        self.assertEqual(status, 401)
        self.assertIn("error", answer)
        self.assertEqual(self.call("/api/auth/refresh", {"refreshToken": tokens["refreshToken"]})[0], 200)
        self.call("/admin/tokens/expire", {"kind": "all"})
        self.assertEqual(self.call("/api/auth/refresh", {"refreshToken": tokens["refreshToken"]})[0], 401)
        self.assertEqual(self.call("/api/me")[0], 401)


class Catalogue(ServiceTest):
    def setUp(self):
        super().setUp()
        self.seed([
            {"slug": "a", "title": "Warm Tape", "tags": ["warm", "tape"], "type": "preset",
             "createdAt": "2024-01-01T00:00:00Z", "downloadCount": 5},
            {"slug": "b", "title": "Cold Fuzz", "description": "a b&c", "tags": ["fuzz"], "type": "curve",
             "createdAt": "2024-02-01 00:00:00", "downloadCount": 50},
            {"slug": "c", "title": "Gone", "tags": ["warm"], "createdAt": "2024-03-01T00:00:00Z",
             "updatedAt": "2024-04-01T00:00:00Z", "status": "removed"},
        ])

    def slugs(self, query):
        status, answer, _ = self.call("/api/community/presets?" + query)
        self.assertEqual(status, 200, answer)
        return [p["slug"] for p in answer["presets"]]

    def test_order_filters_and_paging(self):
        self.assertEqual(self.slugs("sort=newest&limit=50&offset=0"), ["b", "a"])
        self.assertEqual(self.slugs("sort=popular&limit=50&offset=0"), ["b", "a"])
        self.assertEqual(self.slugs("sort=newest&limit=1&offset=1"), ["a"])
        self.assertEqual(self.slugs("sort=newest&limit=50&offset=0&type=curve"), ["b"])
        self.assertEqual(self.slugs("sort=newest&limit=50&offset=0&q=a%20b%26c"), ["b"])
        self.assertEqual(self.slugs("sort=newest&limit=50&offset=0&tag=warm&tag=tape&tag"), ["a"])
        self.assertEqual(self.slugs("sort&limit=50&offset=0&tag=warm&tag=fuzz"), [])

    def test_since_includes_removed_records(self):
        self.assertEqual(self.slugs("sort=newest&limit=50&offset=0&since=2024-01-15T00:00:00Z"), ["c", "b"])
        self.assertEqual(self.slugs("sort=newest&limit=50&offset=0&since=2024-03-15%2000:00:00"), ["c"])
        status, answer, _ = self.call("/api/community/presets?sort=newest&limit=50&offset=0&since=2024-03-15T00:00:00Z")
        self.assertEqual(answer["presets"][0]["status"], "removed")

    def test_records_carry_every_key(self):
        _, answer, _ = self.call("/api/community/presets?sort=newest&limit=1&offset=0")
        record = answer["presets"][0]
        for key in ("slug", "title", "description", "tags", "author", "type", "fileSize", "downloadCount",
                    "createdAt", "updatedAt", "status"):
            self.assertIn(key, record)
        self.assertEqual(record["createdAt"], "2024-02-01T00:00:00Z")

    def test_bad_queries_are_refused(self):
        for query in ("limit=1001", "limit=0", "limit=x", "offset=-1", "offset=%d" % 2 ** 63, "offset=%d" % 2 ** 64,
                      "sort=oldest", "since=yesterday", "since=9999-12-31T23:59:59-14:00",
                      "after=9999-12-31T23:59:59-12:00|a"):
            status, answer, _ = self.call("/api/community/presets?" + query)
            self.assertEqual(status, 400, query)
            self.assertIn("error", answer)
        self.assertEqual(self.call("/api/community/presets?limit=1000")[0], 200)

    def test_admin_removes_a_preset(self):
        self.assertEqual(self.call("/admin/presets/remove", {"slug": "a"})[0], 200)
        self.assertEqual(self.slugs("sort=newest&limit=50&offset=0"), ["b"])
        self.assertEqual(self.call("/api/download/a")[0], 404)


class UploadAndDownload(ServiceTest):
    def test_upload_then_download(self):
        token = self.sign_in()["accessToken"]
        status, answer, _ = self.upload(token, b"\x00curve bytes\xff")
        self.assertEqual(status, 201, answer)
        slug = answer["slug"]
        status, body, head = self.call("/api/download/" + slug)
        self.assertEqual((status, body), (200, b"\x00curve bytes\xff"))
        self.assertEqual(head["Content-Disposition"],
                         "attachment; filename=\"My Curve.tfunc\"; filename*=UTF-8''My%20Curve.tfunc")
        self.wait_for_download_count(slug, 1)
        _, listing, _ = self.call("/api/community/presets?sort=newest&limit=5&offset=0")
        record = listing["presets"][0]
        self.assertEqual((record["author"], record["tags"], record["type"], record["fileSize"], record["downloadCount"]),
                         ("moss", ["dark", "fuzz"], "curve", 13, 1))

    def test_upload_rules(self):
        token = self.sign_in()["accessToken"]
        self.assertEqual(self.upload(None)[0], 401)
        self.assertEqual(self.upload("wrong")[0], 401)
        self.assertEqual(self.upload(token, b"same")[0], 201)
        status, answer, _ = self.upload(token, b"same", title="Again")
        self.assertEqual(status, 409)
        self.assertIn("error", answer)
        self.assertEqual(self.upload(token, b"x" * (1024 * 1024 + 1))[0], 413)
        self.assertEqual(self.upload(token, b"y" * (1024 * 1024))[0], 201)
        self.assertEqual(self.upload(token, b"z", title="")[0], 400)
        self.assertEqual(self.upload(token, b"w", tags="not json")[0], 400)
        self.assertEqual(self.upload(token, b"w", tags="[" * 100000 + "]" * 100000)[0], 400)
        status, answer, _ = self.upload(token, b"u", tags=json.dumps(["t" * 500] + ["x%d" % i for i in range(40)]))
        self.assertEqual(status, 201, answer)
        _, listing, _ = self.call("/api/community/presets?sort=newest&limit=50&offset=0")
        tags = next(p["tags"] for p in listing["presets"] if p["slug"] == answer["slug"])
        self.assertEqual((len(tags), len(tags[0])), (halvik_server.MAX_TAGS, halvik_server.MAX_TAG))
        self.assertEqual(self.upload(token, b"v", kind="other")[0], 400)

    def test_a_body_over_four_mebibytes_is_refused_unread(self):
        token = self.sign_in()["accessToken"]
        for path in ("/api/upload", "/api/auth/device"):
            # Only the headers are sent: the answer comes without the body.
            connection = http.client.HTTPConnection("127.0.0.1", self.server.server_address[1], timeout=10)
            connection.putrequest("POST", path)
            connection.putheader("Authorization", "Bearer " + token)
            connection.putheader("Content-Type", "multipart/form-data; boundary=x")
            connection.putheader("Content-Length", str(4 * 1024 * 1024 + 1))
            connection.endheaders()
            answer = connection.getresponse()
            self.assertEqual(answer.status, 413, path)
            self.assertIn("error", json.loads(answer.read()))
            connection.close()
        # A client that sends the whole body still reads the answer.
        self.assertEqual(self.upload(token, b"q" * (4 * 1024 * 1024 + 10))[0], 413)


class VersionAndFaults(ServiceTest):
    def test_version_answer(self):
        status, answer, _ = self.call("/api/plugins/quorvex/version")
        self.assertEqual(status, 200)
        self.assertEqual(answer["version"], "1.1.23")
        self.call("/admin/version", {"version": "1.2.0", "downloadWindows": "https://example.invalid/dl",
                                     "changes": ["Faster", "Smaller"]})
        self.assertEqual(self.call("/api/plugins/quorvex/version")[1]["changes"], ["Faster", "Smaller"])

    def test_faults_are_served_in_order_then_the_real_answer(self):
        self.call("/admin/faults", {"path": "/api/me", "status": 429, "count": 2, "retryAfter": 3})
        self.call("/admin/faults", {"path": "/api/me", "status": 200, "body": "not json"})
        first = self.call("/api/me")
        self.assertEqual((first[0], first[2]["Retry-After"]), (429, "3"))
        self.assertEqual(self.call("/api/me")[0], 429)
        self.assertEqual(self.call("/api/me")[1], b"not json")
        self.assertEqual(self.call("/api/me")[0], 401)

    def test_fault_shapes(self):
        self.call("/admin/faults", {"path": "/api/download/x", "status": 200, "size": 1000,
                                    "contentDisposition": 'attachment; filename="x.tfunc"; size=10'})
        status, body, head = self.call("/api/download/x")
        self.assertEqual((status, len(body), head["Content-Disposition"]), (200, 1000, 'attachment; filename="x.tfunc"; size=10'))
        self.call("/admin/faults", {"path": "/api/me", "delayMs": 300, "after": 1})
        self.call("/api/me")
        start = time.time()
        self.assertEqual(self.call("/api/me")[0], 401, "a delay alone still answers normally")
        self.assertGreaterEqual(time.time() - start, 0.3)

    def test_request_log(self):
        self.call("/api/community/presets?sort=newest&limit=1&offset=0&tag", token="tok")
        self.call("/api/auth/device", {"clientName": "PC"})
        log = self.call("/admin/requests")[1]["requests"]
        self.assertEqual(log[0], {"method": "GET", "path": "/api/community/presets", "query": "sort=newest&limit=1&offset=0&tag",
                                  "authorization": halvik_server.logged_authorization("Bearer tok"),
                                  "contentType": None})
        self.assertNotIn("tok", log[0]["authorization"][len("Bearer "):])
        self.assertEqual((log[1]["method"], log[1]["contentType"]), ("POST", "application/json"))
        self.assertEqual(len(log), 2, "admin calls are not logged")

    def test_the_request_log_keeps_only_the_latest_requests(self):
        with unittest.mock.patch.object(halvik_server, "MAX_LOGGED_REQUESTS", 3):
            store = halvik_server.Store(os.path.join(self.folder.name, "small.sqlite"))
        for i in range(5):
            store.log_request({"path": "/p%d" % i})
        self.assertEqual([e["path"] for e in store.request_log()], ["/p2", "/p3", "/p4"])
        store.db.close()


def multipart(fields, file_name, content, boundary="b0undary"):
    body = b""
    for name, value in fields.items():
        body += ("--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n%s\r\n"
                 % (boundary, name, value)).encode("utf-8")
    body += ("--%s\r\nContent-Disposition: form-data; name=\"file\"; filename=\"%s\"\r\n"
             "Content-Type: application/octet-stream\r\n\r\n" % (boundary, file_name)).encode("utf-8")
    return body + content + ("\r\n--%s--\r\n" % boundary).encode(), "multipart/form-data; boundary=" + boundary


class HoldingUp(ServiceTest):
    """What real clients (and broken ones) do to the service."""

    def raw(self, data, read_until_closed=True):
        """Sends raw bytes; the whole answer once the service closes (or 10 s pass)."""
        with socket.create_connection(("127.0.0.1", self.server.server_address[1]), timeout=10) as s:
            s.sendall(data)
            answer = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    return answer
                answer += chunk
                if not read_until_closed and b"\r\n\r\n" in answer:
                    return answer

    def test_names_outside_latin1_download_with_an_exact_name_and_a_plain_fallback(self):
        token = self.sign_in()["accessToken"]
        for name in ("\u6771\u4eac Drive.tfunc", "\U0001F39B Fuzz \u00e9.tfunc", "Bidi \u202eback\u0085.tfunc"):
            body, content_type = multipart({"title": name, "description": "", "tags": "[]", "type": "curve"},
                                           name, name.encode("utf-8"))
            status, answer, _ = self.call("/api/upload", raw=body, token=token,
                                          headers={"Content-Type": content_type})
            self.assertEqual(status, 201, answer)
            status, data, head = self.call("/api/download/" + answer["slug"])
            self.assertEqual((status, data), (200, name.encode("utf-8")))
            disposition = head["Content-Disposition"]
            self.assertTrue(disposition.isascii(), disposition)
            fallback = disposition.split('filename="')[1].split('"')[0]
            self.assertTrue(all(" " <= c < "\x7f" for c in fallback), fallback)
            exact = urllib.parse.unquote(disposition.split("filename*=UTF-8''")[1], errors="strict")
            self.assertEqual(exact, name.replace("\u0085", ""), "control characters are dropped")

    def test_downloads_count_only_when_sent_whole_and_never_for_head(self):
        content = b"q" * (4 * 1024 * 1024)
        self.store.add_preset("Big", "", [], "halvik", "curve", "big.tfunc", content, slug="big")
        for _ in range(2):
            status, _, head = self.call("/api/download/big", method="HEAD")
            self.assertEqual((status, head["Content-Length"]), (200, str(len(content))))
        self.assertEqual(self.store.download_count("big"), 0, "HEAD is no download")

        # A client that reads the headers and then resets the connection.
        with socket.socket() as s:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            s.settimeout(10)
            s.connect(("127.0.0.1", self.server.server_address[1]))
            s.sendall(b"GET /api/download/big HTTP/1.1\r\nHost: x\r\n\r\n")
            self.assertTrue(s.recv(1024).startswith(b"HTTP/1.1 200"))  # the answer has begun
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        status, data, _ = self.call("/api/download/big")
        self.assertEqual((status, len(data)), (200, len(content)))
        self.wait_for_download_count("big", 1)
        self.assertEqual(self.store.download_count("big"), 1, "only the download that was sent whole counts")

    def test_listings_never_read_the_stored_bytes(self):
        self.store.add_preset("A", "warm", ["Dark"], "moss", "curve", "a.tfunc", b"x" * 1000, slug="a")
        statements = []
        self.store.on_statement = statements.append
        try:
            for query in ("", "&q=warm&tag=dark&type=curve", "&since=2000-01-01T00:00:00Z"):
                status, answer, _ = self.call("/api/community/presets?sort=newest&limit=5&offset=0" + query)
                self.assertEqual((status, [p["fileSize"] for p in answer["presets"]]), (200, [1000]), query)
        finally:
            self.store.on_statement = None
        self.assertTrue(statements)
        self.assertFalse([q for q in statements if "preset_files" in q or "content" in q or "SELECT *" in q])

    def test_keyset_pages_miss_nothing_while_records_go(self):
        self.seed([{"slug": "p%02d" % i, "createdAt": "2024-01-01T00:00:%02dZ" % i} for i in range(10)])
        seen, cursor = [], None
        while True:
            query = "/api/community/presets?sort=newest&limit=3&offset=%d" % len(seen)
            if cursor:
                query += "&after=" + urllib.parse.quote(cursor)
            page = self.call(query)[1]
            seen += [p["slug"] for p in page["presets"]]
            if len(seen) == 3:
                self.call("/admin/presets/remove", {"slug": "p08"})  # already seen
            cursor = page.get("next")
            if len(page["presets"]) < 3:
                break
        self.assertEqual(seen, ["p%02d" % i for i in range(9, -1, -1)])
        self.assertEqual(self.call("/api/community/presets?sort=newest&limit=3&offset=0&after=x")[0], 400)

    def test_malformed_requests_get_an_answer(self):
        nested = "[" * 100000 + "]" * 100000
        status, answer, _ = self.call("/api/auth/device", raw=nested.encode(),
                                      headers={"Content-Type": "application/json"})
        self.assertEqual(status, 400, answer)
        for length in ("abc", "-1", "1e3", "\u0661"):
            answer = self.raw(("POST /api/auth/device HTTP/1.1\r\nHost: x\r\nContent-Length: %s\r\n\r\n{}"
                               % length).encode("utf-8"))
            self.assertTrue(answer.startswith(b"HTTP/1.1 400"), (length, answer[:40]))
        # A chunked body is refused unread, never taken for a second request.
        smuggled = b"GET /api/me HTTP/1.1\r\nHost: x\r\n\r\n"
        chunk = b"%x\r\n" % len(smuggled) + smuggled + b"\r\n0\r\n\r\n"
        answer = self.raw(b"POST /api/auth/device HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk)
        self.assertTrue(answer.startswith(b"HTTP/1.1 411"), answer[:40])
        self.assertEqual(answer.count(b"HTTP/1.1 "), 1, answer)

    def test_a_crowd_connecting_at_once_waits_in_the_listen_queue(self):
        """Connections the service has not accepted yet wait in the kernel's
        queue; one that finds it full is dropped and tried again only seconds
        later. A service that is not accepting at all shows the queue's size."""
        quiet = halvik_server.Server(0, self.store, admin=True)
        crowd = []
        try:
            for _ in range(100):
                s = socket.socket()
                s.setblocking(False)
                s.connect_ex(quiet.server_address)
                crowd.append(s)
            waiting, deadline = set(crowd), time.time() + 10
            while waiting and time.time() < deadline:
                for s in select.select([], list(waiting), [], 0.5)[1]:
                    self.assertEqual(s.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR), 0)
                    waiting.discard(s)
            self.assertEqual(len(waiting), 0, "connection attempts dropped")
        finally:
            for s in crowd:
                s.close()
            quiet.server_close()

    def test_idle_and_slow_connections_are_closed(self):
        self.server.idle_timeout = 0.3
        # Far beyond the wait below: only the idle time-out can close this one.
        self.server.request_time_limit = 120
        with socket.create_connection(("127.0.0.1", self.server.server_address[1]), timeout=10) as idle:
            self.assertEqual(idle.recv(100), b"", "an idle connection is closed")
        self.server.request_time_limit = 0.6
        with socket.create_connection(("127.0.0.1", self.server.server_address[1]), timeout=10) as slow:
            slow.sendall(b"GET /api/me HTTP/1.1\r\n")
            closed = False
            for _ in range(100):  # a header byte every 0.1 s: within the idle time-out, never done
                if select.select([slow], [], [], 0.1)[0]:
                    try:
                        closed = slow.recv(100) == b""
                    except OSError:
                        closed = True
                    break
                try:
                    slow.sendall(b"X")
                except OSError:
                    closed = True
                    break
            self.assertTrue(closed, "a request trickled in is cut off")


class RequestThreads(ServiceTest):
    """Connections are answered on a pool of threads that grows when every
    thread is busy and shrinks back to its floor."""

    def threads(self, server):
        return [t for t in threading.enumerate() if t.name == server.request_thread_name()]

    def test_connections_beyond_the_floor_are_answered_and_the_extra_threads_end_again(self):
        with unittest.mock.patch.object(halvik_server, "IDLE_THREAD_LIFETIME", 0.3):
            server = halvik_server.Server(0, self.store, admin=True, request_threads=2)
            # Each idle connection below holds its thread for the whole test.
            server.idle_timeout = 120
            serving = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05})
            serving.start()
            idle = []
            try:
                # Until the starter sleeps, it could start more threads without being woken.
                self.wait_for(server.pool_at_rest, "the floor is started and idle")
                self.assertEqual(len(self.threads(server)), 2)
                for _ in range(5):
                    idle.append(socket.create_connection(server.server_address, timeout=10))
                connection = http.client.HTTPConnection(*server.server_address, timeout=30)
                connection.request("GET", "/api/plugins/quorvex/version")
                answer = connection.getresponse()
                answer.read()
                self.assertEqual(answer.status, 200, "answered on a thread started for it")
                connection.close()
                self.assertGreaterEqual(len(self.threads(server)), 6)
                for s in idle:
                    s.close()
                self.wait_for(lambda: len(self.threads(server)) == 2, "the extra threads end, the floor stays")
            finally:
                for s in idle:
                    s.close()
                server.shutdown()
                server.server_close()
                serving.join()
            self.wait_for(lambda: not self.threads(server), "every thread ends with the server")


class WithoutAdmin(ServiceTest):
    admin = False

    def test_memory_stays_flat_over_many_requests(self):
        """Counted by the interpreter's own allocation tracing (every thread of
        the service is in this process): the request log alone, at its bound
        of MAX_LOGGED_REQUESTS entries of about 4 kB each, would be several MB."""
        connection = http.client.HTTPConnection("127.0.0.1", self.server.server_address[1], timeout=10)
        query = "q=" + "x" * 8192
        headers = {"Authorization": "Bearer " + "t" * 8192}

        def send(n):
            for _ in range(n):
                connection.request("GET", "/api/me?" + query, headers=headers)
                answer = connection.getresponse()
                answer.read()
                self.assertEqual(answer.status, 401)

        send(100)
        tracemalloc.start()
        try:
            send(100)
            before = tracemalloc.get_traced_memory()[0]
            send(halvik_server.MAX_LOGGED_REQUESTS + 500)
            grown = tracemalloc.get_traced_memory()[0] - before
        finally:
            tracemalloc.stop()
            connection.close()
        self.assertLess(grown, 1024 * 1024, "nothing is kept per request without --admin")

    def test_a_fault_inside_the_service_is_answered_with_a_500_and_it_serves_on(self):
        def listing():
            status, answer, _ = self.call("/api/community/presets?sort=newest&limit=50&offset=0")
            return status, [p["slug"] for p in answer["presets"]] if status == 200 else answer

        with unittest.mock.patch("sys.stderr", new_callable=io.StringIO) as log:
            self.assert_a_damaged_catalogue_is_answered_with_a_500_until_mended(listing)
            # The answer goes out first; the fault is logged after it.
            self.wait_for(lambda: "database disk image is malformed" in log.getvalue(), "the fault is logged")

    def test_admin_endpoints_are_absent(self):
        self.assertEqual(self.call("/admin/requests")[0], 404)
        self.assertEqual(self.call("/admin/faults", {"path": "/api/me", "status": 500})[0], 404)
        self.assertEqual(self.call("/api/me")[0], 401)


class WithListingWorkers(ServiceTest):
    """Connections that open with a catalogue listing are answered by a
    process of their own; every answer stays what this process would give."""
    admin = False
    listing_workers = 1

    def test_a_listing_connection_is_answered_by_the_worker_whatever_comes_on_it(self):
        for slug, created in (("a", "2024-01-01T00:00:00Z"), ("b", "2024-02-01T00:00:00Z")):
            self.store.add_preset("Preset " + slug, "", ["warm"], "halvik", "curve", slug + ".tfunc",
                                  slug.encode(), slug=slug, created_at=created)
        token = self.sign_in()["accessToken"]
        self.wait_for_worker()
        statements = []
        self.store.on_statement = statements.append
        connection = http.client.HTTPConnection("127.0.0.1", self.server.server_address[1], timeout=10)
        auth = {"Authorization": "Bearer " + token}

        def ask(method, path, body=None, headers=None):
            connection.request(method, path, body=body, headers=dict(auth, **(headers or {})))
            answer = connection.getresponse()
            return answer.status, json.loads(answer.read() or b"null")

        def slugs():
            status, answer = ask("GET", "/api/community/presets?sort=newest&limit=50&offset=0")
            self.assertEqual(status, 200, answer)
            return [p["slug"] for p in answer["presets"]]

        self.assertEqual(slugs(), ["b", "a"])
        self.assertEqual(ask("GET", "/api/me"), (200, {"handle": "moss"}))
        # A change made by this process reaches the worker's remembered listing.
        self.assertTrue(self.store.remove_preset("a"))
        self.assertEqual(slugs(), ["b"])
        # A change made on the worker's connection is whole and seen here too.
        body = ("--x\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nNew\r\n"
                "--x\r\nContent-Disposition: form-data; name=\"file\"; filename=\"n.tfunc\"\r\n\r\nnew bytes\r\n"
                "--x--\r\n").encode()
        status, answer = ask("POST", "/api/upload", body, {"Content-Type": "multipart/form-data; boundary=x"})
        self.assertEqual(status, 201, answer)
        self.assertEqual(slugs(), [answer["slug"], "b"])
        connection.close()
        self.assertEqual(self.store.download_count("new"), 0)
        # None of it ran here.
        self.assertFalse(any("json_object" in s or "INSERT INTO presets" in s for s in statements),
                         "the listing connection was answered in this process")

    def listing(self, timeout=30):
        connection = http.client.HTTPConnection("127.0.0.1", self.server.server_address[1], timeout=timeout)
        try:
            connection.request("GET", "/api/community/presets?sort=newest&limit=50&offset=0")
            answer = connection.getresponse()
            body = json.loads(answer.read())
            return answer.status, [p["slug"] for p in body["presets"]] if answer.status == 200 else body
        finally:
            connection.close()

    def test_a_fault_inside_the_worker_is_answered_with_a_500_and_the_worker_serves_on(self):
        self.wait_for_worker()
        worker = self.server.listing_workers.processes()[0]
        statements = []
        self.store.on_statement = statements.append
        try:
            self.assert_a_damaged_catalogue_is_answered_with_a_500_until_mended(self.listing)
        finally:
            self.store.on_statement = None
        self.assertFalse([q for q in statements if "json_object" in q], "the worker met the fault, not this process")
        self.assertEqual(self.server.listing_workers.processes(), [worker], "the same worker serves on")
        self.assertIsNone(worker.poll())

    def wait_for_worker(self):
        """Until then, this process answers listings itself."""
        workers = self.server.listing_workers
        self.wait_for(workers.all_ready, "a worker is ready")

    def test_a_stopped_or_killed_worker_is_replaced_and_listings_never_wait_for_it(self):
        self.store.add_preset("A", "", [], "halvik", "curve", "a.tfunc", b"a", slug="a")
        workers = self.server.listing_workers
        for stop_signal in (signal.SIGSTOP, signal.SIGKILL):
            with self.subTest(signal=stop_signal):
                self.wait_for_worker()
                old = workers.processes()[0]
                os.kill(old.pid, stop_signal)
                # Each listing is answered, by this process until a new worker is ready.
                for _ in range(5):
                    self.assertEqual(self.listing(), (200, ["a"]))
                self.assertEqual(self.call("/api/me")[0], 401, "short requests are answered meanwhile")
                self.wait_for(lambda: workers.processes() and workers.processes()[0] is not old, "a new worker")
                self.assertIsNotNone(old.returncode, "the old worker is reaped, not left a zombie")
                self.assertFalse(os.path.exists("/proc/%d" % old.pid))
                # The new worker answers listings again.
                self.wait_for_worker()
                statements = []
                self.store.on_statement = statements.append
                self.assertEqual(self.listing(), (200, ["a"]))
                self.store.on_statement = None
                self.assertFalse([q for q in statements if "json_object" in q], "answered by the new worker")


class ServiceProcesses(Waits, unittest.TestCase):
    """Without --admin, the service answers in several processes sharing
    its listening socket."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="qvx-processes-")
        db = os.path.join(self.folder.name, "service.sqlite")
        port_file = db + ".port"
        self.service = subprocess.Popen([sys.executable, os.path.join(SERVER_DIR, "halvik_server.py"), "--db", db,
                                         "--port", "0", "--port-file", port_file, "--processes", "3",
                                         "--listing-workers", "0"], stdout=subprocess.DEVNULL)
        self.wait_for(lambda: os.path.exists(port_file), "the service is listening")
        with open(port_file) as f:
            self.port = int(f.read())
        self.seen = set()  # every peer found, ended in any case at the end

    def tearDown(self):
        for pid in {self.service.pid} | self.seen:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        self.service.wait()
        self.folder.cleanup()

    def peers(self):
        """The processes answering beside the service, by the /proc table."""
        found = []
        for name in os.listdir("/proc"):
            try:
                with open("/proc/%s/stat" % name) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                with open("/proc/%s/cmdline" % name, "rb") as f:
                    command = f.read().split(b"\0")
            except (OSError, ValueError, IndexError):
                continue
            if int(fields[1]) == self.service.pid and fields[0] != "Z" and b"--serve-socket" in command:
                found.append(int(name))
        self.seen.update(found)
        return found

    def version_status(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            connection.request("GET", "/api/plugins/quorvex/version")
            answer = connection.getresponse()
            answer.read()
            return answer.status
        finally:
            connection.close()

    def test_peers_answer_while_the_service_is_held_up_are_replaced_and_end_with_it(self):
        self.wait_for(lambda: len(self.peers()) == 2, "two peers run")
        os.kill(self.service.pid, signal.SIGSTOP)
        try:
            for _ in range(10):
                self.assertEqual(self.version_status(), 200, "answered by a peer")
        finally:
            os.kill(self.service.pid, signal.SIGCONT)

        old = self.peers()[0]
        os.kill(old, signal.SIGKILL)
        self.wait_for(lambda: len(self.peers()) == 2 and old not in self.peers(), "a new peer")
        self.wait_for(lambda: not os.path.exists("/proc/%d" % old), "the killed peer is reaped")
        self.assertEqual(self.version_status(), 200)

        peers = self.peers()
        self.service.kill()
        self.service.wait()
        self.wait_for(lambda: not any(running(pid) for pid in peers), "the peers end with the service")
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", self.port), timeout=10).close()


def write_old_file(path, presets, size, moved_half=False):
    """A file of the older layout: `presets` rows with their bytes of `size`
    each. With moved_half, as an interrupted move of an earlier version left
    it: the rows renamed aside and the new tables empty beside them."""
    db = sqlite3.connect(path)
    db.executescript("""
        CREATE TABLE presets (slug TEXT PRIMARY KEY, title TEXT NOT NULL, description TEXT NOT NULL DEFAULT '',
            tags TEXT NOT NULL DEFAULT '[]', author TEXT NOT NULL DEFAULT '', type TEXT NOT NULL DEFAULT 'preset',
            file_name TEXT NOT NULL DEFAULT '', content BLOB NOT NULL, sha256 TEXT NOT NULL,
            download_count INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL, updated_at TEXT NOT NULL,
            status TEXT NOT NULL DEFAULT 'active');
        CREATE INDEX presets_newest ON presets (created_at DESC, slug);""")
    block = os.urandom(size)
    with db:
        for i in range(presets):
            content = i.to_bytes(4, "little") + block[4:]
            db.execute("INSERT INTO presets VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       ("p%03d" % i, "Preset %d" % i, "", "[]", "halvik", "curve", "p%03d.tfunc" % i, content,
                        hashlib.sha256(content).hexdigest(), i, "2024-01-01T00:00:00Z", "2024-01-01T00:00:00Z",
                        "active"))
    if moved_half:
        db.execute("ALTER TABLE presets RENAME TO presets_with_bytes")
        db.executescript(halvik_server.SCHEMA)
    db.close()


class SchemaUpgrade(Waits, unittest.TestCase):
    """Older files kept each preset's bytes in its catalogue row; the first
    start of this service moves them apart."""

    PRESETS = 150
    SIZE = 100 * 1024

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="qvx-upgrade-")
        self.db = os.path.join(self.folder.name, "service.sqlite")

    def tearDown(self):
        self.folder.cleanup()

    def old_file(self, moved_half=False):
        write_old_file(self.db, self.PRESETS, self.SIZE, moved_half)

    def wait_until_the_move_is_under_way(self, process):
        """The copy is under way once the write-ahead log grows (polled
        often: the move of this small file is soon over)."""
        deadline = time.time() + 60
        wal = self.db + "-wal"
        while not (os.path.exists(wal) and os.path.getsize(wal) > 2 * 1024 * 1024):
            self.assertLess(time.time(), deadline, "the upgrade never began")
            self.assertIsNone(process.poll(), "the service ended before the upgrade was under way")
            time.sleep(0.002)

    def assert_every_preset_listed(self, store, extra=()):
        _, total, _ = store.list_presets("newest", 1000, 0, "", "", [], "")
        self.assertEqual(total, self.PRESETS + len(extra))
        for i in (0, self.PRESETS // 2, self.PRESETS - 1):
            row = store.file_for_download("p%03d" % i)
            self.assertIsNotNone(row, i)
            self.assertEqual(bytes(row["content"][:4]), i.to_bytes(4, "little"))
        tables = [r[0] for r in store.db.execute("SELECT name FROM sqlite_master WHERE type='table'")]
        self.assertNotIn("presets_with_bytes", tables)

    def test_an_upgrade_killed_or_interrupted_midway_loses_nothing(self):
        for signal_number in (signal.SIGKILL, signal.SIGINT):
            with self.subTest(signal=signal_number):
                for name in os.listdir(self.folder.name):
                    os.remove(os.path.join(self.folder.name, name))
                self.old_file()
                port_file = self.db + ".port"
                process = subprocess.Popen([sys.executable, os.path.join(SERVER_DIR, "halvik_server.py"), "--db",
                                            self.db, "--port", "0", "--port-file", port_file, "--listing-workers", "0"],
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    self.wait_until_the_move_is_under_way(process)
                    process.send_signal(signal_number)
                    process.wait(60)
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.wait()
                self.assertFalse(os.path.exists(port_file), "stopped before the upgrade was done")
                store = halvik_server.Store(self.db)
                try:
                    self.assert_every_preset_listed(store)
                finally:
                    store.db.close()

    def start_service(self, name):
        """(process, its port file, the lines it has written to its error output so far)."""
        port_file = "%s.%s.port" % (self.db, name)
        process = subprocess.Popen([sys.executable, os.path.join(SERVER_DIR, "halvik_server.py"), "--db", self.db,
                                    "--port", "0", "--port-file", port_file, "--processes", "1",
                                    "--listing-workers", "0"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        said = []
        reader = threading.Thread(target=lambda: said.extend(process.stderr), daemon=True)
        reader.start()
        self.addCleanup(process.stderr.close)
        self.addCleanup(reader.join, 30)
        self.addCleanup(process.wait)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process, port_file, said

    def test_services_started_during_a_long_upgrade_wait_for_it_and_all_serve(self):
        """SQLite waits 10 s for a lock; a large catalogue takes longer to
        move. The upgrade here is held as long as the test needs by stopping
        the service that runs it while the move is under way."""
        self.old_file()
        first, first_port, _ = self.start_service("first")
        self.wait_until_the_move_is_under_way(first)
        os.kill(first.pid, signal.SIGSTOP)
        self.addCleanup(lambda: first.poll() is None and os.kill(first.pid, signal.SIGCONT))
        self.assertFalse(os.path.exists(first_port), "the upgrade ended before the service was stopped")

        others = [self.start_service(name) for name in ("second", "third")]
        for process, _, said in others:
            # Without waiting for the upgrade, a service ends with "database is locked".
            self.wait_for(lambda: any(b"Waiting for another process to finish upgrading" in line for line in said)
                          or process.poll() is not None, "the service says it waits")
            self.assertIsNone(process.poll(), b"".join(said).decode(errors="replace"))
        os.kill(first.pid, signal.SIGCONT)

        for process, port_file, _ in [(first, first_port, None)] + others:
            self.wait_for(lambda: os.path.exists(port_file) or process.poll() is not None, "the service is listening")
            self.assertIsNone(process.poll(), "the service ended")
            with open(port_file) as f:
                port = int(f.read())
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
            connection.request("GET", "/api/community/presets?sort=newest&limit=1000&offset=0")
            answer = connection.getresponse()
            body = json.loads(answer.read())
            connection.close()
            self.assertEqual((answer.status, body.get("total")), (200, self.PRESETS), body)
        store = halvik_server.Store(self.db)
        try:
            self.assert_every_preset_listed(store)
        finally:
            store.db.close()

    def test_a_file_left_half_moved_is_finished(self):
        self.old_file(moved_half=True)
        # Published while the catalogue looked empty: one under a slug of its
        # own, one under a slug an older row has too.
        db = sqlite3.connect(self.db)
        with db:
            for slug in ("fresh", "p007"):
                db.execute("INSERT INTO presets VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                           (slug, "New", "", "[]", "moss", "curve", "n.tfunc", 3, "new-" + slug, 0,
                            "2025-01-01T00:00:00Z", "2025-01-01T00:00:00Z", "active"))
                db.execute("INSERT INTO preset_files VALUES (?,?)", (slug, b"new"))
        db.close()
        store = halvik_server.Store(self.db)
        try:
            self.assert_every_preset_listed(store, extra=("fresh", "p007"))
            self.assertEqual(bytes(store.file_for_download("fresh")["content"]), b"new")
            self.assertEqual(bytes(store.file_for_download("p007")["content"]), b"new")
            restored = store.file_for_download("p007-restored")
            self.assertEqual(bytes(restored["content"][:4]), (7).to_bytes(4, "little"))
            again = halvik_server.Store(self.db)  # nothing left to move
            self.assertEqual(again.list_presets("newest", 1000, 0, "", "", [], "")[1], self.PRESETS + 2)
            again.db.close()
        finally:
            store.db.close()


if __name__ == "__main__":
    unittest.main()
