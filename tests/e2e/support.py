"""What the e2e suites share: polling, and the children of the program under
test as Linux shows them under /proc."""
import ctypes
import os
import time


def eventually(check, timeout, interval=0.05):
    """The first true value of check(), or its last value at the timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def children_named(parent_pid, name):
    """Pids of the live (non-zombie) children of parent_pid called name."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        if comm == name and int(fields[1]) == parent_pid and fields[0] != "Z":
            found.append(int(entry))
    return found


def adopt_orphans(on):
    """Makes this process the reaper of its descendants' orphans (Linux), so
    that a test can see how a killed program's child ended."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(36, 1 if on else 0, 0, 0, 0) != 0:  # PR_SET_CHILD_SUBREAPER
        raise OSError(ctypes.get_errno(), "PR_SET_CHILD_SUBREAPER")


def reap_adopted(pid, deadline):
    """The wait status of an adopted orphan once it has ended, or None if it
    still runs at the deadline."""
    while True:
        try:
            reaped, status = os.waitpid(pid, os.WNOHANG)
            if reaped == pid:
                return status
        except ChildProcessError:
            pass  # not handed over to us yet
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.005)


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def stop_process(process):
    """Kills process if it still runs, reaps it and closes its piped output."""
    if process.poll() is None:
        process.kill()
        process.wait()
    if process.stdout:
        process.stdout.close()
