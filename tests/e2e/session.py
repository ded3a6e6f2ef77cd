"""A desktop session for driving the real kestrune through its accessibility tree.

Xvfb with openbox on a free display, the AT-SPI bus of the D-Bus session this process runs in
(started under dbus-run-session), a freshly generated sample Mac, and kestrune on it with Qt's
AT-SPI bridge on. Input is the keyboard (xdotool) and the accessible actions; nothing is clicked
by coordinates.
"""

import os
import shutil
import signal
import subprocess
import time

A11Y_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


class FlowFailure(Exception):
    pass


def wait_for(what, probe, timeout=30.0, interval=0.1):
    """Polls `probe` until it returns something true; fails with `what` after `timeout` s."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = probe()
        except FlowFailure:
            raise
        except Exception:  # the tree changes under us while the window rebuilds
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise FlowFailure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


class Session:
    def __init__(self, kestrune, sample_mac_tool, work):
        self.kestrune = kestrune
        self.sample_mac_tool = sample_mac_tool
        self.work = work
        self.processes = []
        self.app_process = None
        self.pyatspi = None

    # --- set-up ---------------------------------------------------------------------------

    def start(self):
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.mac = os.path.join(self.work, "mac")
        subprocess.run([self.sample_mac_tool, "--max-file-bytes", "4096", self.mac], check=True,
                       stdout=subprocess.DEVNULL)
        self.root = os.path.join(self.mac, "root")
        self.home = os.path.join(self.mac, "home")
        self._start_display()
        self._start(["openbox", "--sm-disable"])
        self._start([A11Y_BUS_LAUNCHER, "--launch-immediately"])
        import pyatspi  # connects to the accessibility bus when imported
        self.pyatspi = pyatspi
        wait_for("the accessibility registry", lambda: pyatspi.Registry.getDesktop(0) is not None)

    def _start_display(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                                 "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.processes.append(xvfb)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise FlowFailure("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        os.environ["DISPLAY"] = self.display

    def _start(self, command, env=None):
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def environment(self, language=None):
        env = dict(os.environ)
        env.update({
            "KESTRUNE_ROOT": self.root,
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "LANGUAGE": language or "en",
        })
        # Debian's xcb platform plugin reads strings past their end in its event thread, which
        # strict string checks report; they stay on for Kestrune's own tests.
        options = [o for o in env.get("ASAN_OPTIONS", "").split(":") if o and not o.startswith("strict_string_checks")]
        env["ASAN_OPTIONS"] = ":".join(options + ["strict_string_checks=0"])
        return env

    def launch(self):
        """Starts kestrune and returns its application node once its window is in the tree."""
        self.app_process = subprocess.Popen([self.kestrune], env=self.environment(),
                                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.processes.append(self.app_process)
        pid = self.app_process.pid

        def application():
            if self.app_process.poll() is not None:
                raise FlowFailure(f"kestrune ended early: {self.app_process.stderr.read().decode()[-2000:]}")
            for node in self.pyatspi.Registry.getDesktop(0):
                if node is not None and node.get_process_id() == pid and node.childCount > 0:
                    return node
            return None

        self.app = wait_for("kestrune's window in the accessibility tree", application, timeout=60)
        return self.app

    def quit_app(self):
        if self.app_process and self.app_process.poll() is None:
            self.app_process.send_signal(signal.SIGTERM)
            try:
                self.app_process.wait(10)
            except subprocess.TimeoutExpired:
                self.app_process.kill()
                self.app_process.wait()
        self.app_process = None

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

    # --- reading the tree -----------------------------------------------------------------

    def role(self, node):
        return node.getRoleName()

    def states(self, node):
        names = set()
        state_set = node.getState()
        for state in state_set.getStates():
            names.add(self.pyatspi.stateToString(state) if hasattr(self.pyatspi, "stateToString")
                      else str(state).replace("STATE_", "").lower())
        return names

    def has_state(self, node, state):
        return node.getState().contains(getattr(self.pyatspi, "STATE_" + state.upper()))

    def walk(self, node, depth=0):
        yield node, depth
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is not None:
                yield from self.walk(child, depth + 1)

    def find_all(self, root=None, role=None, name=None, contains=None, showing=True):
        found = []
        for node, _ in self.walk(root or self.app):
            if role and self.role(node) != role:
                continue
            if name is not None and node.name != name:
                continue
            if contains is not None and contains not in (node.name or ""):
                continue
            if showing and not self.has_state(node, "showing"):
                continue
            found.append(node)
        return found

    def find(self, what="a control", **criteria):
        return wait_for(f"{what} {criteria}", lambda: (self.find_all(**criteria) or [None])[0])

    def absent(self, what="a control", timeout=20.0, **criteria):
        wait_for(f"{what} {criteria} to go", lambda: not self.find_all(**criteria), timeout=timeout)

    def dialogs(self):
        return [node for node in self.app if node is not None and self.role(node) in ("dialog", "alert")
                and self.has_state(node, "showing")]

    def dialog(self, name, timeout=30.0):
        return wait_for(f"the dialog \"{name}\"",
                        lambda: next((d for d in self.dialogs() if d.name == name), None), timeout=timeout)

    def tree_text(self, root=None):
        lines = []
        for node, depth in self.walk(root or self.app):
            states = sorted(s for s in ("checkable", "checked", "focused", "busy", "focusable", "enabled")
                            if self.has_state(node, s))
            description = f" — {node.description}" if node.description else ""
            lines.append(f"{'  ' * depth}[{self.role(node)}] \"{node.name}\"{description} {{{', '.join(states)}}}")
        return "\n".join(lines)

    # --- acting ---------------------------------------------------------------------------

    def press(self, *keys):
        for key in keys:
            subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)
            time.sleep(0.15)

    def do_action(self, node, name):
        action = node.queryAction()
        for index in range(action.nActions):
            if action.getName(index).lower() == name.lower():
                action.doAction(index)
                return
        names = [action.getName(i) for i in range(action.nActions)]
        raise FlowFailure(f"\"{node.name}\" has no action {name} (only {names})")

    def focus(self, node):
        if not node.queryComponent().grabFocus():
            self.do_action(node, "SetFocus")
        wait_for(f"the focus on \"{node.name}\"", lambda: self.has_state(node, "focused"), timeout=5)

    def screenshot(self, path):
        from PIL import ImageGrab
        ImageGrab.grab(xdisplay=self.display).save(path)

    # --- the sample Mac -------------------------------------------------------------------

    def trashed(self):
        """The original paths of everything in the home Trash, as trash-list reads them."""
        env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, ".local/share"))
        listing = subprocess.run(["trash-list"], env=env, capture_output=True, text=True).stdout
        # "2024-01-01 12:00:00 /path/with spaces"
        return sorted(line.split(" ", 2)[2] for line in listing.splitlines() if line.count(" ") >= 2)
