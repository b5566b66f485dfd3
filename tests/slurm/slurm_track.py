"""scripts/slurm-track on a real one-node Slurm cluster started on this machine: munged,
slurmctld and slurmd run in the foreground from a temporary directory (their key, configuration,
state, spool and logs; loopback and free ports), without systemd. Three generated videos go
through a job array, and every CSV must equal that of a local odrel-track run of the same line;
failed tasks must be listed with their exit codes, by --wait and by the check job. Every daemon
is stopped at the end, also when a check failed, and nothing they started may be left running.

Usage: slurm_track.py ODREL-TRACK SLURM-TRACK; ODREL_TRACK_VIDEO names the video generator.
Needs root (the daemons run as root); exits 77 (skipped) otherwise."""

import csv
import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from odrel_e2e import Failure, check, wait_for  # noqa: E402

SKIPPED = 77
# The whole test ends (and stops the cluster) within this, well inside ctest's time-out.
DEADLINE = 200
PR_SET_CHILD_SUBREAPER = 36
PR_SET_PDEATHSIG = 1
FRAMES = 40
VIDEOS = [  # file (under runs/), size, step per frame (dx, dy), seed, point
    ("right.avi", (320, 240), (0.7, 0.0), 1, "160,120"),
    ("down.avi", (320, 240), (0.0, 0.45), 2, "100,80@6"),
    ("the diagonal.avi", (640, 480), (-0.5, 0.35), 3, "400,200"),
]
# The CSV's third field is the wall time of the run's start, which differs between two runs.
TIME_STAMP = 2


def free_ports(count):
    sockets = [socket.socket() for _ in range(count)]
    for s in sockets:
        s.bind(("127.0.0.1", 0))
    ports = [s.getsockname()[1] for s in sockets]
    for s in sockets:
        s.close()
    return ports


def interrupted(number, frame):
    raise Failure("interrupted by signal %d" % number)


def die_with_parent():
    """In a daemon's child before exec: the daemon is killed when the test is, whatever ends
    it (a time-out of ctest's included)."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def children():
    """The processes whose parent is this one (as the subreaper, also every orphan of ours)."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as file:
                    fields = file.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == os.getpid() and fields[0] != "Z":
                found.append(int(entry))
    return found


def reap():
    while True:
        try:
            if os.waitpid(-1, os.WNOHANG)[0] == 0:
                return
        except ChildProcessError:
            return


class Cluster:
    """A one-node cluster in directory; stop() ends it and everything it started."""

    def __init__(self, directory):
        self.directory = directory
        self.daemons = []
        self.environment = dict(os.environ, SLURM_CONF=os.path.join(directory, "slurm.conf"))
        # munged wants its socket's directories open to all (execute permission).
        os.chmod(directory, 0o755)
        for name in ("munge", "state", "spool", "log"):
            os.mkdir(os.path.join(directory, name), mode=0o755)
        self.host = socket.gethostname().split(".")[0]

    def path(self, *names):
        return os.path.join(self.directory, *names)

    def run(self, *command, timeout=60, **arguments):
        return subprocess.run(command, capture_output=True, text=True, env=self.environment,
                              timeout=timeout, **arguments)

    def start_daemon(self, name, command):
        log = open(self.path("log", name + ".out"), "w")
        self.daemons.append((name, subprocess.Popen(
            command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
            env=self.environment, start_new_session=True, preexec_fn=die_with_parent)))
        log.close()

    def write_configuration(self):
        # The node as slurmd finds it: its CPUs, sockets, cores and memory.
        hardware = subprocess.run(["slurmd", "-C"], capture_output=True, text=True,
                                  check=True).stdout.splitlines()[0].split()
        node = " ".join(field for field in hardware if not field.startswith("NodeName="))
        controller, node_port = free_ports(2)
        settings = {
            "ClusterName": "odreltest",
            "SlurmctldHost": "%s(127.0.0.1)" % self.host,
            "SlurmctldPort": controller,
            "SlurmdPort": node_port,
            "SlurmUser": "root",
            "SlurmdUser": "root",
            "AuthType": "auth/munge",
            "CredType": "cred/munge",
            "AuthInfo": "socket=" + self.path("munge", "socket"),
            "StateSaveLocation": self.path("state"),
            "SlurmdSpoolDir": self.path("spool"),
            "SlurmctldPidFile": self.path("slurmctld.pid"),
            "SlurmdPidFile": self.path("slurmd.pid"),
            "SlurmctldLogFile": self.path("log", "slurmctld.log"),
            "SlurmdLogFile": self.path("log", "slurmd.log"),
            # No cgroups and no systemd: processes are followed through /proc.
            "ProctrackType": "proctrack/linuxproc",
            "TaskPlugin": "task/none",
            "JobAcctGatherType": "jobacct_gather/none",
            "AccountingStorageType": "accounting_storage/none",
            "SwitchType": "switch/none",
            "MpiDefault": "none",
            "SelectType": "select/cons_tres",
            "SelectTypeParameters": "CR_CPU",
            "ReturnToService": 2,
        }
        with open(self.path("slurm.conf"), "w") as file:
            for key, value in settings.items():
                file.write("%s=%s\n" % (key, value))
            file.write("NodeName=%s NodeAddr=127.0.0.1 %s State=UNKNOWN\n" % (self.host, node))
            file.write("PartitionName=odrel Nodes=ALL Default=YES MaxTime=INFINITE State=UP\n")

    def start(self):
        self.write_configuration()
        key = self.path("munge", "munge.key")
        subprocess.run(["mungekey", "--create", "--keyfile=" + key], check=True)
        self.start_daemon("munged", [
            "munged", "--foreground", "--key-file=" + key, "--socket=" + self.path("munge", "socket"),
            "--pid-file=" + self.path("munge", "munged.pid"),
            "--seed-file=" + self.path("munge", "munged.seed"),
            "--log-file=" + self.path("log", "munged.log")])
        wait_for(lambda: os.path.exists(self.path("munge", "socket")), 10, "munged's socket")
        conf = self.path("slurm.conf")
        self.start_daemon("slurmctld", ["slurmctld", "-D", "-f", conf])
        self.start_daemon("slurmd", ["slurmd", "-D", "-f", conf])

        def idle():
            for name, daemon in self.daemons:
                check(daemon.poll() is None, "%s ended with %s:\n%s" % (
                    name, daemon.returncode, self.log(name)))
            state = self.run("sinfo", "--noheader", "--Node", "--format=%T").stdout.strip()
            return state == "idle"
        wait_for(idle, 30, "the node to be idle")

    def log(self, name):
        with open(self.path("log", name + ".out")) as file:
            return file.read()[-3000:]

    def stop(self):
        """Cancels every job, stops the daemons (the node first) and then kills whatever any of
        them left behind; returns how long it took and what had to be killed."""
        start = time.monotonic()
        # The jobs end while slurmd still follows them; without slurmctld nothing can cancel.
        if any(name == "slurmctld" and daemon.poll() is None for name, daemon in self.daemons):
            try:
                self.run("scancel", "--user=root", timeout=5)
                wait_for(lambda: self.run("squeue", "--noheader", timeout=5).stdout == "", 5, "")
            except (Failure, subprocess.SubprocessError):
                pass
        for name, daemon in reversed(self.daemons):
            daemon.send_signal(signal.SIGTERM)
            try:
                daemon.wait(timeout=5)
            except subprocess.TimeoutExpired:
                daemon.kill()
                daemon.wait()
            print("%s ended with %d" % (name, daemon.returncode))
        self.daemons = []
        return time.monotonic() - start, kill_orphans()


def kill_orphans():
    """Kills what is left under this process (job steps that outlived slurmd come here, to the
    subreaper), generation after generation; returns their command lines."""
    killed = []
    try:
        wait_for(lambda: not children(), 2, "")
    except Failure:
        pass
    for _ in range(10):
        left = children()
        if not left:
            break
        for pid in left:
            try:
                with open("/proc/%d/cmdline" % pid) as file:
                    killed.append(file.read().replace("\0", " ").strip())
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        time.sleep(0.1)
        reap()
    return killed


def read_rows(path):
    with open(path, newline="") as file:
        rows = list(csv.reader(file))
    return [row[:TIME_STAMP] + row[TIME_STAMP + 1:] for row in rows]


def make_videos(directory):
    """The three videos under runs/, and the list of tasks with a comment and a blank line."""
    os.mkdir(os.path.join(directory, "runs"))
    lines = ["# video point"]
    for name, size, step, seed, point in VIDEOS:
        video = os.path.join("runs", name)
        subprocess.run([os.environ["ODREL_TRACK_VIDEO"], os.path.join(directory, video),
                        os.path.join(directory, video + "-truth.txt"), str(size[0]),
                        str(size[1]), str(FRAMES), "30", str(step[0]), str(step[1]),
                        str(seed)], check=True)
        lines += [video + " " + point, ""]
    with open(os.path.join(directory, "points.txt"), "w") as listing:
        listing.write("\n".join(lines))


def test(cluster, track, slurm_track):
    directory = cluster.directory
    make_videos(directory)
    options = ["--every-frame", "--quiet"]

    def submit(*arguments):
        return cluster.run(slurm_track, "--odrel-track", track, *arguments, cwd=directory)

    printed = submit("--print", "--sbatch", "--time=10", "--dir", "printed", "points.txt",
                     "--", *options)
    check(printed.returncode == 0, printed.stderr)
    for line in ("#SBATCH --array=1-3", "#SBATCH --cpus-per-task=1", "#SBATCH --time=10"):
        check(line in printed.stdout.splitlines(), "no %r in the printed script" % line)
    check(cluster.run("squeue", "--noheader").stdout == "", "--print submitted a job")

    result = submit("--wait", "--sbatch", "--time=10", "--dir", "run", "points.txt", "--",
                    *options)
    print(result.stderr, end="")
    check(result.returncode == 0, "slurm-track --wait ended with %d" % result.returncode)
    check("slurm-track: all 3 tasks succeeded" in result.stderr, result.stderr)
    for name, size, step, seed, point in VIDEOS:
        video = os.path.join(directory, "runs", name)
        local = os.path.join(directory, "local.csv")
        subprocess.run([track, *options, "--point", point, "-o", local, video], check=True)
        ours = read_rows(os.path.splitext(video)[0] + ".csv")
        # The frames count from 1: a point picked @6 leaves the first 5 out.
        picked = int(point.split("@")[1]) if "@" in point else 1
        check(len(ours) == FRAMES + 1 - (picked - 1),
              "%s: %d lines" % (name, len(ours)))
        check(ours == read_rows(local), "%s: the array's CSV differs from a local run" % name)

    # A task that fails: a file that is no video. The check job lists it, and fails.
    with open(os.path.join(directory, "runs", "broken.avi"), "w") as file:
        file.write("not a video\n")
    with open(os.path.join(directory, "broken.txt"), "w") as file:
        file.write("runs/right.avi 160,120\nruns/broken.avi 10,10\n")
    result = submit("--dir", "later", "broken.txt", "--", *options)
    check(result.returncode == 0, result.stderr)
    check_log = os.path.join(directory, "later", "check.log")
    wait_for(lambda: "tasks failed" in (open(check_log).read() if os.path.exists(check_log)
                                        else ""), 60, "the check job's list")
    with open(check_log) as file:
        listed = file.read()
    print(listed, end="")
    check("task 2 (runs/broken.avi 10,10) failed with exit code 1" in listed, listed)
    check("task 1 " not in listed and "1 of 2 tasks failed" in listed, listed)
    check_job = result.stderr.split("check job ")[1].split(";")[0]
    wait_for(lambda: "JobState=FAILED" in cluster.run("scontrol", "show", "job",
                                                      check_job).stdout,
             30, "the check job to fail")

    result = submit("--wait", "--dir", "waited", "broken.txt", "--", *options)
    print(result.stderr, end="")
    check(result.returncode == 1, "slurm-track --wait ended with %d" % result.returncode)
    check("failed with exit code 1" in result.stderr, result.stderr)

    # A bad list is refused before anything is queued.
    with open(os.path.join(directory, "missing.txt"), "w") as file:
        file.write("runs/right.avi 160,120\nruns/gone.avi 1,1\n")
    result = submit("missing.txt")
    check(result.returncode == 2 and 'missing.txt:2: no video "runs/gone.avi"' in result.stderr,
          "%d: %s" % (result.returncode, result.stderr))


def main():
    track, slurm_track = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if os.geteuid() != 0:
        print("skipped: the Slurm and munge daemons of this test run as root, and this is uid",
              os.geteuid())
        return SKIPPED
    missing = [p for p in ("munged", "mungekey", "slurmctld", "slurmd", "sbatch")
               if not shutil.which(p)]
    if missing:
        print("FAILED: %s not installed (scripts/setup installs slurm-wlm and munge)"
              % ", ".join(missing))
        return 1
    # Whatever the daemons leave behind becomes this process's child, so that stop() finds it.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    directory = tempfile.mkdtemp(prefix="odrel-slurm-")
    cluster = Cluster(directory)
    status = 0
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGALRM):
        signal.signal(number, interrupted)
    signal.alarm(DEADLINE)
    try:
        cluster.start()
        test(cluster, track, slurm_track)
    except (Failure, subprocess.SubprocessError) as failure:
        print("FAILED:", failure)
        for name in ("munged", "slurmctld", "slurmd"):
            if os.path.exists(cluster.path("log", name + ".out")):
                print("--- %s:\n%s" % (name, cluster.log(name)))
        status = 1
    finally:
        signal.alarm(0)
        for number in (signal.SIGTERM, signal.SIGINT):
            signal.signal(number, signal.SIG_IGN)
        try:
            seconds, killed = cluster.stop()
        finally:
            shutil.rmtree(directory, ignore_errors=True)
        print("stopped the cluster in %.1f s" % seconds)
        if killed:
            print("FAILED: left running after the daemons' end:", killed)
            status = 1
        if seconds > 10:
            print("FAILED: stopping took %.1f s" % seconds)
            status = 1
    if status == 0:
        print("passed")
    return status


if __name__ == "__main__":
    sys.exit(main())
