#!/usr/bin/python3
"""Hostile desktop and network inputs against the whole running program.

Each scenario starts Tovik on a private Xvfb, a private session bus and a
fresh home, connects a project, lets a mock player play all along (so the
island always animates), and then, while one bad input is applied,
runs a publishing hook through the real helper every 50 ms and samples the
island's pixels from Xvfb's frame buffer file. It prints per scenario: the
hooks' 50th and 99th percentile and slowest time, the island's frames per
second before and during the input, and the resident memory and open file
descriptors before the input and after it ended.

  bench/Tovik/core/hostile_inputs.py BUILD [scenario ...]

"baseline" applies no input: what a hook takes on the machine anyway.

BUILD is a build folder (Tovik/Tovik, TovikCodexBridge/TovikCodexBridge and
tests/Tovik/desktools/test_clipboard_xvfb, which plays the clipboard owner
that never answers). Needs Xvfb, dbus-daemon, xclip, git, python3-dbus and
python3-dbusmock.
"""

import hashlib
import json
import multiprocessing
import os
import random
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import uuid
import zlib

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
APP = os.path.join(BUILD, "Tovik/Tovik")
HELPER = os.path.join(BUILD, "TovikCodexBridge/TovikCodexBridge")
OWNER = os.path.join(BUILD, "tests/Tovik/desktools/test_clipboard_xvfb")
SPOTIFY = "org.mpris.MediaPlayer2.spotify"
PLAYER = "org.mpris.MediaPlayer2.Player"


# The same in the process that runs the hooks (see hook_loop).
SESSION = os.environ.setdefault("TOVIK_BENCH_SESSION", str(uuid.uuid4()))


def uuid7():
    """A time-ordered id, as Codex gives its turns."""
    value = (int(time.time() * 1000) << 80) | (0x7 << 76) | (uuid.uuid4().int & ((1 << 76) - 1))
    value = (value & ~(0xC << 60)) | (0x8 << 60)  # the variant bits
    return str(uuid.UUID(int=value))


# ---------------------------------------------------------------- servers

class HttpServer:
    """127.0.0.1; each request is answered by `kind`: 'silent' (never),
    'stream' (a chunked body without end), 'drip' (a byte every 0.3 s), or
    with the bytes `kind` itself.
    Requests are held until `release()` when `held` is set. Counts bytes
    sent and connections open, and the longest a connection stayed open."""

    def __init__(self, kind, held=False):
        self.kind, self.sent, self.open, self.most_open, self.accepted = kind, 0, 0, 0, 0
        self.longest = 0.0
        self.released = threading.Event()
        if not held:
            self.released.set()
        self.stopping = False
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(256)
        self.lock = threading.Lock()
        threading.Thread(target=self.accept, daemon=True).start()

    @property
    def base(self):
        return "http://127.0.0.1:%d" % self.sock.getsockname()[1]

    def release(self):
        self.released.set()

    def accept(self):
        while not self.stopping:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with self.lock:
                self.accepted += 1
                self.open += 1
                self.most_open = max(self.most_open, self.open)
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        start = time.monotonic()
        try:
            data = b""
            while b"\r\n\r\n" not in data:
                got = conn.recv(4096)
                if not got:
                    return
                data += got
            self.released.wait()
            if self.kind == "silent":
                while conn.recv(4096):
                    pass
                return
            if isinstance(self.kind, bytes):
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: %d\r\n\r\n"
                             % len(self.kind) + self.kind)
                self.sent += len(self.kind)
                return
            if self.kind == "stream":
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n")
                chunk = b"%x\r\n" % 65536 + b"x" * 65536 + b"\r\n"
                while not self.stopping:
                    conn.sendall(chunk)
                    self.sent += len(chunk)
            else:
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n")
                while not self.stopping:
                    conn.sendall(b" ")
                    self.sent += 1
                    time.sleep(0.3)
        except OSError:
            pass
        finally:
            conn.close()
            with self.lock:
                self.open -= 1
                self.longest = max(self.longest, time.monotonic() - start)

    def stop(self):
        self.stopping = True
        self.sock.close()


# ---------------------------------------------------------------- desktop

class Desktop:
    """A private Xvfb (frame buffer in a file), session bus and home, a git
    project, and Tovik connected to it."""

    def __init__(self, defaults=None, env=None, fifo_defaults=False):
        self.home = tempfile.mkdtemp(prefix="tovik-hostile-")
        self.procs = []
        self.fb = os.path.join(self.home, "fb")
        os.makedirs(self.fb)
        self.start_xvfb()
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.procs.append(bus)
        self.bus = bus.stdout.readline().decode().strip()
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.home + "/.config",
                        XDG_DATA_HOME=self.home + "/.local/share", XDG_CACHE_HOME=self.home + "/.cache",
                        DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=self.bus, QT_QPA_PLATFORM="xcb",
                        **(env or {}))
        self.env.pop("XDG_RUNTIME_DIR", None)
        config = os.path.join(self.home, ".config/Tovik")
        os.makedirs(config)
        if fifo_defaults:
            os.mkfifo(os.path.join(config, "defaults.json"))
        else:
            with open(os.path.join(config, "defaults.json"), "w") as f:
                json.dump(defaults or {}, f)
        self.project = os.path.join(self.home, "project")
        os.makedirs(self.project)
        for args in (["init", "-q", "-b", "main"], ["commit", "-q", "--allow-empty", "-m", "Start"]):
            subprocess.run(["git", "-C", self.project, "-c", "user.name=t", "-c", "user.email=t@t"] + args,
                           check=True, env=self.env)
        self.socket = os.path.join(self.home, ".local/share/Tovik/Codex/bridge.sock")

    def start_xvfb(self):
        """On a display number of its own, far from the low ones that other
        servers on the machine (in other mount namespaces, whose lock files
        are not seen here) may hold as abstract sockets."""
        for _ in range(20):
            number = random.randrange(300, 900)
            if os.path.exists("/tmp/.X%d-lock" % number):
                continue
            xvfb = self.spawn(["Xvfb", ":%d" % number, "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                               "-fbdir", self.fb])
            path = "/tmp/.X11-unix/X%d" % number
            for _ in range(100):
                if xvfb.poll() is not None:
                    break
                try:
                    with socket.socket(socket.AF_UNIX) as probe:
                        probe.connect(path)
                    self.display = ":%d" % number
                    return
                except OSError:
                    time.sleep(0.1)
        raise RuntimeError("no Xvfb started")

    def spawn(self, args, **kw):
        p = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=kw.pop("stderr", subprocess.DEVNULL),
                             env=kw.pop("env", getattr(self, "env", None)), **kw)
        self.procs.append(p)
        return p

    def start_tovik(self, wait=60):
        self.log = os.path.join(self.home, "tovik.log")
        with open(self.log, "w") as log:
            self.app = self.spawn([APP, "--connect", self.project], stderr=log)
        return self.wait_for_socket(wait)

    def wait_for_socket(self, wait):
        end = time.monotonic() + wait
        while time.monotonic() < end:
            if os.path.exists(self.socket):
                return True
            time.sleep(0.05)
        return False

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
        for p in reversed(self.procs):
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        shutil.rmtree(self.home, ignore_errors=True)

    # -- readings of the app
    def rss_mb(self):
        with open("/proc/%d/status" % self.app.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
        return 0

    def fds(self):
        return len(os.listdir("/proc/%d/fd" % self.app.pid))

    def hook(self, event):
        return run_hook(self.env, self.project, event)

    def island_hash(self):
        """A digest of the top 80 rows of the screen, where the island is."""
        with open(os.path.join(self.fb, "Xvfb_screen0"), "rb") as f:
            header = f.read(100)
            header_size, = struct.unpack(">I", header[0:4])
            bytes_per_line, = struct.unpack(">I", header[48:52])
            ncolors, = struct.unpack(">I", header[76:80])
            f.seek(header_size + ncolors * 12)
            return hashlib.blake2b(f.read(bytes_per_line * 80), digest_size=16).digest()


def run_hook(env, project, event):
    """The helper's hook mode with `event`; its time in milliseconds."""
    start = time.monotonic()
    subprocess.run([HELPER, "hook"], input=json.dumps(event).encode(), env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, cwd=project)
    return (time.monotonic() - start) * 1000


def hook_loop(env, project, stop, results):
    """A new prompt, then its stop, and so on: each changes the root. Runs
    in a process of its own, so that the inputs this script makes (100 MB
    of clipboard text) never hold up the timing."""
    times, n, turn = [], 0, None
    while not stop.is_set():
        n += 1
        if n % 2:
            turn = uuid7()
        event = {"hook_event_name": "UserPromptSubmit" if n % 2 else "Stop", "session_id": SESSION,
                 "cwd": project, "turn_id": turn, "prompt": "go", "stop_hook_active": False}
        times.append(run_hook(env, project, event))
        time.sleep(0.05)
    results.send(times)


class Sampler:
    """Publishing hooks every 50 ms (in a process); the island's frames and
    the most memory the app held (in a thread)."""

    def __init__(self, desktop):
        self.desktop, self.stopping, self.times, self.frames = desktop, False, [], 0
        self.peak_rss = 0

    def __enter__(self):
        self.started = time.monotonic()
        spawn = multiprocessing.get_context("spawn")
        self.stop_hooks = spawn.Event()
        self.results, sender = spawn.Pipe(duplex=False)
        self.hooks = spawn.Process(target=hook_loop,
                                   args=(self.desktop.env, self.desktop.project, self.stop_hooks, sender))
        self.hooks.start()
        self.island_thread = threading.Thread(target=self.island)
        self.island_thread.start()
        return self

    def __exit__(self, *_):
        self.stopping = True
        self.stop_hooks.set()
        self.times = self.results.recv()
        self.hooks.join()
        self.island_thread.join()
        self.seconds = time.monotonic() - self.started

    def island(self):
        last, n = None, 0
        while not self.stopping:
            now = self.desktop.island_hash()
            if now != last:
                self.frames += 1
            last = now
            n += 1
            if n % 10 == 0:
                self.peak_rss = max(self.peak_rss, self.desktop.rss_mb())
            time.sleep(0.01)

    def report(self):
        t = sorted(self.times) or [0]
        p99 = t[min(len(t) - 1, int(0.99 * len(t)))]
        return "hooks %d: p50 %.0f ms, p99 %.0f ms, slowest %.0f ms; island %.1f frames/s; RSS peak %.0f MB" % (
            len(self.times), statistics.median(t), p99, t[-1], self.frames / self.seconds, self.peak_rss)


# ---------------------------------------------------------------- players

def mock_player(desktop, name=SPOTIFY):
    import dbus
    desktop.spawn(["/usr/bin/python3", "-m", "dbusmock", name, "/org/mpris/MediaPlayer2", PLAYER])
    bus = dbus.bus.BusConnection(desktop.bus)
    for _ in range(100):
        if bus.name_has_owner(name):
            break
        time.sleep(0.1)
    mock = dbus.Interface(bus.get_object(name, "/org/mpris/MediaPlayer2"), "org.freedesktop.DBus.Mock")
    added = [False]

    def announce(title, art=None):
        meta = {"xesam:title": dbus.String(title), "xesam:artist": dbus.Array(["Spot"], signature="s")}
        if art:
            meta["mpris:artUrl"] = dbus.String(art)
        props = dbus.Dictionary({"PlaybackStatus": dbus.String("Playing"),
                                 "Metadata": dbus.Dictionary(meta, signature="sv")}, signature="sv")
        if not added[0]:
            mock.AddProperties(PLAYER, props)
            added[0] = True
        mock.EmitSignal("org.freedesktop.DBus.Properties", "PropertiesChanged", "sa{sv}as",
                        [PLAYER, props, dbus.Array([], signature="s")], timeout=120)
    return announce


def xclip(desktop, data, target=None):
    args = ["xclip", "-selection", "clipboard"] + (["-t", target] if target else [])
    subprocess.run(args, input=data, env=desktop.env, check=True, timeout=120)


# ---------------------------------------------------------------- scenarios

CLIPBOARD_ON = {"clipboardEnabled": True}


def steady_music(d):
    """A player that plays all along, so that the island always has
    something to draw (its equalizer bars move while a track plays): a stall
    of the main thread shows as frames missing."""
    mock_player(d, "org.mpris.MediaPlayer2.steady")("Steady")


def run_scenario(name, abuse, defaults=None, env=None, prepare=None, settle=6, tries=2):
    d = Desktop(defaults=defaults, env=env)
    try:
        if not d.start_tovik() and d.app.poll() is not None and tries > 1:
            d.close()  # another desktop's server may have been in the way; once more
            return run_scenario(name, abuse, defaults, env, prepare, settle, tries - 1)
        if not os.path.exists(d.socket):
            print("%-28s no bridge socket (Tovik %s)" % (
                name, "running" if d.app.poll() is None else "ended with %s" % d.app.returncode))
            with open(d.log) as log:
                print("".join(log.readlines()[-5:]))
            return
        d.hook({"hook_event_name": "SessionStart", "session_id": SESSION, "cwd": d.project,
                "source": "startup"})
        steady_music(d)
        context = prepare(d) if prepare else None
        time.sleep(settle)
        with Sampler(d) as calm:
            time.sleep(3)
        rss0, fd0 = d.rss_mb(), d.fds()
        with Sampler(d) as during:
            extra = abuse(d, context)
        time.sleep(settle)
        rss1, fd1 = d.rss_mb(), d.fds()
        print("%-28s calm: %s" % (name, calm.report()))
        print("%-28s during: %s" % ("", during.report()))
        print("%-28s RSS %.0f -> %.0f MB, fds %d -> %d%s" % ("", rss0, rss1, fd0, fd1,
                                                          "; " + extra if extra else ""))
    finally:
        d.close()


def nothing(d, _):
    """No input: what a hook takes on this machine anyway."""
    time.sleep(12)


def clipboard_text(d, _):
    xclip(d, b"x" * (100 << 20))
    time.sleep(12)
    xclip(d, b"small")


def clipboard_binary(d, _):
    xclip(d, os.urandom(10 << 20), "text/plain")
    time.sleep(8)
    xclip(d, b"small")


def clipboard_silent(d, _):
    for _ in range(2):
        owner = d.spawn([OWNER, "--never-answer", "-"])
        time.sleep(6)
        owner.kill()
    xclip(d, b"small")


def huge_title(d, _):
    announce = mock_player(d)
    for i in range(4):
        announce("%d" % i + "t" * (8 << 20))
        time.sleep(2)


def artwork_storm(d, _):
    server = HttpServer("silent")
    announce = mock_player(d)
    end = time.monotonic() + 10
    i = 0
    while time.monotonic() < end:
        i += 1
        announce("Storm", "%s/cover-%d.png" % (server.base, i))
        time.sleep(0.01)
    most = server.most_open
    server.stop()
    return "%d addresses, %d connections, at most %d open at once" % (i, server.accepted, most)


def png(width, height):
    """A grey picture: a few hundred kilobytes that decode to width x height."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    pack = zlib.compressobj(9)
    row = b"\x00" + b"\x80" * (3 * width)
    data = b"".join(pack.compress(row) for _ in range(height)) + pack.flush()
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b"")


def artwork_huge_picture(d, _):
    """Artwork that decodes to 100 MB of pixels, then the player quits."""
    server = HttpServer(png(5000, 5000))
    announce = mock_player(d)
    announce("Huge cover", server.base + "/cover.png")
    time.sleep(8)
    announce("Huge cover again", server.base + "/cover2.png")
    time.sleep(8)
    playing = d.rss_mb()
    d.procs[-1].terminate()  # the player quits: its artwork goes
    server.stop()
    return "server sent %.1f MB, RSS %.0f MB while its track played" % (server.sent / 1e6, playing)


def artwork_stream(d, _):
    server = HttpServer("stream")
    announce = mock_player(d)
    announce("Endless cover", server.base + "/cover.png")
    time.sleep(12)
    server.stop()
    return "server sent %.0f MB" % (server.sent / 1e6)


def weather(kind):
    server = HttpServer(kind, held=True)

    def abuse(d, _):
        server.release()
        time.sleep(35 if kind == "drip" else 12)
        open_now = server.open
        server.stop()
        return "server sent %.1f MB, longest connection %.1f s, %d still open after 35 s" % (
            server.sent / 1e6, server.longest, open_now) if kind == "drip" else "server sent %.0f MB" % (
            server.sent / 1e6)
    defaults = {"weatherEnabled": True,
                "weatherPlace": {"name": "Berlin", "country": "DE", "latitude": 52.5, "longitude": 13.4}}
    env = {"TOVIK_WEATHER_FORECAST_URL": server.base + "/v1/forecast",
           "TOVIK_WEATHER_SEARCH_URL": server.base + "/v1/search"}
    return abuse, defaults, env


def preferences_fifo():
    d = Desktop(fifo_defaults=True)
    try:
        log = os.path.join(d.home, "tovik.log")
        with open(log, "w") as out:
            d.app = d.spawn([APP], stderr=out)
        start = time.monotonic()
        up = d.wait_for_socket(10)
        if not up:
            with open(log) as out:
                print("".join(out.readlines()[-5:]))
        up_at = time.monotonic() - start
        d.app.send_signal(signal.SIGTERM)
        start = time.monotonic()
        try:
            d.app.wait(10)
            ended = "ended %.2f s after SIGTERM" % (time.monotonic() - start)
        except subprocess.TimeoutExpired:
            ended = "still running 10 s after SIGTERM"
        print("%-28s %s; %s" % ("preferences-fifo",
                                "bridge socket after %.2f s" % up_at if up else "no bridge socket after 10 s",
                                ended))
    finally:
        d.close()


def main():
    wanted = sys.argv[2:]
    scenarios = {
        "baseline": lambda: run_scenario("baseline", nothing),
        "clipboard-text-100MB": lambda: run_scenario("clipboard-text-100MB", clipboard_text, CLIPBOARD_ON),
        "clipboard-binary-10MB": lambda: run_scenario("clipboard-binary-10MB", clipboard_binary, CLIPBOARD_ON),
        "clipboard-silent-owner": lambda: run_scenario("clipboard-silent-owner", clipboard_silent, CLIPBOARD_ON),
        "nowplaying-8MB-title": lambda: run_scenario("nowplaying-8MB-title", huge_title),
        "artwork-storm": lambda: run_scenario("artwork-storm", artwork_storm),
        "artwork-huge-picture": lambda: run_scenario("artwork-huge-picture", artwork_huge_picture),
        "artwork-endless-body": lambda: run_scenario("artwork-endless-body", artwork_stream),
        "weather-endless-body": lambda: run_scenario("weather-endless-body", *weather("stream")),
        "weather-drip": lambda: run_scenario("weather-drip", *weather("drip")),
        "preferences-fifo": preferences_fifo,
    }
    for name, run in scenarios.items():
        if not wanted or name in wanted:
            run()
            sys.stdout.flush()


if __name__ == "__main__":
    main()
