#!/usr/bin/env python3
"""The Linux command against real Wine prefixes that the tests make, the
real setup program and the real games' client libraries, with the native
tree's Linux sender playing the tracker on 127.0.0.1.

  linux_test.py CLASS     runs one group (one ctest each), e.g. Prefixes

Environment (ctest sets it): AURX_BUILD_DIR (the x64 tree, with the setup
program), AURX_X86_BUILD_DIR, AURX_NATIVE_SENDER, AURX_LINUX_WORK (a folder
of its own for each group).
"""

import glob
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, SOURCE)
import aurivex  # noqa: E402  (the command's own readers, for the checks)

BUILD = os.environ.get("AURX_BUILD_DIR", "")
X86_BUILD = os.environ.get("AURX_X86_BUILD_DIR", "")
SENDER = os.environ.get("AURX_NATIVE_SENDER", "")
WORK = os.environ.get("AURX_LINUX_WORK", "/tmp/aurivex-linux-test")
GAME64 = os.path.join(BUILD, "bin", "FreeTrackGame.exe")
GAME32 = os.path.join(X86_BUILD, "bin", "FreeTrackGame.exe")
# The sender's pose: x y z cm, yaw pitch roll degrees; what a game reads.
POSE = ["1", "2", "3", "10", "20", "30"]
SEEN = {"yaw": -0.174533, "pitch": -0.349066, "roll": 0.523599, "x": 10.0, "y": 20.0, "z": 30.0}
README = os.path.join(os.path.dirname(SOURCE), "README.md")


def readme_commands():
    """The sh block of the README's Linux quick start, line by line."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    section = text.split("\n## Linux: Wine and Proton games\n", 1)[1].split("\n## ", 1)[0]
    block = re.search(r"```sh\n(.*?)```", section, re.S).group(1)
    return [line.strip() for line in block.splitlines() if line.strip()]


# The Steam game that has a prefix is the README's.
APPID = re.search(r"--steam (\d+)", " ".join(readme_commands())).group(1)
# Wine rewrites these at a session start (the display adapters, the network
# cards, the host's fonts and its cache of them): they say nothing about us.
WINE_CHURN = ("system\\currentcontrolset\\control\\class\\",
              "software\\microsoft\\windows nt\\currentversion\\networkcards",
              "software\\microsoft\\windows nt\\currentversion\\fonts",
              "software\\microsoft\\windows\\currentversion\\fonts",
              "software\\wine\\fonts")


def free_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def stage_command(folder):
    """dist/linux as build.sh makes it: the command and the setup program."""
    os.makedirs(folder, exist_ok=True)
    shutil.copy(os.path.join(SOURCE, "aurivex.py"), os.path.join(folder, "aurivex"))
    os.chmod(os.path.join(folder, "aurivex"), 0o755)
    setups = glob.glob(os.path.join(BUILD, "Aurivex-*-setup.exe"))
    assert setups, "no setup program in %s: build the package target" % BUILD
    shutil.copy(setups[0], folder)
    return os.path.join(folder, "aurivex")


def wine_env(prefix, **extra):
    env = dict(os.environ)
    env.update({"WINEPREFIX": prefix, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d"})
    env.update(extra)
    return env


def make_prefix(prefix, arch):
    """A fresh prefix, as a user's new one (about 20 to 40 s)."""
    shutil.rmtree(prefix, ignore_errors=True)
    os.makedirs(os.path.dirname(prefix), exist_ok=True)
    env = wine_env(prefix, WINEARCH=arch)
    subprocess.run(["wineboot", "-i"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300, check=True)
    assert aurivex.wait_session_end(prefix, 120), "the new prefix's session did not end"


def make_prefixes(pairs):
    """Several prefixes at once: their creation is the slowest step."""
    errors = []

    def one(prefix, arch):
        try:
            make_prefix(prefix, arch)
        except Exception as e:  # reported below, in the test's thread
            errors.append("%s: %s" % (prefix, e))

    threads = [threading.Thread(target=one, args=pair) for pair in pairs]
    for t in threads:
        t.start()
    for t in threads:
        t.join(400)
    assert not errors, errors


def remove_prefixes(prefixes):
    """A prefix takes about a gigabyte: none is left behind."""
    for prefix in prefixes:
        aurivex.wait_session_end(prefix, 60)
        shutil.rmtree(prefix, ignore_errors=True)


def snapshot(prefix):
    """The prefix's registry (without Wine's own per-session values) and its files."""
    keys = {}
    for name in ("user.reg", "system.reg", "userdef.reg"):
        for key, values in aurivex.read_reg(os.path.join(prefix, name)).items():
            if not key.startswith(WINE_CHURN):
                keys[name + ":" + key] = values
    files = set()
    for folder, dirs, names in os.walk(prefix):
        for n in dirs + names:
            files.add(os.path.relpath(os.path.join(folder, n), prefix))
    return keys, files


def differences(before, after):
    out = []
    for key in sorted(set(before[0]) | set(after[0])):
        if key not in before[0] or key not in after[0]:
            out.append("registry %s %s" % (key, "gone" if key in before[0] else "added"))
            continue
        a, b = before[0][key], after[0][key]
        for name in sorted(set(a) | set(b)):
            if a.get(name) != b.get(name):
                out.append("registry %s, %s: %r -> %r" % (key, name or "@", a.get(name), b.get(name)))
    out += ["file %s %s" % (f, "gone" if f in before[1] else "added") for f in sorted(before[1] ^ after[1])]
    return out


class Sender:
    """udp_native_sender sending the pose for at most 40 s, ended at the end."""

    def __init__(self, port):
        self.process = subprocess.Popen([SENDER, str(port), "8000"] + POSE + ["5"], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.process.kill()
        self.process.wait(10)


class Case(unittest.TestCase):
    command = None
    maxDiff = None

    def aurivex(self, *args, env=None, timeout=600):
        done = subprocess.run([self.command] + list(args), env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=timeout)
        text = done.stdout.decode("utf-8", "replace")
        print("$ aurivex %s\n%s(exit code %d)" % (" ".join(args), text, done.returncode), flush=True)
        return done.returncode, text

    def play(self, game, env, argv=None, ms=6000):
        """Runs a FreeTrack game as a launcher does and reads its verdict."""
        argv = argv or ["wine", game]
        out = os.path.join(WORK, "game.out")
        with open(out, "wb") as f:
            subprocess.run(argv + [str(ms)], env=env, stdin=subprocess.DEVNULL, stdout=f, stderr=subprocess.DEVNULL,
                           timeout=120)
        with open(out, encoding="utf-8", errors="replace") as f:
            text = f.read()
        print("game: " + text.strip(), flush=True)
        return text

    def assert_pose(self, text):
        m = re.search(r"frames=(\d+)", text)
        self.assertTrue(m and int(m.group(1)) >= 1, "the game read no pose: " + text)
        for name, value in SEEN.items():
            got = float(re.search(r"\b%s=(-?[\d.]+)" % name, text).group(1))
            self.assertAlmostEqual(got, value, places=3, msg=name)

    def assert_nothing_left(self, prefix):
        """When the last program ends, the session ends: no publisher, no server."""
        if not aurivex.wait_session_end(prefix, 30):
            self.fail("still running in %s: %s" % (prefix, aurivex.prefix_processes(prefix)))


class Prefixes(Case):
    """Fresh win64 and win32 prefixes: installed, played, faults, taken out."""

    @classmethod
    def setUpClass(cls):
        cls.command = stage_command(os.path.join(WORK, "dist"))
        cls.p64 = os.path.join(WORK, "win64")
        cls.p32 = os.path.join(WORK, "win32")
        make_prefixes([(cls.p64, "win64"), (cls.p32, "win32")])
        cls.before64, cls.before32 = snapshot(cls.p64), snapshot(cls.p32)
        cls.port = free_port()

    @classmethod
    def tearDownClass(cls):
        remove_prefixes([cls.p64, cls.p32])

    def test_prefixes(self):
        with self.subTest("install, twice, says which build serves"):
            code, text = self.aurivex("install", self.p64, "--port", str(self.port))
            self.assertEqual(code, 0, text)
            self.assertIn("win64 prefix: the x64 programs", text)
            once = snapshot(self.p64)
            # A service turned to "on demand" meanwhile is mended by the second.
            subprocess.run(["wine", "reg", "add", "HKLM\\" + aurivex.SERVICE_KEY, "/v", "Start", "/t", "REG_DWORD",
                            "/d", "3", "/f"], env=wine_env(self.p64), stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, check=True, timeout=120)
            self.assert_nothing_left(self.p64)
            # That session started the publisher, whose log is no install's.
            os.remove(aurivex.log_path(self.p64, aurivex.Installed(self.p64)))
            code, text = self.aurivex("install", self.p64, "--port", str(self.port))
            self.assertEqual(code, 0, text)
            self.assertIn("win64 prefix: the x64 programs", text)
            self.assertEqual(differences(once, snapshot(self.p64)), [])
            code, text = self.aurivex("install", self.p32, "--port", str(self.port))
            self.assertEqual(code, 0, text)
            self.assertIn("win32 prefix: the x86 programs", text)
            self.assertIn("port %d" % self.port, text)

        with self.subTest("a game started with plain wine reads the sender's poses"):
            with Sender(self.port):
                self.assert_pose(self.play(GAME64, wine_env(self.p64)))
                self.assert_nothing_left(self.p64)
                self.assert_pose(self.play(GAME32, wine_env(self.p64)))
                self.assert_nothing_left(self.p64)
                self.assert_pose(self.play(GAME32, wine_env(self.p32)))
                self.assert_nothing_left(self.p32)
            log = aurivex.log_path(self.p32, aurivex.Installed(self.p32))
            code, text = self.aurivex("status", self.p32)
            self.assertIn("the x86 programs serve", text)
            self.assertIn("Publishing the HMD to FreeTrack games", text)
            self.assertIn("Publisher: not running", text)
            self.assertIn(log, text)

        with self.subTest("status: the sender on another port, then the port held"):
            with Sender(self.port + 1):
                code, text = self.aurivex("status", self.p64)
            self.assertIn("UDP %d: nothing arrives" % self.port, text)
            with Sender(self.port):
                code, text = self.aurivex("status", self.p64)
            self.assertRegex(text, r"UDP %d: \d+ datagrams in 2 s: x 1.0 y 2.0 z 3.0 cm, yaw 10.0" % self.port)
            held = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            held.bind(("127.0.0.1", self.port))
            try:
                code, text = self.aurivex("status", self.p64)
            finally:
                held.close()
            self.assertIn("UDP %d: held by" % self.port, text)
            self.assertIn("(process %d), not by Aurivex" % os.getpid(), text)

        with self.subTest("a second prefix while the first one's Udp holds the port"):
            before_game = snapshot(self.p64)
            game = subprocess.Popen(["wine", GAME64, "15000"], env=wine_env(self.p64), stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                deadline = time.monotonic() + 30
                while time.monotonic() < deadline and not aurivex.port_holders(self.port):
                    time.sleep(0.1)
                code, text = self.aurivex("status", self.p32)
                self.assertIn("in another prefix, %s" % self.p64, text)
                self.assertIn("--port %d" % (self.port + 1), text)
                code, text = self.aurivex("status", self.p64)
                self.assertIn("Publisher: runs now", text)
                self.assertIn("held by this prefix's Aurivex", text)

                # A prefix in use: nothing changes.
                code, text = self.aurivex("uninstall", self.p64)
                self.assertEqual(code, 1)
                self.assertIn("is in use", text)
                self.assertIn("nothing was changed", text)

                # The service's stop request ends the publisher's loop; by
                # hand, Aurxconf service only says what it is for.
                exe = os.path.join(os.path.dirname(aurivex.log_path(self.p64, aurivex.Installed(self.p64))),
                                   "Aurxconf.exe")
                by_hand = subprocess.run(["wine", exe, "service"], env=wine_env(self.p64), stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
                self.assertEqual(by_hand.returncode, 2)
                self.assertIn(b"runs only as a prefix's service", by_hand.stdout)
                subprocess.run(["wine", "sc", "stop", aurivex.SERVICE], env=wine_env(self.p64),
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=120)
                log = aurivex.log_path(self.p64, aurivex.Installed(self.p64))
                deadline = time.monotonic() + 30
                while time.monotonic() < deadline and "Stopped after" not in open(log).read():
                    time.sleep(0.1)
                self.assertIn("Stopped after", open(log).read())
            finally:
                game.kill()
                game.wait(30)
            self.assert_nothing_left(self.p64)
            self.assertEqual(differences(before_game, snapshot(self.p64)), [])

        with self.subTest("uninstall leaves the prefixes as they were; again, it changes nothing"):
            for prefix, before in ((self.p64, self.before64), (self.p32, self.before32)):
                code, text = self.aurivex("uninstall", prefix)
                self.assertEqual(code, 0, text)
                self.assertEqual(differences(before, snapshot(prefix)), [])
                code, text = self.aurivex("uninstall", prefix)
                self.assertEqual(code, 0, text)
                self.assertIn("not installed", text)
                self.assertEqual(differences(before, snapshot(prefix)), [])

        with self.subTest("an NPClient folder is registered and taken back"):
            npclient = os.path.join(WORK, "opentrack")
            shutil.rmtree(npclient, ignore_errors=True)
            os.makedirs(npclient)
            code, text = self.aurivex("install", self.p32, "--npclient", npclient)
            self.assertEqual(code, 1)
            self.assertIn("holds neither NPClient.dll nor NPClient64.dll", text)
            self.assertEqual(differences(self.before32, snapshot(self.p32)), [])
            open(os.path.join(npclient, "NPClient.dll"), "wb").close()
            code, text = self.aurivex("install", self.p32, "--npclient", npclient)
            self.assertEqual(code, 0, text)
            user = aurivex.read_reg(os.path.join(self.p32, "user.reg"))
            self.assertEqual(user[aurivex.NPCLIENT_KEY.lower()]["path"], aurivex.windows_path(npclient) + "\\")
            code, text = self.aurivex("uninstall", self.p32)
            self.assertEqual(code, 0, text)
            self.assertEqual(differences(self.before32, snapshot(self.p32)), [])

        with self.subTest("the launch wrapper before plain wine, as Lutris's command prefix"):
            with Sender(self.port):
                text = self.play(GAME32, wine_env(self.p32), [self.command, "run", "--port", str(self.port), "--",
                                                              "wine", GAME32])
            self.assertIn("win32 prefix: the x86 programs", text)
            self.assert_pose(text)
            self.assert_nothing_left(self.p32)
            code, text = self.aurivex("uninstall", self.p32)
            self.assertEqual(differences(self.before32, snapshot(self.p32)), [])


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def steam_tree(root, library, proton):
    """A Steam install as real Steam leaves it: two library folders, a game
    started once with Proton (APPID, in the second one) and one never
    started (200, in the first)."""
    write(os.path.join(root, "steamapps", "libraryfolders.vdf"), """"libraryfolders"
{
	"0"
	{
		"path"		"%s"
		"label"		""
		"apps"
		{
			"200"		"1000"
		}
	}
	"1"
	{
		"path"		"%s"
		"apps"
		{
			"%s"		"2000"
		}
	}
}
""" % (root, library, APPID))
    write(os.path.join(root, "steamapps", "appmanifest_200.acf"),
          '"AppState"\n{\n\t"appid"\t\t"200"\n\t"name"\t\t"Never Started"\n\t"installdir"\t\t"Never"\n}\n')
    write(os.path.join(library, "steamapps", "appmanifest_%s.acf" % APPID),
          '"AppState"\n{\n\t"appid"\t\t"%s"\n\t"name"\t\t"Head Game"\n\t"installdir"\t\t"Head"\n}\n' % APPID)
    write(os.path.join(root, "config", "config.vdf"), """"InstallConfigStore"
{
	"Software"
	{
		"Valve"
		{
			"Steam"
			{
				"CompatToolMapping"
				{
					"%s"
					{
						"name"		"proton_9"
						"config"		""
						"priority"		"250"
					}
				}
			}
		}
	}
}
""" % APPID)
    os.makedirs(proton, exist_ok=True)
    shutil.copy(os.path.join(HERE, "proton_standin.sh"), os.path.join(proton, "proton"))
    os.chmod(os.path.join(proton, "proton"), 0o755)
    write(os.path.join(proton, "version"), "1700000000 proton-9.0-100\n")


class Steam(Case):
    """A made-up Steam tree with a Proton stand-in, in its native and its
    Flatpak layout."""

    @classmethod
    def setUpClass(cls):
        cls.command = stage_command(os.path.join(WORK, "dist"))
        cls.home = os.path.join(WORK, "home")
        shutil.rmtree(cls.home, ignore_errors=True)
        cls.root = os.path.join(cls.home, ".local", "share", "Steam")
        cls.library = os.path.join(WORK, "library2")
        cls.proton = os.path.join(cls.root, "steamapps", "common", "Proton 9.0")
        steam_tree(cls.root, cls.library, cls.proton)
        cls.compatdata = os.path.join(cls.library, "steamapps", "compatdata", APPID)
        make_prefix(os.path.join(cls.compatdata, "pfx"), "win64")
        # What Proton writes at each start of the game.
        write(os.path.join(cls.compatdata, "version"), "9.0-100\n")
        write(os.path.join(cls.compatdata, "config_info"), "9.0-100\n%s/files/share/fonts/\n%s/files/lib/\n" % (
            cls.proton, cls.proton))
        cls.before = snapshot(os.path.join(cls.compatdata, "pfx"))
        cls.port = free_port()

    @classmethod
    def tearDownClass(cls):
        remove_prefixes([os.path.join(cls.compatdata, "pfx")])
        shutil.rmtree(cls.home, ignore_errors=True)
        shutil.rmtree(cls.library, ignore_errors=True)

    def env(self, **extra):
        env = dict(os.environ, HOME=self.home, WINEDEBUG="-all", WINEDLLOVERRIDES="winemenubuilder.exe=d")
        env.pop("WINEPREFIX", None)
        env.update(extra)
        return env

    def test_steam(self):
        prefix = os.path.join(self.compatdata, "pfx")
        with self.subTest("list: both games, one without a prefix"):
            code, text = self.aurivex("list", env=self.env())
            self.assertEqual(code, 0, text)
            self.assertRegex(text, APPID + r"\s+Head Game\s+9.0-100, no Aurivex")
            self.assertRegex(text, r"200\s+Never Started\s+no prefix yet: start it once in Steam")

        with self.subTest("a game without a prefix, an unknown one"):
            code, text = self.aurivex("install", "--steam", "200", env=self.env())
            self.assertEqual(code, 1)
            self.assertIn("Never Started (200) has no Proton prefix yet: start it once in Steam", text)
            code, text = self.aurivex("install", "--steam", "300", env=self.env())
            self.assertEqual(code, 1)
            self.assertIn("Steam has no game 300", text)

        with self.subTest("install --steam through Proton, status --steam"):
            code, text = self.aurivex("install", "--steam", APPID, "--port", str(self.port), env=self.env())
            self.assertEqual(code, 0, text)
            self.assertIn("Head Game (%s)" % APPID, text)
            code, text = self.aurivex("list", env=self.env())
            self.assertRegex(text, APPID + r"\s+Head Game\s+9.0-100, Aurivex installed \(x64\)")
            with Sender(self.port):
                code, text = self.aurivex("status", "--steam", APPID, env=self.env())
                self.assertIn("the x64 programs serve", text)
                self.assertRegex(text, r"UDP %d: \d+ datagrams" % self.port)
                game_env = self.env(STEAM_COMPAT_DATA_PATH=self.compatdata, STEAM_COMPAT_CLIENT_INSTALL_PATH=self.root)
                self.assert_pose(self.play(GAME64, game_env, [os.path.join(self.proton, "proton"),
                                                              "waitforexitandrun", GAME64]))
            self.assert_nothing_left(prefix)
            code, text = self.aurivex("uninstall", "--steam", APPID, env=self.env())
            self.assertEqual(code, 0, text)
            self.assertEqual(differences(self.before, snapshot(prefix)), [])

        # The same Steam as a Flatpak: the tree moves into the Flatpak's home.
        flatpak = os.path.join(self.home, ".var", "app", "com.valvesoftware.Steam", ".local", "share", "Steam")
        os.makedirs(os.path.dirname(flatpak), exist_ok=True)
        os.rename(self.root, flatpak)
        root, proton = flatpak, os.path.join(flatpak, "steamapps", "common", "Proton 9.0")
        write(os.path.join(root, "steamapps", "libraryfolders.vdf"),
              open(os.path.join(root, "steamapps", "libraryfolders.vdf")).read().replace(self.root, root))
        write(os.path.join(self.compatdata, "config_info"),
              "9.0-100\n%s/files/share/fonts/\n" % proton)

        with self.subTest("Flatpak: list, and the launch wrapper installs and starts the game"):
            code, text = self.aurivex("list", env=self.env())
            self.assertIn("Steam: %s" % root, text)
            self.assertRegex(text, APPID + r"\s+Head Game\s+9.0-100, no Aurivex")
            game_env = self.env(STEAM_COMPAT_DATA_PATH=self.compatdata, STEAM_COMPAT_CLIENT_INSTALL_PATH=root)
            with Sender(self.port):
                text = self.play(GAME64, game_env, [self.command, "run", "--port", str(self.port), "--",
                                                    os.path.join(proton, "proton"), "waitforexitandrun", GAME64])
            self.assertTrue(aurivex.Installed(prefix).present)
            self.assert_pose(text)
            self.assert_nothing_left(prefix)
            code, text = self.aurivex("uninstall", "--steam", APPID, env=self.env())
            self.assertEqual(code, 0, text)
            self.assertEqual(differences(self.before, snapshot(prefix)), [])


    def test_steam_readme(self):
        """The README's Linux commands, in order, from a copy of the tree's
        dist/linux, while a tracker sends to port 4242 (after test_steam: the
        Flatpak layout, Aurivex out again)."""
        prefix = os.path.join(self.compatdata, "pfx")
        top = os.path.join(WORK, "readme")
        stage_command(os.path.join(top, "dist", "linux"))
        cwd = top
        with Sender(aurivex.DEFAULT_PORT):
            for line in readme_commands():
                with self.subTest(line=line):
                    if line.startswith("cd "):
                        cwd = os.path.join(cwd, line[3:])
                        self.assertTrue(os.path.isdir(cwd), line)
                        continue
                    done = subprocess.run(["sh", "-c", line], cwd=cwd, env=self.env(), stdin=subprocess.DEVNULL,
                                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
                    text = done.stdout.decode("utf-8", "replace")
                    print("$ %s\n%s" % (line, text), flush=True)
                    self.assertEqual(done.returncode, 0, text)
                    self.assertNotIn("Error:", text)
                    if " status " in line:
                        self.assertIn("UDP %d:" % aurivex.DEFAULT_PORT, text)
        self.assertTrue(aurivex.Installed(prefix).present)
        code, text = self.aurivex("uninstall", "--steam", APPID, env=self.env())
        self.assertEqual(code, 0, text)
        self.assertEqual(differences(self.before, snapshot(prefix)), [])


class Faults(Case):
    """Bad input that needs no Wine session: a clear message, nothing changed."""

    @classmethod
    def setUpClass(cls):
        cls.command = stage_command(os.path.join(WORK, "dist"))

    def test_faults(self):
        home = os.path.join(WORK, "home")
        shutil.rmtree(home, ignore_errors=True)
        fake = os.path.join(WORK, "fake-prefix")
        for n in ("drive_c",):
            os.makedirs(os.path.join(fake, n), exist_ok=True)
        for n in ("system.reg", "user.reg"):
            write(os.path.join(fake, n), "WINE REGISTRY Version 2\n")
        failing = os.path.join(WORK, "failing-wine")
        write(failing, "#!/bin/sh\necho 'wine: could not load kernel32.dll' >&2\nexit 1\n")
        os.chmod(failing, 0o755)
        env = dict(os.environ, HOME=home)
        cases = [
            (["install", os.path.join(WORK, "missing")], "is not a folder"),
            (["install", WORK], "is not a Wine prefix (no system.reg or user.reg or drive_c in it)"),
            (["install", fake, "--wine", os.path.join(WORK, "no-wine")], "is missing or not a program"),
            (["install", fake, "--wine", "no-such-wine"], "no Wine: no-such-wine is not on PATH"),
            (["install", fake, "--wine", failing], "fails to start in %s (exit code 1):\nwine: could not load" % fake),
            (["install", fake, "--port", "70000"], "--port takes a UDP port"),
            (["install", "--steam", APPID], "no Steam found"),
            (["install", "--steam", "abc"], "abc is not a Steam APPID"),
            (["frobnicate"], "unknown command frobnicate"),
            (["run", "--"], "run needs the game's command"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                code, text = self.aurivex(*args, env=env)
                self.assertEqual(code, 1, text)
                self.assertIn(message, text)
        self.assertEqual(sorted(os.listdir(fake)), ["drive_c", "system.reg", "user.reg"])

        # A damaged libraryfolders.vdf: each fault named with its line.
        root = os.path.join(home, ".steam", "steam")
        damaged = {
            '"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"/x"\n': "it ends inside a block",
            '"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path\n': "a quote opened on line 5 is never closed",
            '"libraryfolders"\n{\n}\n}\n': "line 4 closes a block that was never opened",
            '"libraryfolders"\n{\n\t"0"\n}\n': "\"0\" on line 3 has no value",
        }
        for text, message in damaged.items():
            with self.subTest(vdf=message):
                write(os.path.join(root, "steamapps", "libraryfolders.vdf"), text)
                for args in (["list"], ["install", "--steam", APPID]):
                    code, out = self.aurivex(*args, env=env)
                    self.assertEqual(code, 1, out)
                    self.assertIn("libraryfolders.vdf is damaged: " + message, out)
                    self.assertIn("start Steam once", out)


if __name__ == "__main__":
    group = sys.argv[1] if len(sys.argv) > 1 else None
    os.makedirs(WORK, exist_ok=True)
    suite = unittest.TestLoader().loadTestsFromName(group, sys.modules[__name__]) if group else None
    result = unittest.TextTestRunner(verbosity=2).run(suite or unittest.TestLoader().loadTestsFromModule(
        sys.modules[__name__]))
    sys.exit(0 if result.wasSuccessful() else 1)
