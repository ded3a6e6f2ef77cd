#!/usr/bin/python3
"""End-to-end flows of kestrune, driven through the accessibility tree and the keyboard.

    kestrune_e2e.py --kestrune BIN --sample-mac BIN --resources DIR --out DIR FLOW

Run it inside dbus-run-session (run-flow does). A failing flow leaves FLOW.png (the screen) and
FLOW.tree.txt (the accessibility tree of the program) in --out and names them.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from session import FlowFailure, Session, wait_for  # noqa: E402


def strings(resources, language):
    table = {}
    path = os.path.join(resources, f"{language}.lproj", "Localizable.strings")
    with open(path, encoding="utf-8") as source:
        for key, value in re.findall(r'^"([^"]+)"\s*=\s*"((?:[^"\\]|\\.)*)";', source.read(), re.M):
            table[key] = value.replace('\\"', '"')
    return table


class Flows:
    def __init__(self, session, resources):
        self.s = session
        self.en = strings(resources, "en")
        self.it = strings(resources, "it")

    def text(self, key, *values, table=None):
        text = (table or self.en)[key]
        for value in values:
            text = re.sub(r"%(\d\$)?[@d]", str(value), text, count=1)
        return text

    def check(self, condition, message):
        if not condition:
            raise FlowFailure(message)

    # --- steps shared by the flows ---------------------------------------------------------

    def button(self, name, root=None):
        return self.s.find("the button", root=root, role="push button", name=name)

    def return_on(self, button):
        """Return on a button once it has the focus (the step's default button takes it)."""
        wait_for(f"the focus on \"{button.name}\"", lambda: self.s.has_state(button, "focused")
                 or (self.s.focus(button) or True), timeout=10)
        self.s.press("Return")

    def press_button(self, name, root=None):
        self.s.do_action(self.button(name, root), "Press")

    def dismiss_onboarding(self):
        s = self.s
        self.return_on(self.button("Get Started", s.dialog("Welcome to Kestrune")))
        self.press_button("Not Now", s.dialog("Kestrune Reads with Your Rights"))
        self.return_on(self.button("Start Using Kestrune", s.dialog("You’re All Set")))
        wait_for("the onboarding to close", lambda: not s.dialogs())

    def start(self):
        self.s.launch()
        self.dismiss_onboarding()

    def app_list(self):
        def list_with(name):
            for node in self.s.find_all(role="list"):
                if any(child is not None and child.name == name for child in node):
                    return node
            return None
        return wait_for("the application list", lambda: list_with("Pulse Monitor"))

    def select_app(self, name, table=None):
        row = wait_for(f"the row of {name}",
                       lambda: next((c for c in self.app_list() if c is not None and c.name == name), None))
        self.s.do_action(row, "Toggle")
        wait_for(f"{name} selected", lambda: self.s.has_state(row, "selected"))
        return self.related_list(table)

    def related_list(self, table=None):
        section = (table or self.en)["relatedfiles.section.files"]
        return wait_for("the related files", lambda: next(
            (node for node in self.s.find_all(role="list")
             if any(c is not None and c.name == section for c in node)), None))

    def item_rows(self, listing):
        # Qt 6.4's AT-SPI bridge drops the checkable state the rows report; the toggle action,
        # which only a tickable row has, tells them apart.
        return [c for c in listing if c is not None and self.has_action(c, "Toggle")]

    def path_of(self, row):
        shown = row.description.split(", ")[1]
        if shown.startswith("~/"):
            return os.path.join(self.s.home, shown[2:])
        return self.s.root + shown

    def total(self):
        pattern = re.escape(self.en["relatedfiles.total"]).replace(re.escape("%@"), "(.+)")
        return wait_for("the total", lambda: next(
            (n.name for n in self.s.find_all(role="label") if re.fullmatch(pattern, n.name or "")), None))

    def open_confirmation(self, app_name):
        remove = self.button(self.en["relatedfiles.remove"])
        wait_for("Move to Trash enabled", lambda: self.s.has_state(remove, "enabled"))
        self.s.focus(remove)
        self.s.press("Return")
        return self.s.dialog(self.text("confirm.title", app_name))

    def ticked_paths(self, listing):
        return [self.path_of(r) for r in self.item_rows(listing) if self.s.has_state(r, "checked")]

    def expect_trash(self, expected):
        wait_for(f"exactly {len(expected)} items in the Trash",
                 lambda: self.s.trashed() == sorted(expected), timeout=30)

    # --- the flows --------------------------------------------------------------------------

    def onboarding(self):
        self.start()
        self.s.quit_app()
        self.s.launch()
        self.app_list()
        time.sleep(1.5)
        self.check(not self.s.dialogs(), f"a dialog came back: {[d.name for d in self.s.dialogs()]}")

    def related_files(self):
        self.start()
        listing = self.select_app("Quill Editor")
        rows = wait_for("checkable rows", lambda: self.item_rows(listing))
        bundle = next(c for c in listing if c.name == self.text("relatedfiles.appBundle", "Quill Editor"))
        self.check(not self.has_action(bundle, "Toggle"), "the bundle row can be ticked")
        for row in rows:
            self.check(row.description.startswith(row.name + ", "), f"no kind in \"{row.description}\"")
            self.check(os.path.lexists(self.path_of(row)), f"no such item: {row.description}")
        self.check(any(not self.s.has_state(r, "checked") for r in rows)
                   or all(self.s.has_state(r, "checked") for r in rows), "unreachable")

    def untick_total(self):
        self.start()
        listing = self.select_app("Quill Editor")
        ticked = wait_for("a ticked row", lambda: [r for r in self.item_rows(listing)
                                                   if self.s.has_state(r, "checked")])
        before = self.total()
        self.s.do_action(ticked[0], "Toggle")
        wait_for("the row unticked", lambda: not self.s.has_state(ticked[0], "checked"))
        wait_for("the total to change", lambda: self.total() != before)

    def keyboard_uninstall(self):
        self.start()
        name = "Quill Editor"
        listing = self.select_app(name)
        rows = wait_for("checkable rows", lambda: self.item_rows(listing))
        self.s.focus(listing)
        self.s.press("space")  # the first item row is the keyboard's from the first Tab
        wait_for("the first row toggled", lambda: any(not self.s.has_state(r, "checked") for r in rows))
        expected = self.ticked_paths(listing) + [os.path.join(self.s.root, "Applications", name + ".app")]
        self.open_confirmation(name)
        self.s.press("Return")
        self.expect_trash(expected)

    def cancel_and_escape(self):
        self.start()
        name = "Quill Editor"
        self.select_app(name)
        sheet = self.open_confirmation(name)
        self.s.focus(self.button(self.en["common.cancel"], sheet))
        self.s.press("Return")
        wait_for("the sheet to close", lambda: not self.s.dialogs())
        self.open_confirmation(name)
        self.s.press("Escape")
        wait_for("the sheet to close", lambda: not self.s.dialogs())
        time.sleep(1)
        self.check(self.s.trashed() == [], f"moved: {self.s.trashed()}")
        self.check(os.path.isdir(os.path.join(self.s.root, "Applications", name + ".app")), "the bundle moved")

    def running_app(self, name):
        binary = os.path.join(self.s.root, "Applications", name + ".app", "Contents", "MacOS", name)
        process = subprocess.Popen([binary], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.s.processes.append(process)
        time.sleep(0.5)
        self.start()
        self.select_app(name)
        remove = self.button(self.en["relatedfiles.remove"])
        wait_for("Move to Trash enabled", lambda: self.s.has_state(remove, "enabled"))
        self.s.focus(remove)
        self.s.press("Return")
        self.s.dialog(self.text("running.title", name))
        self.s.press("Return")  # "Quit and Continue" is the default
        return process

    def quit_and_continue(self):
        name = "Pulse Monitor"
        process = self.running_app(name)
        # The wait is busy while it lasts; an application that quits at once may end it unseen.
        waiting = self.text("running.waiting", name)
        confirm = self.text("confirm.title", name)
        seen = wait_for("the wait or the confirmation", lambda: self.s.find_all(role="progress bar", name=waiting)
                        or [d for d in self.s.dialogs() if d.name == confirm])
        if self.s.role(seen[0]) == "progress bar":
            self.check(self.s.has_state(seen[0], "busy"), "the wait is not busy")
        self.s.dialog(confirm)
        self.check(process.poll() is not None, "the application still runs")
        self.s.press("Return")
        self.expect_trash_containing(os.path.join(self.s.root, "Applications", name + ".app"))

    def expect_trash_containing(self, path):
        wait_for(f"{path} in the Trash", lambda: path in self.s.trashed(), timeout=30)

    def quit_refused(self):
        name = "Lockstep"
        process = self.running_app(name)
        # After the whole quit wait (8 s), which a loaded machine stretches.
        alert = self.s.dialog(self.text("running.quitFailed.title", name), timeout=45.0)
        self.check(alert.description == self.en["running.quitFailed.message"],
                   f"the alert says \"{alert.description}\"")
        self.check(process.poll() is None, "Lockstep quit after all")
        self.s.press("Escape")
        wait_for("the alert to close", lambda: not self.s.dialogs())
        self.check(self.s.trashed() == [], f"moved: {self.s.trashed()}")

    def leftovers(self):
        self.start()
        self.s.do_action(self.button(self.en["orphans.toolbar"]), "Press")
        sheet = self.s.dialog(self.en["orphans.title"])
        listing = wait_for("the leftovers", lambda: next(
            (n for n in self.s.find_all(root=sheet, role="list") if self.item_rows(n)), None))
        rows = self.item_rows(listing)
        self.check(not any(self.s.has_state(r, "checked") for r in rows), "leftovers come ticked")
        chosen = rows[:2]
        for row in chosen:
            self.s.do_action(row, "Toggle")
        expected = [self.path_of(r) for r in chosen]
        self.press_button(self.en["relatedfiles.remove"], sheet)
        self.s.dialog(self.en["orphans.done.title"])
        self.s.press("Return")
        self.expect_trash(expected)

    def language(self):
        self.start()
        italian = next(n for n in self.s.find_all(role="menu item", showing=False) if "Italiano" in n.name)
        self.s.do_action(italian, "Click" if self.has_action(italian, "Click") else "Press")
        for key in ("applist.refresh", "orphans.toolbar"):
            self.s.find(f"the Italian {key}", role="push button", name=self.it[key])
        self.select_app("Quill Editor", self.it)
        self.s.find("the Italian remove button", role="push button", name=self.it["relatedfiles.remove"])
        self.s.find("the Italian section", role="heading", name=self.it["relatedfiles.section.files"])

    def has_action(self, node, name):
        try:
            action = node.queryAction()
        except NotImplementedError:
            return False
        return any(action.getName(i).lower() == name.lower() for i in range(action.nActions))

    def about(self):
        self.start()
        item = next(n for n in self.s.find_all(role="menu item", showing=False) if n.name == self.en["about.menuItem"])
        for _ in range(3):
            self.s.do_action(item, "Click" if self.has_action(item, "Click") else "Press")
            time.sleep(0.3)
        title = self.en["about.window.title"]
        wait_for("the About window", lambda: self.about_windows(title))
        time.sleep(1)
        self.check(len(self.about_windows(title)) == 1, f"{len(self.about_windows(title))} About windows")

    def about_windows(self, title):
        return [n for n in self.s.app if n is not None and n.name == title and self.s.has_state(n, "showing")]


FLOWS = ["onboarding", "related_files", "untick_total", "keyboard_uninstall", "cancel_and_escape",
         "quit_and_continue", "quit_refused", "leftovers", "language", "about"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kestrune", required=True)
    parser.add_argument("--sample-mac", required=True)
    parser.add_argument("--resources", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--dump", action="store_true", help="print the tree at the end of the flow")
    parser.add_argument("flow", choices=FLOWS)
    arguments = parser.parse_args()
    os.makedirs(arguments.out, exist_ok=True)
    session = Session(arguments.kestrune, arguments.sample_mac, os.path.join(arguments.out, arguments.flow + ".work"))
    started = time.monotonic()
    try:
        session.start()
        getattr(Flows(session, arguments.resources), arguments.flow)()
        if arguments.dump:
            print(session.tree_text())
    except BaseException as failure:  # noqa: BLE001 - whatever ends a flow, the session goes
        screenshot = os.path.join(arguments.out, arguments.flow + ".png")
        tree = os.path.join(arguments.out, arguments.flow + ".tree.txt")
        try:
            session.screenshot(screenshot)
        except Exception as error:  # noqa: BLE001
            screenshot = f"(no screenshot: {error})"
        try:
            with open(tree, "w", encoding="utf-8") as out:
                out.write(session.tree_text() if getattr(session, "app", None) else "(no window)\n")
        except Exception as error:  # noqa: BLE001
            tree = f"(no tree: {error})"
        if not isinstance(failure, FlowFailure):
            traceback.print_exc()
        print(f"FAIL {arguments.flow} after {time.monotonic() - started:.1f} s: {failure!r}")
        print(f"  screenshot: {screenshot}")
        print(f"  accessibility tree: {tree}")
        session.stop()
        return 1
    session.stop()
    shutil.rmtree(session.work, ignore_errors=True)
    print(f"PASS {arguments.flow} in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
