#!/usr/bin/env python3
"""A small web service for the plug-in's community features, run on this machine.

It signs devices in with a user code, hands out rotating tokens, serves the
profile, the preset catalogue, downloads, uploads and the latest version, and
keeps everything in one SQLite file. It only listens on 127.0.0.1.

    halvik_server.py --db FILE [--port N] [--port-file FILE] [--admin]
    halvik_server.py --db FILE approve CODE [--handle NAME]
    halvik_server.py --db FILE deny CODE

With --admin, the /admin/ endpoints let tests approve codes, expire tokens,
seed presets, set the version, queue faults and read the request log.
"""

import argparse
import base64
import datetime
import hashlib
import html
import json
import os
import re
import secrets
import socket
import sqlite3
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DEFAULT_PORT = 8765
MAX_BODY = 4 * 1024 * 1024
MAX_UPLOAD_FILE = 1024 * 1024
MAX_LIMIT = 1000
ACCESS_LIFETIME = 900
REFRESH_LIFETIME = 60 * 60 * 24 * 90
DEVICE_LIFETIME = 600
DEVICE_INTERVAL = 5
USER_CODE_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"
SLUG_RE = re.compile(r"[^a-z0-9]+")

SCHEMA = """
CREATE TABLE IF NOT EXISTS devices (
    device_code TEXT PRIMARY KEY,
    user_code TEXT UNIQUE NOT NULL,
    client_name TEXT NOT NULL,
    installation_id TEXT,
    status TEXT NOT NULL,
    handle TEXT,
    expires_at REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS tokens (
    token TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    handle TEXT NOT NULL,
    expires_at REAL NOT NULL,
    revoked INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS presets (
    slug TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    description TEXT NOT NULL DEFAULT '',
    tags TEXT NOT NULL DEFAULT '[]',
    author TEXT NOT NULL DEFAULT '',
    type TEXT NOT NULL DEFAULT 'preset',
    file_name TEXT NOT NULL DEFAULT '',
    content BLOB NOT NULL,
    sha256 TEXT NOT NULL,
    download_count INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'active'
);
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
"""

DEFAULT_VERSION = {"version": "1.1.23", "changes": []}


def now_text(moment=None):
    moment = time.time() if moment is None else moment
    return datetime.datetime.fromtimestamp(moment, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def parse_time(text):
    """A time text as seconds since 1970, or None. Times without a zone are UTC."""
    if not isinstance(text, str) or not text.strip():
        return None
    value = text.strip().replace(" ", "T")
    if value.endswith("Z") or value.endswith("z"):
        value = value[:-1] + "+00:00"
    try:
        parsed = datetime.datetime.fromisoformat(value)
    except ValueError:
        return None
    if parsed.tzinfo is None:
        parsed = parsed.replace(tzinfo=datetime.timezone.utc)
    return parsed.timestamp()


def normal_time(text, fallback):
    moment = parse_time(text) if text is not None else None
    return now_text(fallback if moment is None else moment)


class Store:
    """All state, in one SQLite file. One connection, used under one lock."""

    def __init__(self, path):
        self.lock = threading.Lock()
        self.db = sqlite3.connect(path, check_same_thread=False, isolation_level=None)
        self.db.row_factory = sqlite3.Row
        with self.lock:
            self.db.execute("PRAGMA journal_mode=WAL")
            self.db.execute("PRAGMA synchronous=NORMAL")
            self.db.executescript(SCHEMA)
        self.faults = {}
        self.requests = []

    # ---- devices -----------------------------------------------------------------
    def start_device(self, client_name, installation_id):
        with self.lock:
            while True:
                user_code = "".join(secrets.choice(USER_CODE_ALPHABET) for _ in range(8))
                if self.db.execute("SELECT 1 FROM devices WHERE user_code=?", (user_code,)).fetchone() is None:
                    break
            device_code = secrets.token_hex(20)
            self.db.execute(
                "INSERT INTO devices VALUES (?,?,?,?,?,?,?)",
                (device_code, user_code, client_name, installation_id, "pending", None, time.time() + DEVICE_LIFETIME))
        return device_code, user_code

    def decide_device(self, user_code, approve, handle="producer"):
        """Approves or denies a pending code. Returns an error text, or None."""
        code = (user_code or "").strip().upper().replace("-", "").replace(" ", "")
        with self.lock:
            row = self.db.execute("SELECT * FROM devices WHERE user_code=?", (code,)).fetchone()
            if row is None:
                return "Unknown code"
            if row["status"] != "pending":
                return "This code was already used"
            if row["expires_at"] < time.time():
                return "This code has expired"
            if approve:
                handle = (handle or "").strip()[:64] or "producer"
                self.db.execute("UPDATE devices SET status='approved', handle=? WHERE user_code=?", (handle, code))
            else:
                self.db.execute("UPDATE devices SET status='denied' WHERE user_code=?", (code,))
        return None

    def poll_device(self, device_code):
        """(status text, tokens or None), or None for an unknown code."""
        with self.lock:
            row = self.db.execute("SELECT * FROM devices WHERE device_code=?", (device_code,)).fetchone()
            if row is None:
                return None
            status = row["status"]
            if status == "pending" and row["expires_at"] < time.time():
                status = "expired"
                self.db.execute("UPDATE devices SET status='expired' WHERE device_code=?", (device_code,))
            if status == "approved":
                # The tokens are handed out once; the code is spent afterwards.
                self.db.execute("UPDATE devices SET status='consumed' WHERE device_code=?", (device_code,))
                return "approved", self._issue_pair(row["handle"])
            if status == "consumed":
                return "expired", None
            return status, None

    # ---- tokens ------------------------------------------------------------------
    def _issue_pair(self, handle):
        access = "at_" + secrets.token_urlsafe(24)
        refresh = "rt_" + secrets.token_urlsafe(24)
        moment = time.time()
        self.db.execute("INSERT INTO tokens VALUES (?,?,?,?,0)", (access, "access", handle, moment + ACCESS_LIFETIME))
        self.db.execute("INSERT INTO tokens VALUES (?,?,?,?,0)", (refresh, "refresh", handle, moment + REFRESH_LIFETIME))
        return {"accessToken": access, "refreshToken": refresh, "accessExpiresIn": ACCESS_LIFETIME}

    def refresh(self, refresh_token):
        """A new pair for a valid refresh token, which is spent; None when refused."""
        with self.lock:
            row = self.db.execute("SELECT * FROM tokens WHERE token=? AND kind='refresh'", (refresh_token,)).fetchone()
            if row is None or row["revoked"] or row["expires_at"] < time.time():
                return None
            self.db.execute("UPDATE tokens SET revoked=1 WHERE token=?", (refresh_token,))
            return self._issue_pair(row["handle"])

    def handle_for_access(self, access_token):
        with self.lock:
            row = self.db.execute("SELECT * FROM tokens WHERE token=? AND kind='access'", (access_token,)).fetchone()
        if row is None or row["revoked"] or row["expires_at"] < time.time():
            return None
        return row["handle"]

    def expire_tokens(self, kind):
        kinds = ("access", "refresh") if kind in (None, "", "all") else (kind,)
        with self.lock:
            for k in kinds:
                self.db.execute("UPDATE tokens SET expires_at=? WHERE kind=?", (time.time() - 1, k))

    # ---- presets -----------------------------------------------------------------
    @staticmethod
    def _record(row):
        return {
            "slug": row["slug"], "title": row["title"], "description": row["description"],
            "tags": json.loads(row["tags"]), "author": row["author"], "type": row["type"],
            "fileSize": len(row["content"]), "downloadCount": row["download_count"],
            "createdAt": row["created_at"], "updatedAt": row["updated_at"], "status": row["status"],
        }

    def _free_slug(self, title):
        base = SLUG_RE.sub("-", title.lower()).strip("-")[:48] or "preset"
        slug, n = base, 2
        while self.db.execute("SELECT 1 FROM presets WHERE slug=?", (slug,)).fetchone() is not None:
            slug, n = "%s-%d" % (base, n), n + 1
        return slug

    def add_preset(self, title, description, tags, author, kind, file_name, content, slug=None,
                   created_at=None, updated_at=None, status="active", download_count=0):
        """(slug, None) when added, or (existing slug, "duplicate") for the same bytes."""
        digest = hashlib.sha256(content).hexdigest()
        moment = time.time()
        with self.lock:
            row = self.db.execute("SELECT slug FROM presets WHERE sha256=? AND status='active'", (digest,)).fetchone()
            if row is not None and slug is None:
                return row["slug"], "duplicate"
            if slug is None:
                slug = self._free_slug(title)
            else:
                self.db.execute("DELETE FROM presets WHERE slug=?", (slug,))
            created = normal_time(created_at, moment)
            updated = normal_time(updated_at, parse_time(created) or moment)
            self.db.execute(
                "INSERT INTO presets VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                (slug, title, description, json.dumps(list(tags)), author, kind, file_name, content, digest,
                 int(download_count), created, updated, status or "active"))
        return slug, None

    def remove_preset(self, slug, updated_at=None):
        with self.lock:
            cur = self.db.execute("UPDATE presets SET status='removed', updated_at=? WHERE slug=?",
                                  (normal_time(updated_at, time.time()), slug))
            return cur.rowcount > 0

    def list_presets(self, sort, limit, offset, kind, q, tags, since):
        with self.lock:
            rows = self.db.execute("SELECT * FROM presets").fetchall()
        since_time = parse_time(since) if since else None
        records = []
        for row in rows:
            if since_time is None:
                if row["status"] != "active":
                    continue
            elif (parse_time(row["updated_at"]) or 0) < since_time:
                continue
            if kind and row["type"] != kind:
                continue
            row_tags = [t.lower() for t in json.loads(row["tags"])]
            if any(t.lower() not in row_tags for t in tags):
                continue
            if q:
                text = " ".join([row["title"], row["description"], row["author"]] + row_tags).lower()
                if any(word not in text for word in q.lower().split()):
                    continue
            records.append(row)
        if sort == "popular":
            records.sort(key=lambda r: (-r["download_count"], r["slug"]))
        else:
            records.sort(key=lambda r: (-(parse_time(r["created_at"]) or 0), r["slug"]))
        page = records[offset:offset + limit]
        return [self._record(r) for r in page], len(records)

    def download(self, slug):
        with self.lock:
            row = self.db.execute("SELECT * FROM presets WHERE slug=? AND status='active'", (slug,)).fetchone()
            if row is None:
                return None
            self.db.execute("UPDATE presets SET download_count=download_count+1 WHERE slug=?", (slug,))
        return row

    # ---- version -----------------------------------------------------------------
    def version(self):
        with self.lock:
            row = self.db.execute("SELECT value FROM settings WHERE key='version'").fetchone()
        return json.loads(row["value"]) if row is not None else dict(DEFAULT_VERSION)

    def set_version(self, answer):
        with self.lock:
            self.db.execute("INSERT OR REPLACE INTO settings VALUES ('version', ?)", (json.dumps(answer),))

    # ---- faults and the request log -------------------------------------------------
    def queue_fault(self, fault):
        with self.lock:
            self.faults.setdefault(fault["path"], []).append(dict(fault, count=max(1, int(fault.get("count", 1)))))

    def take_fault(self, path):
        with self.lock:
            queue = self.faults.get(path)
            if not queue:
                return None
            fault = queue[0]
            if fault.get("after", 0) > 0:
                fault["after"] -= 1
                return None
            fault["count"] -= 1
            if fault["count"] <= 0:
                queue.pop(0)
            return dict(fault)

    def log_request(self, entry):
        with self.lock:
            self.requests.append(entry)

    def request_log(self):
        with self.lock:
            return list(self.requests)


def parse_multipart(body, content_type):
    """Fields of a multipart/form-data body: name -> (file name or None, bytes)."""
    match = re.search(r'boundary="?([^";]+)"?', content_type or "")
    if not match:
        return None
    boundary = b"--" + match.group(1).encode("latin-1")
    fields = {}
    for part in body.split(boundary)[1:]:
        if part.startswith(b"--"):
            break
        part = part[2:] if part.startswith(b"\r\n") else part
        head, sep, data = part.partition(b"\r\n\r\n")
        if not sep:
            continue
        if data.endswith(b"\r\n"):
            data = data[:-2]
        disposition = ""
        for line in head.decode("utf-8", "replace").split("\r\n"):
            if line.lower().startswith("content-disposition:"):
                disposition = line
        name = re.search(r'\bname="([^"]*)"', disposition)
        filename = re.search(r'\bfilename="([^"]*)"', disposition)
        if name:
            fields[name.group(1)] = (filename.group(1) if filename else None, data)
    return fields


class Handler(BaseHTTPRequestHandler):
    server_version = "HalvikStandIn/1.0"
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        # Headers and body go out as separate writes: without this, small
        # answers wait for the client's delayed acknowledgement.
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def log_message(self, fmt, *args):  # quiet unless asked
        if self.server.verbose:
            sys.stderr.write("%s - %s\n" % (self.address_string(), fmt % args))

    @property
    def store(self):
        return self.server.store

    # ---- answers -----------------------------------------------------------------
    def send_bytes(self, status, data, content_type="application/json", headers=None, close=False):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for key, value in (headers or {}).items():
            self.send_header(key, value)
        if close:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if self.command != "HEAD":
            try:
                self.wfile.write(data)
            except (BrokenPipeError, ConnectionResetError):
                self.close_connection = True
        if close:
            self.linger()

    def linger(self):
        """Lets a client still sending an unread body see the answer: stop writing,
        then throw away what arrives for at most two seconds before closing."""
        try:
            self.wfile.flush()
            self.request.shutdown(socket.SHUT_WR)
            self.request.settimeout(0.2)
            deadline = time.time() + 2.0
            while time.time() < deadline and self.request.recv(65536):
                pass
        except OSError:
            pass

    def send_json(self, status, obj, headers=None, close=False):
        self.send_bytes(status, json.dumps(obj).encode("utf-8"), headers=headers, close=close)

    def send_error_json(self, status, text, close=False, **extra):
        self.send_json(status, dict({"error": text}, **extra), close=close)

    # ---- request parts -------------------------------------------------------------
    def read_body(self):
        """The request body, or None after a 413 was sent for a body over the limit."""
        length = self.headers.get("Content-Length")
        try:
            length = int(length) if length is not None else 0
        except ValueError:
            length = -1
        if length < 0:
            self.send_error_json(400, "Bad Content-Length", close=True)
            return None
        if length > MAX_BODY:
            self.send_error_json(413, "Request body too large", close=True)
            return None
        return self.rfile.read(length) if length else b""

    def read_json(self):
        body = self.read_body()
        if body is None:
            return None
        try:
            obj = json.loads(body.decode("utf-8")) if body else None
        except (UnicodeDecodeError, ValueError):
            obj = None
        if not isinstance(obj, dict):
            self.send_error_json(400, "Expected a JSON object")
            return None
        return obj

    def bearer_handle(self):
        auth = self.headers.get("Authorization", "")
        if not auth.startswith("Bearer "):
            return None
        return self.store.handle_for_access(auth[len("Bearer "):].strip())

    def base_address(self):
        return "http://127.0.0.1:%d" % self.server.server_address[1]

    # ---- dispatch ------------------------------------------------------------------
    def do_GET(self):
        self.dispatch()

    def do_POST(self):
        self.dispatch()

    def do_HEAD(self):
        self.dispatch()

    def dispatch(self):
        # Split by hand: a path that starts with "//" has no host in it.
        path, _, query = self.path.partition("?")
        path = path.partition("#")[0]
        if not path.startswith("/admin/"):
            # The log keeps the path as sent: the request line still has a
            # leading "//" that the handler has collapsed.
            words = self.requestline.split()
            sent_path = words[1].partition("?")[0] if len(words) >= 2 else path
            self.store.log_request({
                "method": self.command, "path": sent_path, "query": query,
                "authorization": self.headers.get("Authorization"),
                "contentType": self.headers.get("Content-Type"),
            })
            fault = self.store.take_fault(path)
            if fault is not None and self.serve_fault(fault):
                return
        try:
            self.route(path, query)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def serve_fault(self, fault):
        """Answers with a queued fault. False when the fault only delays the request."""
        delay = float(fault.get("delayMs", 0)) / 1000.0
        if delay > 0:
            time.sleep(delay)
        if "status" not in fault:
            return False
        # The request's own body is not read: the connection closes after the answer.
        status = int(fault["status"])
        headers = {}
        if "retryAfter" in fault:
            headers["Retry-After"] = str(fault["retryAfter"])
        if "contentDisposition" in fault:
            headers["Content-Disposition"] = fault["contentDisposition"]
        if "size" in fault:
            data = b"x" * int(fault["size"])
        elif "body" in fault:
            body = fault["body"]
            data = body.encode("utf-8") if isinstance(body, str) else json.dumps(body).encode("utf-8")
        else:
            data = json.dumps({"error": "HTTP %d" % status}).encode("utf-8")
        self.send_bytes(status, data, content_type=fault.get("contentType", "application/json"),
                        headers=headers, close=True)
        return True

    def route(self, path, query):
        post = self.command == "POST"
        if path == "/api/auth/device" and post:
            return self.device_start()
        if path == "/api/auth/device/poll" and post:
            return self.device_poll()
        if path == "/api/auth/refresh" and post:
            return self.refresh()
        if path == "/api/me" and not post:
            return self.me()
        if path == "/api/community/presets" and not post:
            return self.catalogue(query)
        if path.startswith("/api/download/") and not post:
            return self.download(urllib.parse.unquote(path[len("/api/download/"):]))
        if path == "/api/upload" and post:
            return self.upload()
        if path == "/api/plugins/quorvex/version" and not post:
            return self.send_json(200, self.store.version())
        if path == "/device":
            return self.device_page(post, query)
        if path.startswith("/admin/") and self.server.admin:
            return self.admin(path[len("/admin/"):], post)
        if post:
            self.read_body()
        self.send_error_json(404, "Not found")

    # ---- device sign-in --------------------------------------------------------------
    def device_start(self):
        body = self.read_json()
        if body is None:
            return
        client_name = body.get("clientName")
        if not isinstance(client_name, str) or not client_name.strip():
            return self.send_error_json(400, "clientName is required")
        installation_id = body.get("installationId")
        installation_id = installation_id if isinstance(installation_id, str) else None
        device_code, user_code = self.store.start_device(client_name[:120], installation_id)
        self.send_json(200, {
            "deviceCode": device_code, "userCode": user_code,
            "verificationUrl": self.base_address() + "/device",
            "expiresIn": DEVICE_LIFETIME, "intervalSeconds": DEVICE_INTERVAL,
        })

    def device_poll(self):
        body = self.read_json()
        if body is None:
            return
        code = body.get("deviceCode")
        answer = self.store.poll_device(code) if isinstance(code, str) else None
        if answer is None:
            return self.send_error_json(400, "Unknown device code")
        status, tokens = answer
        self.send_json(200, dict({"status": status}, **(tokens or {})))

    def refresh(self):
        body = self.read_json()
        if body is None:
            return
        token = body.get("refreshToken")
        pair = self.store.refresh(token) if isinstance(token, str) else None
        if pair is None:
            return self.send_error_json(401, "Invalid refresh token", errorCode="invalid_grant")
        self.send_json(200, pair)

    def me(self):
        handle = self.bearer_handle()
        if handle is None:
            return self.send_error_json(401, "Not signed in", errorCode="unauthorized")
        self.send_json(200, {"handle": handle})

    # ---- catalogue ----------------------------------------------------------------------
    def catalogue(self, query):
        params = urllib.parse.parse_qs(query, keep_blank_values=True)

        def one(key, default=""):
            values = params.get(key)
            return values[-1] if values else default

        sort = one("sort", "newest") or "newest"
        if sort not in ("newest", "popular"):
            return self.send_error_json(400, "Unknown sort order")
        try:
            limit = int(one("limit", "50") or "50")
            offset = int(one("offset", "0") or "0")
        except ValueError:
            return self.send_error_json(400, "limit and offset must be whole numbers")
        if limit < 1 or limit > MAX_LIMIT:
            return self.send_error_json(400, "limit must be between 1 and %d" % MAX_LIMIT)
        if offset < 0:
            return self.send_error_json(400, "offset must not be negative")
        since = one("since")
        if since and parse_time(since) is None:
            return self.send_error_json(400, "since is not a time")
        tags = [t for t in params.get("tag", []) if t.strip()]
        records, total = self.store.list_presets(sort, limit, offset, one("type"), one("q").strip(), tags, since)
        self.send_json(200, {"presets": records, "total": total})

    def download(self, slug):
        row = self.store.download(slug)
        if row is None:
            return self.send_error_json(404, "Not found")
        name = row["file_name"] or ("%s.%s" % (row["slug"], "tfunc" if row["type"] == "curve" else "qvxpreset"))
        name = name.replace('"', "").replace("\r", "").replace("\n", "")
        self.send_bytes(200, bytes(row["content"]), content_type="application/octet-stream",
                        headers={"Content-Disposition": 'attachment; filename="%s"' % name})

    def upload(self):
        # Authorisation first: a refused upload is not read.
        length = self.headers.get("Content-Length", "0")
        if not length.isdigit() or int(length) > MAX_BODY:
            return self.send_error_json(413, "Request body too large", close=True)
        handle = self.bearer_handle()
        if handle is None:
            return self.send_error_json(401, "Not signed in", close=True, errorCode="unauthorized")
        body = self.read_body()
        if body is None:
            return
        fields = parse_multipart(body, self.headers.get("Content-Type", ""))
        if fields is None:
            return self.send_error_json(400, "Expected multipart/form-data")
        file_field = fields.get("file")
        if file_field is None or file_field[0] is None or not file_field[1]:
            return self.send_error_json(400, "file is required")
        file_name, content = file_field
        if len(content) > MAX_UPLOAD_FILE:
            return self.send_error_json(413, "File is larger than 1 MiB")
        text = {k: fields[k][1].decode("utf-8", "replace") if k in fields else "" for k in
                ("title", "description", "tags", "type")}
        title = text["title"].strip()
        if not title:
            return self.send_error_json(400, "title is required")
        kind = text["type"].strip() or "preset"
        if kind not in ("preset", "curve"):
            return self.send_error_json(400, "type must be preset or curve")
        try:
            tags = json.loads(text["tags"]) if text["tags"].strip() else []
        except ValueError:
            tags = None
        if not isinstance(tags, list) or not all(isinstance(t, str) for t in tags):
            return self.send_error_json(400, "tags must be a JSON array of texts")
        safe_name = os.path.basename(file_name.replace("\\", "/"))[:200]
        slug, problem = self.store.add_preset(title[:200], text["description"][:4000],
                                              [t.strip() for t in tags if t.strip()][:32], handle, kind,
                                              safe_name, content)
        if problem == "duplicate":
            return self.send_error_json(409, "This preset was already published", slug=slug)
        self.send_json(201, {"slug": slug})

    # ---- the page a user approves a code on ------------------------------------------------
    def device_page(self, post, query):
        message = ""
        code = urllib.parse.parse_qs(query).get("code", [""])[-1]
        if post:
            body = self.read_body()
            if body is None:
                return
            form = urllib.parse.parse_qs(body.decode("utf-8", "replace"))
            code = form.get("code", [""])[-1]
            approve = form.get("action", ["approve"])[-1] != "deny"
            problem = self.store.decide_device(code, approve, form.get("handle", ["producer"])[-1])
            if problem is None:
                message = "Approved. You can return to the plug-in." if approve else "Denied."
            else:
                message = problem
        page = """<!doctype html><html><head><meta charset="utf-8"><title>Sign in a device</title></head>
<body style="font-family: sans-serif; max-width: 28em; margin: 3em auto">
<h1>Sign in a device</h1><p>%s</p>
<form method="post" action="/device">
<p><label>Code <input name="code" value="%s" autofocus></label></p>
<p><label>Name <input name="handle" value="producer"></label></p>
<p><button name="action" value="approve">Approve</button> <button name="action" value="deny">Deny</button></p>
</form></body></html>""" % (html.escape(message), html.escape(code))
        self.send_bytes(200, page.encode("utf-8"), content_type="text/html; charset=utf-8")

    # ---- admin ---------------------------------------------------------------------------
    def admin(self, action, post):
        if not post:
            if action == "requests":
                return self.send_json(200, {"requests": self.store.request_log()})
            return self.send_error_json(404, "Not found")
        body = self.read_json()
        if body is None:
            return
        if action in ("device/approve", "device/deny"):
            problem = self.store.decide_device(body.get("userCode"), action == "device/approve",
                                               body.get("handle", "producer"))
            return self.send_json(200, {"ok": True}) if problem is None else self.send_error_json(400, problem)
        if action == "tokens/expire":
            self.store.expire_tokens(body.get("kind"))
            return self.send_json(200, {"ok": True})
        if action == "presets":
            slugs = []
            presets = body.get("presets", [])
            if not isinstance(presets, list):
                return self.send_error_json(400, "presets must be an array")
            for p in presets:
                content = base64.b64decode(p["contentBase64"]) if "contentBase64" in p else \
                    p.get("content", p.get("slug", "") + "-" + p.get("title", "")).encode("utf-8")
                slug, _ = self.store.add_preset(
                    p.get("title", p.get("slug", "Untitled")), p.get("description", ""), p.get("tags", []),
                    p.get("author", "halvik"), p.get("type", "preset"), p.get("fileName", ""), content,
                    slug=p.get("slug") or None, created_at=p.get("createdAt"), updated_at=p.get("updatedAt"),
                    status=p.get("status", "active"), download_count=p.get("downloadCount", 0))
                slugs.append(slug)
            return self.send_json(200, {"slugs": slugs})
        if action == "presets/remove":
            found = self.store.remove_preset(body.get("slug", ""), body.get("updatedAt"))
            return self.send_json(200, {"ok": True}) if found else self.send_error_json(404, "Not found")
        if action == "version":
            self.store.set_version(body)
            return self.send_json(200, {"ok": True})
        if action == "faults":
            if not isinstance(body.get("path"), str):
                return self.send_error_json(400, "path is required")
            self.store.queue_fault(body)
            return self.send_json(200, {"ok": True})
        self.send_error_json(404, "Not found")


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, store, admin=False, verbose=False):
        super().__init__(("127.0.0.1", port), Handler)
        self.store = store
        self.admin = admin
        self.verbose = verbose


def main(argv=None):
    parser = argparse.ArgumentParser(description="The community web service, on 127.0.0.1.")
    parser.add_argument("--db", required=True, help="the SQLite file (created when missing)")
    parser.add_argument("--port", type=int, default=DEFAULT_PORT, help="0 picks a free port")
    parser.add_argument("--port-file", help="file to write the port to once listening")
    parser.add_argument("--admin", action="store_true", help="enable the /admin/ endpoints")
    parser.add_argument("--verbose", action="store_true", help="log every request to stderr")
    parser.add_argument("command", nargs="?", choices=["serve", "approve", "deny"], default="serve")
    parser.add_argument("code", nargs="?", help="the code shown in the plug-in")
    parser.add_argument("--handle", default="producer", help="the name to sign in as (approve)")
    args = parser.parse_args(argv)

    folder = os.path.dirname(os.path.abspath(args.db))
    os.makedirs(folder, exist_ok=True)
    store = Store(args.db)

    if args.command in ("approve", "deny"):
        if not args.code:
            parser.error("%s needs the code shown in the plug-in" % args.command)
        problem = store.decide_device(args.code, args.command == "approve", args.handle)
        if problem is not None:
            print(problem, file=sys.stderr)
            return 1
        print("Approved." if args.command == "approve" else "Denied.")
        return 0

    server = Server(args.port, store, admin=args.admin, verbose=args.verbose)
    port = server.server_address[1]
    if args.port_file:
        temp = args.port_file + ".tmp"
        with open(temp, "w") as f:
            f.write("%d\n" % port)
        os.replace(temp, args.port_file)
    print("Listening on http://127.0.0.1:%d" % port, flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
