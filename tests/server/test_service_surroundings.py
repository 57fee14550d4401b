"""The stand-in community web service started in surroundings it cannot fully
use: files it may not write, an error output that is gone."""

import http.client
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

from test_halvik_server import SERVER_DIR, Waits, damage_tables, running, write_old_file

import halvik_server  # on the path since test_halvik_server is imported

NOBODY = 65534


def unprivileged():
    """Popen keywords under which file permission bits bind the process: root
    ignores them, so a test run as root runs the service as nobody."""
    if os.geteuid() != 0:
        return {}
    return {"user": NOBODY, "group": NOBODY, "extra_groups": []}


def interpreter(**keywords):
    """A Python the process started with these keywords can run, or None."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        try:
            if subprocess.run([candidate, "-c", "import sqlite3"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=60, **keywords).returncode == 0:
                return candidate
        except (OSError, subprocess.SubprocessError):
            pass
    return None


def tasks(pid):
    """The threads of a process."""
    return len(os.listdir("/proc/%d/task" % pid))


class Surroundings(Waits, unittest.TestCase):
    """Each case runs the service from a copy of its script in a folder of
    its own, on a database in `data`, writing its port to `run`."""

    def setUp(self):
        self.root = tempfile.TemporaryDirectory(prefix="qvx-surroundings-")
        self.addCleanup(self.root.cleanup)
        self.addCleanup(lambda: os.path.isdir(self.data) and os.chmod(self.data, 0o755))
        os.chmod(self.root.name, 0o755)
        self.run = os.path.join(self.root.name, "run")
        os.mkdir(self.run)
        os.chmod(self.run, 0o777)
        self.script = os.path.join(self.run, "halvik_server.py")
        shutil.copy(os.path.join(SERVER_DIR, "halvik_server.py"), self.script)
        self.data = os.path.join(self.root.name, "data")
        self.db = os.path.join(self.data, "service.sqlite")

    def fresh_data(self, owner_keywords):
        """An empty data folder, owned by the user the service will run as."""
        if os.path.exists(self.data):
            os.chmod(self.data, 0o755)
            shutil.rmtree(self.data)
        os.mkdir(self.data)
        self.give_to_service(self.data, owner_keywords)

    @staticmethod
    def give_to_service(path, keywords):
        if "user" in keywords:
            os.chown(path, keywords["user"], keywords["group"])

    def start(self, keywords, *extra):
        """(process, port file, the lines of its error output so far). The
        service runs in one process without listing workers unless `extra`
        asks for them."""
        extra = extra or ("--processes", "1", "--listing-workers", "0")
        python = interpreter(**keywords)
        if python is None:
            self.skipTest("no Python this test can run as an unprivileged user")
        port_file = os.path.join(self.run, "port")
        if os.path.exists(port_file):
            os.remove(port_file)
        process = subprocess.Popen([python, self.script, "--db", self.db, "--port", "0", "--port-file", port_file]
                                   + list(extra),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **keywords)
        said = []
        reader = threading.Thread(target=lambda: said.extend(line.decode(errors="replace") for line in process.stderr),
                                  daemon=True)
        reader.start()
        self.addCleanup(process.stderr.close)
        self.addCleanup(reader.join, 30)
        self.addCleanup(process.wait)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        self.wait_for(lambda: os.path.exists(port_file) or process.poll() is not None, "the service starts or ends")
        if process.poll() is not None:
            reader.join(30)
        return process, port_file, said

    def ask(self, port_file, method, path, body=None):
        """(status, parsed JSON answer or the bytes)."""
        with open(port_file) as f:
            port = int(f.read())
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        try:
            connection.request(method, path, body=None if body is None else json.dumps(body),
                               headers={"Content-Type": "application/json"})
            answer = connection.getresponse()
            data = answer.read()
        finally:
            connection.close()
        try:
            return answer.status, json.loads(data)
        except ValueError:
            return answer.status, data

    def stop(self, process):
        """Ends the service and waits until every process it started has ended too."""
        helpers = self.helpers(process.pid)
        process.terminate()
        process.wait(30)
        self.wait_for(lambda: not any(running(pid) for pid in helpers), "the service's processes end with it")

    def test_an_old_file_is_upgraded_and_served_whatever_lock_file_was_left_beside_it(self):
        """The lock that makes services started together wait for an upgrade
        needs no writing: a folder or another user's read-only file in its
        place still lets the upgrade run."""
        def lock_folder(lock):
            os.mkdir(lock)

        def foreign_lock(lock):
            with open(lock, "wb"):
                pass
            os.chmod(lock, 0o444)  # an interrupted run as root left it

        for what, leave, keywords in (("a folder in place of the lock file", lock_folder, {}),
                                      ("another user's lock file", foreign_lock, unprivileged())):
            with self.subTest(what):
                self.fresh_data(keywords)
                write_old_file(self.db, 20, 1024)
                self.give_to_service(self.db, keywords)
                leave(self.db + "-upgrade")
                process, port_file, said = self.start(keywords)
                self.assertIsNone(process.poll(), "".join(said))
                status, answer = self.ask(port_file, "GET", "/api/community/presets?sort=newest&limit=100")
                self.assertEqual((status, answer.get("total")), (200, 20), answer)
                status, answer = self.ask(port_file, "GET", "/api/download/p007")
                self.assertEqual((status, answer[:4]), (200, (7).to_bytes(4, "little")))
                self.stop(process)
                self.assertNotIn("Traceback", "".join(said))

    def test_a_read_only_folder_serves_what_it_holds_or_says_in_one_line_why_it_cannot(self):
        keywords = unprivileged()

        def current_file():
            store = halvik_server.Store(self.db)
            store.add_preset("Kept", "", [], "moss", "curve", "kept.tfunc", b"kept bytes", slug="kept")
            store.db.close()  # the write-ahead log is folded in and removed

        cases = (
            ("a current file", current_file, None),
            ("a file that needs an upgrade", lambda: write_old_file(self.db, 3, 64), "needs an upgrade"),
            ("no file", lambda: None, "cannot create the database"),
        )
        for what, make, problem in cases:
            with self.subTest(what):
                self.fresh_data(keywords)
                make()
                if os.path.exists(self.db):
                    self.give_to_service(self.db, keywords)
                os.chmod(self.data, 0o555)
                # Every process of the service (peers and listing workers too) serves the file.
                process, port_file, said = self.start(keywords, "--processes", "2", "--listing-workers", "1")
                if problem is not None:
                    self.assertEqual(process.wait(30), 2)
                    self.assertEqual(len(said), 1, said)
                    self.assertIn(problem, said[0])
                    self.assertIn(self.db, said[0])
                    continue
                self.assertIsNone(process.poll(), "".join(said))
                # A peer and a listing worker each, and none of them ends.
                self.wait_for(lambda: len(self.helpers(process.pid)) == 3, "every process of the service runs")
                helpers = self.helpers(process.pid)
                status, answer = self.ask(port_file, "GET", "/api/community/presets?sort=newest&limit=10")
                self.assertEqual((status, [p["slug"] for p in answer["presets"]]), (200, ["kept"]), answer)
                self.assertEqual(self.ask(port_file, "GET", "/api/download/kept"), (200, b"kept bytes"))
                self.assertEqual(self.ask(port_file, "GET", "/api/plugins/quorvex/version")[0], 200)
                status, answer = self.ask(port_file, "POST", "/api/auth/device", {"clientName": "Quorvex"})
                self.assertEqual(status, 503, answer)
                self.assertIn("read-only", answer["error"])
                self.assertEqual(self.helpers(process.pid), helpers)
                self.stop(process)
                self.assertEqual(len(said), 1, said)
                self.assertIn("serving it read-only", said[0])

    def test_with_its_error_output_gone_or_unread_every_fault_is_answered_and_no_thread_is_lost(self):
        """The error output is a pipe whose reader has gone (a pager quit),
        so that every write to it fails, or one that is never read (a pager
        paused), so that writes wait once it is full. Faults meet the main
        process (the token table is damaged) and the listing worker (the
        catalogue is), each logging every request (--verbose) and every fault."""
        self.fresh_data({})
        store = halvik_server.Store(self.db)
        store.add_preset("A", "", [], "moss", "curve", "a.tfunc", b"a", slug="a")
        damage_tables(store.db, self.db, ["presets", "tokens"])
        store.db.close()
        port_file = os.path.join(self.run, "port")
        # The floor of request threads and the service's own: the watchdog,
        # the thread starter, the worker watcher, the output writer and the main one.
        most_threads = halvik_server.REQUEST_THREADS + 8

        def faults(count):
            answers = []
            for _ in range(count):
                for path in ("/api/community/presets?sort=newest&limit=10", "/api/me"):
                    try:
                        with open(port_file) as f:
                            port = int(f.read())
                        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
                        connection.request("GET", path, headers={"Authorization": "Bearer at_x"})
                        answer = connection.getresponse()
                        answers.append((answer.status, json.loads(answer.read()).get("error")))
                        connection.close()
                    except (OSError, http.client.HTTPException) as error:
                        return answers + [("no answer", repr(error))]  # the next would wait as long
            return answers

        for reader_gone in (True, False):
            with self.subTest("reader gone" if reader_gone else "never read"):
                if os.path.exists(port_file):
                    os.remove(port_file)
                process = subprocess.Popen([sys.executable, self.script, "--db", self.db, "--port", "0",
                                            "--port-file", port_file, "--processes", "1", "--listing-workers", "1",
                                            "--verbose"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                if reader_gone:
                    process.stderr.close()
                else:
                    self.addCleanup(process.stderr.close)
                self.addCleanup(process.wait)
                self.addCleanup(lambda p=process: p.poll() is None and p.kill())
                self.wait_for(lambda: os.path.exists(port_file) or process.poll() is not None, "the service starts")
                self.assertIsNone(process.poll())
                self.wait_for(lambda: len(self.helpers(process.pid)) == 1, "the listing worker runs")
                helpers = self.helpers(process.pid)

                self.assertEqual(set(faults(5)), {(500, "Internal error")})
                before = tasks(process.pid)
                answers = faults(80)
                self.assertEqual(set(answers), {(500, "Internal error")}, answers[:4])
                self.assertGreaterEqual(tasks(process.pid), before, "a request thread was lost")
                self.assertLessEqual(tasks(process.pid), most_threads, "request threads wait for the output")
                self.assertEqual(self.helpers(process.pid), helpers, "the listing worker serves on")
                for worker in helpers:
                    self.assertLessEqual(tasks(worker), 8, "the worker's threads wait for the output")
                self.stop(process)

    @staticmethod
    def helpers(parent):
        """The running processes the service started beside it (peers, listing workers, theirs too)."""
        found, parents = set(), {parent}
        table = {}
        for name in os.listdir("/proc"):
            try:
                with open("/proc/%s/stat" % name) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                table[int(name)] = (int(fields[1]), fields[0])
            except (OSError, ValueError, IndexError):
                continue
        while True:
            more = {pid for pid, (ppid, state) in table.items() if ppid in parents and state != "Z"} - found
            if not more:
                return found
            found |= more
            parents = more


if __name__ == "__main__":
    unittest.main()
