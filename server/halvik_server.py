#!/usr/bin/env python3
"""A small web service for the plug-in's community features, run on this machine.

It signs devices in with a user code, hands out rotating tokens, serves the
profile, the preset catalogue, downloads, uploads and the latest version, and
keeps everything in one SQLite file. It only listens on 127.0.0.1.

    halvik_server.py --db FILE [--port N] [--port-file FILE] [--admin] [--listing-workers N] [--processes N]
    halvik_server.py --db FILE approve CODE [--handle NAME]
    halvik_server.py --db FILE deny CODE

With --admin, the /admin/ endpoints let tests approve codes, expire tokens,
seed presets, set the version, queue faults and read the request log (the
last requests only, tokens replaced by a fingerprint); without it nothing
about the requests is kept.

Connections that open with a catalogue listing are answered by a listing
worker, a process of its own started beside the service (--listing-workers;
none with --admin), so that listings never hold up the short requests. The
other requests are answered by whichever of the service's processes takes
the connection first (--processes; one with --admin).

The sign-in page (/device) approves any code under whatever name is typed
there: this is a local stand-in, not an identity provider.
"""

import argparse
import base64
import collections
import contextlib
import datetime
import fcntl
import hashlib
import html
import json
import os
import re
import secrets
import socket
import sqlite3
import subprocess
import sys
import threading
import time
import traceback
import urllib.parse
from http.server import BaseHTTPRequestHandler, HTTPServer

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
MAX_JSON_NESTING = 64
MAX_TAGS = 32
MAX_TAG = 100
MAX_INSTALLATION_ID = 200
# A listing offset past any real catalogue; larger ones are refused (SQLite
# takes nothing beyond 64 bits).
MAX_OFFSET = 2 ** 31 - 1
MAX_LOGGED_REQUESTS = 1000
# Texts waiting for an output that is not read (see _Output); more are dropped.
LOG_BACKLOG = 1000
MAX_CACHED_LISTINGS = 64
MAX_IDLE_CONNECTIONS = 16
# Threads answering connections, started with the service and kept; more
# are started when every one is busy, and end after this long without work.
REQUEST_THREADS = 16
IDLE_THREAD_LIFETIME = 30.0
# A connection waiting this long for the next request is closed; a request
# (reading it and answering it) that takes longer than the limit is cut off.
IDLE_TIMEOUT = 15.0
REQUEST_TIME_LIMIT = 60.0
# Processes answering catalogue listings beside the one that takes every
# connection and answers all else (see ListingWorkers).
LISTING_WORKERS = 1
# A listing worker that does not take a connection handed to it within this
# time is taken for stuck: it is killed and started again, and the listing
# answered here. One that died is noticed (and replaced) within the watch
# interval; a slot is restarted at most once per pause.
HANDOVER_WAIT = 2.0
LISTEN_BACKLOG = 128
# Processes answering on the one listening socket, this one included (see
# ServicePeers); each has listing workers of its own.
SERVICE_PROCESSES = 3
WORKER_WATCH_INTERVAL = 0.2
WORKER_RESTART_PAUSE = 1.0
# The interpreter goes from one request thread to the next more often than
# its default 5 ms, so that short requests are not held up by long ones.
SWITCH_INTERVAL = 0.0005
# Listings worked out at once by one process; more wait their turn, so that a
# crowd of listing clients cannot take every core of the machine. Sending the
# answers is not counted: a slow reader holds no turn.
LISTING_SLOTS = 2
# One catalogue record as the JSON object the client reads, written by SQLite.
RECORD_JSON = ("json_object('slug', slug, 'title', title, 'description', description, 'tags', json(tags), "
               "'author', author, 'type', type, 'fileSize', file_size, 'downloadCount', download_count, "
               "'createdAt', created_at, 'updatedAt', updated_at, 'status', status)")

PRESETS_TABLE = """CREATE TABLE IF NOT EXISTS presets (
    slug TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    description TEXT NOT NULL DEFAULT '',
    tags TEXT NOT NULL DEFAULT '[]',
    author TEXT NOT NULL DEFAULT '',
    type TEXT NOT NULL DEFAULT 'preset',
    file_name TEXT NOT NULL DEFAULT '',
    file_size INTEGER NOT NULL DEFAULT 0,
    sha256 TEXT NOT NULL,
    download_count INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'active'
)"""
PRESET_FILES_TABLE = """CREATE TABLE IF NOT EXISTS preset_files (
    slug TEXT PRIMARY KEY,
    content BLOB NOT NULL
)"""
# The catalogue columns of a row, in table order, as an older file's
# presets_with_bytes holds them.
OLD_ROW_COLUMNS = ("title, description, tags, author, type, file_name, length(content), sha256, download_count, "
                   "created_at, updated_at, status")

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
%s;
-- The stored bytes live apart, so that listing the catalogue never reads them.
%s;
CREATE INDEX IF NOT EXISTS presets_newest ON presets (created_at DESC, slug);
CREATE INDEX IF NOT EXISTS presets_digest ON presets (sha256);
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
-- Counts the changes of catalogue rows: a remembered listing is valid while it stands.
CREATE TABLE IF NOT EXISTS catalogue_state (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    generation INTEGER NOT NULL
);
INSERT OR IGNORE INTO catalogue_state VALUES (1, 0);
""" % (PRESETS_TABLE, PRESET_FILES_TABLE)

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
    try:
        # A time is only taken when it can be written back in UTC (the year
        # 9999 less a zone offset is not).
        parsed.astimezone(datetime.timezone.utc)
        return parsed.timestamp()
    except (ValueError, OverflowError, OSError):
        return None


def normal_time(text, fallback):
    moment = parse_time(text) if text is not None else None
    return now_text(fallback if moment is None else moment)


def load_json(text):
    """The value of a JSON text, or None when it is not JSON or is nested
    deeper than MAX_JSON_NESTING (Python's reader recurses per level)."""
    try:
        return json.loads(text) if json_nesting(text) <= MAX_JSON_NESTING else None
    except (ValueError, RecursionError):
        return None


def json_nesting(text):
    """The deepest nesting of arrays and objects in a JSON text, outside strings."""
    depth = deepest = 0
    in_string = escaped = False
    for c in text:
        if in_string:
            if escaped:
                escaped = False
            elif c == "\\":
                escaped = True
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
        elif c in "[{":
            depth += 1
            deepest = max(deepest, depth)
            if deepest > MAX_JSON_NESTING:
                break
        elif c in "]}":
            depth = max(0, depth - 1)
    return deepest


def content_disposition(name):
    """An attachment header any client can read: a plain ASCII fallback and the
    exact name as UTF-8 (RFC 6266). Control characters are dropped."""
    name = "".join(c for c in name if c >= " " and not "\x7f" <= c <= "\x9f")
    fallback = "".join(c if " " <= c < "\x7f" and c not in '"\\' else "_" for c in name) or "download"
    return "attachment; filename=\"%s\"; filename*=UTF-8''%s" % (fallback, urllib.parse.quote(name, safe=""))


def logged_authorization(value):
    """What the request log keeps of an Authorization header: the scheme and a
    fingerprint of the token, never the token."""
    if not value:
        return None
    scheme, _, token = value.partition(" ")
    if not token:
        return scheme
    return "%s sha256:%s" % (scheme, hashlib.sha256(token.strip().encode("utf-8")).hexdigest()[:16])


def _lower(text):
    return text.lower() if isinstance(text, str) else text


def say_now(text, stream=None):
    """Writes text to the error output (or `stream`) in one piece: the
    service's threads and processes share it. An output that is gone (a
    pager quit early, a closed pipe) loses the text; the caller never meets
    the failure."""
    try:
        stream = sys.stderr if stream is None else stream
        stream.write(text)
        stream.flush()
    except Exception:
        pass


class _Output:
    """Texts for an output, written by a thread of its own: a reader that
    stops reading (a paused pager) fills the pipe, and a write then waits
    until it reads again. No request waits for that: while LOG_BACKLOG texts
    wait, further ones are dropped, and counted in a line once the output
    takes texts again."""

    def __init__(self):
        self._lock = threading.Lock()
        self._more = threading.Condition(self._lock)
        self._waiting = collections.deque()
        self._dropped = 0
        self._writing = False
        self._writer = None

    def put(self, stream, text):
        with self._lock:
            if len(self._waiting) >= LOG_BACKLOG:
                self._dropped += 1
                return
            self._waiting.append((stream, text))
            self._more.notify_all()
            if self._writer is None:
                writer = threading.Thread(target=self._write, name="output", daemon=True)
                try:
                    writer.start()
                    self._writer = writer
                except RuntimeError:  # no thread to be had: the text waits for the next try
                    pass

    def _write(self):
        while True:
            with self._lock:
                self._writing = False
                self._more.notify_all()
                while not self._waiting:
                    self._more.wait()
                stream, text = self._waiting.popleft()
                dropped, self._dropped = self._dropped, 0
                self._writing = True
            if dropped:
                say_now("halvik_server %d: %d lines of its output were lost while the output was not read\n"
                        % (os.getpid(), dropped), stream)
            say_now(text, stream)

    def drain(self, wait):
        """Waits at most `wait` seconds for every text to be written."""
        deadline = time.monotonic() + wait
        with self._lock:
            while (self._waiting or self._writing) and self._writer is not None:
                left = deadline - time.monotonic()
                if left <= 0:
                    return
                self._more.wait(left)


_output = _Output()


def say(text, stream=None):
    """Has text written to the error output (or `stream`) soon, without waiting for it (see _Output)."""
    _output.put(sys.stderr if stream is None else stream, text)


def log_fault(what):
    """Writes the fault being handled to the error output, with the process it was in."""
    say("halvik_server %d: %s\n%s" % (os.getpid(), what, traceback.format_exc()))


def _keeps_bytes_in_rows(db):
    """True when the file still has the older layout, each preset's bytes in
    its catalogue row (or a move of them left half done)."""
    tables = {r["name"] for r in db.execute("SELECT name FROM sqlite_master WHERE type='table'")}
    if "presets_with_bytes" in tables:
        return True
    return "presets" in tables and "content" in [r["name"] for r in db.execute("PRAGMA table_info(presets)")]


# SQLite's primary result codes for a file this process may not write.
CANNOT_WRITE = (3, 8, 14)  # SQLITE_PERM, SQLITE_READONLY, SQLITE_CANTOPEN
SCHEMA_TABLES = set(re.findall(r"CREATE TABLE IF NOT EXISTS (\w+)", SCHEMA))


class StartupProblem(Exception):
    """What keeps the service from starting on its database, and what to do, in one line."""


class ReadOnlyStore(Exception):
    """A change asked of a store serving a file it cannot write."""


class _Lease:
    """A connection lent to one thread, given back when the thread ends (its
    thread-local values are released then)."""

    def __init__(self, store, connection):
        self.store = store
        self.connection = connection

    def __del__(self):
        try:
            self.store._give_back(self.connection)
        except Exception:
            pass


class Store:
    """All state, in one SQLite file. Each thread reads through its own
    connection, so that readers never wait for each other (the file is in
    WAL mode). Each change is one write transaction, taken under this
    process's lock as well, so that changes stay whole also when another
    process (a listing worker) shares the file."""

    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self._connections = threading.local()
        self._idle = []
        self._idle_lock = threading.Lock()
        # Called with every SQL statement any connection runs, when set (tests).
        self.on_statement = None
        # The address SQLite opens: the file itself, or a read-only view of it.
        self._address, self._uri = path, False
        self.read_only = False
        self.read_only_note = None  # why, when read_only
        with self.lock:
            try:
                self.db.execute("PRAGMA journal_mode=WAL")
                with self._upgrade_turn():
                    self._move_stored_bytes_apart()
                self.db.executescript(SCHEMA)
            except sqlite3.OperationalError as error:
                if getattr(error, "sqlite_errorcode", 0) & 0xff not in CANNOT_WRITE:
                    raise
                self._drop_connection()
                self._open_read_only(error)
        self.faults = {}
        self.requests = collections.deque(maxlen=MAX_LOGGED_REQUESTS)
        # Recent listings, valid while the catalogue is unchanged: clients ask
        # for the same pages again and again. Every change of a catalogue row
        # takes a new generation, kept in the file so that every process
        # sharing it sees it.
        self._listings = collections.OrderedDict()
        self._listings_lock = threading.Lock()
        self._listing_turns = threading.BoundedSemaphore(LISTING_SLOTS)

    @property
    def db(self):
        """This thread's connection: lent from the idle ones when there are
        any (a thread per client connection would otherwise open the file and
        read its schema for every request), and given back when the thread ends."""
        lease = getattr(self._connections, "lease", None)
        if lease is None:
            with self._idle_lock:
                connection = self._idle.pop() if self._idle else None
            if connection is None:
                connection = sqlite3.connect(self._address, check_same_thread=False, isolation_level=None, timeout=10,
                                             uri=self._uri)
                connection.row_factory = sqlite3.Row
                connection.create_function("py_lower", 1, _lower, deterministic=True)
                connection.execute("PRAGMA synchronous=NORMAL")
                connection.set_trace_callback(self._statement)
            lease = self._connections.lease = _Lease(self, connection)
        return lease.connection

    def _give_back(self, connection):
        try:
            reusable = not connection.in_transaction
        except sqlite3.ProgrammingError:
            return  # closed
        with self._idle_lock:
            if reusable and len(self._idle) < MAX_IDLE_CONNECTIONS:
                self._idle.append(connection)
                return
        connection.close()

    def _statement(self, sql):
        listener = self.on_statement
        if listener is not None:
            listener(sql)

    def _drop_connection(self):
        """Closes this thread's connection instead of lending it out again."""
        lease = getattr(self._connections, "lease", None)
        self._connections.lease = None
        if lease is not None:
            lease.connection.close()

    def _open_read_only(self, error):
        """Serves a file this process cannot write (its folder or the file is
        read-only to this user) as it stands: listings, downloads and the
        version are answered; every change is refused (see ReadOnlyStore).
        A file that is missing, needs an upgrade or lacks tables cannot be
        served this way (StartupProblem)."""
        where = os.path.dirname(os.path.abspath(self.path))
        if not os.path.exists(self.path):
            raise StartupProblem("cannot create the database %s (%s): choose a database in a folder you can write "
                                 "(--db)" % (self.path, error))
        self.read_only = True
        address = "file:%s?" % urllib.parse.quote(os.path.abspath(self.path))
        self._address, self._uri = address + "mode=ro", True
        try:
            tables = self._tables()
        except sqlite3.OperationalError:
            # A read-only folder cannot take the shared-memory file SQLite reads
            # a write-ahead log with. Without a log holding changes, the file
            # alone is the whole database: nothing can change it meanwhile.
            wal = self.path + "-wal"
            if os.path.exists(wal) and os.path.getsize(wal) > 0:
                raise StartupProblem("cannot write %s, and its folder holds changes not yet in it (%s): run the "
                                     "service once as a user who can write %s" % (self.path, wal, where))
            self._drop_connection()
            self._address = address + "immutable=1"
            tables = self._tables()
        if _keeps_bytes_in_rows(self.db):
            raise StartupProblem("the database %s needs an upgrade but cannot be written (%s): run the service once "
                                 "as a user who can write it and %s" % (self.path, error, where))
        missing = SCHEMA_TABLES - tables
        if missing:
            raise StartupProblem("the database %s lacks the tables %s and cannot be written (%s): run the service "
                                 "once as a user who can write it and %s"
                                 % (self.path, ", ".join(sorted(missing)), error, where))
        self.read_only_note = ("The database %s cannot be written (%s): serving it read-only; sign-in, uploads and "
                               "download counts are refused until the service can write it and %s."
                               % (self.path, error, where))

    def _tables(self):
        return {r["name"] for r in self.db.execute("SELECT name FROM sqlite_master WHERE type='table'")}

    @contextlib.contextmanager
    def _upgrade_turn(self):
        """Held while this process upgrades an older file. The move of a large
        catalogue takes far longer than SQLite's lock wait, so another service
        started on the same file meanwhile waits here for the move to end
        instead of failing with "database is locked"; then it finds the file
        upgraded. The turn is a lock on a file beside the database, which the
        system gives back however the process holding it ends."""
        if not _keeps_bytes_in_rows(self.db):
            yield
            return
        turn = self._open_turn(self.path + "-upgrade")
        try:
            try:
                fcntl.flock(turn, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                say("Waiting for another process to finish upgrading %s\n" % self.path)
                fcntl.flock(turn, fcntl.LOCK_EX)
            yield
        finally:
            os.close(turn)  # gives the turn back

    def _open_turn(self, lock_path):
        """The lock file's descriptor. A lock needs no writing: a file left by
        another user (an interrupted run as root) is locked through a
        read-only descriptor, whatever it is."""
        try:
            return os.open(lock_path, os.O_WRONLY | os.O_CREAT | os.O_APPEND | os.O_CLOEXEC, 0o666)
        except OSError:
            pass
        try:
            return os.open(lock_path, os.O_RDONLY | os.O_CLOEXEC)
        except OSError as error:
            raise StartupProblem("the database %s needs an upgrade, but its lock file %s cannot be made (%s): run "
                                 "the service once as a user who can write %s"
                                 % (self.path, lock_path, error.strerror, os.path.dirname(os.path.abspath(lock_path))))

    def _move_stored_bytes_apart(self):
        """Older files kept each preset's bytes in its catalogue row. The move
        is one transaction: interrupted or killed, it leaves the file as it
        was. A file left half-moved by an earlier version of this service
        (the rows still in presets_with_bytes, the new tables beside it,
        perhaps with presets added since) is finished the same way."""
        db = self.db
        with self._transaction(db, "BEGIN IMMEDIATE"):
            if not _keeps_bytes_in_rows(db):
                return
            tables = {r["name"] for r in db.execute("SELECT name FROM sqlite_master WHERE type='table'")}
            if "presets_with_bytes" not in tables:
                db.execute("ALTER TABLE presets RENAME TO presets_with_bytes")
            db.execute(PRESETS_TABLE)
            db.execute(PRESET_FILES_TABLE)
            # Rows whose slug was taken meanwhile keep theirs with a suffix.
            taken = [r[0] for r in db.execute(
                "SELECT old.slug FROM presets_with_bytes old JOIN presets p ON p.slug = old.slug "
                "WHERE p.sha256 != old.sha256")]
            for slug in taken:
                free, n = slug + "-restored", 2
                while db.execute("SELECT 1 FROM presets WHERE slug=? UNION ALL SELECT 1 FROM presets_with_bytes "
                                 "WHERE slug=?", (free, free)).fetchone() is not None:
                    free, n = "%s-restored-%d" % (slug, n), n + 1
                db.execute("UPDATE presets_with_bytes SET slug=? WHERE slug=?", (free, slug))
            db.execute("INSERT OR IGNORE INTO presets SELECT slug, %s FROM presets_with_bytes" % OLD_ROW_COLUMNS)
            db.execute("INSERT OR IGNORE INTO preset_files SELECT slug, content FROM presets_with_bytes")
            db.execute("DROP TABLE presets_with_bytes")

    @contextlib.contextmanager
    def _transaction(self, db=None, begin="BEGIN"):
        db = self.db if db is None else db
        db.execute(begin)
        try:
            yield
        except BaseException:
            db.execute("ROLLBACK")
            raise
        db.execute("COMMIT")

    @contextlib.contextmanager
    def _writing(self):
        """One change: the write lock of the file is taken at its start, so
        that what it reads cannot change under it in any process."""
        if self.read_only:
            raise ReadOnlyStore()
        with self.lock, self._transaction(begin="BEGIN IMMEDIATE"):
            yield

    def _catalogue_changed(self):
        self.db.execute("UPDATE catalogue_state SET generation = generation + 1")

    @property
    def generation(self):
        return self.db.execute("SELECT generation FROM catalogue_state").fetchone()[0]

    # ---- devices -----------------------------------------------------------------
    def start_device(self, client_name, installation_id):
        with self._writing():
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
        with self._writing():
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
        with self._writing():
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
        with self._writing():
            row = self.db.execute("SELECT * FROM tokens WHERE token=? AND kind='refresh'", (refresh_token,)).fetchone()
            if row is None or row["revoked"] or row["expires_at"] < time.time():
                return None
            self.db.execute("UPDATE tokens SET revoked=1 WHERE token=?", (refresh_token,))
            return self._issue_pair(row["handle"])

    def handle_for_access(self, access_token):
        row = self.db.execute("SELECT * FROM tokens WHERE token=? AND kind='access'", (access_token,)).fetchone()
        if row is None or row["revoked"] or row["expires_at"] < time.time():
            return None
        return row["handle"]

    def expire_tokens(self, kind):
        kinds = ("access", "refresh") if kind in (None, "", "all") else (kind,)
        with self._writing():
            for k in kinds:
                self.db.execute("UPDATE tokens SET expires_at=? WHERE kind=?", (time.time() - 1, k))

    # ---- presets -----------------------------------------------------------------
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
        with self._writing():
            row = self.db.execute("SELECT slug FROM presets WHERE sha256=? AND status='active'", (digest,)).fetchone()
            if row is not None and slug is None:
                return row["slug"], "duplicate"
            if slug is None:
                slug = self._free_slug(title)
            created = normal_time(created_at, moment)
            updated = normal_time(updated_at, parse_time(created) or moment)
            self.db.execute("DELETE FROM presets WHERE slug=?", (slug,))
            self.db.execute(
                "INSERT INTO presets VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                (slug, title, description, json.dumps(list(tags)), author, kind, file_name, len(content),
                 digest, int(download_count), created, updated, status or "active"))
            self.db.execute("INSERT OR REPLACE INTO preset_files VALUES (?,?)", (slug, content))
            self._catalogue_changed()
        return slug, None

    def remove_preset(self, slug, updated_at=None):
        with self._writing():
            cur = self.db.execute("UPDATE presets SET status='removed', updated_at=? WHERE slug=?",
                                  (normal_time(updated_at, time.time()), slug))
            self._catalogue_changed()
            return cur.rowcount > 0

    def catalogue_answer(self, sort, limit, offset, kind, q, tags, since, after=None):
        """The catalogue answer's body (UTF-8 JSON) for a query, remembered
        for the catalogue's current generation: a repeated listing costs a
        look-up, not even the encoding."""
        key = (sort, limit, offset, kind, q, tuple(tags), since, after)
        generation = self.generation  # read first: an entry is never newer than its generation
        with self._listings_lock:
            hit = self._listings.get(key)
            if hit is not None and hit[0] == generation:
                self._listings.move_to_end(key)
                return hit[1]
        with self._listing_turns:
            records, total, cursor = self.list_presets(sort, limit, offset, kind, q, tags, since, after)
        # The records come as JSON text from SQLite.
        answer = '{"presets": [%s], "total": %d' % (records, total)
        if cursor is not None:
            answer += ', "next": %s' % json.dumps(cursor)
        answer = (answer + "}").encode("utf-8")
        with self._listings_lock:
            self._listings[key] = (generation, answer)
            self._listings.move_to_end(key)
            while len(self._listings) > MAX_CACHED_LISTINGS:
                self._listings.popitem(last=False)
        return answer

    def list_presets(self, sort, limit, offset, kind, q, tags, since, after=None):
        """(the page's records as JSON texts joined by ", ", total, next page's
        cursor or None). Filtering, order and
        paging happen in SQL over the catalogue rows; the stored bytes are not
        read. A cursor (newest first only) continues after the last record of
        the previous page, so records removed meanwhile cannot shift a page."""
        where, args = [], []
        if since:
            where.append("updated_at >= ?")
            args.append(now_text(parse_time(since)))
        else:
            where.append("status = 'active'")
        if kind:
            where.append("type = ?")
            args.append(kind)
        for tag in tags:
            where.append("EXISTS (SELECT 1 FROM json_each(presets.tags) WHERE py_lower(value) = ?)")
            args.append(tag.lower())
        for word in q.lower().split():
            where.append("instr(py_lower(title || ' ' || description || ' ' || author || ' ' || "
                         "coalesce((SELECT group_concat(value, ' ') FROM json_each(presets.tags)), '')), ?) > 0")
            args.append(word)
        order = "download_count DESC, slug" if sort == "popular" else "created_at DESC, slug"

        page_where, page_args = list(where), list(args)
        if after is not None and sort != "popular":
            created, slug = after
            page_where.append("(created_at < ? OR (created_at = ? AND slug > ?))")
            page_args += [created, created, slug]
            offset = 0
        # One read transaction: the count and the page see the same catalogue.
        # SQLite writes the page's JSON itself in one step, so a listing holds
        # Python's interpreter lock only for moments and other requests (the
        # profile, downloads) are not kept waiting behind it.
        db = self.db
        with self._transaction(db):
            total = db.execute("SELECT count(*) FROM presets WHERE " + " AND ".join(where), args).fetchone()[0]
            records, count, last = db.execute(
                "WITH page AS MATERIALIZED (SELECT %s AS record, created_at || '|' || slug AS cursor FROM presets "
                "WHERE %s ORDER BY %s LIMIT ? OFFSET ?) "
                "SELECT (SELECT group_concat(record, ', ') FROM page), (SELECT count(*) FROM page), "
                "(SELECT cursor FROM page LIMIT 1 OFFSET (SELECT count(*) FROM page) - 1)"
                % (RECORD_JSON, " AND ".join(page_where), order), page_args + [limit, offset]).fetchone()
        cursor = last if sort != "popular" and count == limit else None
        return records or "", total, cursor

    def file_for_download(self, slug):
        return self.db.execute(
            "SELECT p.slug, p.type, p.file_name, f.content FROM presets p JOIN preset_files f USING (slug) "
            "WHERE p.slug=? AND p.status='active'", (slug,)).fetchone()

    def count_download(self, slug):
        if self.read_only:
            return  # the file is answered; it cannot be counted
        with self._writing():
            self.db.execute("UPDATE presets SET download_count=download_count+1 WHERE slug=?", (slug,))
            self._catalogue_changed()

    def download_count(self, slug):
        row = self.db.execute("SELECT download_count FROM presets WHERE slug=?", (slug,)).fetchone()
        return None if row is None else row[0]

    # ---- version -----------------------------------------------------------------
    def version(self):
        with self.lock:
            row = self.db.execute("SELECT value FROM settings WHERE key='version'").fetchone()
        return json.loads(row["value"]) if row is not None else dict(DEFAULT_VERSION)

    def set_version(self, answer):
        with self._writing():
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
            self.requests.append(entry)  # the oldest entries fall out

    def request_log(self):
        with self.lock:
            return list(self.requests)


def unescape_form_name(text):
    """A field or file name of a form part as it was before escaping: senders
    write a double quote and line breaks in them as %22, %0D and %0A."""
    return re.sub("%(22|0D|0A)", lambda m: chr(int(m.group(1), 16)), text, flags=re.IGNORECASE)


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
            fields[unescape_form_name(name.group(1))] = (unescape_form_name(filename.group(1)) if filename else None,
                                                         data)
    return fields


class Handler(BaseHTTPRequestHandler):
    server_version = "HalvikStandIn/1.0"
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        # Headers and body go out as separate writes: without this, small
        # answers wait for the client's delayed acknowledgement.
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        # An idle connection (no next request) ends after this; a read that
        # waits this long fails.
        self.request.settimeout(self.server.idle_timeout)

    def handle_one_request(self):
        # The watchdog cuts off a request that trickles in (or out) too slowly.
        self.answer_begun = False
        self.command = None  # set once a request line was read
        self.server.watch(self)
        try:
            super().handle_one_request()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
        except ReadOnlyStore:
            self.close_connection = True
            if not self.answer_begun:
                self.send_error_json(503, "The service cannot save changes now: its database is read-only", close=True)
        except Exception:  # a fault of this service: the client still gets a status
            self.server.answer_fault(self)
        finally:
            self.server.unwatch(self)

    def log_message(self, fmt, *args):  # quiet unless asked
        if self.server.verbose:
            say("%s - %s\n" % (self.address_string(), fmt % args))

    @property
    def store(self):
        return self.server.store

    # ---- answers -----------------------------------------------------------------
    def send_bytes(self, status, data, content_type="application/json", headers=None, close=False):
        """True when the whole answer was handed to the connection."""
        sent = False
        self.answer_begun = True
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for key, value in (headers or {}).items():
            self.send_header(key, value)
        if close:
            self.send_header("Connection", "close")
            self.close_connection = True
        try:
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(data)
            self.wfile.flush()
            sent = True
        except OSError:
            self.close_connection = True
        if close:
            self.linger()
        return sent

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
        return self.send_bytes(status, json.dumps(obj).encode("utf-8"), headers=headers, close=close)

    def send_error_json(self, status, text, close=False, **extra):
        return self.send_json(status, dict({"error": text}, **extra), close=close)

    # ---- request parts -------------------------------------------------------------
    def declared_length(self):
        """The request's Content-Length (0 when absent), or None after a 400
        (not a plain decimal number) or a 413 (over the limit) was sent."""
        text = self.headers.get("Content-Length")
        if text is None:
            return 0
        text = text.strip()
        if not text.isascii() or not text.isdigit():
            self.send_error_json(400, "Bad Content-Length", close=True)
            return None
        if int(text) > MAX_BODY:
            self.send_error_json(413, "Request body too large", close=True)
            return None
        return int(text)

    def read_body(self):
        """The request body, or None after an error answer was sent."""
        length = self.declared_length()
        if length is None:
            return None
        body = self.rfile.read(length) if length else b""
        if len(body) != length:
            self.close_connection = True
            return None
        return body

    def read_json(self):
        body = self.read_body()
        if body is None:
            return None
        try:
            obj = load_json(body.decode("utf-8"))
        except UnicodeDecodeError:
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
        if not path.startswith("/admin/") and self.server.admin:
            # The log keeps the path as sent: the request line still has a
            # leading "//" that the handler has collapsed.
            words = self.requestline.split()
            sent_path = words[1].partition("?")[0] if len(words) >= 2 else path
            self.store.log_request({
                "method": self.command, "path": sent_path, "query": query[:4096],
                "authorization": logged_authorization(self.headers.get("Authorization")),
                "contentType": self.headers.get("Content-Type"),
            })
            fault = self.store.take_fault(path)
            if fault is not None and self.serve_fault(fault):
                return
        if self.headers.get("Transfer-Encoding") is not None:
            # Bodies come with a length; anything else is refused unread and
            # the connection closed, so its bytes are never taken for a request.
            return self.send_error_json(411, "Content-Length required", close=True)
        self.route(path, query)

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
        installation_id = installation_id[:MAX_INSTALLATION_ID] if isinstance(installation_id, str) else None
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
        if offset < 0 or offset > MAX_OFFSET:
            return self.send_error_json(400, "offset must be between 0 and %d" % MAX_OFFSET)
        since = one("since")
        if since and parse_time(since) is None:
            return self.send_error_json(400, "since is not a time")
        after = None
        if one("after"):
            created, bar, slug = one("after").partition("|")
            if not bar or parse_time(created) is None:
                return self.send_error_json(400, "after is not a page cursor")
            after = (created, slug)
        tags = [t for t in params.get("tag", []) if t.strip()]
        self.send_bytes(200, self.store.catalogue_answer(sort, limit, offset, one("type"), one("q").strip(), tags,
                                                         since, after))

    def download(self, slug):
        row = self.store.file_for_download(slug)
        if row is None:
            return self.send_error_json(404, "Not found")
        name = row["file_name"] or ("%s.%s" % (row["slug"], "tfunc" if row["type"] == "curve" else "qvxpreset"))
        sent = self.send_bytes(200, bytes(row["content"]), content_type="application/octet-stream",
                               headers={"Content-Disposition": content_disposition(name)})
        # Only a download that reached the connection whole counts; a HEAD is none.
        if sent and self.command != "HEAD":
            self.store.count_download(row["slug"])

    def upload(self):
        # Authorisation first: a refused upload is not read.
        if self.declared_length() is None:
            return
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
        tags = load_json(text["tags"]) if text["tags"].strip() else []
        if not isinstance(tags, list) or not all(isinstance(t, str) for t in tags):
            return self.send_error_json(400, "tags must be a JSON array of texts")
        safe_name = os.path.basename(file_name.replace("\\", "/"))[:200]
        slug, problem = self.store.add_preset(title[:200], text["description"][:4000],
                                              [t.strip()[:MAX_TAG] for t in tags if t.strip()][:MAX_TAGS], handle, kind,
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


class AnswersFaults:
    """How every server object of this service (the one taking connections
    and a listing worker's) meets a fault of its own while answering: the
    fault is logged, a request that has no answer yet gets a 500 with a JSON
    error, and the connection closes; the process serves on."""

    def handle_error(self, request, client_address):
        log_fault("fault while answering %s" % (client_address,))

    def answer_fault(self, handler):
        """The answer goes out before the fault is logged: the client never
        waits for the error output."""
        handler.close_connection = True
        # Only a request that was read far enough to be answered is.
        if not handler.answer_begun and handler.command is not None:
            try:
                handler.send_error_json(500, "Internal error", close=True)
            except Exception:
                log_fault("fault while answering a fault of %s" % (handler.client_address,))
        self.handle_error(handler.request, handler.client_address)


class RequestWatch:
    """Cuts off requests that take longer than request_time_limit. A socket
    read with a time-out still lets a client send one byte per time-out;
    shutting the socket down ends the request whatever it waits for."""

    def _start_watching(self, request_time_limit):
        self.request_time_limit = request_time_limit
        self._watched = {}
        self._watch_lock = threading.Lock()
        self._closed = threading.Event()
        self._watchdog = threading.Thread(target=self._cut_off_slow_requests, daemon=True)
        self._watchdog.start()

    def watch(self, handler):
        with self._watch_lock:
            self._watched[handler] = time.monotonic() + self.request_time_limit

    def unwatch(self, handler):
        with self._watch_lock:
            self._watched.pop(handler, None)

    def _cut_off_slow_requests(self):
        while not self._closed.wait(min(0.5, self.request_time_limit / 4)):
            now = time.monotonic()
            with self._watch_lock:
                late = [h for h, deadline in self._watched.items() if deadline < now]
                for handler in late:
                    del self._watched[handler]
            for handler in late:
                try:
                    handler.request.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                except Exception:
                    log_fault("fault while cutting off a slow request")


class ListingWorker:
    """One listing worker process and the channel it is handed connections on.

    A hand-over is a short exchange, each step with a time-out: the
    connection goes over the channel, the worker acknowledges it, and only
    then is told to go on. A worker that does not acknowledge in time (stopped,
    or too busy to matter) is killed and its slot restarted: it cannot have
    touched the connection, so this process answers it itself. Replies are
    read only by the thread holding `lock`."""

    def __init__(self, db_path, port):
        self.lock = threading.Lock()
        self._command = [sys.executable, os.path.abspath(__file__), "--db", db_path, "--port", str(port)]
        self.channel = None
        self.process = None
        self.ready = False
        self.started_at = 0.0
        self.restart_at = 0.0
        self.start()

    def start(self):
        ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        try:
            self.process = subprocess.Popen(self._command + ["--listing-worker", str(theirs.fileno())],
                                            pass_fds=[theirs.fileno()])
        except OSError:
            ours.close()
            self.restart_at = time.monotonic() + WORKER_RESTART_PAUSE
            return
        finally:
            theirs.close()
        self.channel, self.ready, self.started_at = ours, False, time.monotonic()

    def stop(self, wait=5.0):
        """Ends the process (politely when `wait` > 0: its channel closes) and reaps it."""
        if self.channel is not None:
            self.channel.close()
            self.channel = None
        if self.process is not None:
            try:
                self.process.wait(wait)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            self.process = None
        self.ready = False

    def replace(self):
        """Kills the process (a stopped one too) and has the slot restarted soon."""
        if self.process is not None:
            self.process.kill()
        self.stop()
        self.restart_at = max(time.monotonic(), self.started_at + WORKER_RESTART_PAUSE)

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def check_ready(self):
        """True once the worker has said it is ready for connections."""
        if not self.ready and self.alive():
            try:
                self.ready = self.channel.recv(16, socket.MSG_DONTWAIT) == b"r"
            except (BlockingIOError, InterruptedError):
                pass
            except OSError:
                pass
        return self.ready

    def hand_over(self, connection, wait):
        """True when the worker took the connection; False when it did not
        answer in time or is gone (it then has not touched the connection)."""
        try:
            self.channel.settimeout(wait)
            socket.send_fds(self.channel, [b"c"], [connection.fileno()])
            if self.channel.recv(16) != b"a":
                return False
            self.channel.send(b"g")
            return True
        except OSError:
            return False


class ListingWorkers:
    """Processes of their own that answer the connections whose first request
    is a catalogue listing. A listing keeps a thread busy for milliseconds,
    and threads of one process take turns on one interpreter lock: on a busy
    machine, a listing thread holding it while the system runs something else
    held up every short request (the profile, sign-in) for as long. The
    connection itself is handed over, unread, so the worker answers it (and
    whatever else comes on it) exactly as this process would.

    Nothing here waits without a bound: a worker that is stopped, gone or
    still starting is passed over and this process answers the listing
    itself; a watcher reaps workers that died and starts new ones."""

    LISTING_REQUEST = (b"GET /api/community/presets?", b"GET /api/community/presets ")

    def __init__(self, db_path, count, port, answer_wait=None):
        self.answer_wait = HANDOVER_WAIT if answer_wait is None else answer_wait
        self._next = 0
        self._next_lock = threading.Lock()
        self._workers = [ListingWorker(db_path, port) for _ in range(count)]
        self._closed = threading.Event()
        self._watcher = threading.Thread(target=self._watch, daemon=True)
        self._watcher.start()

    def processes(self):
        """The worker processes running now (tests)."""
        return [w.process for w in self._workers if w.process is not None]

    def all_ready(self):
        """True when every worker is running and ready for connections (tests)."""
        for worker in self._workers:
            with worker.lock:
                if not worker.check_ready():
                    return False
        return True

    def hand_over(self, connection, wait):
        """True when the connection's first request is a listing and a worker
        took the connection; False when this process is to answer it."""
        connection.settimeout(wait)
        head = connection.recv(len(self.LISTING_REQUEST[0]), socket.MSG_PEEK)
        if not head.startswith(self.LISTING_REQUEST):
            return False
        with self._next_lock:
            first = self._next
            self._next = (self._next + 1) % len(self._workers)
        for i in range(len(self._workers)):
            worker = self._workers[(first + i) % len(self._workers)]
            if not worker.lock.acquire(timeout=self.answer_wait):
                continue  # a hand-over to it is stuck: it is about to be replaced
            try:
                if self._closed.is_set() or not worker.check_ready():
                    continue
                if worker.hand_over(connection, self.answer_wait):
                    return True
                worker.replace()
            finally:
                worker.lock.release()
        return False

    def _watch(self):
        while not self._closed.wait(WORKER_WATCH_INTERVAL):
            for worker in self._workers:
                if not worker.lock.acquire(blocking=False):
                    continue
                try:
                    if self._closed.is_set():
                        break
                    if worker.process is not None and not worker.alive():
                        worker.replace()  # reaps it
                    if worker.process is None and time.monotonic() >= worker.restart_at:
                        worker.start()
                except Exception:  # tried again next round
                    log_fault("fault while watching the listing workers")
                finally:
                    worker.lock.release()

    def close(self):
        self._closed.set()
        self._watcher.join()
        for worker in self._workers:
            with worker.lock:
                worker.stop()  # the worker ends when its channel closes


class _IdleThread:
    """Where an idle pool thread is handed its next connection."""

    def __init__(self):
        self.given = threading.Event()
        self.job = None


class ReusedThreads:
    """Answers the connections on a pool of threads. The accepting thread
    hands each connection to the thread that became idle last (its caches
    are the warmest: handed round all the idle threads in turn, a short
    request cost a third to two thirds more of the service's time); with
    none idle, connections
    wait their turn, first come, first served, for the next thread to finish,
    and the accepting thread never waits for a thread to start.

    A floor of threads, each with its database connection open, is started
    with the service and kept: a crowd arriving at once used to find one
    thread, and the accepting thread started one per connection, waiting each
    time until the new thread ran (a new thread has to get the interpreter
    lock from the busy ones): 36 starts held up accepting for 280 ms in all.
    When every thread is busy (slow or idle clients hold theirs), a thread of
    its own starts more; those end after a while without work."""

    def _start_reusing(self, floor):
        self._jobs = collections.deque()
        self._idle = []  # of _IdleThread, the last to become idle last
        self._pool_lock = threading.Lock()
        self._more_threads = threading.Condition(self._pool_lock)
        self._pool_closing = False
        self._thread_floor = floor
        self._threads = self._threads_to_start = floor  # every thread, running or about to
        self._starter_waits = False  # the starter sleeps until woken for more threads
        self._starter = threading.Thread(target=self._start_threads, daemon=True)
        self._starter.start()

    def _thread_started(self):
        """Called on each pool thread before its first connection."""

    def pool_at_rest(self):
        """True when every thread is idle and the starter sleeps until it is
        woken for more (tests)."""
        with self._pool_lock:
            return self._starter_waits and not self._jobs and len(self._idle) == self._threads

    def request_thread_name(self):
        """The name of every pool thread of this server."""
        return "request %d" % self.server_address[1]

    def process_request(self, request, client_address):
        with self._pool_lock:
            if self._pool_closing:
                self.shutdown_request(request)
            elif self._idle:
                idle = self._idle.pop()
                idle.job = (request, client_address)
                idle.given.set()
            else:
                self._jobs.append((request, client_address))
                if len(self._jobs) > self._threads_to_start:
                    self._threads += 1
                    self._threads_to_start += 1
                    self._more_threads.notify()

    def _start_threads(self):
        with self._pool_lock:
            while True:
                while self._threads_to_start == 0 and not self._pool_closing:
                    self._starter_waits = True
                    self._more_threads.wait()
                    self._starter_waits = False
                if self._pool_closing:
                    return
                self._threads_to_start -= 1
                self._pool_lock.release()
                try:
                    threading.Thread(target=self._serve_connections, name=self.request_thread_name(),
                                     daemon=True).start()
                    started = True
                except RuntimeError:  # no more threads to be had: the busy ones take the jobs
                    started = False
                finally:
                    self._pool_lock.acquire()
                if not started:
                    self._threads -= 1

    def _serve_connections(self):
        self._thread_started()
        idle = _IdleThread()
        while True:
            with self._pool_lock:
                if self._pool_closing:
                    self._threads -= 1
                    return
                job = self._jobs.popleft() if self._jobs else None
                if job is None:
                    idle.given.clear()
                    self._idle.append(idle)
            if job is None:
                while not idle.given.wait(IDLE_THREAD_LIFETIME):
                    with self._pool_lock:
                        if not idle.given.is_set() and self._threads > self._thread_floor:
                            self._idle.remove(idle)
                            self._threads -= 1
                            return
                job, idle.job = idle.job, None
                if job is None:
                    continue  # closing
            try:
                self.process_request_thread(*job)
            except Exception:  # the thread serves on: the pool counts on it
                log_fault("fault while answering a connection")

    def _stop_reusing(self):
        with self._pool_lock:
            self._pool_closing = True
            self._more_threads.notify_all()
            for idle in self._idle:
                idle.given.set()
            self._idle = []
            waiting, self._jobs = list(self._jobs), collections.deque()
        for request, _ in waiting:
            self.shutdown_request(request)


class Server(AnswersFaults, ReusedThreads, HTTPServer, RequestWatch):
    allow_reuse_address = True
    # Connections waiting to be accepted: a crowd of clients that each open a
    # connection per request must not find the queue full (the kernel then
    # drops their attempts, and they try again only after a second or more).
    request_queue_size = LISTEN_BACKLOG

    def __init__(self, port, store, admin=False, verbose=False, idle_timeout=IDLE_TIMEOUT,
                 request_time_limit=REQUEST_TIME_LIMIT, listing_workers=0, listening=None,
                 request_threads=REQUEST_THREADS):
        """`listening`: a listening socket shared with other processes (see
        ServicePeers), taken instead of a new one on `port`."""
        super().__init__(("127.0.0.1", port), Handler, bind_and_activate=listening is None)
        if listening is not None:
            self.socket.close()
            self.socket = listening
            self.server_address = listening.getsockname()
            self.server_port = self.server_address[1]
            self.share_listening()
        self.store = store
        self.admin = admin
        self.verbose = verbose
        self.idle_timeout = idle_timeout
        self._start_watching(request_time_limit)
        self._start_reusing(request_threads)
        # The admin endpoints keep faults and the request log in this process:
        # with them, every request is answered here.
        self.listing_workers = ListingWorkers(store.path, listing_workers, self.server_address[1]) \
            if listing_workers > 0 and not admin else None

    def share_listening(self):
        """Makes the listening socket fit for sharing: every process sharing
        it is woken for each connection, and those that lose the race find
        nothing to accept instead of waiting for the next connection."""
        self.socket.setblocking(False)

    def _thread_started(self):
        try:
            self.store.db  # opened now, not on the thread's first request
        except sqlite3.Error:
            pass  # tried again (and answered with an error) on the first request

    def process_request_thread(self, request, client_address):
        try:
            if self.listing_workers is not None and self.listing_workers.hand_over(request, self.idle_timeout):
                request.close()  # the worker has its own handle on the connection: no shutdown here
                return
            self.finish_request(request, client_address)
        except socket.timeout:
            pass  # no request came in time
        except Exception:
            self.handle_error(request, client_address)
        self.shutdown_request(request)

    def server_close(self):
        self._closed.set()
        self._stop_reusing()
        super().server_close()
        if self.listing_workers is not None:
            self.listing_workers.close()


class HandedConnections(AnswersFaults, RequestWatch):
    """A listing worker: answers the connections the service hands over on
    `channel` with the service's own handler, until the channel closes."""

    def __init__(self, channel, store, port, verbose=False):
        self.channel = channel
        self.store = store
        self.admin = False
        self.verbose = verbose
        self.idle_timeout = IDLE_TIMEOUT
        self.server_address = ("127.0.0.1", port)
        self._start_watching(REQUEST_TIME_LIMIT)

    def serve(self):
        """Each connection comes as: the connection, acknowledged with "a",
        then "g" once the service has seen the acknowledgement; only then is
        it touched (see ListingWorker)."""
        try:
            self.channel.send(b"r")
            while True:
                _, fds, _, _ = socket.recv_fds(self.channel, 16, 1)
                if not fds:
                    break  # the service has gone
                connection = socket.socket(fileno=fds[0])
                self.channel.send(b"a")
                if self.channel.recv(16) != b"g":
                    connection.close()
                    break
                try:
                    threading.Thread(target=self._answer, args=(connection,), daemon=True).start()
                except RuntimeError:  # no thread to be had: this connection goes unanswered
                    log_fault("no thread for a handed connection")
                    connection.close()
        except OSError:
            pass
        self._closed.set()

    def _answer(self, connection):
        client_address = None
        try:
            client_address = connection.getpeername()
            Handler(connection, client_address, self)
        except OSError:
            pass
        except Exception:
            self.handle_error(connection, client_address)
        finally:
            try:
                connection.shutdown(socket.SHUT_WR)
            except OSError:
                pass
            connection.close()

class ServicePeers:
    """Processes of their own that answer on this service's listening socket
    beside it, each exactly as this one (listing workers included). Threads
    of one process take turns on one interpreter lock: a short request is
    cheap, but under a crowd of 50 clients each opening a connection per
    request, the requests of one process queued for that lock (on a busy
    machine, the slowest 1% of /api/me took 41 to 59 ms in one process, 26
    to 35 ms in three). The kernel hands each connection to whichever
    process takes it first, so a process that is busy or held up by the
    machine takes none meanwhile.

    A peer ends when this process does, however it ends (its pipe from here
    closes); one that died is noticed within the watch interval and started
    again, at most once per pause."""

    def __init__(self, count, listening, command):
        self._listening = listening
        self._command = command
        self._peers = [None] * count  # (process, write end of its pipe), or None
        self._restart_at = [0.0] * count
        self._lock = threading.Lock()
        self._closed = threading.Event()
        with self._lock:
            for slot in range(count):
                self._start(slot)
        self._watcher = threading.Thread(target=self._watch, daemon=True)
        self._watcher.start()

    def _start(self, slot):
        """Starts the peer of `slot`; tried again after a pause when that fails."""
        self._restart_at[slot] = time.monotonic() + WORKER_RESTART_PAUSE
        try:
            parent_gone, parent_here = os.pipe()
        except OSError:
            return
        fds = [self._listening.fileno(), parent_gone]
        try:
            process = subprocess.Popen(self._command + ["--serve-socket", str(fds[0]), "--parent-pipe", str(fds[1])],
                                       pass_fds=fds, stdout=subprocess.DEVNULL)
        except OSError:
            os.close(parent_here)
            return
        finally:
            os.close(parent_gone)
        self._peers[slot] = (process, parent_here)

    def _watch(self):
        while not self._closed.wait(WORKER_WATCH_INTERVAL):
            with self._lock:
                if self._closed.is_set():
                    break
                for slot, peer in enumerate(self._peers):
                    try:
                        if peer is not None and peer[0].poll() is not None:  # died: reaped now
                            os.close(peer[1])
                            self._peers[slot] = peer = None
                        if peer is None and time.monotonic() >= self._restart_at[slot]:
                            self._start(slot)
                    except Exception:  # tried again next round
                        log_fault("fault while watching the service's processes")

    def close(self, wait=5.0):
        """Ends every peer (its pipe closes: it stops taking connections) and reaps it."""
        self._closed.set()
        self._watcher.join()
        with self._lock:
            peers, self._peers = [p for p in self._peers if p is not None], []
        for _, parent_here in peers:
            os.close(parent_here)
        for process, _ in peers:
            try:
                process.wait(wait)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def end_with_parent(server, pipe_fd):
    """Shuts `server` down once the process at the other end of the pipe has
    gone (the pipe reads empty), however it ended."""
    def wait():
        try:
            while os.read(pipe_fd, 64):
                pass
        except OSError:
            pass
        server.shutdown()
    threading.Thread(target=wait, daemon=True).start()


def serve(server, peers=None):
    """Answers until shut down or interrupted (Ctrl+C), then closes."""
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
        if peers is not None:
            peers.close()
        _output.drain(2.0)
    return 0


def open_store(path):
    """The store of the database at `path`, its folder made when missing; a
    StartupProblem when it cannot be served."""
    folder = os.path.dirname(os.path.abspath(path))
    try:
        os.makedirs(folder, exist_ok=True)
    except OSError as error:
        raise StartupProblem("cannot make the folder %s (%s): choose a database in a folder you can write (--db)"
                             % (folder, error.strerror))
    try:
        return Store(path)
    except sqlite3.Error as error:
        raise StartupProblem("cannot open the database %s (%s)" % (path, error))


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
    parser.add_argument("--listing-workers", type=int, default=LISTING_WORKERS,
                        help="processes that answer catalogue listings (0: all in one process)")
    parser.add_argument("--processes", type=int, default=SERVICE_PROCESSES,
                        help="processes answering requests on the port, this one included (1 with --admin)")
    parser.add_argument("--listing-worker", type=int, help=argparse.SUPPRESS)
    parser.add_argument("--serve-socket", type=int, help=argparse.SUPPRESS)
    parser.add_argument("--parent-pipe", type=int, help=argparse.SUPPRESS)
    args = parser.parse_args(argv)

    try:
        store = open_store(args.db)
    except StartupProblem as problem:
        say_now("halvik_server: %s\n" % problem)
        return 2
    sys.setswitchinterval(SWITCH_INTERVAL)
    # Said once, by the process the operator started.
    if store.read_only and args.listing_worker is None and args.serve_socket is None:
        say_now(store.read_only_note + "\n")

    if args.listing_worker is not None:
        channel = socket.socket(fileno=args.listing_worker)
        try:
            HandedConnections(channel, store, args.port, verbose=args.verbose).serve()
        except KeyboardInterrupt:
            pass
        _output.drain(2.0)
        return 0

    if args.command in ("approve", "deny"):
        if not args.code:
            parser.error("%s needs the code shown in the plug-in" % args.command)
        try:
            problem = store.decide_device(args.code, args.command == "approve", args.handle)
        except ReadOnlyStore:
            problem = "Cannot %s the code: the database %s is read-only to this user" % (args.command, args.db)
        if problem is not None:
            say_now(problem + "\n")
            return 1
        say_now("Approved.\n" if args.command == "approve" else "Denied.\n", sys.stdout)
        return 0

    if args.serve_socket is not None:  # a peer of the service (see ServicePeers)
        listening = socket.socket(fileno=args.serve_socket)
        server = Server(0, store, verbose=args.verbose, listing_workers=args.listing_workers, listening=listening)
        if args.parent_pipe is not None:
            end_with_parent(server, args.parent_pipe)
        return serve(server)

    server = Server(args.port, store, admin=args.admin, verbose=args.verbose, listing_workers=args.listing_workers)
    port = server.server_address[1]
    peers = None
    if args.processes > 1 and not args.admin:
        # The admin endpoints keep faults and the request log in this process.
        server.share_listening()
        command = [sys.executable, os.path.abspath(__file__), "--db", args.db,
                   "--listing-workers", str(args.listing_workers)] + (["--verbose"] if args.verbose else [])
        peers = ServicePeers(args.processes - 1, server.socket, command)
    if args.port_file:
        temp = args.port_file + ".tmp"
        with open(temp, "w") as f:
            f.write("%d\n" % port)
        os.replace(temp, args.port_file)
    say_now("Listening on http://127.0.0.1:%d\n" % port, sys.stdout)
    return serve(server, peers)


if __name__ == "__main__":
    sys.exit(main())
