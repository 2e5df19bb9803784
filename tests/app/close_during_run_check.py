#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Closes the real parcelwick window in the middle of a run and checks what it left.

The program runs on its own X display (Xvfb) with a fresh settings store and
home folder, so its output folder is the fresh Desktop folder. It is driven
as a user drives it, with xdotool: the add-folder button, Return to accept
the proposed extension, the folder typed into the folder dialog, then the
start button. Once some files have appeared (the run is under way and not
done), the window is closed:

  --close signal  SIGTERM, as a session ending or `kill` sends it;
  --close window  the window manager's close request (WM_DELETE_WINDOW),
                  sent as a window manager sends it when the close box is
                  clicked (there is no window manager on the bare display).
  --close error-box
                  the same close request while the run shows an error box:
                  one message file is deleted after it was listed, and the
                  window is closed when the run reports it.

The program is held (SIGSTOP) while the close is sent, so the close lands
mid-run on a loaded machine too. Then: the program must end without
finishing the run, every file in the output
folder must be complete (byte for byte the attachment it is named after),
and nothing else may be there (no temporary, no file cut short).

Exit codes: 0 passed, 1 failed, 77 skipped (no Xvfb or xdotool).
"""
import argparse
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

MESSAGES = 1500
ATTEMPTS = 3
ATTACHMENT_BYTES = 48 * 1024
# The message deleted after the folder was listed, for --close error-box.
MISSING = 400


def attachment_bytes(index):
    """The unique content of message `index`'s attachment."""
    seed = f"attachment {index:05d} ".encode()
    return (seed * (ATTACHMENT_BYTES // len(seed) + 1))[:ATTACHMENT_BYTES]


def write_messages(folder):
    import base64
    os.makedirs(folder)
    for index in range(MESSAGES):
        body = base64.encodebytes(attachment_bytes(index)).replace(b"\n", b"\r\n")
        message = (b"From: sender@example.test\r\nSubject: message %05d\r\nMIME-Version: 1.0\r\n"
                   b"Content-Type: multipart/mixed; boundary=\"c\"\r\n\r\n--c\r\nContent-Type: text/plain\r\n\r\n"
                   b"See the attachment.\r\n--c\r\nContent-Type: application/octet-stream\r\n"
                   b"Content-Transfer-Encoding: base64\r\n"
                   b"Content-Disposition: attachment; filename=\"data%05d.bin\"\r\n\r\n" % (index, index))
        message += body + b"--c--\r\n"
        with open(os.path.join(folder, "m%05d.eml" % index), "wb") as f:
            f.write(message)


class RunEndedTooSoon(Exception):
    """The run ended before the close could be sent: no verdict, try again."""


def poll(condition, seconds, what):
    """Polls `condition` until it holds; fails the check at the deadline."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("gave up waiting for " + what)
        time.sleep(0.02)  # one poll step


class Display:
    """An Xvfb display of its own, stopped on exit."""

    def __init__(self):
        # -noreset: an X server resets when its last client leaves, and a
        # program connecting just then is refused (our probes are clients).
        # Away from the low numbers other tools on this machine take (and
        # may tear down); the next number when one is taken.
        first = 300 + os.getpid() % 400
        for number in range(first, first + 50):
            read_end, write_end = os.pipe()
            self.server = subprocess.Popen(["Xvfb", ":%d" % number, "-displayfd", str(write_end), "-screen", "0",
                                            "1024x768x24", "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            with os.fdopen(read_end) as f:
                ready = f.readline().strip()
            if ready and self.answers(":" + ready):
                self.name = ":" + ready
                return
            self.server.terminate()
            self.server.wait()
        raise AssertionError("Xvfb did not start")

    def answers(self, name):
        """True once a client can connect to the server (it may also have died)."""
        deadline = time.monotonic() + 10
        while self.server.poll() is None and time.monotonic() < deadline:
            probe = subprocess.run(["xdotool", "getdisplaygeometry"], env=dict(os.environ, DISPLAY=name),
                                   capture_output=True)
            if probe.returncode == 0:
                return True
            time.sleep(0.02)  # one poll step
        return False

    def stop(self):
        self.server.terminate()
        self.server.wait()


def xdotool(display, *args):
    return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display), capture_output=True,
                          text=True).stdout.split()


def send_close_request(display, window):
    """Sends WM_DELETE_WINDOW to `window` the way a window manager does."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise AssertionError("cannot open display " + display)
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    x11.XSendEvent(connection, window, 0, 0, ctypes.byref(event))
    x11.XFlush(connection)
    x11.XCloseDisplay(connection)


def describe_failure(display, app):
    """What was on the display when a step failed: the windows, a screenshot, the program's state."""
    names = [" ".join(xdotool(display.name, "getwindowname", w)) for w in
             xdotool(display.name, "search", "--onlyvisible", "--name", ".")]
    shot = os.path.join(tempfile.gettempdir(), "pw-close-failed-%d.xwd" % os.getpid())
    subprocess.run(["xwd", "-root", "-display", display.name, "-out", shot], capture_output=True)
    state = "running" if app.poll() is None else "ended with status %d" % app.returncode
    return "windows on the display: %s; screenshot in %s; the program is %s" % (names, shot, state)


def idle_watch(pid):
    """A condition that holds once the program was seen waiting for events in ten polls in a row."""
    waiting = []

    def idle():
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        waiting.append(state == "S")
        return len(waiting) >= 10 and all(waiting[-10:])
    return idle


def published(out):
    return [name for name in os.listdir(out)]


def check(program, close):
    work = tempfile.mkdtemp(prefix="pw-close-")
    display = None
    app = None
    try:
        home = os.path.join(work, "home")
        out = os.path.join(home, "Desktop")
        os.makedirs(out)
        messages = os.path.join(work, "messages")
        write_messages(messages)

        display = Display()
        env = dict(os.environ, DISPLAY=display.name, QT_QPA_PLATFORM="xcb", HOME=home,
                   XDG_CONFIG_HOME=os.path.join(work, "config"))
        env.pop("XDG_DESKTOP_DIR", None)
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)
        env["XDG_RUNTIME_DIR"] = runtime
        log = open(os.path.join(work, "stderr"), "wb")
        app = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=log)
        try:
            return drive_and_close(display, app, close, out, messages)
        except AssertionError as e:
            log.flush()
            with open(log.name, "rb") as f:
                errors = f.read()[-2000:].decode(errors="replace")
            raise AssertionError("%s (%s; its standard error ends: %s)" % (e, describe_failure(display, app), errors))
    finally:
        if app is not None and app.poll() is None:
            app.kill()
            app.wait()
        if display is not None:
            display.stop()
        shutil.rmtree(work, ignore_errors=True)


def drive_and_close(display, app, close, out, messages):
    """The user's steps, the close, and the checks of what was left."""
    window = int(poll(lambda: xdotool(display.name, "search", "--onlyvisible", "--name", "^Parcelwick$"),
                      30, "the window")[0])
    # The layout is fixed (in pixels: twips / 15); the buttons' centres.
    add_folder_button = (272 + 128, 183 + 13)
    start_button = (8 + 260, 311 + 13)

    def click(position):
        xdotool(display.name, "mousemove", "--window", str(window), str(position[0]), str(position[1]),
                "click", "1")

    def dialogs():
        return [w for w in xdotool(display.name, "search", "--onlyvisible", "--name", ".")
                if int(w) != window]

    click(add_folder_button)
    prompt = poll(dialogs, 20, "the extension prompt")[0]
    poll(lambda: xdotool(display.name, "getwindowfocus") == [prompt], 20, "the prompt to take the keys")
    xdotool(display.name, "key", "Return")  # the proposed extension "eml"
    folder_dialog = poll(lambda: xdotool(display.name, "search", "--onlyvisible", "--name", "select folder"), 20,
                         "the folder dialog")[0]
    poll(lambda: xdotool(display.name, "getwindowfocus") == [folder_dialog], 20, "the folder dialog to take the keys")
    xdotool(display.name, "type", "--delay", "5", messages)
    xdotool(display.name, "key", "Return")
    poll(lambda: not dialogs(), 30, "the folder dialog to close")
    poll(idle_watch(app.pid), 60, "the folder walk to end")

    if close == "error-box":
        os.remove(os.path.join(messages, "m%05d.eml" % MISSING))

    def error_box():
        return xdotool(display.name, "search", "--onlyvisible", "--name", "^Application Error$")

    # A start that finds the list still empty says "No files added."; the
    # user then dismisses the box and starts again.
    def started():
        if close == "error-box":
            if error_box():
                return True
            if published(out):
                return False  # under way: a box now is the error box, its title perhaps not yet set
        elif len(published(out)) >= 20:
            return True
        if dialogs():
            xdotool(display.name, "key", "Return")
            poll(lambda: not dialogs(), 20, "the message box to close")
            click(start_button)
        return False

    click(start_button)
    if close == "error-box":
        # The run waits for the box to be answered: it cannot run on meanwhile.
        poll(started, 120, "the error box of the deleted message")
    else:
        poll(started, 90, "the run to publish its first files")
    # Hold the program where it is, so the close lands in the middle of the
    # run however busy the machine is; it acts on the close once it goes on.
    os.kill(app.pid, signal.SIGSTOP)
    at_close = len(published(out))
    total = MESSAGES - 1 if close == "error-box" else MESSAGES  # files a whole run publishes
    if at_close >= total:
        os.kill(app.pid, signal.SIGCONT)
        raise RunEndedTooSoon("the run had ended before it could be held")
    if close != "error-box" and dialogs():
        raise AssertionError("a message box is up: the run reported an error before the close")
    if close == "signal":
        app.send_signal(signal.SIGTERM)
    else:
        send_close_request(display.name, window)
    os.kill(app.pid, signal.SIGCONT)

    try:
        # Only a safety net: the checks below tell whether the run went on.
        code = app.wait(timeout=120)
    except subprocess.TimeoutExpired:
        raise AssertionError("the program did not end within 120 s of being closed")
    print(f"closed by {close} with {at_close} of {total} files published; exit status {code}")
    if close != "signal" and code != 0:
        raise AssertionError(f"closing the window ended the program with status {code}")

    names = published(out)
    expected_names = {"m%05d_data%05d.bin" % (i, i): i for i in range(MESSAGES)}
    if close == "error-box":
        del expected_names["m%05d_data%05d.bin" % (MISSING, MISSING)]
    for name in names:
        if name not in expected_names:
            raise AssertionError("a file that is no complete attachment: " + name)
        with open(os.path.join(out, name), "rb") as f:
            if f.read() != attachment_bytes(expected_names[name]):
                raise AssertionError("a file cut short or wrong: " + name)
    if len(names) >= total:
        raise AssertionError("the run went on to its end after it was closed")
    print(f"{len(names)} files, each complete; nothing else in the output folder")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--close", choices=["signal", "window", "error-box"], required=True)
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            print(f"SKIPPED: {tool} is not installed (scripts/install-deps installs it)")
            return 77
    for attempt in range(1, ATTEMPTS + 1):
        try:
            return check(args.program, args.close)
        except RunEndedTooSoon as e:
            print(f"attempt {attempt}: {e}; trying again")
        except AssertionError as e:
            print("FAILED: " + str(e))
            return 1
    print(f"FAILED: in {ATTEMPTS} attempts the run always ended before it could be closed")
    return 1


if __name__ == "__main__":
    sys.exit(main())
