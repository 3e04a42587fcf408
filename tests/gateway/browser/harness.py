"""Processes the browser tests run: talvex-sim controllers, talvexd, and a
headless Chromium driven through chromedriver. Each is started by the test,
owns its own port or folder, and is stopped by its PID."""

import json
import os
import re
import signal
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


# Figures measured in the browser, printed at the end of the run and written
# beside the screenshots.
FIGURES = {}


def wait_for(condition, timeout, what):
    """Polls condition() until it gives a true value; fails naming `what`."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.05)


class Simulator:
    """One talvex-sim process with one controller on loopback TCP, logging
    every frame (-v) into its own file."""

    def __init__(self, binary, log_path, args=(), port=0):
        self.binary = binary
        self.log_path = log_path
        self.args = list(args)
        self.port = port
        self.process = None
        self.start()

    def start(self):
        self.log = open(self.log_path, "ab")
        self.process = subprocess.Popen(
            [self.binary, "-v", "--tcp", f"127.0.0.1:{self.port}", *self.args],
            stdout=subprocess.PIPE, stderr=self.log, text=True)
        for line in self.process.stdout:
            words = line.split()
            if words[:1] == ["listening"] and words[2] == "tcp":
                self.port = int(words[4])
            if words == ["ready"]:
                return
        raise AssertionError(f"talvex-sim exited with {self.process.wait()} before it was ready")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=10)
        self.process = None
        self.log.close()

    def frames_received(self):
        """The frames the controller received, as hex text."""
        with open(self.log_path, "r", errors="replace") as log:
            return [m.group(1) for m in re.finditer(r"<- ([0-9A-F ]+)$", log.read(), re.MULTILINE)]

    def commands_received(self, command):
        """The data bytes of every frame with this command byte ("42"), as
        lists of hex bytes: length, address and command come first, the
        CRC last."""
        return [frame.split()[3:-2] for frame in self.frames_received() if frame.split()[2:3] == [command]]


class Gateway:
    """talvexd with a configuration of its own in its own folder."""

    def __init__(self, binary, folder, portals, token, users=(), names=None):
        self.folder = folder
        self.token = token
        token_file = os.path.join(folder, "token")
        with open(token_file, "w") as f:
            f.write(token + "\n")
        os.chmod(token_file, 0o600)
        lines = [
            # Reconnects soon after a simulator comes back.
            "[gateway]", 'site = "browser"', 'id = "gw1"', "poll_interval_ms = 100", "reconnect_max_ms = 1000", "",
            "[store]", f'path = "{folder}/talvexd.db"', "",
            # A free port that talvexd takes and tells on stdout.
            "[http]", 'listen = "127.0.0.1:0"', f'token_file = "{token_file}"', "",
            "[console]",
        ]
        if names:
            lines.append("portal_names = { " + ", ".join(f'"{k}" = {json.dumps(v)}' for k, v in names.items()) + " }")
        for user in users:
            lines += ["[[console.user]]", f'name = "{user["name"]}"', f'password_hash = "{user["hash"]}"',
                      f'role = "{user["role"]}"']
        for portal_id, port in portals.items():
            lines += ["", "[[portal]]", f'id = "{portal_id}"', f'net = "127.0.0.1:{port}"']
        self.config = os.path.join(folder, "talvexd.toml")
        with open(self.config, "w") as f:
            f.write("\n".join(lines) + "\n")
        self.log = open(os.path.join(folder, "talvexd.log"), "wb")
        self.stdout_path = os.path.join(folder, "talvexd.out")
        with open(self.stdout_path, "wb") as stdout:
            self.process = subprocess.Popen([binary, "--config", self.config], stdout=stdout, stderr=self.log)
        self.port = wait_for(self.listening_port, 60, "talvexd's listening line")
        self.url = f"http://127.0.0.1:{self.port}"
        wait_for(self.answers, 60, "talvexd to answer on " + self.url)

    def listening_port(self):
        if self.process.poll() is not None:
            raise AssertionError(f"talvexd exited with {self.process.returncode}: " + self.log_text())
        with open(self.stdout_path) as stdout:
            for line in stdout:
                words = line.split()
                if words[:2] == ["listening", "http"] and len(words) == 4:
                    return int(words[3])
        return None

    def answers(self):
        if self.process.poll() is not None:
            raise AssertionError(f"talvexd exited with {self.process.returncode}: " + self.log_text())
        try:
            with urllib.request.urlopen(self.url + "/healthz", timeout=2):
                return True
        except (urllib.error.URLError, ConnectionError, OSError):
            return False

    def log_text(self):
        with open(os.path.join(self.folder, "talvexd.log"), errors="replace") as f:
            return f.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=20)
        self.log.close()


def chromium(profile_folder):
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get("CHROMIUM", "/usr/bin/chromium")
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--window-size=1280,1000", f"--user-data-dir={profile_folder}"):
        options.add_argument(flag)
    # Chromium's sandbox refuses to run as root; any other user keeps it.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    service = Service(executable_path=os.environ.get("CHROMEDRIVER", "/usr/bin/chromedriver"))
    return webdriver.Chrome(service=service, options=options)


def scratch_folder(prefix):
    return tempfile.mkdtemp(prefix=prefix)
