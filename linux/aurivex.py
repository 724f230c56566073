#!/usr/bin/env python3
"""aurivex: puts Aurivex into a Wine or Proton prefix, so that every game
started in it reads the head pose of a tracker that speaks opentrack's
"UDP over network" (opentrack on Linux, a phone app).

  aurivex install PREFIX [--npclient DIR] [--port N] [--wine WINE]
  aurivex install --steam APPID [--npclient DIR] [--port N]
  aurivex list
  aurivex status [PREFIX | --steam APPID] [--wine WINE]
  aurivex uninstall PREFIX | --steam APPID [--wine WINE]
  aurivex run [--port N] -- COMMAND...   (Steam's launch options: aurivex run -- %command%)

Only Python 3's standard library: it runs on any desktop and on a Steam Deck.
The setup program it installs lies beside it (Aurivex-*-setup.exe).
"""

import glob
import os
import re
import socket
import subprocess
import sys
import time

SERVICE = "AurivexFreeTrack"
CONFIG_KEY = "Software\\Aurivex"
RECORD_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Aurivex"
SERVICE_KEY = "System\\CurrentControlSet\\Services\\" + SERVICE
NPCLIENT_KEY = "Software\\NaturalPoint\\NATURALPOINT\\NPClient Location"
# What install did beyond the setup program, for uninstall: one file in the
# prefix's own folder, outside drive_c.
STATE_FILE = ".aurivex-linux"
DEFAULT_PORT = 4242
SESSION_WAIT_S = 90
FLATPAK = "com.valvesoftware.Steam"


class Failure(Exception):
    """A fault the user can mend: the message says how."""


def say(text):
    print(text, flush=True)


# ---------------------------------------------------------------------------
# Wine's registry files (user.reg, system.reg), read without starting Wine.

def _unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "n":
                out.append("\n")
            elif n == "t":
                out.append("\t")
            elif n == "x":
                m = re.match(r"[0-9a-fA-F]{1,4}", text[i + 2:])
                if m:
                    out.append(chr(int(m.group(0), 16)))
                    i += 2 + len(m.group(0))
                    continue
            else:
                out.append(n)
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def read_reg(path):
    """{lower-case key: {lower-case name: value}}; strings and dwords only."""
    keys = {}
    current = None
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                line = line.rstrip("\n")
                if line.startswith("["):
                    end = line.rfind("]")
                    current = keys.setdefault(_unescape(line[1:end]).lower(), {})
                elif current is not None and line.startswith('"'):
                    m = re.match(r'"((?:[^"\\]|\\.)*)"=(.*)$', line)
                    if not m:
                        continue
                    name, raw = _unescape(m.group(1)).lower(), m.group(2)
                    if raw.startswith('"') and raw.endswith('"'):
                        current[name] = _unescape(raw[1:-1])
                    elif raw.startswith("dword:"):
                        current[name] = int(raw[6:], 16)
                    else:
                        current[name] = raw
                elif current is not None and line.startswith("@="):
                    current[""] = _unescape(line[3:-1]) if line.endswith('"') else line[2:]
    except OSError:
        pass
    return keys


def prefix_arch(prefix):
    try:
        with open(os.path.join(prefix, "system.reg"), encoding="utf-8", errors="replace") as f:
            for _ in range(20):
                line = f.readline()
                if line.startswith("#arch="):
                    return line.strip()[6:]
    except OSError:
        pass
    return "win64" if os.path.isdir(os.path.join(prefix, "drive_c", "windows", "syswow64")) else "win32"


def unix_path(prefix, windows):
    """C:\\users\\... in this prefix as a Linux path."""
    if len(windows) < 3 or windows[1] != ":":
        return None
    drive = os.path.join(prefix, "dosdevices", windows[0].lower() + ":")
    if windows[0].lower() == "c" and not os.path.exists(drive):
        drive = os.path.join(prefix, "drive_c")
    drive = os.path.realpath(drive)
    return os.path.join(drive, *[p for p in windows[2:].split("\\") if p])


def cmd_quote(text):
    """One argument of a line of a batch file: backslashes before the closing
    quote doubled, as the C runtime reads them; % doubled, as cmd reads it."""
    tail = len(text) - len(text.rstrip("\\"))
    return '"' + text.replace("%", "%%") + "\\" * tail + '"'


def windows_path(path):
    """A Linux path as Wine's Z: drive names it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# ---------------------------------------------------------------------------
# Processes of a prefix, from /proc: Wine programs carry WINEPREFIX in their
# environment (the default prefix when it is absent).

def _same(a, b):
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def process_of(pid):
    """(name, command line, prefix) of a process; prefix None for one that is no
    Wine program, the default ~/.wine for one without WINEPREFIX."""
    base = os.path.join("/proc", str(pid))
    try:
        with open(os.path.join(base, "environ"), "rb") as f:
            env = f.read().split(b"\0")
        with open(os.path.join(base, "cmdline"), "rb") as f:
            argv = [a.decode("utf-8", "replace") for a in f.read().split(b"\0") if a]
        exe = os.path.basename(os.readlink(os.path.join(base, "exe")))
    except OSError:
        return None
    if not argv:
        return None
    first = argv[0]
    name = re.split(r"[\\/]", first)[-1]
    if not ("wine" in exe or first.lower().endswith(".exe") or re.match(r"^[A-Za-z]:\\", first)):
        return name, " ".join(argv), None
    prefix = os.path.join(os.path.expanduser("~"), ".wine")
    for item in env:
        if item.startswith(b"WINEPREFIX="):
            prefix = item[11:].decode("utf-8", "replace")
    return name, " ".join(argv), prefix


def prefix_processes(prefix):
    """[(pid, name, command line)] of the Wine processes of this prefix."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        process = process_of(entry)
        if process and process[2] and _same(process[2], prefix):
            found.append((int(entry), process[0], process[1]))
    return found


def publisher_running(prefix):
    for _, name, line in prefix_processes(prefix):
        low = line.lower()
        if name.lower() == "aurxconf.exe" and (" service" in low or " freetrack" in low):
            return True
    return False


def wait_session_end(prefix, seconds=SESSION_WAIT_S):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not prefix_processes(prefix):
            return True
        time.sleep(0.1)
    return False


# ---------------------------------------------------------------------------
# Steam: its folders, library folders, games, prefixes and Proton builds.

def parse_vdf(text, where):
    """Valve's text KeyValues as nested dicts; a damaged file raises Failure."""
    tokens = []
    i, line = 0, 1
    while i < len(text):
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif c.isspace():
            i += 1
        elif text.startswith("//", i):
            while i < len(text) and text[i] != "\n":
                i += 1
        elif c in "{}":
            tokens.append((c, line))
            i += 1
        elif c == '"':
            j, out, start = i + 1, [], line
            while j < len(text) and text[j] != '"':
                if text[j] == "\\" and j + 1 < len(text):
                    out.append({"n": "\n", "t": "\t"}.get(text[j + 1], text[j + 1]))
                    j += 2
                    continue
                if text[j] == "\n":
                    line += 1
                out.append(text[j])
                j += 1
            if j >= len(text):
                raise Failure("%s is damaged: a quote opened on line %d is never closed" % (where, start))
            tokens.append(("s" + "".join(out), start))
            i = j + 1
        else:
            j = i
            while j < len(text) and not text[j].isspace() and text[j] not in '{}"':
                j += 1
            tokens.append(("s" + text[i:j], line))
            i = j

    def block(pos, depth):
        result = {}
        while pos < len(tokens):
            tok, at = tokens[pos]
            if tok == "}":
                if depth == 0:
                    raise Failure("%s is damaged: line %d closes a block that was never opened" % (where, at))
                return result, pos + 1
            if tok == "{":
                raise Failure("%s is damaged: line %d opens a block without a name" % (where, at))
            key = tok[1:]
            if pos + 1 >= len(tokens):
                raise Failure("%s is damaged: \"%s\" on line %d has no value" % (where, key, at))
            nxt = tokens[pos + 1][0]
            if nxt == "{":
                value, pos = block(pos + 2, depth + 1)
            elif nxt == "}":
                raise Failure("%s is damaged: \"%s\" on line %d has no value" % (where, key, at))
            else:
                value, pos = nxt[1:], pos + 2
            result.setdefault(key.lower(), value)
        if depth:
            raise Failure("%s is damaged: it ends inside a block (a \"}\" is missing)" % where)
        return result, pos

    return block(0, 0)[0]


def read_vdf(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return parse_vdf(f.read(), path)


def steam_roots():
    home = os.path.expanduser("~")
    candidates = [
        os.path.join(home, ".steam", "steam"),
        os.path.join(home, ".steam", "root"),
        os.path.join(home, ".local", "share", "Steam"),
        os.path.join(home, ".var", "app", FLATPAK, ".local", "share", "Steam"),
        os.path.join(home, ".var", "app", FLATPAK, "data", "Steam"),
    ]
    roots, seen = [], set()
    for path in candidates:
        if os.path.isdir(os.path.join(path, "steamapps")):
            real = os.path.realpath(path)
            if real not in seen:
                seen.add(real)
                roots.append(real)
    return roots


def library_folders(root):
    """The library folders libraryfolders.vdf names, the root's own first."""
    folders = [root]
    for vdf in (os.path.join(root, "steamapps", "libraryfolders.vdf"),
                os.path.join(root, "config", "libraryfolders.vdf")):
        if not os.path.isfile(vdf):
            continue
        try:
            data = read_vdf(vdf)
        except Failure as e:
            raise Failure(str(e) + ". Steam writes this file again when it starts: start Steam once, "
                          "then try again.") from None
        for key, value in data.get("libraryfolders", {}).items():
            if not key.isdigit():
                continue
            path = value.get("path") if isinstance(value, dict) else value
            if path and os.path.isdir(os.path.join(path, "steamapps")):
                real = os.path.realpath(path)
                if real not in folders:
                    folders.append(real)
        break
    return folders


class Game:
    def __init__(self, root, appid, name, compatdata):
        self.root = root
        self.appid = appid
        self.name = name
        self.compatdata = compatdata  # None: never started with Proton

    @property
    def prefix(self):
        return os.path.join(self.compatdata, "pfx") if self.compatdata else None


def steam_games():
    games = {}
    for root in steam_roots():
        libraries = library_folders(root)
        for lib in libraries:
            for acf in glob.glob(os.path.join(lib, "steamapps", "appmanifest_*.acf")):
                try:
                    state = read_vdf(acf).get("appstate", {})
                except (Failure, OSError):
                    continue
                appid = str(state.get("appid", os.path.basename(acf)[12:-4]))
                games.setdefault(appid, Game(root, appid, state.get("name", "?"), None))
        for lib in libraries:
            for data in glob.glob(os.path.join(lib, "steamapps", "compatdata", "*")):
                appid = os.path.basename(data)
                if not appid.isdigit() or not os.path.isfile(os.path.join(data, "pfx", "system.reg")):
                    continue
                game = games.setdefault(appid, Game(root, appid, "?", None))
                if game.compatdata is None:
                    game.compatdata = data
    return games


def find_game(appid):
    if not appid.isdigit():
        raise Failure("%s is not a Steam APPID (a number, as in the game's store address): "
                      "aurivex list shows them." % appid)
    roots = steam_roots()
    if not roots:
        raise Failure("no Steam found (looked in ~/.steam/steam, ~/.local/share/Steam and Flatpak's "
                      "~/.var/app/%s): install Steam, or give the prefix folder itself." % FLATPAK)
    game = steam_games().get(appid)
    if game is None:
        raise Failure("Steam has no game %s in its libraries: aurivex list shows the games." % appid)
    if game.compatdata is None:
        raise Failure("%s (%s) has no Proton prefix yet: start it once in Steam (with Proton), quit it, "
                      "then run this again." % (game.name, appid))
    return game


def proton_of(game):
    """The Proton folder the game last ran with, and how it was found."""
    # Proton writes its version and its own file paths here at every start.
    info = os.path.join(game.compatdata, "config_info")
    try:
        with open(info, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        for line in lines[1:]:
            m = re.match(r"^(/.*?)/(files|dist)/", line)
            if m and os.path.isfile(os.path.join(m.group(1), "proton")):
                return m.group(1), "config_info"
    except OSError:
        pass
    # The user's choice in Steam: a tool's internal name, per game or "0".
    try:
        store = read_vdf(os.path.join(game.root, "config", "config.vdf"))
        mapping = store.get("installconfigstore", {}).get("software", {}).get("valve", {}).get(
            "steam", {}).get("compattoolmapping", {})
    except (Failure, OSError):
        mapping = {}
    for key in (game.appid, "0"):
        entry = mapping.get(key)
        name = entry.get("name") if isinstance(entry, dict) else None
        if name:
            folder = tool_folder(game.root, name)
            if folder:
                return folder, "config.vdf"
    return None, None


def tool_folder(root, name):
    for vdf in glob.glob(os.path.join(root, "compatibilitytools.d", "*", "compatibilitytool.vdf")):
        try:
            tools = read_vdf(vdf).get("compatibilitytools", {}).get("compat_tools", {})
        except (Failure, OSError):
            continue
        if name.lower() in tools:
            folder = os.path.dirname(vdf)
            if os.path.isfile(os.path.join(folder, "proton")):
                return folder
    # Valve's builds: proton_8 is "Proton 8.0", proton_experimental
    # "Proton - Experimental".
    m = re.match(r"^proton_(\d+)$", name)
    names = ["Proton %s.0" % m.group(1), "Proton %s" % m.group(1)] if m else []
    if name == "proton_experimental":
        names = ["Proton - Experimental"]
    if name == "proton_hotfix":
        names = ["Proton Hotfix"]
    for lib in library_folders(root):
        for n in names:
            folder = os.path.join(lib, "steamapps", "common", n)
            if os.path.isfile(os.path.join(folder, "proton")):
                return folder
    return None


def proton_version(game):
    for name in ("version", "config_info"):
        try:
            with open(os.path.join(game.compatdata, name), encoding="utf-8", errors="replace") as f:
                text = f.readline().strip()
            if text:
                return text
        except OSError:
            pass
    return None


# ---------------------------------------------------------------------------
# A prefix and the Wine that runs programs in it.

class Target:
    def __init__(self, prefix, label, wine=None, proton=None, game=None):
        self.prefix = os.path.abspath(prefix)
        self.label = label
        self.wine = wine
        self.proton = proton
        self.game = game

    def env(self):
        env = dict(os.environ)
        env["WINEPREFIX"] = self.prefix
        env.setdefault("WINEDEBUG", "-all")
        # No desktop entries on the host for the Start-menu shortcuts.
        overrides = env.get("WINEDLLOVERRIDES", "")
        env["WINEDLLOVERRIDES"] = "winemenubuilder.exe=d" + (";" + overrides if overrides else "")
        if self.proton:
            env["STEAM_COMPAT_DATA_PATH"] = self.game.compatdata
            env.setdefault("STEAM_COMPAT_CLIENT_INSTALL_PATH", self.game.root)
        return env

    def command(self, program, args):
        if self.proton:
            return [os.path.join(self.proton, "proton"), "run", program] + list(args)
        return [self.wine, program] + list(args)

    def run(self, program, *args, timeout=300):
        """Runs a Windows program in the prefix and waits for the session to end."""
        try:
            done = subprocess.run(self.command(program, args), env=self.env(), stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
        except FileNotFoundError as e:
            raise Failure("cannot start %s: %s" % (self.runner(), e.strerror)) from None
        except subprocess.TimeoutExpired:
            raise Failure("%s did not finish in %d s in %s" % (program, timeout, self.prefix)) from None
        if not wait_session_end(self.prefix):
            raise Failure("the prefix's programs did not end within %d s after %s; quit them "
                          "(wineserver -k with WINEPREFIX=%s) and try again" % (SESSION_WAIT_S, program,
                                                                                 self.prefix))
        return done.returncode, done.stdout.decode("utf-8", "replace")

    def batch(self, lines):
        """Runs cmd lines in one session of the prefix: one start-up for all."""
        name = "aurivex-linux-%d.cmd" % os.getpid()
        path = os.path.join(self.prefix, "drive_c", "windows", "temp", name)
        with open(path, "w", encoding="utf-8", newline="\r\n") as f:
            f.write("@echo off\n" + "\n".join(lines) + "\n")
        try:
            return self.run("cmd.exe", "/c", "C:\\windows\\temp\\" + name)
        finally:
            os.remove(path)

    def runner(self):
        return os.path.join(self.proton, "proton") if self.proton else self.wine

    def check_prefix(self):
        if not os.path.isdir(self.prefix):
            raise Failure("%s is not a folder. Give a Wine prefix: the folder WINEPREFIX names (~/.wine by "
                          "default), with system.reg and drive_c in it." % self.prefix)
        missing = [n for n in ("system.reg", "user.reg", "drive_c") if not os.path.exists(
            os.path.join(self.prefix, n))]
        if missing:
            raise Failure("%s is not a Wine prefix (no %s in it). Give the folder WINEPREFIX names, with "
                          "system.reg and drive_c in it; a new one is made by WINEPREFIX=FOLDER wineboot."
                          % (self.prefix, " or ".join(missing)))

    def check_idle(self):
        # A session that is just ending is given a few seconds.
        if wait_session_end(self.prefix, 8):
            return
        names = sorted({name for _, name, _ in prefix_processes(self.prefix)})
        raise Failure("%s is in use: %s run%s in it. Quit the game (and its launcher's programs in that "
                      "prefix), then try again; nothing was changed." % (
                          self.prefix, ", ".join(names) or "programs", "s" if len(names) == 1 else ""))

    def check_wine(self):
        runner = self.runner()
        if os.sep not in runner:
            import shutil
            found = shutil.which(runner)
            if not found:
                raise Failure("no Wine: %s is not on PATH. Install Wine, or name the one this prefix uses "
                              "with --wine PATH (or WINE=PATH)." % runner)
        elif not os.access(runner, os.X_OK):
            raise Failure("%s is missing or not a program: %s" % (runner, "reinstall that Proton build in "
                          "Steam" if self.proton else "name the prefix's Wine with --wine PATH"))
        code, out = self.run("cmd.exe", "/c", "exit", timeout=180)
        if code != 0:
            tail = "\n".join(out.strip().splitlines()[-5:])
            raise Failure("%s fails to start in %s (exit code %d)%s. Check that this Wine runs the prefix "
                          "(the game's own Wine or Proton), then try again; nothing was changed."
                          % (runner, self.prefix, code, ":\n" + tail if tail else ""))


def plain_target(prefix, wine):
    return Target(prefix, prefix, wine=wine or os.environ.get("WINE") or "wine")


def steam_target(appid):
    game = find_game(appid)
    proton, _ = proton_of(game)
    if not proton:
        raise Failure("no Proton found for %s (%s): its compatdata names none that is installed. Start the game "
                      "once in Steam with the Proton build you play it with, then try again." % (game.name, appid))
    return Target(game.prefix, "%s (%s)" % (game.name, appid), proton=proton, game=game)


# ---------------------------------------------------------------------------
# What is installed in a prefix.

class Installed:
    def __init__(self, prefix):
        user = read_reg(os.path.join(prefix, "user.reg"))
        system = read_reg(os.path.join(prefix, "system.reg"))
        self.config = user.get(CONFIG_KEY.lower(), {})
        self.record = user.get(RECORD_KEY.lower(), {})
        self.service = system.get(SERVICE_KEY.lower(), {})
        self.freetrack = user.get("software\\freetrack\\freetrackclient", {}).get("path")
        self.npclient = user.get(NPCLIENT_KEY.lower(), {}).get("path")
        self.location = self.record.get("installlocation")
        self.port = self.config.get("udpport", DEFAULT_PORT)
        if not isinstance(self.port, int):
            self.port = DEFAULT_PORT
        image = self.service.get("imagepath", "")
        m = re.search(r"\\(x64|x86)\\Aurxconf\.exe", image, re.I)
        self.build = m.group(1).lower() if m else None

    @property
    def present(self):
        return bool(self.location)


# Keys above our own entries that a prefix may lack before the first install.
PARENT_KEYS = [
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "Software\\NaturalPoint\\NATURALPOINT\\NPClient Location",
    "Software\\NaturalPoint\\NATURALPOINT",
    "Software\\NaturalPoint",
    "Software\\Freetrack\\FreetrackClient",
    "Software\\Freetrack",
]


def tree_empty(user, key):
    """Whether the key is there with no value in it or below it (Wine's files
    leave out a key that only holds keys)."""
    low = key.lower()
    tree = [values for k, values in user.items() if k == low or k.startswith(low + "\\")]
    return bool(tree) and not any(tree)


def programs_folder(prefix, user):
    """The folder the setup program installs into by default."""
    folders = user.get("software\\microsoft\\windows\\currentversion\\explorer\\shell folders", {})
    local = folders.get("local appdata")
    return unix_path(prefix, local + "\\Programs") if local else None


def log_path(prefix, installed):
    if not installed.location or not installed.build:
        return None
    folder = unix_path(prefix, installed.location)
    return os.path.join(folder, installed.build, "service.log") if folder else None


def read_state(prefix):
    state = {}
    try:
        with open(os.path.join(prefix, STATE_FILE), encoding="utf-8") as f:
            for line in f:
                key, _, value = line.rstrip("\n").partition("=")
                state[key] = value
    except OSError:
        pass
    return state


def write_state(prefix, state):
    with open(os.path.join(prefix, STATE_FILE), "w", encoding="utf-8") as f:
        for key, value in sorted(state.items()):
            f.write("%s=%s\n" % (key, value))


# ---------------------------------------------------------------------------
# The commands.

def setup_program():
    here = os.path.dirname(os.path.realpath(__file__))
    found = sorted(glob.glob(os.path.join(here, "Aurivex-*-setup.exe")))
    if not found:
        raise Failure("the setup program Aurivex-*-setup.exe is not beside %s: copy the whole dist/linux "
                      "folder." % os.path.realpath(__file__))
    return found[-1]


def check_npclient(folder):
    folder = os.path.abspath(folder)
    if not os.path.isdir(folder):
        raise Failure("%s is not a folder: give the folder that holds NPClient.dll and NPClient64.dll (in a "
                      "Windows opentrack download, the folder of opentrack.exe)." % folder)
    present = [n for n in ("NPClient.dll", "NPClient64.dll") if os.path.isfile(os.path.join(folder, n))]
    if not present:
        raise Failure("%s holds neither NPClient.dll nor NPClient64.dll: give the folder that holds them (in a "
                      "Windows opentrack download, the folder of opentrack.exe)." % folder)
    return folder, present


def install(target, npclient, port=None):
    target.check_prefix()
    npclient_folder = check_npclient(npclient)[0] if npclient else None
    setup = setup_program()
    target.check_idle()
    target.check_wine()
    arch = prefix_arch(target.prefix)
    build = "x86" if arch == "win32" else "x64"
    before = Installed(target.prefix)
    state = read_state(target.prefix)
    if "service" not in state:
        # What the setup program and we may add around our own entries, so
        # that uninstall takes out exactly what was not there.
        user = read_reg(os.path.join(target.prefix, "user.reg"))
        state["keys_added"] = ";".join(k for k in PARENT_KEYS if k.lower() not in user)
        programs = programs_folder(target.prefix, user)
        state["programs_added"] = "1" if programs and not os.path.isdir(programs) else "0"

    # The setup program cannot replace the files of a publisher that runs:
    # a registered service sits out the setup program's session. Wine's sc
    # has no "config"; its services.exe reads the key at each session start.
    if before.service:
        target.run("reg.exe", "add", "HKLM\\" + SERVICE_KEY, "/v", "Start", "/t", "REG_DWORD", "/d", "4", "/f")
    code, out = target.run(windows_path(setup), "/S", "/DRIVER=Udp")
    after = Installed(target.prefix)
    if code != 0 or not after.present:
        if before.service:
            target.run("reg.exe", "add", "HKLM\\" + SERVICE_KEY, "/v", "Start", "/t", "REG_DWORD", "/d", "2", "/f")
        raise Failure("the setup program failed in %s (exit code %d)%s" % (
            target.prefix, code, ": " + out.strip() if out.strip() else ""))
    program = "%s\\%s\\Aurxconf.exe" % (after.location, build)
    image = '"%s" service' % program
    quoted = cmd_quote(image.replace('"', '\\"'))
    if after.service:
        key = cmd_quote("HKLM\\" + SERVICE_KEY)
        lines = ["reg add %s /v ImagePath /t REG_SZ /d %s /f" % (key, quoted),
                 "reg add %s /v Start /t REG_DWORD /d 2 /f" % key]
    else:
        lines = ['sc create %s binpath= %s start= auto displayname= "Aurivex FreeTrack publisher"' % (SERVICE, quoted)]
    if npclient_folder:
        if "npclient" not in state:
            state["npclient"] = "1"
            state["npclient_previous"] = before.npclient if before.npclient is not None else ""
            state["npclient_had"] = "1" if before.npclient is not None else "0"
        # The trailing backslash matters: games append the file name.
        lines.append('reg add "HKCU\\%s" /v Path /t REG_SZ /d %s /f' % (
            NPCLIENT_KEY, cmd_quote(windows_path(npclient_folder) + "\\")))
    if port is not None:
        if "port" not in state:
            state["port"] = "1"
            state["port_previous"] = str(before.config.get("udpport", ""))
        lines.append('reg add "HKCU\\%s" /v UdpPort /t REG_DWORD /d %d /f' % (CONFIG_KEY, port))
    state["service"] = SERVICE
    write_state(target.prefix, state)
    code, out = target.batch(lines)
    final = Installed(target.prefix)
    if not final.service or final.build != build or final.service.get("start") != 2:
        raise Failure("could not register the service in %s (sc: %s); run install again." % (
            target.prefix, out.strip() or "exit code %d" % code))
    say("Aurivex is installed in %s (%s prefix: the %s programs do the work)." % (target.label, arch, build))
    say("Udp reads the tracker on 127.0.0.1, port %d (the tracker's Output: \"UDP over network\" to it); "
        "FreeTrack games load the client from %s." % (final.port, final.freetrack or "?"))
    if npclient_folder:
        say("TrackIR games load NPClient from %s." % npclient_folder)
    say("The publisher starts with any program of this prefix and ends with the last one; its messages: "
        "aurivex status.")
    return 0


def uninstall(target):
    target.check_prefix()
    installed = Installed(target.prefix)
    state = read_state(target.prefix)
    if not installed.present and not installed.service and not state:
        say("Aurivex is not installed in %s: nothing to do." % target.label)
        return 0
    target.check_idle()
    target.check_wine()
    lines = []
    if installed.service:
        lines.append("sc delete %s" % SERVICE)
    if state.get("npclient") == "1":
        if state.get("npclient_had") == "1":
            lines.append('reg add "HKCU\\%s" /v Path /t REG_SZ /d %s /f' % (
                NPCLIENT_KEY, cmd_quote(state.get("npclient_previous", ""))))
        else:
            lines.append('reg delete "HKCU\\%s" /v Path /f' % NPCLIENT_KEY)
    if state.get("port") == "1":
        previous = state.get("port_previous", "")
        lines.append('reg add "HKCU\\%s" /v UdpPort /t REG_DWORD /d %s /f' % (CONFIG_KEY, previous) if previous
                     else 'reg delete "HKCU\\%s" /v UdpPort /f' % CONFIG_KEY)
    if lines:
        target.batch(lines)
    log = log_path(target.prefix, installed)
    if log and os.path.exists(log):
        os.remove(log)
    if installed.present:
        folder = unix_path(target.prefix, installed.location)
        code, out = target.run("%s\\Uninstall.exe" % installed.location, "/S", "_?=" + installed.location)
        # Run in place (_?=), the uninstaller leaves itself and its folder.
        if folder:
            for leftover in (os.path.join(folder, "Uninstall.exe"), folder):
                try:
                    (os.rmdir if leftover == folder else os.remove)(leftover)
                except OSError:
                    pass
        if Installed(target.prefix).present:
            raise Failure("the uninstaller failed in %s (exit code %d): %s" % (target.prefix, code, out.strip()))
    left = Installed(target.prefix)
    if left.service:
        raise Failure("the service is still registered in %s: run uninstall again." % target.prefix)
    user = read_reg(os.path.join(target.prefix, "user.reg"))
    programs = programs_folder(target.prefix, user)
    if state.get("programs_added") == "1" and programs:
        try:
            os.rmdir(programs)
        except OSError:
            pass
    # Keys that came with us and hold nothing now: each topmost one goes
    # with what is below it.
    added = [k for k in state.get("keys_added", "").split(";") if k]
    empty = [k for k in added if tree_empty(user, k)]
    empty = [k for k in empty if not any(k.lower().startswith(o.lower() + "\\") for o in empty)]
    if empty:
        target.batch(['reg delete "HKCU\\%s" /f' % k for k in empty])
    try:
        os.remove(os.path.join(target.prefix, STATE_FILE))
    except OSError:
        pass
    say("Aurivex is taken out of %s." % target.label)
    return 0


def list_games():
    roots = steam_roots()
    if not roots:
        say("No Steam found (looked in ~/.steam/steam, ~/.local/share/Steam and Flatpak's ~/.var/app/%s)."
            % FLATPAK)
        return 1
    games = steam_games()
    say("Steam: %s" % ", ".join(roots))
    if not games:
        say("No games in its libraries.")
        return 0
    for appid in sorted(games, key=int):
        game = games[appid]
        if game.compatdata is None:
            say("%-10s %-40s no prefix yet: start it once in Steam" % (appid, game.name))
            continue
        installed = Installed(game.prefix)
        proton = proton_version(game) or "Proton ?"
        say("%-10s %-40s %s, %s" % (appid, game.name, proton,
                                    "Aurivex installed (%s)" % (installed.build or "?") if installed.present
                                    else "no Aurivex"))
    return 0


# The holder of a UDP port, from /proc/net/udp and the processes' sockets.
def port_holders(port):
    inodes = set()
    for table in ("/proc/net/udp", "/proc/net/udp6"):
        try:
            with open(table) as f:
                next(f)
                for line in f:
                    fields = line.split()
                    if int(fields[1].split(":")[1], 16) == port:
                        inodes.add(fields[9])
        except (OSError, StopIteration, IndexError, ValueError):
            continue
    holders = []
    if not inodes:
        return holders
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        fds = os.path.join("/proc", entry, "fd")
        try:
            links = [os.readlink(os.path.join(fds, fd)) for fd in os.listdir(fds)]
        except OSError:
            continue
        if any(link.startswith("socket:[") and link[8:-1] in inodes for link in links):
            process = process_of(entry)
            if process:
                holders.append((int(entry), process[1], process[2]))
    return holders


def listen(port, seconds):
    """Datagrams that arrive on 127.0.0.1:port, or None when the port is taken."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        s.bind(("127.0.0.1", port))
    except OSError:
        s.close()
        return None
    s.settimeout(0.2)
    count, last = 0, None
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            data = s.recv(2048)
        except socket.timeout:
            continue
        count += 1
        last = data
    s.close()
    return count, last


def status(target):
    target.check_prefix()
    installed = Installed(target.prefix)
    say("Prefix: %s (%s)" % (target.label, prefix_arch(target.prefix)))
    if not installed.present:
        say("Aurivex: not installed. aurivex install puts it in.")
        return 1
    say("Aurivex: installed in %s; the %s programs serve (service %s)" % (
        installed.location, installed.build or "?", "registered" if installed.service else
        "NOT registered: run aurivex install again"))
    running = publisher_running(target.prefix)
    say("Publisher: %s" % ("runs now" if running else
                           "not running (it starts with the game, with any program of this prefix)"))
    port = installed.port
    result = listen(port, 2.0)
    if result is not None:
        count, last = result
        if count:
            import struct
            pose = ""
            if last is not None and len(last) == 48:
                x, y, z, yaw, pitch, roll = struct.unpack("<6d", last)
                pose = ": x %.1f y %.1f z %.1f cm, yaw %.1f pitch %.1f roll %.1f degrees" % (
                    x, y, z, yaw, pitch, roll)
            say("UDP %d: %d datagrams in 2 s%s." % (port, count, pose))
        else:
            say("UDP %d: nothing arrives. Start the tracker, with its Output \"UDP over network\" to 127.0.0.1, "
                "port %d." % (port, port))
    else:
        holders = port_holders(port)
        ours = [h for h in holders if h[2] and _same(h[2], target.prefix)]
        if ours:
            say("UDP %d: held by this prefix's Aurivex, which reads the tracker." % port)
        elif holders:
            for pid, line, prefix in holders:
                if prefix:
                    say("UDP %d: held by %s (process %d) in another prefix, %s. Only one program can read a "
                        "port: quit the game in that prefix, or give this prefix another port (aurivex install "
                        "PREFIX --port %d) and the tracker a second output to it." % (port, line, pid, prefix,
                                                                                   port + 1))
                else:
                    say("UDP %d: held by %s (process %d), not by Aurivex. If that is opentrack with a UDP input, "
                        "choose its tracker input instead and its Output \"UDP over network\" to 127.0.0.1, "
                        "port %d; otherwise quit it." % (port, line, pid, port))
        else:
            say("UDP %d: held by a program this user cannot see; quit it, or choose another port." % port)
    log = log_path(target.prefix, installed)
    if log and os.path.exists(log):
        with open(log, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        say("Log (%s), last lines:" % log)
        for line in lines[-12:]:
            say("  " + line)
    else:
        say("Log: none yet (the publisher writes %s when it starts)." % (log or "service.log"))
    return 0


def run_wrapper(command, port=None):
    """Steam's launch options: installs into the game's prefix when Aurivex is
    not there yet, then becomes the game's own command."""
    if not command:
        raise Failure("run needs the game's command after --: in Steam's launch options, "
                      "aurivex run -- %command%")
    data = os.environ.get("STEAM_COMPAT_DATA_PATH")
    prefix = os.path.join(data, "pfx") if data else os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
    try:
        if os.path.isfile(os.path.join(prefix, "system.reg")) and not Installed(prefix).present:
            if data:
                proton = next((os.path.dirname(a) for a in command if os.path.basename(a) == "proton"), None)
                if not proton:
                    paths = os.environ.get("STEAM_COMPAT_TOOL_PATHS", "").split(":")
                    proton = next((p for p in paths if os.path.isfile(os.path.join(p, "proton"))), None)
                if not proton:
                    raise Failure("the game's command names no Proton")
                root = os.environ.get("STEAM_COMPAT_CLIENT_INSTALL_PATH", "")
                target = Target(prefix, prefix, proton=proton, game=Game(root, "", "", data))
            else:
                # Lutris's command prefix comes before its Wine.
                first = os.path.basename(command[0])
                target = plain_target(prefix, command[0] if first.startswith("wine") else None)
            install(target, None, port)
        elif not os.path.isfile(os.path.join(prefix, "system.reg")):
            print("aurivex: %s has no prefix yet; Aurivex goes in at the next start." % prefix, file=sys.stderr)
    except Failure as e:
        print("aurivex: not installed (%s); the game starts without it." % e, file=sys.stderr)
    sys.stdout.flush()
    os.execvp(command[0], command)


USAGE = """usage:
  aurivex install PREFIX [--npclient DIR] [--port N] [--wine WINE]
  aurivex install --steam APPID [--npclient DIR] [--port N]
  aurivex list
  aurivex status [PREFIX | --steam APPID] [--wine WINE]
  aurivex uninstall PREFIX | --steam APPID [--wine WINE]
  aurivex run [--port N] -- COMMAND...   (Steam's launch options: aurivex run -- %command%)"""


def parse(args):
    options = {"prefix": None, "steam": None, "npclient": None, "wine": None, "port": None}
    i = 0
    while i < len(args):
        a = args[i]
        if a in ("--steam", "--npclient", "--wine", "--port"):
            if i + 1 >= len(args):
                raise Failure("%s needs a value.\n%s" % (a, USAGE))
            options[a[2:]] = args[i + 1]
            i += 2
        elif a.startswith("-"):
            raise Failure("unknown option %s.\n%s" % (a, USAGE))
        elif options["prefix"] is None:
            options["prefix"] = a
            i += 1
        else:
            raise Failure("one prefix only.\n%s" % USAGE)
    if options["port"] is not None:
        if not options["port"].isdigit() or not 1 <= int(options["port"]) <= 65535:
            raise Failure("--port takes a UDP port, 1 to 65535 (the tracker's output sends to it).")
        options["port"] = int(options["port"])
    if options["prefix"] and options["steam"]:
        raise Failure("give a PREFIX or --steam APPID, not both.\n%s" % USAGE)
    return options


def target_of(options, default_prefix=False):
    if options["steam"]:
        return steam_target(options["steam"])
    prefix = options["prefix"]
    if not prefix:
        if not default_prefix:
            raise Failure("give a PREFIX or --steam APPID.\n%s" % USAGE)
        prefix = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
    return plain_target(prefix, options["wine"])


def main(argv):
    if not argv or argv[0] in ("-h", "--help", "help"):
        say(USAGE)
        return 0 if argv else 2
    cmd, rest = argv[0], argv[1:]
    try:
        if cmd == "run":
            if "--" not in rest:
                raise Failure("run needs the game's command after --: in Steam's launch options, "
                              "aurivex run -- %command%")
            cut = rest.index("--")
            return run_wrapper(rest[cut + 1:], parse(rest[:cut])["port"])
        options = parse(rest)
        if cmd == "install":
            return install(target_of(options), options["npclient"], options["port"])
        if cmd == "uninstall":
            return uninstall(target_of(options))
        if cmd == "status":
            return status(target_of(options, default_prefix=True))
        if cmd == "list":
            return list_games()
        raise Failure("unknown command %s.\n%s" % (cmd, USAGE))
    except Failure as e:
        print("Error: %s" % e, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
