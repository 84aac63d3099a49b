#!/usr/bin/env python3
"""The kill test: the bot plays one farm, and the game is killed (SIGKILL) at random moments and
started again on the same data folder, over and over.

After every kill:
- `crumbfield-save check` reads every record of the folder as the game would;
- a start on a copy of the folder (`--frames 1 --dump-state`) loads the farm, with no warning
  and no record moved aside, and its state is behind none of: the start before it, grown by what
  the killed run narrated and is known to have saved (SavedProgress); the records the kill left,
  read one by one with `crumbfield-save dump`;
- the bot plays on from the killed folder itself, whose start must be just as quiet.

Progress is what only grows: plots opened and the coins still to pay for a closed one, the
logs still owed on a construction site, the kind of every building slot (an oven's size) and the
milestones the game has reported. Coins and goods come and go, so they are not compared.

A farm the bot finishes is checked as any other and then started anew in the same folder.
Exit code 0 when every check held, 1 at the first that failed (after the summary), 2 for bad
arguments.
"""

import argparse
import json
import os
import random
import re
import selectors
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

# A slot's kind as a step of progress: a site, then a building, then the bigger ovens.
KIND_RANK = {"CONSTRACTION": 0, "HOUSE": 1, "OVEN_SMALL": 1, "FACTORY": 1, "OVEN_MEDIUM": 2,
             "OVEN_BIG": 3}

STAMP = re.compile(r"^\[t=([0-9]+\.[0-9]+)\] (.*)$")
TOLD_MILESTONE = re.compile(r'^milestone "(.+)" reported for the first time$')
TOLD_OPENED = re.compile(r"^autoplay: opened (.+)$")
TOLD_BUILT = re.compile(r"^autoplay: (?:built|upgraded to) ([A-Z_]+) on (.+)$")
TOLD_PAID = re.compile(r"^paid [0-9]+ coins to the land plot (.+), ([0-9]+) still to pay$")
STUCK = "autoplay: stuck"
# The records that hold progress: a plot's, a slot's and a site's by number, and the milestones.
PROGRESS_RECORD = re.compile(r"^(?:(land|build|constraction)_([0-9]+)|events)\.data$")
KIND_BY_NUMBER = ["CONSTRACTION", "HOUSE", "OVEN_SMALL", "OVEN_MEDIUM", "OVEN_BIG", "FACTORY"]
# Told in the frame that saves them: a new milestone saves the record of milestones, a slot's new
# kind saves the slot before the bot sees it.
SAVED_AT_ONCE = (TOLD_MILESTONE, TOLD_BUILT)


class Failure(Exception):
    """A check that did not hold: a torn or refused record, a record moved aside, lost progress."""


@dataclass
class Progress:
    """What a farm has achieved, as a start loads it, and then as the narration of a run from it
    tells it grew."""

    open_plots: set = field(default_factory=set)  # plot names
    plot_owed: dict = field(default_factory=dict)  # closed plot name -> coins still to pay
    site_owed: dict = field(default_factory=dict)  # slot id -> logs still to pay
    slot_rank: dict = field(default_factory=dict)  # slot path -> KIND_RANK of its kind
    milestones: set = field(default_factory=set)

    @staticmethod
    def of_dump(state):
        p = Progress()
        for land in state["lands"]:
            if land["open"]:
                p.open_plots.add(land["name"])
            else:
                p.plot_owed[land["name"]] = land["amount"]
        for site in state["sites"]:
            p.site_owed[site["slot"]] = site["amount"]
        for slot in state["slots"]:
            p.slot_rank[slot["path"]] = KIND_RANK[slot["kind"]]
        p.milestones = set(state["milestones"])
        return p

    def copy(self):
        return Progress(set(self.open_plots), dict(self.plot_owed), dict(self.site_owed),
                        dict(self.slot_rank), set(self.milestones))

    def tell(self, text):
        """Takes in one narrated line, without its time stamp."""
        if m := TOLD_MILESTONE.match(text):
            self.milestones.add(m[1])
        elif m := TOLD_OPENED.match(text):
            self.open_plots.add(m[1])
            self.plot_owed.pop(m[1], None)
        elif m := TOLD_BUILT.match(text):
            self.raise_slot(m[2], KIND_RANK[m[1]])
        elif (m := TOLD_PAID.match(text)) and m[1] in self.plot_owed:
            self.plot_owed[m[1]] = min(self.plot_owed[m[1]], int(m[2]))

    def raise_slot(self, name, rank):
        # The narration names a slot by its object's name, which two slots may share; any one of
        # them a step below will do, as slots of one name are compared as a group.
        below = sorted((r, path) for path, r in self.slot_rank.items()
                       if SlotName(path) == name and r < rank)
        if not below:
            raise Failure(f"the narration tells of slot {name} reaching step {rank}, which no "
                          "slot of that name was below")
        self.slot_rank[below[-1][1]] = rank

    def ranks_by_name(self):
        groups = {}
        for path, rank in self.slot_rank.items():
            groups.setdefault(SlotName(path), []).append(rank)
        return {name: sorted(ranks, reverse=True) for name, ranks in groups.items()}

    def shortfalls(self, loaded):
        """Where a loaded state is behind this one, one line each."""
        lost = [f"plot {n} was open, loads closed" for n in sorted(self.open_plots)
                if n not in loaded.open_plots]
        for name, owed in sorted(self.plot_owed.items()):
            if name not in loaded.open_plots and loaded.plot_owed.get(name, 1 << 62) > owed:
                lost.append(f"plot {name} owed {owed} coins, loads owing "
                            f"{loaded.plot_owed.get(name, 'nothing known')}")
        for slot, owed in sorted(self.site_owed.items()):
            # A site that is gone was built: its slot's kind tells that.
            if slot in loaded.site_owed and loaded.site_owed[slot] > owed:
                lost.append(f"the site on slot {slot} owed {owed} logs, loads owing "
                            f"{loaded.site_owed[slot]}")
        # Each slot at least where it was: the loaded steps, best first, each at least as high
        # as the expected ones, best first.
        have = loaded.ranks_by_name()
        for name, ranks in sorted(self.ranks_by_name().items()):
            got = have.get(name, [])
            if len(got) < len(ranks) or any(g < r for g, r in zip(got, ranks)):
                lost.append(f"the slots named {name} were at steps {ranks}, load at {got}")
        lost += [f"milestone {m} was reported, loads unreported"
                 for m in sorted(self.milestones - loaded.milestones)]
        return lost

    def describe(self, state):
        ovens = state["ovens"]
        return (f"{len(self.open_plots)}/{len(state['lands'])} plots open, "
                f"{sum(1 for r in self.slot_rank.values() if r > 0)}/{len(state['slots'])} slots "
                f"built, {sum(1 for o in ovens if o['kind'] == 'OVEN_BIG')}/{len(ovens)} ovens "
                f"at their biggest, {len(self.milestones)} milestones")


def SlotName(path):
    return path.rsplit("/", 1)[-1]


@dataclass
class KilledRun:
    lines: list  # (game time, text) in the order printed
    exit_code: int  # negative: the signal that ended it
    errors: str


@dataclass
class Moment:
    """When a run is killed: `delay` seconds of wall time after the `count`th narrated line that
    starts with `after` (after the start when `after` is empty)."""

    kind: str
    after: str = ""
    count: int = 1
    delay: float = 0.0

    @staticmethod
    def pick(rng, longest):
        # A kill in the start-up, where a start finishes what the last run left half done; one
        # anywhere in play; and one within a tenth of a second after an autosave began, while it
        # writes the records (a save of the whole farm takes about that long with its syncs).
        roll = rng.random()
        if roll < 0.2:
            return Moment("start-up", delay=rng.uniform(0, 0.5))
        if roll < 0.6:
            return Moment("play", "loaded ", delay=rng.uniform(0, longest))
        return Moment("save", "autosave", rng.randint(1, 4), rng.uniform(0, 0.1))


def Play(args, data, moment):
    """Plays the farm on `data` until `moment` and kills it there, unless it ends first."""
    err = tempfile.TemporaryFile()
    child = subprocess.Popen(
        [args.game, "--headless", "--autoplay", "--autosave", str(args.autosave),
         "--data-dir", str(data)] + (["--pace", str(args.pace)] if args.pace else []),
        stdout=subprocess.PIPE, stderr=err, stdin=subprocess.DEVNULL)
    out = bytearray()
    # Until the line it waits for shows, a run may play as long as a whole farm takes.
    deadline = time.monotonic() + (moment.delay if not moment.after else 600)
    seen = 0
    with selectors.DefaultSelector() as selector:
        selector.register(child.stdout, selectors.EVENT_READ)
        while (left := deadline - time.monotonic()) > 0:
            if not selector.select(left):
                continue
            chunk = os.read(child.stdout.fileno(), 65536)
            if not chunk:
                break
            if moment.after and seen < moment.count:
                # Lines come whole from the game's flushes, so one never straddles two chunks.
                seen += sum(1 for line in chunk.split(b"\n")
                            if line.partition(b"] ")[2].startswith(moment.after.encode()))
                if seen >= moment.count:
                    deadline = time.monotonic() + moment.delay
            out += chunk
    if child.poll() is None:
        child.send_signal(signal.SIGKILL)
    # What the game printed before it died, to the last byte (a line cut short is dropped).
    out += child.stdout.read()
    child.wait()
    err.seek(0)
    lines = []
    for line in out.decode(errors="replace").split("\n")[:-1]:
        if m := STAMP.match(line):
            lines.append((float(m[1]), m[2]))
    return KilledRun(lines, child.returncode, err.read().decode(errors="replace"))


def SavedProgress(run, start, killed):
    """The farm as `start` was, grown by what the run narrated and is known to have saved; also
    whether an autosave is known to have finished.

    A run's frames come one after another, so whatever a frame saved was written once a later
    frame narrates. Milestones and buildings are saved in the frame they are told of; the rest
    (plots, payments) by the autosave, so they count up to the last autosave a later frame
    followed. A run that ended by itself saved everything as it quit."""
    last = max((t for t, _ in run.lines), default=-1.0)
    finished = -1 if killed else len(run.lines) - 1
    for i, (t, text) in enumerate(run.lines):
        if killed and text == "autosave" and t < last:
            finished = i
    p = start.copy()
    for i, (t, text) in enumerate(run.lines):
        if i <= finished or (t < last and any(told.match(text) for told in SAVED_AT_ONCE)):
            p.tell(text)
    return p, killed and finished >= 0


def RecordedProgress(args, data, state):
    """The progress the records on the disk hold, with plots and slots named as `state` (a
    start's dump) names them: what the kill left, for the next start to load in full."""
    plots = {land["id"]: land["name"] for land in state["lands"]}
    slots = {slot["id"]: slot["path"] for slot in state["slots"]}
    files = [f for f in sorted(data.iterdir()) if PROGRESS_RECORD.match(f.name)]
    # One reader each, all at once: the sanitizer build takes a while to start.
    readers = [subprocess.Popen([args.save_tool, "dump", str(f)], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True) for f in files]
    p = Progress()
    for f, reader in zip(files, readers):
        out, err = reader.communicate()
        if reader.returncode != 0:
            raise Failure(f"a record cannot be read after the kill: {err.strip()}")
        value = json.loads(out)["value"]
        kind, number = PROGRESS_RECORD.match(f.name).groups()
        if kind == "land" and value["IsOpen"]:
            p.open_plots.add(plots[int(number)])
        elif kind == "land":
            p.plot_owed[plots[int(number)]] = value["Amount"]
        elif kind == "build":
            p.slot_rank[slots[int(number)]] = KIND_RANK[KIND_BY_NUMBER[value["Type"]]]
        elif kind == "constraction":
            p.site_owed[int(number)] = value["Amount"]
        else:
            p.milestones = set(value["events"])
    return p


def MovedAside(data):
    return sorted(f.name for f in data.iterdir() if ".corrupt-" in f.name)


def CheckRecords(args, data):
    """`crumbfield-save check` on the folder; the number of records it read."""
    check = subprocess.run([args.save_tool, "check", str(data)], capture_output=True, text=True)
    if check.returncode != 0:
        bad = [line for line in check.stdout.splitlines() if ": ok (" not in line]
        raise Failure("a record cannot be read after the kill: " +
                      "; ".join(bad + [check.stderr.strip()]))
    return sum(1 for line in check.stdout.splitlines() if ": ok (" in line)


def QuietStart(what, errors, data):
    warnings = [line for line in errors.splitlines() if line.strip()]
    if warnings:
        raise Failure(f"{what} was not quiet: " + " | ".join(warnings[:5]))
    if aside := MovedAside(data):
        raise Failure(f"{what} moved records aside: {', '.join(aside)}")


def LoadedState(args, data, work):
    """The state a start finds in a copy of `data`: the copy takes the start's quit-time saves,
    so the bot plays on from the very files the kill left."""
    copy = work / "start"
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(data, copy, symlinks=True)
    dump = work / "start.json"
    start = subprocess.run([args.game, "--headless", "--frames", "1", "--dump-state", str(dump),
                            "--data-dir", str(copy)], capture_output=True, text=True)
    if start.returncode != 0:
        raise Failure(f"the start after the kill ended with exit code {start.returncode}: "
                      f"{start.stderr.strip()}")
    QuietStart("the start after the kill", start.stderr, copy)
    return json.loads(dump.read_text())


@dataclass
class Tally:
    kills: int = 0
    restarts: int = 0
    records: int = 0
    saves_proved: int = 0  # kills after which a finished autosave could be told from the output
    farms_finished: int = 0
    stuck: int = 0
    furthest: str = "nothing yet"
    by_moment: dict = field(default_factory=dict)  # kills by the kind of moment

    def summary(self, seed, data):
        moments = ", ".join(f"{n} in {kind}" for kind, n in sorted(self.by_moment.items()))
        return (f"kill test (seed {seed}, {data}): {self.kills} kills ({moments}), "
                f"{self.restarts} restarts, {self.records} records checked, {self.saves_proved} "
                f"kills after a finished autosave, {self.farms_finished} farms finished, "
                f"{self.stuck} runs stuck; furthest: {self.furthest}")


def Run(args):
    rng = random.Random(args.seed)
    work = Path(tempfile.mkdtemp(prefix="crumbfield-kill-"))
    data = Path(args.data_dir) if args.data_dir else work / "data"
    data.mkdir(parents=True, exist_ok=True)
    tally = Tally()
    best = -1
    try:
        state = LoadedState(args, data, work)
        known = Progress.of_dump(state)  # as the next start finds it
        killed = False  # the folder is as a kill left it
        while tally.kills < args.kills:
            moment = Moment.pick(rng, args.longest)
            run = Play(args, data, moment)
            QuietStart("a start of the bot", run.errors, data)
            tally.restarts += killed
            killed = run.exit_code == -signal.SIGKILL
            expected, proved = SavedProgress(run, known, killed)
            if killed:
                tally.kills += 1
                tally.by_moment[moment.kind] = tally.by_moment.get(moment.kind, 0) + 1
                tally.saves_proved += proved
            elif run.exit_code == 1 and any(STUCK in text for _, text in run.lines):
                tally.stuck += 1
            elif run.exit_code != 0:
                raise Failure(f"the bot's run ended with exit code {run.exit_code}: "
                              f"{run.errors.strip()[-2000:]}")
            tally.records += CheckRecords(args, data)
            recorded = RecordedProgress(args, data, state)
            state = LoadedState(args, data, work)
            known = Progress.of_dump(state)
            if lost := expected.shortfalls(known) + recorded.shortfalls(known):
                raise Failure(f"after kill {tally.kills} ({moment.kind}) the start is behind "
                              "the saved farm: " + "; ".join(lost))
            score = len(known.open_plots) + sum(known.slot_rank.values()) + len(known.milestones)
            if score > best:
                best, tally.furthest = score, known.describe(state)
            if args.verbose:
                ending = f"killed in {moment.kind}" if killed else f"exit code {run.exit_code}"
                print(f"kill {tally.kills}, {ending}: {known.describe(state)}", flush=True)
            if not killed:
                # Finished, or stuck: the same folder starts a new farm.
                tally.farms_finished += run.exit_code == 0
                for f in data.iterdir():
                    f.unlink()
                state = LoadedState(args, data, work)
                known = Progress.of_dump(state)
    except Failure as failure:
        print(tally.summary(args.seed, data))
        print(f"FAILED: {failure}\nthe folder is kept: {data}")
        return 1
    print(tally.summary(args.seed, data))
    shutil.rmtree(work, ignore_errors=True)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--game", required=True, help="the crumbfield executable")
    parser.add_argument("--save-tool", required=True, help="the crumbfield-save executable")
    parser.add_argument("--kills", type=int, default=200, help="kills to make (default 200)")
    parser.add_argument("--seed", type=int, default=None, help="seed of the kill moments")
    parser.add_argument("--longest", type=float, default=2.0,
                        help="the longest wall time a run lives before its kill (default 2 s)")
    parser.add_argument("--autosave", type=float, default=2.0,
                        help="game seconds between autosaves (default 2)")
    parser.add_argument("--pace", type=float, default=None, help="the game's --pace")
    parser.add_argument("--data-dir", default=None,
                        help="the folder to play in, emptied whenever the bot finishes a farm "
                        "(default: a temporary one, removed after)")
    parser.add_argument("--verbose", action="store_true", help="a line per kill")
    args = parser.parse_args()
    if args.kills < 1 or args.longest <= 0 or args.autosave <= 0:
        parser.error("--kills, --longest and --autosave must be more than 0")
    if args.seed is None:
        args.seed = random.SystemRandom().randrange(1 << 32)
    return Run(args)


if __name__ == "__main__":
    sys.exit(main())
